#include "progress_text_bar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

ProgressTextBar::ProgressTextBar(QWidget* parent) : QProgressBar(parent) {}

ProgressTextBar::~ProgressTextBar() = default;

QSize ProgressTextBar::minimumSizeHint() const {
    QSize hint = QProgressBar::minimumSizeHint();
    if (isTextVisible() && orientation() == Qt::Horizontal) {
        // The widest text the bar shows: the format at its maximum.
        QString full = format();
        full.replace(QLatin1String("%p"), QLatin1String("100"));
        full.replace(QLatin1String("%v"), QString::number(maximum()));
        full.replace(QLatin1String("%m"), QString::number(maximum()));
        const int margin = 2 * fontMetrics().horizontalAdvance(QLatin1Char('0'));
        hint.setWidth(std::max(hint.width(), fontMetrics().horizontalAdvance(full) + margin));
    }
    return hint;
}

void ProgressTextBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const QString label = option.text;
    const bool showText = option.textVisible && !label.isEmpty();
    option.textVisible = false;
    option.text.clear();
    painter.drawControl(QStyle::CE_ProgressBar, option);
    if (!showText)
        return;
    // The text colour of the window reads on the light groove and on the chunk alike.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, label);
}
