#include "header.h"

Orvane_Header::Orvane_Header(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

void Orvane_Header::setChecked(bool value) {
    if (m_checked == value)
        return;
    m_checked = value;
    viewport()->update();
}

void Orvane_Header::mousePressEvent(QMouseEvent* event) {
    // Every press counts, on any section and with any button.
    m_checked = !m_checked;
    viewport()->update();
    emit ev_StateChanged(m_checked);
    QHeaderView::mousePressEvent(event);
}
