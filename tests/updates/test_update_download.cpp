// The downloader against a small HTTP server on 127.0.0.1 that this test runs: an answer, an HTTP
// error, an abort, a refused connection, one request per tag, two tags at once, and an https server
// whose certificate nobody vouches for.

#include "orvane_updates.h"

#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Answers GET requests by path: "/ok..." with 200 and a body naming the path, "/missing" with 404,
// "/hang" never. Counts the requests it has read.
// With a certificate and key it speaks TLS.
class LocalHttpServer : public QTcpServer {
public:
    LocalHttpServer(const QSslCertificate& certificate = {}, const QSslKey& key = {})
        : m_certificate(certificate), m_key(key) {
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_certificate.isNull() ? "http" : "https")
                        .arg(serverPort())
                        .arg(path));
    }
    int requests = 0;
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override {
        ++connections;
        QTcpSocket* socket = nullptr;
        if (m_certificate.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(m_certificate);
            tls->setPrivateKey(m_key);
            tls->startServerEncryption();
            socket = tls;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:

    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        ++requests;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.value(1);
        buffer.clear();
        if (path.startsWith("/hang"))
            return;
        QByteArray status = "200 OK";
        QByteArray body = "UPDATES YES VERSION 9.9 URL https://example.org" + path + "\n";
        if (path.startsWith("/missing")) {
            status = "404 Not Found";
            body = "UPDATES YES URL not-this-one\n";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

constexpr int kWaitMs = 20000; // a guard against a hung test, not a timing requirement

} // namespace

class TestUpdateDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The downloader turns on the system proxy configuration; a proxy from the environment
        // must not stand between this test and its own server.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    void answerErrorAndTag_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("answer, background tag")
            << "/ok" << 0 << QByteArray("UPDATES YES VERSION 9.9 URL https://example.org/ok\n");
        QTest::newRow("answer, manual tag") << "/ok?x=1" << 1
            << QByteArray("UPDATES YES VERSION 9.9 URL https://example.org/ok?x=1\n");
        QTest::newRow("HTTP error gives an empty body") << "/missing" << 0 << QByteArray();
    }

    void answerErrorAndTag() {
        QFETCH(QString, path);
        QFETCH(int, tag);
        QFETCH(QByteArray, body);
        LocalHttpServer server;
        Orvane_updates updates;
        QSignalSpy downloaded(&updates, &Orvane_updates::ev_downloaded);
        updates.download(server.url(path), tag);
        QVERIFY(updates.pendingReplies[tag] != nullptr);
        QVERIFY(downloaded.wait(kWaitMs));
        QCOMPARE(downloaded.count(), 1);
        QCOMPARE(downloaded[0][0].toByteArray(), body);
        QCOMPARE(downloaded[0][1].toInt(), tag);
        QCOMPARE(updates.pendingReplies[tag], nullptr);
    }

    void refusedConnection() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close(); // nothing listens on the port any more
        Orvane_updates updates;
        QSignalSpy downloaded(&updates, &Orvane_updates::ev_downloaded);
        updates.download(QUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(port)), 1);
        QVERIFY(downloaded.wait(kWaitMs));
        QCOMPARE(downloaded[0][0].toByteArray(), QByteArray());
        QCOMPARE(downloaded[0][1].toInt(), 1);
        QCOMPARE(updates.pendingReplies[1], nullptr);
    }

    void abortAndOneRequestPerTag() {
        LocalHttpServer server;
        Orvane_updates updates;
        QSignalSpy downloaded(&updates, &Orvane_updates::ev_downloaded);
        updates.download(server.url(QStringLiteral("/hang")), 1);
        QNetworkReply* first = updates.pendingReplies[1];
        QVERIFY(first != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, kWaitMs);

        // A second request of the same tag while the first is in flight sends nothing.
        updates.download(server.url(QStringLiteral("/ok")), 1);
        QCOMPARE(updates.pendingReplies[1], first);

        updates.abort(1);
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, kWaitMs);
        QCOMPARE(downloaded[0][0].toByteArray(), QByteArray());
        QCOMPARE(downloaded[0][1].toInt(), 1);
        QCOMPARE(updates.pendingReplies[1], nullptr);
        QCOMPARE(server.requests, 1);

        // The tag is free again.
        updates.download(server.url(QStringLiteral("/ok")), 1);
        QVERIFY(downloaded.wait(kWaitMs));
        QCOMPARE(downloaded.count(), 2);
        QVERIFY(!downloaded[1][0].toByteArray().isEmpty());
        QCOMPARE(server.requests, 2);
    }

    void bothTagsAtOnce() {
        LocalHttpServer server;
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

    // Certificate checks are on: a server whose certificate no authority signed is not believed,
    // even on 127.0.0.1 and with a name that matches.
    void untrustedCertificateIsRefused() {
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS support here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate");
        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        QVERIFY(!certificate.isNull() && !key.isNull());

        LocalHttpServer server(certificate, key);
        Orvane_updates updates;
        QSignalSpy downloaded(&updates, &Orvane_updates::ev_downloaded);
        updates.download(server.url(QStringLiteral("/ok")), 0);
        QVERIFY(downloaded.wait(kWaitMs));
        QCOMPARE(server.connections, 1); // the request did reach the server
        QCOMPARE(downloaded[0][0].toByteArray(), QByteArray());
        QCOMPARE(server.requests, 0);    // and it never got to read a request
    }

    void destroyedWhileARequestIsInFlight() {
        LocalHttpServer server;
        int reported = 0;
        {
            Orvane_updates updates;
            connect(&updates, &Orvane_updates::ev_downloaded, this, [&reported] { ++reported; });
            updates.download(server.url(QStringLiteral("/hang")), 0);
            QTRY_COMPARE_WITH_TIMEOUT(server.requests, 1, kWaitMs);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reported, 0);
    }

    void unknownTagSendsNothing() {
        Orvane_updates updates;
        updates.download(QUrl(QStringLiteral("http://127.0.0.1:1/")), 2);
        updates.download(QUrl(QStringLiteral("http://127.0.0.1:1/")), -1);
        updates.abort(5);
        QCOMPARE(updates.pendingReplies.size(), 2);
        QCOMPARE(updates.pendingReplies[0], nullptr);
        QCOMPARE(updates.pendingReplies[1], nullptr);
    }
};

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "test_update_download.moc"
