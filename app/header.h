#pragma once
// The files table's horizontal header with a select-all toggle: any press on it flips the
// toggle and reports the new state. The toggle is not drawn. GUI thread only; a Qt child of
// its table.

#include <QHeaderView>

class Orvane_Header : public QHeaderView {
    Q_OBJECT
public:
    explicit Orvane_Header(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool isChecked() const { return m_checked; }
    // Stores the toggle; repaints only when it changed.
    void setChecked(bool value);

signals:
    void ev_StateChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_checked = false;
};
