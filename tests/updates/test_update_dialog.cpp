// The manual update check's dialog: waiting state, the two kinds of answer with any version text,
// a failed check (an answer that cannot be read, or no answer), the whole text shown however long,
// the results of its buttons (acting on the press), and Cancel aborting the pending request of a
// real downloader whose request waits on a server on 127.0.0.1 that never answers.

#include "orvane_updates.h"
#include "update_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

// The label's text as the user reads it: markup applied, break points invisible.
QString shownText(const QString& richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText().remove(QChar(0x200B));
}

} // namespace

class TestUpdateDialog : public QObject {
    Q_OBJECT

private slots:
    void waiting() {
        Orvane_UpdateDialog dialog(nullptr, QUrl(QStringLiteral("https://example.org/q")), 7, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvane: update check"));
        QCOMPARE(dialog.textLabel->text(), QStringLiteral("Downloading update data...."));
        QVERIFY(!dialog.cancelButton->isHidden());
        QVERIFY(dialog.okButton->isHidden());
        QVERIFY(dialog.skipButton->isHidden());
        QVERIFY(dialog.downloadButton->isHidden());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.queryUrl(), QUrl(QStringLiteral("https://example.org/q")));
        QVERIFY(dialog.downloadPage().isEmpty());
        // Run: 40 width units wide at least; closing without a button is result 0.
        QTimer::singleShot(0, &dialog, [&dialog] {
            QCOMPARE(dialog.minimumWidth(), 280);
            dialog.reject();
        });
        QCOMPARE(dialog.exec(), 0);
    }

    // What the label shows for each answer, as the user reads it, and which buttons remain.
    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("page");
        const QString announced = QStringLiteral("Orvane: new version available");
        QTest::newRow("new version")
            << QByteArray("UPDATES YES URL https://example.org/get VERSION 1.2.0\n") << announced
            << "Orvane update (1.2.0) available." << "https://example.org/get";
        QTest::newRow("no version") << QByteArray("UPDATES YES URL https://example.org/get")
                                    << announced << "An Orvane update is available."
                                    << "https://example.org/get";
        QTest::newRow("1.2b") << QByteArray("UPDATES YES URL https://example.org/get VERSION 1.2b")
                              << announced << "Orvane update (1.2b) available."
                              << "https://example.org/get";
        QTest::newRow("v1.2") << QByteArray("UPDATES YES VERSION v1.2 URL https://example.org/get")
                              << announced << "Orvane update (v1.2) available."
                              << "https://example.org/get";
        // Markup from the network shows as the characters it is made of.
        QTest::newRow("version holding HTML")
            << QByteArray("UPDATES YES URL https://example.org/get VERSION <b>x</b>") << announced
            << "Orvane update (<b>x</b>) available." << "https://example.org/get";
        QTest::newRow("version of 200 characters")
            << "UPDATES YES URL https://example.org/get VERSION " + QByteArray(200, '7') << announced
            << "Orvane update (" + QString(39, QLatin1Char('7')) + QChar(0x2026) + ") available."
            << "https://example.org/get";
        QTest::newRow("up to date") << QByteArray("UPDATES NO\n") << "Orvane: up to date"
                                    << "Orvane is up to date" << "";
        // An answer that cannot be used is a failed check, never "up to date", and never said
        // to be a server that could not be reached.
        const QString unreadable =
            QStringLiteral("The update server gave an answer that could not be read: ");
        QTest::newRow("empty body") << QByteArray() << "Orvane: update check"
                                    << unreadable + "an empty answer" << "";
        QTest::newRow("not an update reply") << QByteArray("<html>busy</html>")
                                             << "Orvane: update check"
                                             << unreadable + "not an update reply" << "";
    }
    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(QString, page);
        Orvane_UpdateDialog dialog(nullptr, QUrl(), 7, nullptr);
        dialog.downloaded(body);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.textLabel->textFormat(), Qt::RichText);
        QCOMPARE(shownText(dialog.textLabel->text()), shown);
        QCOMPARE(dialog.downloadPage(), page);
        QVERIFY(dialog.cancelButton->isHidden());
        const bool announced = !page.isEmpty();
        QCOMPARE(dialog.downloadButton->isHidden(), !announced);
        QCOMPARE(dialog.skipButton->isHidden(), !announced);
        QCOMPARE(dialog.okButton->isHidden(), announced);
        // OK after a failed check has a result of its own, so the caller stores nothing.
        if (!announced) {
            QTimer::singleShot(0, &dialog, [&dialog] { QTest::mousePress(dialog.okButton, Qt::LeftButton); });
            QCOMPARE(dialog.exec(), title == QLatin1String("Orvane: up to date")
                                        ? int(Orvane_UpdateDialog::UpToDate)
                                        : int(Orvane_UpdateDialog::CheckFailed));
        }
    }

    // A failure of the request is shown as text, whatever it holds; whether the server answered
    // decides the sentence.
    void failedRequest_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no answer") << false
                                   << "The update server could not be reached: <b>Host</b> "
                                      "127.0.0.1 not found";
        QTest::newRow("answer refused") << true
                                        << "The update server gave an answer that could not be "
                                           "read: <b>Host</b> 127.0.0.1 not found";
    }
    void failedRequest() {
        QFETCH(bool, answered);
        QFETCH(QString, shown);
        Orvane_UpdateDialog dialog(nullptr, QUrl(), 7, nullptr);
        dialog.failed(QStringLiteral("<b>Host</b> 127.0.0.1 not found"), answered);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvane: update check"));
        QCOMPARE(shownText(dialog.textLabel->text()), shown);
        QVERIFY(dialog.cancelButton->isHidden());
        QVERIFY(!dialog.okButton->isHidden());
        QVERIFY(dialog.downloadButton->isHidden());
        QVERIFY(dialog.skipButton->isHidden());
        QVERIFY(dialog.downloadPage().isEmpty());
    }

    // The whole text shows: the dialog, open while the answer arrives, grows so that the label
    // holds every line, no line is wider than the label (long host names and addresses break),
    // and the label stays inside the dialog. Short texts keep one line.
    void wholeTextShows_data() {
        QTest::addColumn<QString>("error");  // a failure's reason; empty for the body
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("lines"); // "one", "several", or "any" (depends on the font)
        QTest::newRow("host not found")
            << "Host updates.kavorin.example not found" << QByteArray() << "several";
        QTest::newRow("long address")
            << "Error transferring https://updates.kavorin.example/velornupdates.php?version="
               "1052720&platform=linux&arch=x86_64&ver=6.1.0.x86_64&mode=manual - server replied: "
               "Not Found"
            << QByteArray() << "several";
        QTest::newRow("300 characters without a break") << QString(300, QLatin1Char('x'))
                                                        << QByteArray() << "several";
        QTest::newRow("long version")
            << "" << "UPDATES YES URL https://example.org/get VERSION " + QByteArray(300, 'W')
            << "any";
        QTest::newRow("up to date") << "" << QByteArray("UPDATES NO") << "one";
    }
    void wholeTextShows() {
        QFETCH(QString, error);
        QFETCH(QByteArray, body);
        QFETCH(QString, lines);
        const int unit = 7;
        Orvane_UpdateDialog dialog(nullptr, QUrl(), unit, nullptr);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        dialog.setMinimumWidth(40 * unit);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (error.isEmpty())
            dialog.downloaded(body);
        else
            dialog.failed(error, false);
        QCoreApplication::processEvents();

        QLabel* label = dialog.textLabel;
        QVERIFY(dialog.rect().contains(label->geometry()));
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 px needed, %2 px shown")
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height())));
        QTextDocument laidOut;
        laidOut.setDefaultFont(label->font());
        laidOut.setDocumentMargin(0);
        laidOut.setHtml(label->text());
        laidOut.setTextWidth(label->contentsRect().width());
        QVERIFY2(laidOut.idealWidth() <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("a line of %1 px in a label of %2 px")
                                .arg(laidOut.idealWidth())
                                .arg(label->contentsRect().width())));
        QVERIFY(label->height() <= laidOut.size().height() + label->fontMetrics().height());
        const int lineHeight = QFontMetrics(label->font()).lineSpacing();
        if (lines != QLatin1String("any"))
            QCOMPARE(laidOut.size().height() < 2 * lineHeight, lines == QLatin1String("one"));
        // The width follows the text up to 60 units, so long texts do not make a wide window.
        QVERIFY(dialog.width() <= 60 * unit + 2 * dialog.layout()->contentsMargins().left() + 2);
    }
    void results_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("open page") << "Open download page" << 1;
        QTest::newRow("skip") << "Skip" << 2;
        QTest::newRow("ok") << "OK" << 3;
        QTest::newRow("cancel") << "Cancel" << 0;
    }
    void results() {
        QFETCH(QString, button);
        QFETCH(int, result);
        Orvane_UpdateDialog dialog(nullptr, QUrl(), 7, nullptr);
        QTimer::singleShot(0, &dialog, [&dialog, button] {
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->text() == button) {
                    b->show();
                    QTest::mousePress(b, Qt::LeftButton);
                }
        });
        QCOMPARE(dialog.exec(), result);
    }

    // Cancel aborts the pending manual request; its failure arrives before the dialog ends.
    void cancelAbortsTheRequest() {
        // A listening server that never answers (not even the TLS handshake) keeps the request
        // pending.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Orvane_updates downloader;
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/velornupdates.php").arg(silent.serverPort()));
        Orvane_UpdateDialog dialog(&downloader, url, 7, nullptr);
        QSignalSpy failures(&downloader, &Orvane_updates::ev_downloadFailed);
        connect(&downloader, &Orvane_updates::ev_downloadFailed, &dialog,
                [&dialog](const QString& error, int, bool answered) {
                    dialog.failed(error, answered);
                });
        downloader.download(dialog.queryUrl(), 1);
        QVERIFY(downloader.pendingReplies[1]);
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::mousePress(dialog.cancelButton, Qt::LeftButton); });
        QCOMPARE(dialog.exec(), 0);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(1).toInt(), 1);
        QVERIFY(!downloader.pendingReplies[1]);
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
