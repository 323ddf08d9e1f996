/*
 * Builds the main window's actions and menus from one static table, and supplies the helpers
 * behind the Help entries. createMenuActions must run first: it makes one QAction per row, keyed
 * by the row's key. createMenuBar then looks each row's key up in that map and places the action
 * in the row's menu, after a separator when flagged, or on the window itself for menu 0.
 * systemUrlOpener either calls Qt's desktop services directly or runs the desktop's opener program
 * as a process that answers later, and openManual hands the manual's path to such an opener.
 */
#include "menu_table.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include <memory>

// Built once on first call; row order is the order of entries within each menu, which
// createMenuBar follows.
const QList<MenuActionRow>& menuActionTable() {
    static const QList<MenuActionRow> table = {
        {"OpenFolder", "Open Folder", 1, 0, "Ctrl+O", SLOT(selectInputFolder())},
        {"Preferences", "Preferences", 1, MenuSeparatorBefore, "Ctrl+P", SLOT(showPreferences())},
        {"ExitProgram", "Quit", 1, MenuSeparatorBefore, "Ctrl+Q", SLOT(closeProgram())},
        {"About", "About", 2, 0, nullptr, SLOT(showAbout())},
        {"Manual", "PDF Manual", 2, MenuSeparatorBefore, "F1", SLOT(showHelp())},
        {"Website", "Orvane Web page", 2, 0, nullptr, SLOT(openWebsite())},
        {"TechSupport", "Contact technical support", 2, 0, nullptr, SLOT(technicalSupportForm())},
        {"UpdatesCheck", "Check for updates", 2, MenuSeparatorBefore, nullptr,
         SLOT(manualUpdateCheck())},
        {"DebugLog", "Debug log", 2, MenuSeparatorBefore | MenuHidden, nullptr, SLOT(showDebug())},
    };
    return table;
}

const QStringList& menuNames() {
    static const QStringList names = {QStringLiteral("File"), QStringLiteral("Help")};
    return names;
}

QMap<QString, QAction*> createMenuActions(QWidget* window) {
    QMap<QString, QAction*> actions;
    for (const MenuActionRow& row : menuActionTable()) {
        auto* action = new QAction(QString::fromUtf8(row.title), window);
        // String-based connection: a slot signature the window lacks is found only at run time,
        // with a warning, and leaves the action unconnected.
        QObject::connect(action, SIGNAL(triggered()), window, row.slot);
        // Flags in the order checkable, ticked, disabled, hidden.
        if (row.flags & MenuCheckable)
            action->setCheckable(true);
        if (row.flags & MenuChecked)
            action->setChecked(true);
        if (row.flags & MenuDisabled)
            action->setEnabled(false);
        if (row.flags & MenuHidden)
            action->setVisible(false);
        if (row.shortcut) {
            // Application-wide, so the keys also work while the (non-modal) log window is active.
            action->setShortcuts({QKeySequence(QString::fromLatin1(row.shortcut),
                                               QKeySequence::NativeText)});
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        // With a duplicate key, the later row's action replaces the earlier one in the map, while
        // both remain children of the window.
        actions.insert(QString::fromLatin1(row.key), action);
    }
    return actions;
}

QList<QMenu*> createMenuBar(QMainWindow* window, const QMap<QString, QAction*>& actions) {
    QList<QMenu*> menus;
    window->menuBar()->setCursor(Qt::ArrowCursor);
    for (const QString& title : menuNames()) {
        // Menus are made in menuNames() order, so row.menu 1 is "File" and 2 is "Help".
        auto* menu = new QMenu(title, window);
        window->menuBar()->addMenu(menu);
        menus.append(menu);
    }
    for (const MenuActionRow& row : menuActionTable()) {
        QAction* action = actions.value(QString::fromLatin1(row.key));
        // Rows whose key is not in the given map are skipped.
        if (!action)
            continue;
        // A menu number that is negative or beyond menuNames() places the action nowhere. Menu 0
        // adds it to the window, so its shortcut works without a menu entry.
        if (row.menu >= 1 && row.menu <= menus.size()) {
            QMenu* menu = menus.at(row.menu - 1);
            if (row.flags & MenuSeparatorBefore)
                menu->addSeparator();
            menu->addAction(action);
        } else if (row.menu == 0) {
            window->addAction(action);
        }
    }
    return menus;
}

QString desktopOpenerProgram() {
#if defined(Q_OS_WIN)
    // Empty tells systemUrlOpener to use QDesktopServices instead of a process.
    return QString();
#elif defined(Q_OS_MACOS)
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

namespace {

// Starts the opener as a process of its own and answers when it ends. The process has no parent:
// an opener that waits for its viewer outlives the window without being killed with it.
void runDesktopOpener(const QUrl& url, const UrlOpener::Answer& answer) {
    auto* process = new QProcess;
    process->setProgram(desktopOpenerProgram());
    // One argument, never through a shell, so no character of a name or address can change
    // what runs.
    process->setArguments({url.isLocalFile() ? url.toLocalFile()
                                              : QString::fromUtf8(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared because both signal handlers hold their own copies of finish.
    auto answered = std::make_shared<bool>(false);
    // The answer is delivered from the event loop, never from inside start(), and only once: a
    // crash reports both an error and a finish.
    auto finish = [process, answered, answer](bool opened) {
        if (*answered)
            return;
        *answered = true;
        // Queued to the process object, so the answer runs in a later event loop pass. The
        // deleteLater is issued from there.
        QMetaObject::invokeMethod(
            process,
            [process, answer, opened] {
                process->deleteLater();
                if (answer)
                    answer(opened);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(process, &QProcess::errorOccurred, [finish](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished, which gives the answer.
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     [finish](int code, QProcess::ExitStatus status) {
                         // Example: xdg-open exiting with 3 answers false, and so does a crash,
                         // since its status is CrashExit.
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    process->start();
}

} // namespace

UrlOpener systemUrlOpener() {
    // This opener answers synchronously, through UrlOpener's at-once constructor.
    if (desktopOpenerProgram().isEmpty())
        return UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    return UrlOpener([](const QUrl& url, const UrlOpener::Answer& answer) {
        runDesktopOpener(url, answer);
    });
}

QString manualPath(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("Orvane-Manual.pdf"));
}

ManualOpening openManual(const QString& programFolder, const UrlOpener& open,
                         const UrlOpener::Answer& answer) {
    const QString path = manualPath(programFolder);
    // When the file is missing, the answer callback is never called, so the caller must act on
    // Missing itself.
    if (!QFileInfo(path).isReadable())
        return ManualOpening::Missing;
    open(QUrl::fromLocalFile(path), answer);
    return ManualOpening::HandedOver;
}

QString openFailedText(const QString& target) {
    // Escaping makes a name containing < or & show literally instead of as markup.
    return QStringLiteral("Orvane could not open<br/><b>%1</b><br/>No program on this computer "
                          "accepted it. You can select the name above, copy it and open it "
                          "yourself.")
        .arg(target.toHtmlEscaped());
}

QUrl productPageUrl(const QString& productPageAddress) {
    return QUrl(QStringLiteral("https://%1").arg(productPageAddress), QUrl::TolerantMode);
}

QUrl supportPageUrl(const QString& supportPageAddress) {
    return QUrl(supportPageAddress, QUrl::TolerantMode);
}

QPoint centredTopLeft(const QRect& mainGeometry, const QSize& size) {
    // Example: main geometry at (100, 50) sized 800×600 with a 301×200 window gives x = 400 + 100
    // − 150 = 350 and y = 300 + 50 − 100 = 250.
    return QPoint(mainGeometry.width() / 2 + mainGeometry.x() - size.width() / 2,
                  mainGeometry.height() / 2 + mainGeometry.y() - size.height() / 2);
}
