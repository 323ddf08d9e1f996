#pragma once
// Pixel counts on screenshots and the test screen's geometry, shared by the screenshot and
// small-screen tests. Test helper.

#include <QByteArray>
#include <QImage>
#include <QRect>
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
