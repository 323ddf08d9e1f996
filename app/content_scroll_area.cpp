#include "content_scroll_area.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Watches the fields of one scroll area: a wheel over a field without the keyboard focus goes to
// the area's viewport, which scrolls the page, and never reaches the field.
class WheelGuard : public QObject {
public:
    explicit WheelGuard(QAbstractScrollArea* area) : QObject(area), m_area(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* field = qobject_cast<QWidget*>(watched);
        if (!field || field->hasFocus())
            return false;
        QCoreApplication::sendEvent(m_area->viewport(), event);
        return true;
    }

private:
    QAbstractScrollArea* m_area;
};

// Fields whose value a wheel changes. Scroll bars are left alone: they scroll what they belong to.
bool takesWheel(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QSlider*>(widget);
}

} // namespace

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    m_wheelGuard = new WheelGuard(this);
}

void ContentScrollArea::guardFieldsFromWheel() {
    if (!widget())
        return;
    for (QWidget* field : widget()->findChildren<QWidget*>()) {
        // A combo box's open list is a window of its own and scrolls as usual.
        if (!takesWheel(field) || field->window() != window())
            continue;
        // A wheel focus would let the first notch take the focus and the next change the value.
        if (field->focusPolicy() == Qt::WheelFocus)
            field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(m_wheelGuard); // installed once however often this runs
    }
}

void ContentScrollArea::showEvent(QShowEvent* event) {
    guardFieldsFromWheel();
    QScrollArea::showEvent(event);
}

ContentScrollArea::~ContentScrollArea() = default;

QSize ContentScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    const QSize content = widget() ? widget()->sizeHint().expandedTo(widget()->minimumSizeHint())
                                   : QSize(0, 0);
    return content + QSize(frame, frame);
}

QSize windowRoom(const QRect& available, const QMargins& frame) {
    return QSize(std::max(1, available.width() - frame.left() - frame.right()),
                 std::max(1, available.height() - frame.top() - frame.bottom()));
}

QPoint keepInside(const QRect& available, const QPoint& frameTopLeft, const QSize& frameSize) {
    const int x = std::max(available.left(),
                           std::min(frameTopLeft.x(), available.right() + 1 - frameSize.width()));
    const int y = std::max(available.top(),
                           std::min(frameTopLeft.y(), available.bottom() + 1 - frameSize.height()));
    return QPoint(x, y);
}
