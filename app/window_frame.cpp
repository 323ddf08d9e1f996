#include "window_frame.h"

#include "content_scroll_area.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A margin below zero is no frame: while the window manager reparents a window, the platform
// can answer with the distance to some other window, and a size worked out with it would be
// larger than the screen.
QMargins reportedMargins(const QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    const QMargins margins = handle && window->isVisible() ? handle->frameMargins() : QMargins();
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return QMargins();
    return margins;
}

// How often and how long a shown window looks for its frame when no event told of it: the
// window manager frames a window within a few event-loop turns, but not always with an event
// that reaches the widget.
constexpr int kFramePollMs = 50;
constexpr int kFramePollCount = 60;

// Fits a window once its frame is known and again when it comes to lie on another screen or its
// screen's free area changes. Between those the size and place are the user's: a restore from
// minimised, a re-show or a move on the same screen changes nothing.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, std::function<void()> refit, bool fitAtFirstShow)
        : QObject(window), m_window(window), m_refit(std::move(refit)),
          m_fitAtFirstShow(fitAtFirstShow) {
        m_poll.setInterval(kFramePollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (check() || ++m_polls >= kFramePollCount)
                m_poll.stop();
        });
        window->installEventFilter(this);
        if (window->isVisible())
            shown();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                shown();
                break;
            case QEvent::Hide:
                m_poll.stop();
                break;
            case QEvent::Move:
            case QEvent::ScreenChangeInternal:
                if (!m_waiting && m_fitted && m_window->isVisible() && screenChanged())
                    startWatching();
                else if (m_waiting && check())
                    m_poll.stop();
                break;
            case QEvent::Resize:
            case QEvent::WindowActivate:
                if (m_waiting && check())
                    m_poll.stop();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void shown() {
        if (m_fitAtFirstShow && !m_shownBefore)
            m_refit(); // with estimated margins, so the first frame already lands on the screen
        m_shownBefore = true;
        if (!m_fitted || screenChanged())
            startWatching();
    }

    void startWatching() {
        m_waiting = true;
        m_polls = 0;
        if (check())
            return;
        m_poll.start();
    }

    // Refits once when the frame is there; true when the watch has ended.
    bool check() {
        if (!m_waiting)
            return true;
        if (!isFramed(m_window))
            return false;
        m_waiting = false;
        m_refitQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refitQueued = false;
            // Hidden in between: the next show watches again.
            if (!m_window->isVisible())
                return;
            m_refit();
            remember(m_window->screen());
        });
        return true;
    }

public:
    // Waiting for the frame, or the refit for it queued.
    bool pending() const { return m_waiting || m_refitQueued; }

private:
    bool screenChanged() const {
        const QScreen* now = m_window->screen();
        return now != m_screen || (now && now->availableGeometry() != m_area);
    }

    // The screen and free area the window was fitted to; a change of that area while the
    // window is shown fits it again.
    void remember(QScreen* screen) {
        m_fitted = true;
        if (screen != m_screen) {
            disconnect(m_areaWatch);
            m_areaWatch = screen ? connect(screen, &QScreen::availableGeometryChanged, this,
                                           [this] {
                                               if (!m_waiting && m_window->isVisible() &&
                                                   screenChanged())
                                                   startWatching();
                                           })
                                 : QMetaObject::Connection();
        }
        m_screen = screen;
        m_area = screen ? screen->availableGeometry() : QRect();
    }

    QWidget* m_window;
    std::function<void()> m_refit;
    const bool m_fitAtFirstShow;
    QTimer m_poll;
    int m_polls = 0;
    bool m_waiting = false;
    bool m_refitQueued = false;
    bool m_shownBefore = false;
    bool m_fitted = false;
    QPointer<QScreen> m_screen;
    QRect m_area;
    QMetaObject::Connection m_areaWatch;
};

} // namespace

bool isFramed(const QWidget* window) { return !reportedMargins(window).isNull(); }

bool awaitsFrameFit(const QWidget* window) {
    for (const QObject* child : window->children())
        if (const auto* watcher = dynamic_cast<const FrameWatcher*>(child); watcher && watcher->pending())
            return true;
    return false;
}

QMargins frameMarginsOf(const QWidget* window) {
    const QMargins own = reportedMargins(window);
    if (!own.isNull())
        return own;
    // The owner's window first: a dialog is decorated like the window it belongs to.
    if (const QWidget* owner = window && window->parentWidget() ? window->parentWidget()->window()
                                                                 : nullptr) {
        const QMargins margins = reportedMargins(owner);
        if (!margins.isNull())
            return margins;
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || other->windowType() == Qt::ToolTip ||
            other->windowType() == Qt::Popup || other->windowType() == Qt::SplashScreen)
            continue;
        const QMargins margins = reportedMargins(other);
        if (!margins.isNull())
            return margins;
    }
    return QMargins();
}

void refitWhenFramed(QWidget* window, std::function<void()> refit) {
    new FrameWatcher(window, std::move(refit), false);
}

void keepFrameOnScreen(QWidget* window) {
    const QScreen* place = window->screen();
    if (!place)
        return;
    const QRect free = place->availableGeometry();
    const QMargins margins = frameMarginsOf(window);
    const QSize room = windowRoom(free, margins);
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    const QRect frame = window->geometry().marginsAdded(margins);
    const QPoint inside = keepInside(free, frame.topLeft(), frame.size());
    if (inside != frame.topLeft())
        window->move(inside);
}

void keepFrameOnScreenWhenFramed(QWidget* window) {
    new FrameWatcher(window, [window] { keepFrameOnScreen(window); }, true);
}
