#pragma once
// The main window's menu bar from one static table of actions (key, title, menu, flags, shortcut,
// slot), and the small helpers behind the Help entries: the desktop's opener, the manual's path,
// the web addresses, the centring of a window over the main window. GUI thread only; actions and
// menus are Qt children of the window they are built for.

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <type_traits>
#include <utility>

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

// Hands a URL to the system and answers, once and on the GUI thread, whether it was opened. An
// opener made from a callable that takes the URL and returns a bool answers at once (the tests'
// recorders); one made from a callable that also takes the answer may answer later (the
// desktop's opener, which runs as a process). An empty opener answers "not opened" at once.
class UrlOpener {
public:
    using Answer = std::function<void(bool opened)>;
    using Later = std::function<void(const QUrl&, const Answer&)>;

    UrlOpener() = default;
    template <typename F,
              std::enable_if_t<!std::is_same_v<std::decay_t<F>, UrlOpener> &&
                                   std::is_invocable_r_v<bool, F&, const QUrl&>,
                               int> = 0>
    UrlOpener(F atOnce)
        : m_open([atOnce](const QUrl& url, const Answer& answer) mutable {
              const bool opened = atOnce(url);
              if (answer)
                  answer(opened);
          }) {}
    template <typename F,
              std::enable_if_t<!std::is_same_v<std::decay_t<F>, UrlOpener> &&
                                   std::is_invocable_v<F&, const QUrl&, const Answer&>,
                               long> = 0>
    UrlOpener(F later) : m_open(std::move(later)) {}

    explicit operator bool() const { return static_cast<bool>(m_open); }
    void operator()(const QUrl& url, const Answer& answer) const {
        if (m_open)
            m_open(url, answer);
        else if (answer)
            answer(false);
    }

private:
    Later m_open;
};

// The desktop's opener program: "open" on macOS, xdg-open on other Unix systems; empty on
// Windows, where the shell's own call answers at once.
QString desktopOpenerProgram();
// Runs the desktop's opener on the URL, without a shell and with the URL (a local file as its
// path) as its one argument, and without waiting for it: "opened" when it exits with status 0;
// "not opened" when it cannot be started, crashes or exits with any other status (for xdg-open
// 3 means no program is set up for that kind of file or address).
UrlOpener systemUrlOpener();

// "Orvane-Manual.pdf" in the given folder (the program's own folder).
QString manualPath(const QString& programFolder);
// What became of a request to open the manual.
enum class ManualOpening {
    HandedOver, // given to the opener, which answers through the answer callback
    Missing,    // not readable; nothing was handed to the opener and nothing answers
};
// Hands the manual to the opener when it is readable.
ManualOpening openManual(const QString& programFolder, const UrlOpener& open,
                         const UrlOpener::Answer& answer);
// The text of the warning shown when the system could not open `target` (a file's native path
// or a web address): names the target, HTML-escaped, so the user can open it another way.
QString openFailedText(const QString& target);
// The product page address (host and path, no scheme) as an https URL, parsed tolerantly.
QUrl productPageUrl(const QString& productPageAddress);
// The support page's whole address, parsed tolerantly.
QUrl supportPageUrl(const QString& supportPageAddress);

// Top-left corner that centres a window of `size` over `mainGeometry`, halving with truncation.
QPoint centredTopLeft(const QRect& mainGeometry, const QSize& size);
