// The main window on a small screen: a private Xvfb whose screen the environment variable
// ORVANE_TEST_SCREEN sets (1366x768x24 when unset). At the default interface font and at the
// largest, the window lies inside the screen's available area, its content scrolls instead of
// running off the screen (at the default font a 1366 x 768 screen needs no scrolling), and the
// Analyze, Analyze + Convert All and Quit buttons are drawn inside it; back at the default font
// it shrinks to its earlier size. A settings file asking for a 999-point font starts at the
// largest size the preferences offer and fits as well. Screenshots of the whole screen are kept
// under the build folder as test artifacts.

#include "main_window.h"
#include "orvane_settings.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kLargestFontSize = 18;

} // namespace

class TestMainWindowSmallScreen : public QObject {
    Q_OBJECT
public:
    explicit TestMainWindowSmallScreen(const XvfbServer& server) : m_server(server) {}

private:
    // Checks that the window and its buttons are inside the screen and keeps a screenshot.
    void checkFits(Orvane_MainWindow& window, const QString& name) {
        // The whole screen is kept, once it shows what the window paints.
        QImage shown;
        QVERIFY2(grabWhenShown(&window, shown), "the screen does not show what the window paints");
        QScreen* screen = window.screen();
        const QRect available = screen->availableGeometry();
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        // The content scrolls exactly when it is taller than the room it has.
        QScrollArea* scroll = window.contentScroll;
        QCOMPARE(scroll->verticalScrollBar()->isVisible(),
                 scroll->widget()->height() > scroll->viewport()->height());

        const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        const QString file = QStringLiteral("%1/main_window_%2x%3_%4.png")
                                 .arg(folder)
                                 .arg(screen->geometry().width())
                                 .arg(screen->geometry().height())
                                 .arg(name);
        QVERIFY(shot.save(file));
        QCOMPARE(shot.size(), screen->geometry().size() * screen->devicePixelRatio());

        for (QPushButton* button :
             {window.analyzeButton, window.analyzeConvertButton, window.quitButton}) {
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(window.geometry().contains(onScreen), qPrintable(button->text()));
            QVERIFY2(available.contains(onScreen), qPrintable(button->text()));
            QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
            QVERIFY2(countPixels(shot, onScreen, isDark) > 20, qPrintable(button->text()));
        }
    }

private slots:
    void defaultAndLargestFont() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        // No background update check may leave the machine.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        loadInterfaceFont();

        Orvane_MainWindow window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.programInit();
        const int defaultSize = window.prefs.intValue(QStringLiteral("StandardFontSize"));
        QCOMPARE(defaultSize, defaultFontSize());
        checkFits(window, QStringLiteral("default_font"));
        const QSize atDefault = window.size();
        // A 1366 x 768 screen or a larger one holds the whole window at the default font.
        const QRect available = window.screen()->availableGeometry();
        if (available.width() >= 1366 && available.height() >= 768) {
            QVERIFY2(!window.contentScroll->verticalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("content %1 high in %2")
                                    .arg(window.contentScroll->widget()->height())
                                    .arg(window.contentScroll->viewport()->height())));
            QVERIFY(!window.contentScroll->horizontalScrollBar()->isVisible());
        }

        window.applyBaseFontSize(kLargestFontSize);
        checkFits(window, QStringLiteral("largest_font"));
        QVERIFY(window.size() != atDefault);

        // A smaller font afterwards gives the window back its smaller size.
        window.applyBaseFontSize(defaultSize);
        QCOMPARE(window.size(), atDefault);
    }

    void fontSizeFromFileBeyondRange() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        {
            Orvane_Settings store;
            store.setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
            store.setValue(QStringLiteral("StandardFontSize"), 999);
        }
        loadInterfaceFont();

        Orvane_MainWindow window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.programInit();
        QCOMPARE(window.prefs.intValue(QStringLiteral("StandardFontSize")), kLargestFontSize);
        checkFits(window, QStringLiteral("font_999"));
        // The menu bar is drawn in the largest font's menu size, not a 999-point one.
        QVERIFY2(window.menuBar()->height() < window.screen()->availableGeometry().height() / 10,
                 qPrintable(QString::number(window.menuBar()->height())));
    }

private:
    const XvfbServer& m_server;
};

int main(int argc, char* argv[]) {
    const QByteArray screen = screenSpec();
    XvfbServer server(screen.constData());
    if (server.running()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    TestMainWindowSmallScreen test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window_small_screen.moc"
