// Window frames on a small screen with a window manager: a private Xvfb (1366 x 768, or the
// screen ORVANE_TEST_SCREEN names) with openbox drawing title bars and borders. The frames of
// the main window (at the default font and at 18 pt, on a first start and with a saved place)
// and of the Preferences dialog lie inside the screen's available area once the window manager
// has framed them.

#include "main_window.h"
#include "orvane_settings.h"
#include "prefs_dialog.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "when_modal.h"
#include "window_frame.h"
#include "window_manager.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kLargestFontSize = 18;
// Generous: the window manager frames a window within a few event-loop turns.
constexpr int kFrameTimeoutMs = 10000;

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowFrames : public QObject {
    Q_OBJECT
public:
    TestWindowFrames(const XvfbServer& server, const WindowManager* manager)
        : m_server(server), m_manager(manager) {}

private:
    QTemporaryDir m_home;

    bool framedDesktop() const { return m_server.running() && m_manager && m_manager->running(); }
    QByteArray whyNot() const {
        if (!m_server.running())
            return "no X server: " + m_server.failure();
        return "no window manager: " + (m_manager ? m_manager->failure() : QByteArray());
    }

    // A settings file holding only the given font size (0: none) and main-window rectangle.
    void prepareStore(int points, const QRect& saved) {
        Orvane_Settings store;
        store.clear();
        // No background update check may leave the machine.
        store.setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        if (points > 0)
            store.setValue(QStringLiteral("StandardFontSize"), points);
        if (saved.isValid())
            store.setValue(QStringLiteral("MainWinGeometry"), saved);
    }

    // Starts the main window as the program does: shown, then initialised on the next turn.
    static std::unique_ptr<Orvane_MainWindow> startMainWindow() {
        auto window = std::make_unique<Orvane_MainWindow>(false);
        window->show();
        QMetaObject::invokeMethod(window.get(), "programInit", Qt::QueuedConnection);
        return window;
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        loadInterfaceFont();
    }

    void mainWindowFrame_data() {
        QTest::addColumn<int>("points"); // 0: the default size
        QTest::addColumn<QRect>("saved"); // an invalid rectangle: first start
        QTest::newRow("first start, default font") << 0 << QRect();
        QTest::newRow("first start, 18 pt") << kLargestFontSize << QRect();
        // Rectangles a window of an earlier run could have saved: its inner rectangle at the top
        // of the screen, as large as the screen, or low on it.
        QTest::newRow("saved at the top, default font") << 0 << QRect(0, 0, 1000, 700);
        QTest::newRow("saved at the top, 18 pt") << kLargestFontSize << QRect(0, 0, 1082, 768);
        QTest::newRow("saved low, 18 pt") << kLargestFontSize << QRect(300, 600, 1082, 768);
    }
    void mainWindowFrame() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        QFETCH(int, points);
        QFETCH(QRect, saved);
        prepareStore(points, saved);
        const auto window = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->initialized == 1, kFrameTimeoutMs);
        QCOMPARE(window->prefs.intValue(QStringLiteral("StandardFontSize")),
                 points > 0 ? points : defaultFontSize());
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window.get()), kFrameTimeoutMs);
        const QRect available = window->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()),
                                  qPrintable(describe(window->frameGeometry()) + " on " +
                                             describe(available)),
                                  kFrameTimeoutMs);
        // The title bar is drawn: the frame reaches above the window's own rectangle.
        QVERIFY(window->frameGeometry().top() < window->geometry().top());
        for (QPushButton* button :
             {window->analyzeButton, window->analyzeConvertButton, window->quitButton}) {
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(available.contains(onScreen), qPrintable(button->text()));
        }
    }

    void prefsDialogFrame_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("default font") << 0;
        QTest::newRow("18 pt") << kLargestFontSize;
    }
    void prefsDialogFrame() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        QFETCH(int, points);
        prepareStore(points, QRect());
        const auto window = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->initialized == 1, kFrameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window.get()), kFrameTimeoutMs);

        QRect frame;
        QRect available;
        bool framed = false;
        whenModal([&](QDialog* dialog) {
            available = dialog->screen()->availableGeometry();
            // Waits for the frame and for the place the dialog settles in.
            framed = QTest::qWaitFor([dialog] { return isFramed(dialog); }, kFrameTimeoutMs);
            QTest::qWaitFor([&] { return available.contains(dialog->frameGeometry()); },
                            kFrameTimeoutMs);
            frame = dialog->frameGeometry();
            dialog->reject();
        });
        window->showPreferences();
        QVERIFY(framed);
        QVERIFY2(available.contains(frame), qPrintable(describe(frame) + " on " + describe(available)));
    }

private:
    const XvfbServer& m_server;
    const WindowManager* m_manager;
};

int main(int argc, char* argv[]) {
    const QByteArray screen = screenSpec();
    XvfbServer server(screen.constData());
    std::unique_ptr<WindowManager> manager;
    if (server.running()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        manager = std::make_unique<WindowManager>(server.display());
    }
    QApplication application(argc, argv);
    TestWindowFrames test(server, manager.get());
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_frames.moc"
