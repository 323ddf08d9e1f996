#pragma once
// A small update server on 127.0.0.1 for the update tests, speaking https with a certificate that
// openssl makes for 127.0.0.1 (or plain http without one), with answers chosen by the request's
// path. Large answers are streamed as the connection drains, from one small buffer, so a 1 GiB
// answer never sits in memory. Lives in the test's GUI thread; not thread-safe.

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool isNull() const { return certificate.isNull() || key.isNull(); }
};

// A fresh self-signed certificate and key for 127.0.0.1; null when openssl or TLS is missing.
TestCertificate makeTestCertificate();
// Adds the certificate to the authorities that this test process's https connections trust.
// Certificate checks stay on: a server with any other certificate is still refused.
void trustInThisProcess(const QSslCertificate& certificate);

// Answers by path:
//   /new            200, a new version 1.2.0 with a download page
//   /current        200, "UPDATES NO"
//   /missing        404
//   /moved-http     301 to http on the same host and port
//   /moved-https    301 to /new (https, same host)
//   /moved-away     301 to https://localhost on the same port (another host name)
//   /hang           nothing, ever
//   /empty          200 with an empty body
//   /not-a-reply    200 with an HTML page
//   /html-version   200, a new version whose version text holds HTML
//   /long-version   200, a new version whose version text is 33 digits
//   /big-20mb       200, 20 MiB announced in Content-Length and streamed
//   /big-1gb        200, 1 GiB streamed without a length until the connection closes
//   anything else   200, a new version 9.9 whose page names the path
class LocalUpdateServer : public QTcpServer {
public:
    explicit LocalUpdateServer(const TestCertificate& tls = TestCertificate());
    ~LocalUpdateServer() override;

    QUrl url(const QString& path) const;

    int requests = 0;       // requests read
    int connections = 0;    // connections accepted
    qint64 streamed = 0;    // body bytes written for the streamed answers

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers,
                const QByteArray& body);
    void pump(QTcpSocket* socket);

    TestCertificate m_tls;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QTcpSocket*, qint64> m_remaining; // streamed answers still to write
    QByteArray m_chunk;
};
