// The manual update check's dialog on a real X server (a private Xvfb), opened from the main
// window with its style sheet and interface font, showing a failed check with a long host name,
// an answer refused with a long address, and a new version whose text holds markup. Each picture
// is kept under the build folder; the label holds its whole text (no line wider than the label,
// every line inside it) and the last line is drawn. Settings live in a temporary folder.

#include "main_window.h"
#include "orvane_settings.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "update_dialog.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

constexpr int kGuardMs = 20000; // a guard against a hung test, not a timing requirement

int darkPixels(const QImage& image, const QRect& rect) {
    int count = 0;
    const QRect clipped = rect & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

} // namespace

class TestUpdateDialogScreenshot : public QObject {
    Q_OBJECT

  public:
    explicit TestUpdateDialogScreenshot(const XvfbServer& server) : m_server(server) {}

  private slots:
    void initTestCase() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        loadInterfaceFont();
    }

    void screenshot_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error"); // a failure's reason; empty for the body
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unreachable")
            << "update_dialog_unreachable.png"
            << "Host updates.kavorin.example not found" << false << QByteArray();
        QTest::newRow("unreadable")
            << "update_dialog_unreadable.png"
            << "redirect to https://login.hotel-network.example/portal?return=https%3A%2F%2F"
               "updates.kavorin.example%2Fvelornupdates.php refused"
            << true << QByteArray();
        QTest::newRow("new version") << "update_dialog_new_version.png"
                                     << "" << false
                                     << QByteArray("UPDATES YES URL https://example.org/get "
                                                   "VERSION <b>x</b>");
    }
    void screenshot() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QFETCH(bool, answered);
        QFETCH(QByteArray, body);
        Orvane_MainWindow window(false);
        window.urlOpener = [](const QUrl&) { return true; };
        // A server that never answers keeps the dialog's own request pending.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        window.updateQueryUrl =
            QUrl(QStringLiteral("https://127.0.0.1:%1/velornupdates.php").arg(silent.serverPort()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QImage shot;
        QRect labelRect;
        int neededHeight = 0;
        qreal widestLine = 0;
        int lineSpacing = 0;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<Orvane_UpdateDialog*>(QApplication::activeModalWidget());
            if (!dialog || !QTest::qWaitForWindowExposed(dialog))
                return;
            poll.stop();
            if (error.isEmpty())
                emit window.ev_fgUpdatesDownloaded(body);
            else
                emit window.ev_fgUpdateFailed(error, answered);
            // The dialog has grown for the answer: the picture is read back once the server
            // shows the dialog at its new size as it paints itself.
            if (!grabWhenShown(dialog, shot))
                shot = QImage();
            QLabel* label = dialog->textLabel;
            labelRect = label->geometry();
            neededHeight = label->heightForWidth(label->width());
            QTextDocument laidOut;
            laidOut.setDefaultFont(label->font());
            laidOut.setDocumentMargin(0);
            laidOut.setHtml(label->text());
            laidOut.setTextWidth(label->contentsRect().width());
            widestLine = laidOut.idealWidth() - label->contentsRect().width();
            lineSpacing = label->fontMetrics().lineSpacing();
            QTest::mousePress(dialog->okButton->isVisible() ? dialog->okButton : dialog->skipButton,
                              Qt::LeftButton);
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        poll.start();
        guard.start(kGuardMs);
        window.manualUpdateCheck();

        QVERIFY(!shot.isNull());
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(folder + QLatin1Char('/') + file));

        // The whole text fits the label, and the label the picture.
        QVERIFY2(neededHeight <= labelRect.height(),
                 qPrintable(QStringLiteral("%1 px needed, %2 shown")
                                .arg(neededHeight)
                                .arg(labelRect.height())));
        QVERIFY2(widestLine <= 0,
                 qPrintable(QStringLiteral("a line %1 px too wide").arg(widestLine)));
        const qreal ratio = shot.devicePixelRatio();
        QVERIFY(QRect(QPoint(0, 0), shot.size() / ratio).contains(labelRect));
        // Text is drawn in the label's first and last line.
        const QRect firstLine(labelRect.left(), labelRect.top(), labelRect.width(), lineSpacing);
        const QRect lastLine(labelRect.left(), labelRect.bottom() - lineSpacing, labelRect.width(),
                             lineSpacing);
        QVERIFY(darkPixels(shot, firstLine) > 20);
        QVERIFY(darkPixels(shot, lastLine) > 20);
    }

  private:
    const XvfbServer& m_server;
    QTemporaryDir m_home;
};

int main(int argc, char* argv[]) {
    XvfbServer server;
    if (server.running()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    TestUpdateDialogScreenshot test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_dialog_screenshot.moc"
