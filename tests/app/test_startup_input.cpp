// Start-up rules without a window: which command-line arguments become the input, and the
// default working folder, on a temporary tree.

#include "startup_input.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Shares one temporary tree across all test functions: initTestCase builds it once and the
// QTemporaryDir removes it when the test object is destroyed. Data rows hold paths relative to the
// tree, since its absolute path is only known at run time.
class TestStartupInput : public QObject {
    Q_OBJECT

    QTemporaryDir m_tree;
    // Joins with a forward slash on every platform. Only ignoredWarning converts to native
    // separators, and only for the expected warning text.
    QString at(const QString& relative) const { return m_tree.path() + '/' + relative; }

private slots:
    // Creates the folders and files the rows rely on. Paths such as gone.CR2, gone and nowhere are
    // never created, so they stay missing.
    void initTestCase() {
        QVERIFY(m_tree.isValid());
        for (const char* folder : {"one", "two", "profile/Pictures", "bare"})
            QVERIFY(QDir().mkpath(at(QLatin1String(folder))));
        for (const char* file : {"a.CR2", "b.NEF"}) {
            QFile f(at(QLatin1String(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    // An empty folder column means no folder is expected, and ignored counts the dropped
    // arguments. In the first row the first folder named is taken and the file is not listed.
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
        // An empty folder in the data stands for a null QString, not for the tree's own path.
        QCOMPARE(input.folder, folder.isEmpty() ? QString() : at(folder));
        QStringList expected;
        for (const QString& file : files)
            expected << at(file);
        QCOMPARE(input.files, expected);
        // Only the count is checked here; the reasons are checked in ignoredWarning.
        QCOMPARE(input.ignored.size(), ignored);
    }

    // The profile's Pictures subfolder is preferred and the profile itself is used without one. A
    // missing or empty profile falls back to the root folder.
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
        // The root stays a literal slash; every other expectation lies inside the tree.
        QCOMPARE(defaultStartFolder(path), expected == "/" ? QStringLiteral("/") : at(expected));
    }

    // Arguments that are not taken are named in a warning, each with why; nothing ignored,
    // no warning. Names that look like markup show as they are.
    void ignoredWarning_data() {
        QTest::addColumn<QStringList>("ignored");
        QTest::addColumn<QString>("expected"); // "@" stands for the tree's path
        QTest::newRow("nothing ignored") << QStringList{} << "";
        QTest::newRow("missing folder")
            << QStringList{"Shoot 2026"}
            << "This folder or file named on the command line was ignored:<br>@/Shoot 2026 does "
               "not exist";
        QTest::newRow("two, one of them markup")
            << QStringList{"gone.CR2", "<b>"}
            << "These folders or files named on the command line were ignored:<br>@/gone.CR2 "
               "does not exist<br>@/&lt;b&gt; does not exist";
        QTest::newRow("unreadable folder")
            << QStringList{"locked"}
            << "This folder or file named on the command line was ignored:<br>@/locked cannot be "
               "read";
    }
    void ignoredWarning() {
        QFETCH(QStringList, ignored);
        QFETCH(QString, expected);
        // The unreadable folder is made only for the row that names it, with every permission
        // removed. A user who can still read it makes the row meaningless, so the row is skipped.
        const bool locked = ignored.contains(QStringLiteral("locked"));
        if (locked) {
            QVERIFY(QDir().mkpath(at("locked")));
            QVERIFY(QFile::setPermissions(at("locked"), QFileDevice::Permissions()));
            if (QFileInfo(at("locked")).isReadable())
                QSKIP("this user reads any folder (root)");
        }
        QStringList full;
        for (const QString& argument : ignored)
            full << at(argument);
        // The arguments are exactly the ones the start-up input ignores.
        QCOMPARE(classifyArguments(full).ignored, full);
        // The warning shows paths with native separators and escaped as HTML, so the tree's path
        // is treated the same way before it replaces each @.
        const QString tree = QDir::toNativeSeparators(m_tree.path()).toHtmlEscaped();
        QCOMPARE(ignoredArgumentsWarning(full), QString(expected).replace(QLatin1Char('@'), tree));
    }
};

QTEST_MAIN(TestStartupInput)
#include "test_startup_input.moc"
