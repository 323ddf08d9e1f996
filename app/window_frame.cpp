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

QMargins reportedMargins(const QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

// How often and how long a shown window looks for its frame when no event told of it: the
// window manager frames a window within a few event-loop turns, but not always with an event
// that reaches the widget.
constexpr int kFramePollMs = 50;
constexpr int kFramePollCount = 60;

class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, std::function<void()> refit)
        : QObject(window), m_window(window), m_refit(std::move(refit)) {
        m_poll.setInterval(kFramePollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (check() || ++m_polls >= kFramePollCount)
                m_poll.stop();
        });
        window->installEventFilter(this);
        if (window->isVisible())
            startWatching();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                startWatching();
                break;
            case QEvent::Hide:
                m_poll.stop();
                break;
            case QEvent::Move:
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
    void startWatching() {
        m_waiting = true;
        m_polls = 0;
        if (check())
            return;
        m_poll.start();
    }

    // Refits once when the frame is there; true when the watch for this show has ended.
    bool check() {
        if (!m_waiting)
            return true;
        if (!isFramed(m_window))
            return false;
        m_waiting = false;
        QPointer<QWidget> window(m_window);
        QTimer::singleShot(0, m_window, [window, refit = m_refit] {
            if (window && window->isVisible())
                refit();
        });
        return true;
    }

    QWidget* m_window;
    std::function<void()> m_refit;
    QTimer m_poll;
    int m_polls = 0;
    bool m_waiting = false;
};

} // namespace

bool isFramed(const QWidget* window) { return !reportedMargins(window).isNull(); }

QMargins frameMarginsOf(const QWidget* window) {
    const QMargins own = reportedMargins(window);
    if (!own.isNull())
        return own;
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
    new FrameWatcher(window, std::move(refit));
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
    refitWhenFramed(window, [window] { keepFrameOnScreen(window); });
}
