// The main window on a real X server (a private Xvfb) with an input folder chosen and a new
// output location: the screenshot is read back from the server, kept under the build folder and
// checked for its size and for what its regions show (logo, group titles, path labels, sample
// name, buttons, menu bar). A second picture shows a first run, where no folder is chosen yet and
// the output label says where the files would go. Settings live in temporary folders.

#include "main_window.h"
#include "orvane_settings.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Pixels that are neither grey nor white.
bool isColoured(QRgb pixel) {
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return hi - lo > 40;
}

} // namespace

class TestMainWindowScreenshot : public QObject {
    Q_OBJECT
public:
    explicit TestMainWindowScreenshot(const XvfbServer& server) : m_server(server) {}

private slots:
    void screenshot() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("photos/2016")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("converted")));
        // No background update check may leave the machine.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        loadInterfaceFont();

        Orvane_MainWindow window(false);
        window.folderChooser = [](QWidget*, const QString&, const QString&) { return QString(); };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.programInit();
        window.setInputFolder(home.filePath(QStringLiteral("photos/2016")));
        window.recurseBox->setChecked(true);
        window.outputFolder = home.filePath(QStringLiteral("converted"));
        window.destinationCombo->setCurrentIndex(1);

        QImage shot;
        QVERIFY2(grabWhenShown(&window, shot), "the screen does not show what the window paints");
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(folder + QStringLiteral("/main_window.png")));

        QCOMPARE(shot.size(), window.size() * window.devicePixelRatioF());
        QVERIFY(window.width() >= 400 && window.height() >= 300);
        const auto inWindow = [&](QWidget* child) {
            return QRect(child->mapTo(&window, QPoint(0, 0)), child->size());
        };

        // The two logos are drawn: the product's in dark grey, the raw library's in colour.
        QVERIFY(countPixels(shot, inWindow(window.logoLabel), isDark) > 100);
        QVERIFY(countPixels(shot, inWindow(window.libraryLogoLabel), isColoured) > 100);
        // Every group box shows its title and content.
        for (QGroupBox* box : window.groupBoxes)
            QVERIFY2(countPixels(shot, inWindow(box), isDark) > 200, qPrintable(box->title()));
        // The path labels show the chosen folders, the sample name a name.
        QVERIFY(window.outputLabel->text().contains(QStringLiteral("converted")));
        for (QLabel* label : {static_cast<QLabel*>(window.inputLabel),
                              static_cast<QLabel*>(window.outputLabel), window.sampleNameLabel})
            QVERIFY(countPixels(shot, inWindow(label), isDark) > 20);
        for (QPushButton* button : {window.analyzeButton, window.analyzeConvertButton, window.quitButton})
            QVERIFY(countPixels(shot, inWindow(button), isDark) > 20);
        QVERIFY(window.preserveStructureBox->isEnabled());
        QVERIFY(countPixels(shot, inWindow(window.menuBar()), isDark) > 10);
    }

    // An empty settings store: the output label reads "Same as input folder", drawn in full.
    void firstRun() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
        QVERIFY(Orvane_Settings().allKeys().isEmpty());
        loadInterfaceFont();

        Orvane_MainWindow window(false);
        // No background update check may leave the machine.
        window.updateQueryUrl = QUrl(QStringLiteral("http://127.0.0.1:9/velornupdates.php"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.programInit();

        QImage shot;
        QVERIFY2(grabWhenShown(&window, shot), "the screen does not show what the window paints");
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(folder + QStringLiteral("/main_window_first_run.png")));

        QCOMPARE(window.outputLabel->text(), QStringLiteral("<i>Same as input folder</i>"));
        const QRect label(window.outputLabel->mapTo(&window, QPoint(0, 0)),
                          window.outputLabel->size());
        // The italic text is drawn, and the label is wide enough for all of it.
        QVERIFY(countPixels(shot, label, isDark) > 20);
        QFont italic = window.outputLabel->font();
        italic.setItalic(true);
        QVERIFY(QFontMetrics(italic).horizontalAdvance(QStringLiteral("Same as input folder")) <=
                window.outputLabel->contentsRect().width());
        QVERIFY(!window.outputFolderButton->isEnabled());
    }

private:
    const XvfbServer& m_server;
};

int main(int argc, char* argv[]) {
    XvfbServer server;
    if (server.running()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    TestMainWindowScreenshot test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window_screenshot.moc"
