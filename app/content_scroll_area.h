#pragma once
// ContentScrollArea: a frameless scroll area whose size hint is its content's whole size (a plain
// QScrollArea caps its hint at 36 x 24 text lines), so a window holding it opens as large as its
// content asks and scrolls only when the screen is smaller. A wheel turned over one of its lists,
// number fields or sliders scrolls the page unless that field has the keyboard focus, so scrolling
// never changes a value on the way. A widget: GUI thread only.

#include <QScrollArea>

class ContentScrollArea : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget* parent);
    ~ContentScrollArea() override;

    QSize sizeHint() const override;

    // Gives every combo box, spin box and slider inside the content the focus by click or Tab
    // only (not by the wheel) and sends a wheel over one without the focus to the page. Runs on
    // every show, so fields added after construction are covered.
    void guardFieldsFromWheel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QObject* m_wheelGuard = nullptr;
};

// The largest size a window may take on the screen area `available` when its frame adds `frame`
// around it, and the top-left corner of its frame that keeps it inside that area, moved from
// `frameTopLeft` as little as possible.
QSize windowRoom(const QRect& available, const QMargins& frame);
QPoint keepInside(const QRect& available, const QPoint& frameTopLeft, const QSize& frameSize);
