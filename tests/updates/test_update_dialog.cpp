// The manual update check's dialog: waiting state, the two kinds of answer, a failed check (an
// answer that cannot be read, or an error of the request), the results of its buttons (acting on
// the press), and Cancel aborting the pending request of a real downloader whose request waits
// on a server on 127.0.0.1 that never answers.

#include "orvane_updates.h"
#include "update_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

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

    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("page");
        QTest::newRow("new version")
            << QByteArray("UPDATES YES URL https://example.org/get VERSION 1.2.0\n")
            << "Orvane: new version available" << "Orvane update (<b>1.2.0</b>) available."
            << "https://example.org/get";
        QTest::newRow("up to date") << QByteArray("UPDATES NO\n") << "Orvane: up to date"
                                    << "Orvane is up to date" << "";
        // An answer that cannot be trusted is a failed check, never "up to date".
        const QString unreachable = QStringLiteral("The update server could not be reached: ");
        QTest::newRow("empty body") << QByteArray() << "Orvane: update check"
                                    << unreachable + "an empty answer" << "";
        QTest::newRow("not an update reply")
            << QByteArray("<html>busy</html>") << "Orvane: update check"
            << unreachable + "an answer that is not an update reply" << "";
        QTest::newRow("no version text") << QByteArray("UPDATES YES URL x") << "Orvane: update check"
                                         << unreachable + "an answer whose version is not a version number"
                                         << "";
        QTest::newRow("version holding HTML")
            << QByteArray("UPDATES YES URL https://example.org/get VERSION <a\thref=file:///etc/passwd>2</a>")
            << "Orvane: update check"
            << unreachable + "an answer whose version is not a version number" << "";
    }
    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, page);
        Orvane_UpdateDialog dialog(nullptr, QUrl(), 7, nullptr);
        dialog.downloaded(body);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.textLabel->text(), text);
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

    // An error of the request is shown as text, whatever it holds.
    void failedRequest() {
        Orvane_UpdateDialog dialog(nullptr, QUrl(), 7, nullptr);
        dialog.failed(QStringLiteral("<b>Host</b> 127.0.0.1 not found"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvane: update check"));
        QCOMPARE(dialog.textLabel->text(),
                 QStringLiteral("The update server could not be reached: "
                                "&lt;b&gt;Host&lt;/b&gt; 127.0.0.1 not found"));
        QVERIFY(dialog.cancelButton->isHidden());
        QVERIFY(!dialog.okButton->isHidden());
        QVERIFY(dialog.downloadButton->isHidden());
        QVERIFY(dialog.skipButton->isHidden());
        QVERIFY(dialog.downloadPage().isEmpty());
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
                [&dialog](const QString& error, int) { dialog.failed(error); });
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
