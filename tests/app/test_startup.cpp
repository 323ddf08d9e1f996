// Start-up on the window: file-open events before and after the window is initialised, with
// their 2000 ms rule, and the start-up folder winning over the saved one.
// Settings live in a temporary folder; no folder dialog, box or browser ever opens.

#include "orvane_app.h"
#include "orvane_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_tree;
    QString at(const QString& relative) const { return m_tree.path() + '/' + relative; }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid() && m_tree.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        QVERIFY(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath().startsWith(m_home.path()));
        // No background update check may leave the machine.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        for (const char* folder : {"one", "two"})
            QVERIFY(QDir().mkpath(at(QLatin1String(folder))));
        for (const char* file : {"a.CR2", "b.NEF"}) {
            QFile f(at(QLatin1String(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    // Events before programInit fill the start-up input; later ones change the input at once.
    void fileOpenEvents() {
        Orvane_MainWindow window(false);
        FileOpenTimes times;
        applyFileOpenEvent(window, times, at("one"), 10000);
        QCOMPARE(window.startupFolder, at("one"));
        QVERIFY(window.inputFolder.isEmpty());
        applyFileOpenEvent(window, times, at("a.CR2"), 10100); // other kind: taken
        QCOMPARE(window.startupFiles, QStringList{at("a.CR2")});
        applyFileOpenEvent(window, times, at("two"), 11000); // same kind within 2000 ms
        QCOMPARE(window.startupFolder, at("one"));

        window.programInit();
        QCOMPARE(window.initialized, 1);
        QCOMPARE(window.inputFolder, at("one"));
        QVERIFY(window.startupFolder.isEmpty() && window.startupFiles.isEmpty());

        // Three files 500 ms apart after start-up: only the first joins the input.
        applyFileOpenEvent(window, times, at("b.NEF"), 20000);
        applyFileOpenEvent(window, times, at("a.CR2"), 20500);
        applyFileOpenEvent(window, times, at("missing.CR2"), 21000);
        QCOMPARE(window.inputFiles, QStringList{at("b.NEF")});
        QVERIFY(window.inputFolder.isEmpty());
        QVERIFY(!window.recurseBox->isEnabled());
        // The quiet period runs from the last ignored event.
        applyFileOpenEvent(window, times, at("a.CR2"), 23000);
        QCOMPARE(window.inputFiles.size(), 1);
        applyFileOpenEvent(window, times, at("a.CR2"), 25001);
        QCOMPARE(window.inputFiles, (QStringList{at("b.NEF"), at("a.CR2")}));
        // A folder now replaces the files.
        applyFileOpenEvent(window, times, at("two"), 25100);
        QCOMPARE(window.inputFolder, at("two"));
        QVERIFY(window.inputFiles.isEmpty());
        QVERIFY(window.recurseBox->isEnabled());
    }

    // The saved input folder is restored first, then the start-up folder overrides it; the
    // window is fitted into the screen's available area, even when it was larger, and may then
    // grow by at most a quarter.
    void programInitOverridesSavedFolder() {
        Orvane_Settings().setValue(QStringLiteral("InputFolder"), at("two"));
        Orvane_MainWindow window(false);
        window.startupFolder = at("one");
        const QRect available = window.screen()->availableGeometry();
        window.resize(available.width() + 201, available.height() + 202);
        window.programInit();
        QCOMPARE(window.inputFolder, at("one"));
        const QSize size = window.size();
        QVERIFY(size.width() <= available.width() && size.height() <= available.height());
        // 5/4 of each dimension, halves rounded up (1001 -> 1251, 1002 -> 1253).
        QCOMPARE(window.maximumSize(),
                 QSize((size.width() * 5 + 2) / 4, (size.height() * 5 + 2) / 4));
        Orvane_Settings().remove(QStringLiteral("InputFolder"));
    }

    // A command-line warning is shown once programInit has returned (it never waits on a box
    // inside the start-up), through the window's warning shower, and only once.
    void startupWarningShownAfterInit() {
        Orvane_MainWindow window(false);
        QStringList shown;
        window.warningShower = [&](QWidget*, const QString& title, const QString& text) {
            shown << title + QStringLiteral(": ") + text;
        };
        window.startupWarning = QStringLiteral("This folder or file named on the command line was "
                                               "ignored:<br>/gone does not exist");
        window.programInit();
        QVERIFY(shown.isEmpty());
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first(),
                 QStringLiteral("Command-line input ignored: This folder or file named on the "
                                "command line was ignored:<br>/gone does not exist"));
        QVERIFY(window.startupWarning.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 1);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
