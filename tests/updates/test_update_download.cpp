// The downloader against a small https server on 127.0.0.1 that this test runs, with a
// certificate this test process trusts (certificate checks stay on): answers, HTTP errors,
// redirects, an empty body, a stalled server, replies of 20 MiB and 1 GiB (streamed by the
// server, bounded in the client), addresses that are not https, an abort, a refused connection,
// one request per tag, two tags at once, and a server whose certificate nobody vouches for.

#include "local_update_server.h"
#include "orvane_updates.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <sys/resource.h>

namespace {

constexpr int kWaitMs = 20000; // a guard against a hung test, not a timing requirement

// The process's peak resident size in bytes.
qint64 peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

struct Outcome {
    bool answered = false;
    QByteArray body;
    QString error;
    bool serverAnswered = false; // a failure: the server's answer was refused
    int tag = -2;
};

// Waits for the one report of a request.
Outcome waitForOutcome(QSignalSpy& answers, QSignalSpy& failures) {
    Outcome outcome;
    QTest::qWaitFor([&] { return answers.count() + failures.count() > 0; }, kWaitMs);
    if (answers.count() + failures.count() != 1)
        return outcome; // tag -2: the caller's comparison fails
    if (answers.count() == 1) {
        outcome.answered = true;
        outcome.body = answers[0][0].toByteArray();
        outcome.tag = answers[0][1].toInt();
    } else {
        outcome.error = failures[0][0].toString();
        outcome.tag = failures[0][1].toInt();
        outcome.serverAnswered = failures[0][2].toBool();
    }
    return outcome;
}

} // namespace

class TestUpdateDownload : public QObject {
    Q_OBJECT

    TestCertificate m_trusted;

    bool haveTls() const { return !m_trusted.isNull(); }

private slots:
    void initTestCase() {
        // The downloader turns on the system proxy configuration; a proxy from the environment
        // must not stand between this test and its own server.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        m_trusted = makeTestCertificate();
        if (haveTls())
            trustInThisProcess(m_trusted.certificate);
    }

    // What each server answer becomes: the body of a 2xx answer, or a failure with its reason.
    // Every failure here is an answer that arrived and was refused.
    void answers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QByteArray>("body");  // expected body when answered
        QTest::addColumn<QString>("error");    // expected part of the reason when failed
        const QByteArray newVersion("UPDATES YES VERSION 1.2.0 URL https://example.org/get\n");
        QTest::newRow("new version, background tag") << "/new" << 0 << newVersion << "";
        QTest::newRow("up to date, manual tag") << "/current" << 1 << QByteArray("UPDATES NO\n")
                                                << "";
        QTest::newRow("404") << "/missing" << 0 << QByteArray() << "HTTP status 404";
        QTest::newRow("301 to http") << "/moved-http" << 1 << QByteArray()
                                     << "redirect to http://127.0.0.1:";
        QTest::newRow("301 to another host") << "/moved-away" << 0 << QByteArray()
                                             << "redirect to https://localhost:";
        QTest::newRow("301 to https on the same host") << "/moved-https" << 0 << newVersion << "";
        QTest::newRow("empty body") << "/empty" << 1 << QByteArray() << "an empty answer";
        QTest::newRow("20 MiB announced") << "/big-20mb" << 0 << QByteArray()
                                          << "larger than 64 KiB";
        QTest::newRow("1 GiB streamed") << "/big-1gb" << 1 << QByteArray() << "larger than 64 KiB";
    }
    void answers() {
        QFETCH(QString, path);
        QFETCH(int, tag);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        if (!haveTls())
            QSKIP("no openssl or no TLS support for a test certificate");
        LocalUpdateServer server(m_trusted);
        Orvane_updates updates;
        QSignalSpy answers(&updates, &Orvane_updates::ev_downloaded);
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        const qint64 peakBefore = peakResidentBytes();
        updates.download(server.url(path), tag);
        QVERIFY(updates.pendingReplies[tag] != nullptr);
        const Outcome outcome = waitForOutcome(answers, failures);
        QCOMPARE(outcome.tag, tag);
        QCOMPARE(outcome.answered, error.isEmpty());
        QCOMPARE(outcome.body, body);
        QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
        QCOMPARE(outcome.serverAnswered, !error.isEmpty());
        QCOMPARE(updates.pendingReplies[tag], nullptr);
        // A large reply is refused early: the server got to send a small part of it, and the
        // client's memory never held it.
        if (path.startsWith(QLatin1String("/big"))) {
            QVERIFY2(server.streamed < qint64(16) << 20, qPrintable(QString::number(server.streamed)));
            QVERIFY(peakResidentBytes() - peakBefore < qint64(64) << 20);
        }
    }

    // A server that accepts the request and never answers cannot hold the tag: the request
    // ends after the transfer time-out, and the next check of that kind is sent.
    void stalledServerTimesOut() {
        if (!haveTls())
            QSKIP("no openssl or no TLS support for a test certificate");
        LocalUpdateServer server(m_trusted);
        Orvane_updates updates;
        QCOMPARE(updates.transferTimeout(), 30000);
        updates.setTransferTimeout(300);
        QSignalSpy answers(&updates, &Orvane_updates::ev_downloaded);
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        updates.download(server.url(QStringLiteral("/hang")), 0);
        const Outcome outcome = waitForOutcome(answers, failures);
        QVERIFY2(outcome.error.contains(QStringLiteral("no complete answer within 0.3 s")),
                 qPrintable(outcome.error));
        QVERIFY(!outcome.serverAnswered);
        QCOMPARE(outcome.tag, 0);
        QCOMPARE(updates.pendingReplies[0], nullptr);
        updates.setTransferTimeout(Orvane_updates::kDefaultTransferTimeoutMs);
        updates.download(server.url(QStringLiteral("/new")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kWaitMs);
        QCOMPARE(server.requests, 2);
    }

    // Only https is fetched: a local file, another scheme or plain http fails at once and
    // sends nothing.
    void onlyHttps_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/velornupdates.php";
        QTest::newRow("data") << "data:text/plain,UPDATES%20YES%20URL%20x%20VERSION%201";
        QTest::newRow("plain http") << "http://127.0.0.1:%1/new";
        QTest::newRow("no host") << "https:///velornupdates.php";
    }
    void onlyHttps() {
        QFETCH(QString, address);
        LocalUpdateServer plain;
        Orvane_updates updates;
        QSignalSpy answers(&updates, &Orvane_updates::ev_downloaded);
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        updates.download(QUrl(address.contains(QLatin1String("%1"))
                                  ? address.arg(plain.serverPort())
                                  : address),
                         1);
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures[0][0].toString().startsWith(QStringLiteral("not an https address")));
        QCOMPARE(failures[0][1].toInt(), 1);
        QCOMPARE(failures[0][2].toBool(), false); // nothing was sent, so nothing answered
        QCOMPARE(updates.pendingReplies[1], nullptr);
        QTest::qWait(50);
        QCOMPARE(answers.count(), 0);
        QCOMPARE(plain.connections, 0);
    }

    void refusedConnection() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close(); // nothing listens on the port any more
        Orvane_updates updates;
        QSignalSpy answers(&updates, &Orvane_updates::ev_downloaded);
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        updates.download(QUrl(QStringLiteral("https://127.0.0.1:%1/new").arg(port)), 1);
        const Outcome outcome = waitForOutcome(answers, failures);
        QVERIFY(!outcome.answered);
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(!outcome.serverAnswered);
        QCOMPARE(outcome.tag, 1);
        QCOMPARE(updates.pendingReplies[1], nullptr);
    }

    void abortAndOneRequestPerTag() {
        if (!haveTls())
            QSKIP("no openssl or no TLS support for a test certificate");
        LocalUpdateServer server(m_trusted);
        Orvane_updates updates;
        QSignalSpy answers(&updates, &Orvane_updates::ev_downloaded);
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        updates.download(server.url(QStringLiteral("/hang")), 1);
        QNetworkReply* first = updates.pendingReplies[1];
        QVERIFY(first != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, kWaitMs);

        // A second request of the same tag while the first is in flight sends nothing.
        updates.download(server.url(QStringLiteral("/ok")), 1);
        QCOMPARE(updates.pendingReplies[1], first);

        updates.abort(1);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures[0][1].toInt(), 1);
        QCOMPARE(updates.pendingReplies[1], nullptr);
        QCOMPARE(server.requests, 1);

        // The tag is free again.
        updates.download(server.url(QStringLiteral("/ok")), 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kWaitMs);
        QVERIFY(answers[0][0].toByteArray().contains("/ok"));
        QCOMPARE(server.requests, 2);
    }

    void bothTagsAtOnce() {
        if (!haveTls())
            QSKIP("no openssl or no TLS support for a test certificate");
        LocalUpdateServer server(m_trusted);
        Orvane_updates updates;
        QSignalSpy downloaded(&updates, &Orvane_updates::ev_downloaded);
        updates.download(server.url(QStringLiteral("/ok-background")), 0);
        updates.download(server.url(QStringLiteral("/ok-manual")), 1);
        QVERIFY(updates.pendingReplies[0] != nullptr);
        QVERIFY(updates.pendingReplies[1] != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 2, kWaitMs);
        QMap<int, QByteArray> byTag;
        for (const QList<QVariant>& signal : downloaded)
            byTag.insert(signal[1].toInt(), signal[0].toByteArray());
        QVERIFY(byTag.value(0).contains("/ok-background"));
        QVERIFY(byTag.value(1).contains("/ok-manual"));
    }

    // Certificate checks are on: a server whose certificate this process does not trust is not
    // believed, even on 127.0.0.1 and with a name that matches.
    void untrustedCertificateIsRefused() {
        const TestCertificate untrusted = makeTestCertificate();
        if (untrusted.isNull())
            QSKIP("no openssl or no TLS support for a test certificate");
        LocalUpdateServer server(untrusted);
        Orvane_updates updates;
        QSignalSpy answers(&updates, &Orvane_updates::ev_downloaded);
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        updates.download(server.url(QStringLiteral("/ok")), 0);
        const Outcome outcome = waitForOutcome(answers, failures);
        QVERIFY(!outcome.answered);
        QCOMPARE(server.connections, 1); // the request did reach the server
        QCOMPARE(server.requests, 0);    // and it never got to read a request
    }

    void destroyedWhileARequestIsInFlight() {
        if (!haveTls())
            QSKIP("no openssl or no TLS support for a test certificate");
        LocalUpdateServer server(m_trusted);
        int reported = 0;
        {
            Orvane_updates updates;
            connect(&updates, &Orvane_updates::ev_downloaded, this, [&reported] { ++reported; });
            connect(&updates, &Orvane_updates::ev_downloadFailed, this, [&reported] { ++reported; });
            updates.download(server.url(QStringLiteral("/hang")), 0);
            QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, kWaitMs);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reported, 0);
    }

    void unknownTagSendsNothing() {
        Orvane_updates updates;
        QSignalSpy failures(&updates, &Orvane_updates::ev_downloadFailed);
        updates.download(QUrl(QStringLiteral("https://127.0.0.1:1/")), 2);
        updates.download(QUrl(QStringLiteral("https://127.0.0.1:1/")), -1);
        updates.abort(5);
        QCOMPARE(updates.pendingReplies.size(), 2);
        QCOMPARE(updates.pendingReplies[0], nullptr);
        QCOMPARE(updates.pendingReplies[1], nullptr);
        QCOMPARE(failures.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "test_update_download.moc"
