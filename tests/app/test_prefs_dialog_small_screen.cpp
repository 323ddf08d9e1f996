// The preferences dialog on a small screen: a private Xvfb whose screen ORVANE_TEST_SCREEN sets
// (1366x768x24 when unset). At the smallest, the default and the largest interface font the
// dialog lies inside the screen's available area with OK, Cancel and Restore Defaults drawn on
// it; a tab page that is taller than the room scrolls inside its tab. Offscreen (no X server) the
// same geometry is checked against the offscreen screen. Screenshots of the whole screen are kept
// under the build folder as test artifacts.

#include "main_window.h"
#include "orvane_settings.h"
#include "prefs_dialog.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "when_modal.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What the shown dialog looked like, gathered while it runs.
struct Seen {
    bool shown = false; // the screen showed what the dialog paints
    QRect frame;
    QRect available;
    QMap<QString, QRect> buttons; // on the screen
    QMap<QString, bool> buttonsUnclipped;
    QMap<QString, int> buttonInk;
    bool pageScrolls = false;     // the first page's content is taller than its viewport
    bool barMatchesNeed = false;  // its scroll bar shows exactly when it scrolls
    bool lastRowReachable = false;
    QString shot;
};

} // namespace

class TestPrefsDialogSmallScreen : public QObject {
    Q_OBJECT
public:
    explicit TestPrefsDialogSmallScreen(const XvfbServer& server) : m_server(server) {}

private:
    QTemporaryDir m_home;

    // Looks at the open dialog: geometry, buttons, the first page's scrolling, a screenshot.
    static void inspect(Orvane_PrefsDialog* dialog, const QString& name, Seen& seen) {
        const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
        // The dialog is shown as soon as exec() maps it; it is looked at once the screen shows
        // what it paints.
        QImage shown;
        seen.shown = !onX || grabWhenShown(dialog, shown);
        QScreen* screen = dialog->screen();
        seen.frame = dialog->frameGeometry();
        seen.available = screen->availableGeometry();
        QImage shot;
        if (onX) {
            shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
            QDir().mkpath(folder);
            seen.shot = QStringLiteral("%1/prefs_dialog_%2x%3_%4.png")
                            .arg(folder)
                            .arg(screen->geometry().width())
                            .arg(screen->geometry().height())
                            .arg(name);
            if (!shot.save(seen.shot))
                seen.shot.clear();
        }
        for (auto role : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel,
                          QDialogButtonBox::RestoreDefaults}) {
            QPushButton* button = dialog->buttons->button(role);
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            seen.buttons.insert(button->text(), onScreen);
            seen.buttonsUnclipped.insert(button->text(),
                                         button->isVisible() &&
                                             button->visibleRegion().boundingRect() == button->rect());
            seen.buttonInk.insert(button->text(),
                                  shot.isNull() ? -1 : countPixels(shot, onScreen, isDark));
        }
        dialog->tabs->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QScrollArea* scroll = dialog->pageScroll(0);
        const bool needs = scroll->widget()->height() > scroll->viewport()->height();
        seen.pageScrolls = needs;
        seen.barMatchesNeed = scroll->verticalScrollBar()->isVisible() == needs;
        // The last check box of the page can be scrolled into view.
        scroll->ensureWidgetVisible(dialog->fileTimesBox);
        QCoreApplication::processEvents();
        const QRect box(dialog->fileTimesBox->mapTo(scroll->viewport(), QPoint(0, 0)),
                        dialog->fileTimesBox->size());
        seen.lastRowReachable = scroll->viewport()->rect().contains(box);
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        if (m_server.running())
            QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        // No background update check may leave the machine.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        loadInterfaceFont();
    }

    void fitsAtEveryFont_data() {
        QTest::addColumn<int>("points"); // 0: the default size derived from the desktop
        QTest::addColumn<QString>("name");
        QTest::newRow("smallest") << 6 << "6pt";
        QTest::newRow("default") << 0 << "default";
        QTest::newRow("largest") << 18 << "18pt";
    }
    void fitsAtEveryFont() {
        QFETCH(int, points);
        QFETCH(QString, name);
        Orvane_MainWindow window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.programInit();
        if (points > 0)
            window.applyBaseFontSize(points);

        Seen seen;
        whenModal([&seen, name](QDialog* dialog) {
            if (auto* prefs = qobject_cast<Orvane_PrefsDialog*>(dialog))
                inspect(prefs, name, seen);
            dialog->reject();
        });
        window.showPreferences();
        QVERIFY(seen.shown);
        QVERIFY(seen.frame.isValid());
        QVERIFY2(seen.available.contains(seen.frame),
                 qPrintable(describe(seen.frame) + " on " + describe(seen.available)));
        QCOMPARE(seen.buttons.size(), 3);
        for (auto it = seen.buttons.cbegin(); it != seen.buttons.cend(); ++it) {
            QVERIFY2(seen.available.contains(it.value()),
                     qPrintable(it.key() + ' ' + describe(it.value())));
            QVERIFY2(seen.frame.contains(it.value()), qPrintable(it.key()));
            QVERIFY2(seen.buttonsUnclipped.value(it.key()), qPrintable(it.key()));
            if (!seen.shot.isEmpty()) // drawn: the frame and the text are dark
                QVERIFY2(seen.buttonInk.value(it.key()) > 20, qPrintable(it.key()));
        }
        QVERIFY(seen.barMatchesNeed);
        QVERIFY(seen.lastRowReachable);
        if (!seen.shot.isEmpty())
            qInfo("screenshot: %s", qPrintable(seen.shot));
    }

    // At the default font on a 768-pixel-high screen or larger the first page needs no scrolling.
    void defaultFontShowsWholePage() {
        Orvane_MainWindow window(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.programInit();
        if (window.screen()->availableGeometry().height() < 768)
            QSKIP("screen lower than 768 pixels");
        Seen seen;
        whenModal([&seen](QDialog* dialog) {
            if (auto* prefs = qobject_cast<Orvane_PrefsDialog*>(dialog))
                inspect(prefs, QStringLiteral("default_page"), seen);
            dialog->reject();
        });
        window.showPreferences();
        QVERIFY(seen.frame.isValid());
        QVERIFY(!seen.pageScrolls);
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
    TestPrefsDialogSmallScreen test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_prefs_dialog_small_screen.moc"
