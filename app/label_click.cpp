/*
 * Emits ev_Clicked on any mouse press and accepts the press.
 */
#include "label_click.h"

#include <QMouseEvent>

QLabelClick::QLabelClick(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void QLabelClick::mousePressEvent(QMouseEvent* event) {
    emit ev_Clicked();
    event->accept();
}
