// The menu table and the menus built from it, the application-wide shortcuts, the Help helpers
// with an injected URL opener, and the desktop's opener run against fake openers on PATH (the
// real one is never launched).

#include "menu_table.h"
#include "path_override.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

// A window with the slots the table names; each records its name when triggered.
class MenuReceiver : public QMainWindow {
    Q_OBJECT
public:
    // Names of the slots that fired, in the order they fired. Each test starts with a fresh
    // window, so a single entry proves that exactly one slot ran.
    QStringList calls;
public slots:
    // Each slot name must match the one the menu table connects to, or its action would reach no
    // slot on this window.
    void selectInputFolder() { calls << QStringLiteral("selectInputFolder"); }
    void showPreferences() { calls << QStringLiteral("showPreferences"); }
    void closeProgram() { calls << QStringLiteral("closeProgram"); }
    void showAbout() { calls << QStringLiteral("showAbout"); }
    void showHelp() { calls << QStringLiteral("showHelp"); }
    void openWebsite() { calls << QStringLiteral("openWebsite"); }
    void technicalSupportForm() { calls << QStringLiteral("technicalSupportForm"); }
    void manualUpdateCheck() { calls << QStringLiteral("manualUpdateCheck"); }
    void showDebug() { calls << QStringLiteral("showDebug"); }
};

// Checks the menu actions, the menus built from them, the Help helpers with recording openers, the
// desktop opener against script files, and window centring. Each `_data` slot feeds the test slot
// of the same name.
class TestMenuTable : public QObject {
    Q_OBJECT

private slots:
    // One row per table entry. An empty shortcut means the action has none, and DebugLog is the
    // only entry that starts hidden.
    void actions_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("slot");
        QTest::newRow("OpenFolder") << "OpenFolder" << "Open Folder" << "Ctrl+O" << true << "selectInputFolder";
        QTest::newRow("Preferences") << "Preferences" << "Preferences" << "Ctrl+P" << true << "showPreferences";
        QTest::newRow("ExitProgram") << "ExitProgram" << "Quit" << "Ctrl+Q" << true << "closeProgram";
        QTest::newRow("About") << "About" << "About" << "" << true << "showAbout";
        QTest::newRow("Manual") << "Manual" << "PDF Manual" << "F1" << true << "showHelp";
        QTest::newRow("Website") << "Website" << "Orvane Web page" << "" << true << "openWebsite";
        QTest::newRow("TechSupport") << "TechSupport" << "Contact technical support" << "" << true
                                     << "technicalSupportForm";
        QTest::newRow("UpdatesCheck") << "UpdatesCheck" << "Check for updates" << "" << true
                                      << "manualUpdateCheck";
        QTest::newRow("DebugLog") << "DebugLog" << "Debug log" << "" << false << "showDebug";
    }
    void actions() {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, shortcut);
        QFETCH(bool, visible);
        QFETCH(QString, slot);
        MenuReceiver window;
        const QMap<QString, QAction*> actions = createMenuActions(&window);
        // The table yields nine actions, one per row above, so a new entry breaks this count until
        // it gets a row.
        QCOMPARE(actions.size(), 9);
        QAction* action = actions.value(key);
        QVERIFY(action);
        QCOMPARE(action->text(), title);
        // The window is the parent, so the actions are destroyed with it.
        QCOMPARE(action->parent(), &window);
        QCOMPARE(action->isVisible(), visible);
        // A hidden action reads as disabled and ignores triggers until it is shown.
        action->setVisible(true);
        QVERIFY(action->isEnabled());
        QVERIFY(!action->isCheckable());
        if (shortcut.isEmpty()) {
            QVERIFY(action->shortcuts().isEmpty());
        } else {
            // Exactly one key sequence. The application-wide context lets it fire whichever window
            // of the program has focus.
            QCOMPARE(action->shortcuts(), QList<QKeySequence>{QKeySequence(shortcut)});
            QCOMPARE(action->shortcutContext(), Qt::ApplicationShortcut);
        }
        action->trigger();
        // Triggering runs the named slot once and no other.
        QCOMPARE(window.calls, QStringList{slot});
    }

    void menus() {
        MenuReceiver window;
        const QMap<QString, QAction*> actions = createMenuActions(&window);
        const QList<QMenu*> menus = createMenuBar(&window, actions);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->title(), QStringLiteral("File"));
        QCOMPARE(menus[1]->title(), QStringLiteral("Help"));
        // The menu bar keeps the plain arrow cursor.
        QCOMPARE(window.menuBar()->cursor().shape(), Qt::ArrowCursor);
        auto entries = [](QMenu* menu) {
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return texts;
        };
        // Separators appear as "-", so their positions between entries are checked as well.
        QCOMPARE(entries(menus[0]), (QStringList{"Open Folder", "-", "Preferences", "-", "Quit"}));
        QCOMPARE(entries(menus[1]),
                 (QStringList{"About", "-", "PDF Manual", "Orvane Web page",
                              "Contact technical support", "-", "Check for updates", "-",
                              "Debug log"}));
    }

    // Missing, refused by the system, opened: only a readable manual reaches the opener, and the
    // opener's answer is passed on.
    void manual_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("openerAccepts");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("handedOver");
        // With no file, the opener is never called and no answer is given, whatever the opener
        // would have said.
        QTest::newRow("missing") << false << true << int(ManualOpening::Missing) << 0;
        QTest::newRow("missing, no opener either") << false << false << int(ManualOpening::Missing) << 0;
        // A present file counts as handed over even when the opener refuses. The refusal reaches
        // the caller only through the answer.
        QTest::newRow("opener fails") << true << false << int(ManualOpening::HandedOver) << 1;
        QTest::newRow("opened") << true << true << int(ManualOpening::HandedOver) << 1;
    }
    void manual() {
        QFETCH(bool, present);
        QFETCH(bool, openerAccepts);
        QFETCH(int, outcome);
        QFETCH(int, handedOver);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QList<QUrl> opened;
        QList<bool> answers;
        // The recorder stands in for the system opener: it keeps each URL and returns the row's
        // verdict.
        const UrlOpener recorder = [&opened, openerAccepts](const QUrl& url) {
            opened << url;
            return openerAccepts;
        };
        const UrlOpener::Answer answer = [&answers](bool accepted) { answers << accepted; };
        // The manual is always looked up under this fixed file name inside the given folder.
        QCOMPARE(manualPath(folder.path()), QDir(folder.path()).filePath("Orvane-Manual.pdf"));
        if (present) {
            QFile pdf(manualPath(folder.path()));
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            // A PDF header is enough to make the file exist and be readable for openManual.
            pdf.write("%PDF-1.4\n");
        }
        QCOMPARE(int(openManual(folder.path(), recorder, answer)), outcome);
        QCOMPARE(opened.size(), handedOver);
        // When the file is handed over, the opener's return value comes back exactly once as the
        // answer.
        QCOMPARE(answers, handedOver ? QList<bool>{openerAccepts} : QList<bool>());
        if (handedOver)
            QCOMPARE(opened[0], QUrl::fromLocalFile(manualPath(folder.path())));
        // Without an opener at all nothing can be opened either.
        if (present) {
            answers.clear();
            // An empty UrlOpener still counts as handed over, but the answer is false.
            QCOMPARE(int(openManual(folder.path(), UrlOpener(), answer)),
                     int(ManualOpening::HandedOver));
            QCOMPARE(answers, QList<bool>{false});
        }
    }

    // The desktop's opener run as a process, replaced by a script on PATH: its exit status is
    // the answer, which comes from the event loop; one that cannot start answers "not opened".
    // The target reaches it as its one argument, however many blanks and shell signs it holds.
    void desktopOpener_data() {
        // In the rows, "killed" has the script kill its own shell, so the process dies by signal.
        // That must read as "not opened", just as a nonzero exit does.
        QTest::addColumn<QString>("script"); // empty: no opener on PATH
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("opened");
        QTest::newRow("exits 0") << "exit 0" << true << true;
        QTest::newRow("exits 3 (no program for the file)") << "exit 3" << true << false;
        QTest::newRow("exits 4") << "exit 4" << true << false;
        QTest::newRow("killed") << "kill -9 $$" << true << false;
        QTest::newRow("not on PATH") << QString() << true << false;
        QTest::newRow("not executable") << "exit 0" << false << false;
    }
    void desktopOpener() {
        QFETCH(QString, script);
        QFETCH(bool, executable);
        QFETCH(bool, opened);
        // On platforms where desktopOpenerProgram() is empty, targets are opened through the
        // shell, so there is no program to fake.
        if (desktopOpenerProgram().isEmpty())
            QSKIP("the shell opens targets here, not a program");
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("arguments.txt"));
        // An empty script writes no file, so no opener can be found on PATH.
        if (!script.isEmpty()) {
            QFile opener(bin.filePath(desktopOpenerProgram()));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            // Shell built-ins only: PATH holds nothing else.
            opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\n%2\n")
                             .arg(record, script)
                             .toUtf8());
            // Closing flushes the script before its permissions are set and it is run.
            opener.close();
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
            if (executable)
                permissions |= QFile::ExeOwner;
            QVERIFY(opener.setPermissions(permissions));
        }
        // From here on, the only program PATH can find is the script in bin.
        const PathOverride onlyFake(bin.path());
        // The target holds blanks, a semicolon, $( ) and backquotes. The script records "$#|$1",
        // so any splitting or shell expansion changes the count or the text.
        const QString target =
            bin.filePath(QStringLiteral("a name; with $(touch x) and `blanks`.pdf"));
        QList<bool> answers;
        systemUrlOpener()(QUrl::fromLocalFile(target),
                          [&answers](bool accepted) { answers << accepted; });
        // The answer must never arrive synchronously. Callers rely on it coming later from the
        // event loop.
        QCOMPARE(answers.size(), 0); // never from inside the call
        // Spins the event loop for up to 20 seconds until the process's outcome is reported.
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 20000);
        QCOMPARE(answers[0], opened);
        if (!script.isEmpty() && executable) {
            QFile arguments(record);
            QVERIFY(arguments.open(QIODevice::ReadOnly));
            // "1|" plus the unchanged path shows that the opener got one argument, exactly as
            // given.
            QCOMPARE(QString::fromUtf8(arguments.readAll()), QStringLiteral("1|") + target);
            // No file x in bin shows the $(touch x) inside the name was not run.
            QVERIFY(!QFileInfo::exists(bin.filePath(QStringLiteral("x"))));
        }
        // One more pass of the event loop would expose a second, duplicate answer.
        QTest::qWait(0);
        QCOMPARE(answers.size(), 1);
    }

    // The target is shown as it is, with markup characters escaped.
    void openFailedText() {
        // The global function is named explicitly because this test slot has the same name.
        const QString text = ::openFailedText(QStringLiteral("/opt/a<b>&c/Orvane-Manual.pdf"));
        QVERIFY2(text.contains(QStringLiteral("/opt/a&lt;b&gt;&amp;c/Orvane-Manual.pdf")),
                 qPrintable(text));
        // The text is rich text, so the characters <, > and & in a path must be escaped to show as
        // written.
        QVERIFY(Qt::mightBeRichText(text));
    }

    void addresses() {
        QCOMPARE(productPageUrl(QStringLiteral("www.example.org/Orvane?utm_source=program")).toString(),
                 QStringLiteral("https://www.example.org/Orvane?utm_source=program"));
        // An address that already has its scheme comes back unchanged.
        QCOMPARE(supportPageUrl(QStringLiteral("https://www.example.org/contact/Orvane")).toString(),
                 QStringLiteral("https://www.example.org/contact/Orvane"));
    }

    void centring_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeft");
        // 100 + (800 − 400) / 2 = 300 and 50 + (600 − 300) / 2 = 200.
        QTest::newRow("even") << QRect(100, 50, 800, 600) << QSize(400, 300) << QPoint(300, 200);
        // Odd sizes on both sides must still give (200, 150), which matches (801 − 401) / 2 and
        // (601 − 301) / 2.
        QTest::newRow("odd halves truncate") << QRect(0, 0, 801, 601) << QSize(401, 301)
                                             << QPoint(200, 150);
        // 10 + (200 − 400) / 2 = −90 on both axes. A window larger than the main one is not
        // clamped, so negative coordinates are expected.
        QTest::newRow("larger window") << QRect(10, 10, 200, 100) << QSize(400, 300)
                                       << QPoint(-90, -90);
    }
    void centring() {
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeft);
        QCOMPARE(centredTopLeft(main, size), topLeft);
    }
};

// QTEST_MAIN creates the application object and runs every private slot in turn.
QTEST_MAIN(TestMenuTable)
#include "test_menu_table.moc"
