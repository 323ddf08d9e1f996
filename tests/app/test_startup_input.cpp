// Start-up rules without a window: which command-line arguments become the input, and the
// default working folder, on a temporary tree.

#include "startup_input.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestStartupInput : public QObject {
    Q_OBJECT

    QTemporaryDir m_tree;
    QString at(const QString& relative) const { return m_tree.path() + '/' + relative; }

private slots:
    void initTestCase() {
        QVERIFY(m_tree.isValid());
        for (const char* folder : {"one", "two", "profile/Pictures", "bare"})
            QVERIFY(QDir().mkpath(at(QLatin1String(folder))));
        for (const char* file : {"a.CR2", "b.NEF"}) {
            QFile f(at(QLatin1String(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    void arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("ignored");
        QTest::newRow("two folders and a file") << QStringList{"a.CR2", "one", "two"} << "one"
                                                << QStringList{} << 0;
        QTest::newRow("files in order") << QStringList{"b.NEF", "a.CR2"} << ""
                                        << QStringList{"b.NEF", "a.CR2"} << 0;
        QTest::newRow("missing path skipped") << QStringList{"gone.CR2", "a.CR2"} << ""
                                              << QStringList{"a.CR2"} << 1;
        QTest::newRow("only a missing path") << QStringList{"gone"} << "" << QStringList{} << 1;
        QTest::newRow("none") << QStringList{} << "" << QStringList{} << 0;
    }
    void arguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(int, ignored);
        QStringList full;
        for (const QString& arg : args)
            full << at(arg);
        const StartupInput input = classifyArguments(full);
        QCOMPARE(input.folder, folder.isEmpty() ? QString() : at(folder));
        QStringList expected;
        for (const QString& file : files)
            expected << at(file);
        QCOMPARE(input.files, expected);
        QCOMPARE(input.ignored.size(), ignored);
    }

    void startFolder_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("profile with Pictures") << "profile" << "profile/Pictures";
        QTest::newRow("profile without Pictures") << "bare" << "bare";
        QTest::newRow("profile missing") << "nowhere" << "/";
        QTest::newRow("no profile") << "" << "/";
    }
    void startFolder() {
        QFETCH(QString, profile);
        QFETCH(QString, expected);
        const QString path = profile.isEmpty() ? QString() : at(profile);
        QCOMPARE(defaultStartFolder(path), expected == "/" ? QStringLiteral("/") : at(expected));
    }

};

QTEST_MAIN(TestStartupInput)
#include "test_startup_input.moc"
