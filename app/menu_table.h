#pragma once
// The main window's menu bar from one static table of actions (key, title, menu, flags, shortcut,
// slot), and the small helpers behind the Help entries: the manual's path, the web addresses,
// the centring of a window over the main window. GUI thread only; actions and menus are Qt
// children of the window they are built for.

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

// Flag bits of a table row.
enum MenuActionFlag : int {
    MenuCheckable = 0x1,
    MenuDisabled = 0x2,
    MenuSeparatorBefore = 0x4,
    MenuChecked = 0x8,
    MenuHidden = 0x10
};

struct MenuActionRow {
    const char* key;
    const char* title;
    int menu;             // 1-based into menuNames(); 0: on the window itself, no menu entry
    int flags;            // MenuActionFlag bits
    const char* shortcut; // nullptr: none
    const char* slot;     // the receiver's slot signature with Qt's slot prefix
};

const QList<MenuActionRow>& menuActionTable();
const QStringList& menuNames();

// One action per table row, parented to and connected with `window`, shortcuts application-wide.
QMap<QString, QAction*> createMenuActions(QWidget* window);
// The menus of menuNames() on the window's menu bar with the table's actions in them.
QList<QMenu*> createMenuBar(QMainWindow* window, const QMap<QString, QAction*>& actions);

// Hands a URL to the system (QDesktopServices::openUrl in the program; a recorder in tests).
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener systemUrlOpener();

// "Orvane-Manual.pdf" in the given folder (the program's own folder).
QString manualPath(const QString& programFolder);
// What became of a request to open the manual.
enum class ManualOpening {
    Opened,       // handed to the system, which accepted it
    Missing,      // not readable; nothing was handed to the system
    OpenerFailed, // readable, but the system could not open it (no viewer, no opener)
};
// Hands the manual to the opener when it is readable.
ManualOpening openManual(const QString& programFolder, const UrlOpener& open);
// The text of the warning shown when the system could not open `target` (a file's native path
// or a web address): names the target, HTML-escaped, so the user can open it another way.
QString openFailedText(const QString& target);
// The product page address (host and path, no scheme) as an https URL, parsed tolerantly.
QUrl productPageUrl(const QString& productPageAddress);
// The support page's whole address, parsed tolerantly.
QUrl supportPageUrl(const QString& supportPageAddress);

// Top-left corner that centres a window of `size` over `mainGeometry`, halving with truncation.
QPoint centredTopLeft(const QRect& mainGeometry, const QSize& size);
