#pragma once
// QLabelClick: a label that reports a mouse press anywhere on it as ev_Clicked (the press is
// consumed: no link activation or selection). A widget: GUI thread only, owned by its parent.

#include <QLabel>

class QLabelClick : public QLabel {
    Q_OBJECT
public:
    QLabelClick(const QString& text, QWidget* parent);

signals:
    void ev_Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
