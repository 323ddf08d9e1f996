#pragma once
// The texts a widget draws, as drawn: the widget is rendered onto a paint device whose engine
// keeps every text item with the place it was drawn at (in the widget's coordinates) instead of
// pixels. A text the style cut arrives cut, with its ellipsis; a text drawn in several runs
// (another font for some letters) arrives as several items.

#include <QAbstractItemView>
#include <QModelIndex>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>
#include <QTextItem>
#include <QTransform>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <climits>

struct DrawnText {
    QPointF at;
    QString text;
};

class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& changed) override {
        if (changed.state() & QPaintEngine::DirtyTransform)
            m_transform = changed.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        texts.append(DrawnText{m_transform.map(at), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }

    QVector<DrawnText> texts;

private:
    QTransform m_transform;
};

// A device of the widget's size and resolution, so that fonts measure as on the screen.
class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(const QWidget* like) : m_like(like) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QVector<DrawnText>& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_like->width();
        case PdmHeight:
            return m_like->height();
        case PdmWidthMM:
            return m_like->widthMM();
        case PdmHeightMM:
            return m_like->heightMM();
        case PdmDpiX:
            return m_like->logicalDpiX();
        case PdmDpiY:
            return m_like->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_like->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_like->physicalDpiY();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget* m_like;
    mutable TextRecordingEngine m_engine;
};

// Every text item the widget draws when it paints itself (children left out).
inline QVector<DrawnText> drawnTexts(QWidget* widget) {
    TextRecordingDevice device(widget);
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return device.texts();
}

// The text a view draws in a cell, its runs joined in the order they are drawn across.
inline QString drawnCellText(QAbstractItemView* view, const QModelIndex& cell) {
    const QRect rect = view->visualRect(cell);
    QVector<DrawnText> inCell;
    for (const DrawnText& drawn : drawnTexts(view->viewport()))
        if (rect.contains(drawn.at.toPoint()))
            inCell << drawn;
    std::sort(inCell.begin(), inCell.end(),
              [](const DrawnText& a, const DrawnText& b) { return a.at.x() < b.at.x(); });
    QString text;
    for (const DrawnText& drawn : inCell)
        text += drawn.text;
    return text;
}
