// The manual update check's dialog: waiting state, the two kinds of answer, the results of its
// buttons (acting on the press), and Cancel aborting the pending request of a real downloader
// whose request goes to a closed port on 127.0.0.1.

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
        QTest::newRow("no version text") << QByteArray("UPDATES YES URL x")
                                         << "Orvane: new version available"
                                         << "Orvane update (<b></b>) available." << "x";
        QTest::newRow("up to date") << QByteArray("UPDATES NO\n") << "Orvane: up to date"
                                    << "Orvane is up to date" << "";
        QTest::newRow("failed request") << QByteArray() << "Orvane: up to date"
                                        << "Orvane is up to date" << "";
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

    // Cancel aborts the pending manual request; its empty answer arrives before the dialog ends.
    void cancelAbortsTheRequest() {
        // A listening server that never answers keeps the request pending.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Orvane_updates downloader;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/velornupdates.php").arg(silent.serverPort()));
        Orvane_UpdateDialog dialog(&downloader, url, 7, nullptr);
        QSignalSpy answers(&downloader, &Orvane_updates::ev_downloaded);
        downloader.download(dialog.queryUrl(), 1);
        QVERIFY(downloader.pendingReplies[1]);
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::mousePress(dialog.cancelButton, Qt::LeftButton); });
        QCOMPARE(dialog.exec(), 0);
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray());
        QCOMPARE(answers.at(0).at(1).toInt(), 1);
        QVERIFY(!downloader.pendingReplies[1]);
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
