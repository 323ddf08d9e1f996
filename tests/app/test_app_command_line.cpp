// The application object built from a real command line: two folders and a file name the first
// folder as the input, the splash stays hidden, the working folder is left alone, and the queued
// initialisation applies the folder over the one saved in the settings (a temporary folder).

#include "orvane_app.h"
#include "orvane_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

class TestAppCommandLine : public QObject {
    Q_OBJECT
public:
    TestAppCommandLine(Orvane_App& app, const QString& tree, const QString& workingFolder)
        : m_app(app), m_tree(tree), m_workingFolder(workingFolder) {}

private slots:
    void firstFolderWins() {
        Orvane_MainWindow& window = m_app.mainWindow();
        QVERIFY(!window.splash.isVisible());
        QVERIFY(window.isVisible());
        QCOMPARE(QDir::currentPath(), m_workingFolder);
        // programInit was queued by the constructor and has run by now.
        QTRY_COMPARE(window.initialized, 1);
        QCOMPARE(window.inputFolder, m_tree + QStringLiteral("/first"));
        QVERIFY(window.inputFiles.isEmpty());
        QVERIFY(window.startupFolder.isEmpty());
        window.close();
        // Closing saved the window settings with the new input folder.
        QCOMPARE(Orvane_Settings().value(QStringLiteral("InputFolder")).toString(),
                 m_tree + QStringLiteral("/first"));
    }

private:
    Orvane_App& m_app;
    QString m_tree;
    QString m_workingFolder;
};

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    QTemporaryDir tree;
    if (!home.isValid() || !tree.isValid())
        return 1;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    QDir(tree.path()).mkpath(QStringLiteral("first"));
    QDir(tree.path()).mkpath(QStringLiteral("second"));
    QDir(tree.path()).mkpath(QStringLiteral("saved"));
    QFile file(tree.filePath(QStringLiteral("a.CR2")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.close();
    QCoreApplication::setOrganizationName(QStringLiteral("Kavorin LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kavorin LLC"),
                        QStringLiteral("Orvane"));
        store.setValue(QStringLiteral("InputFolder"), tree.filePath(QStringLiteral("saved")));
        store.setValue(QStringLiteral("UpdatesCheckFrequency"), 6); // nothing leaves the machine
    }

    const QString workingFolder = QDir::currentPath();
    std::vector<QByteArray> arguments = {QByteArray(argv[0]), tree.filePath("a.CR2").toLocal8Bit(),
                                         tree.filePath("first").toLocal8Bit(),
                                         tree.filePath("second").toLocal8Bit()};
    std::vector<char*> pointers;
    for (QByteArray& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    int count = int(arguments.size());
    Orvane_App app(count, pointers.data());
    TestAppCommandLine test(app, tree.path(), workingFolder);
    // The test's own options are not passed: the command line belongs to the program.
    Q_UNUSED(argc);
    return QTest::qExec(&test, 1, argv);
}

#include "test_app_command_line.moc"
