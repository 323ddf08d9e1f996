#pragma once
// Screenshots taken once the screen shows what a window paints, pixel counts on them and the
// test screen's geometry, shared by the screenshot and small-screen tests. Test helper; GUI
// thread.

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QtGlobal>

// Pixels of rect (clipped to the image) for which test holds.
template <typename Test>
int countPixels(const QImage& image, const QRect& rect, Test test) {
    int count = 0;
    const QRect clipped = rect & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (test(image.pixel(x, y)))
                ++count;
    return count;
}

// Text and frame lines: dark on the light window colours.
inline bool isDark(QRgb pixel) { return qGray(pixel) < 100; }

// The Xvfb screen ("WxHxDEPTH") a small-screen test runs on: ORVANE_TEST_SCREEN, else 1366x768.
inline QByteArray screenSpec() {
    const QByteArray spec = qgetenv("ORVANE_TEST_SCREEN");
    return spec.isEmpty() ? QByteArray("1366x768x24") : spec;
}

// Grabs widget's window as the X server shows it, once that equals what the widget paints; false
// (with the last grab in shot) when it still differs after timeoutMs. The server's copy of a
// window lags behind the program: a window just mapped, resized or re-laid out shows empty or old
// areas until the server has handled the requests and the program has answered the exposures
// they cause, and on a busy machine the server can be far behind. A grab taken right after the
// program painted can catch that, so the grab is repeated, events handled in between, until it
// matches the widget's own rendering.
inline bool grabWhenShown(QWidget* widget, QImage& shot, int timeoutMs = 30000) {
    return QTest::qWaitFor(
        [&] {
            const QImage painted = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            shot = widget->screen()
                       ->grabWindow(widget->winId())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            return shot == painted;
        },
        timeoutMs);
}
