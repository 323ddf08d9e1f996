// Screenshots of the splash, the about box and a warning box on a real X server: the test starts
// its own Xvfb (on a display number Xvfb picks as free), checks each picture's size and that it is
// not blank, and keeps the pictures under the build folder. Skips when Xvfb is not installed.

#include "message_boxes.h"
#include "orvane_resources.h"
#include "screen_pixels.h"
#include "splash.h"
#include "style_sheet.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

QString g_skipReason;

// Runs `act` on the next modal window once its own event loop runs (the box's exec() blocks; acting
// earlier, while show() still processes events, would close it before exec() can notice). After
// about 20 s it acts on whatever modal window there is, so that a broken box fails the test
// instead of hanging it.
void onNextModal(std::function<void(QWidget*)> act, int baseLevel = -1, int triesLeft = 2000) {
    if (baseLevel < 0)
        baseLevel = QThread::currentThread()->loopLevel();
    QTimer::singleShot(triesLeft == 2000 ? 0 : 10, [act, baseLevel, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool ready = modal != nullptr && modal->isVisible() &&
                           QThread::currentThread()->loopLevel() > baseLevel;
        if (ready || (triesLeft == 0 && modal != nullptr))
            act(modal);
        else if (triesLeft > 0)
            onNextModal(act, baseLevel, triesLeft - 1);
    });
}

// What the X server shows inside the window, once that is what the window paints; a null image
// when it never is.
QImage screenshot(QWidget* widget) {
    QImage shot;
    return grabWhenShown(widget, shot) ? shot : QImage();
}

// The share of pixels that differ from the most common colour, in per mille.
int nonBackgroundPerMille(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    int most = 0;
    for (int count : counts)
        most = std::max(most, count);
    const qint64 total = qint64(image.width()) * image.height();
    return total == 0 ? 0 : int((total - most) * 1000 / total);
}

QString artifactPath(const QString& name) {
    const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts/dialogs");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace

class TestDialogScreens : public QObject {
    Q_OBJECT

    void checkPicture(const QImage& image, const QSize& size, const QString& name) {
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY(image.save(artifactPath(name)));
        const qreal ratio = image.devicePixelRatio();
        QCOMPARE(QSize(qRound(image.width() / ratio), qRound(image.height() / ratio)), size);
        const int drawn = nonBackgroundPerMille(image);
        QVERIFY2(drawn >= 10, qPrintable(QStringLiteral("%1: only %2 per mille drawn").arg(name).arg(drawn)));
    }

private slots:
    void initTestCase() {
        if (!g_skipReason.isEmpty())
            QSKIP(qPrintable(g_skipReason));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        orvaneInitResources();
        loadInterfaceFont();
    }

    void splash() {
        Orvane_splash splash(12, nullptr);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        const QSize expected = Orvane_splash::sizeFor(12, QGuiApplication::primaryScreen()->size());
        QCOMPARE(splash.size(), expected);
        const QImage image = screenshot(&splash);
        checkPicture(image, expected, QStringLiteral("splash.png"));
        // The 4 px black frame.
        QCOMPARE(QColor(image.pixel(1, image.height() / 2)), QColor(Qt::black));
    }

    void aboutBox() {
        Orvane_splash about(12, nullptr);
        about.okButton->show();
        QImage image;
        bool okVisible = false;
        onNextModal([&](QWidget* modal) {
            if (modal == &about && QTest::qWaitForWindowExposed(&about)) {
                okVisible = about.okButton->isVisible();
                image = screenshot(&about);
            }
            about.okButton->click();
        });
        QCOMPARE(about.exec(), int(QDialog::Accepted));
        QVERIFY(okVisible);
        checkPicture(image, about.size(), QStringLiteral("about.png"));
    }

    void warning() {
        QImage image;
        QSize size;
        int labelWidth = 0;
        int wanted = 0;
        onNextModal([&](QWidget* modal) {
            if (QTest::qWaitForWindowExposed(modal)) {
                size = modal->size();
                image = screenshot(modal);
                if (QWidget* label = modal->findChild<QWidget*>(QStringLiteral("qt_msgbox_label"))) {
                    labelWidth = label->width();
                    // 45 letters wide, unless the box cannot be that wide on this screen.
                    const int room = modal->width() - modal->layout()->contentsMargins().right() -
                                     label->x();
                    wanted = std::min(45 * label->fontMetrics().horizontalAdvance(QLatin1Char('W')),
                                      room);
                }
            }
            modal->close();
        });
        warningBox(nullptr, QStringLiteral("Output folder"),
                   QStringLiteral("The output folder is not writable."));
        checkPicture(image, size, QStringLiteral("warning.png"));
        QVERIFY(wanted > 0);
        QVERIFY(labelWidth >= wanted);
    }
};

int main(int argc, char** argv) {
    XvfbServer xvfb;
    if (xvfb.running()) {
        qputenv("DISPLAY", xvfb.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        g_skipReason = QString::fromLatin1(xvfb.failure());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestDialogScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dialog_screens.moc"
