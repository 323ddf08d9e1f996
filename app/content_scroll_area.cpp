#include "content_scroll_area.h"

#include <QScrollBar>

#include <algorithm>

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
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
