/*
 * Serves HTTP/1.1 replies on the loopback address, using a plain socket or, when a certificate and
 * key are set, one that starts server-side TLS as soon as it is accepted. read gathers each
 * connection's bytes until the end of the headers, then picks a reply from the request path. Most
 * replies go out in one write followed by a close. The two large ones write their headers and
 * leave the body to pump, which refills the socket from one shared chunk each time written bytes
 * drain. A disconnect removes the socket from both hashes. The counters tell tests what the server
 * saw.
 */
#include "local_update_server.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// The loop keeps writing while less than 1 MiB is queued, so up to 1 MiB + 256 KiB − 1 can be
// queued at once (for example, 1 MiB − 1 queued plus one more chunk).
constexpr qint64 kChunkBytes = 256 * 1024;
constexpr qint64 kMaxQueuedBytes = 1024 * 1024; // written ahead of the connection at most

// For TLS, encrypted bytes not yet sent are added, so the queue cap also covers data that is
// waiting in the encrypted buffer.
qint64 queuedBytes(QTcpSocket* socket) {
    qint64 queued = socket->bytesToWrite();
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        queued += tls->encryptedBytesToWrite();
    return queued;
}

} // namespace

// Any failure returns a null result: no TLS support, no temporary folder, openssl missing, failing
// or taking over 60 s, or unreadable output. The key is unencrypted (-nodes), and both CN and the
// IP SAN name 127.0.0.1. The files are read into memory before the temporary folder is removed on
// return.
TestCertificate makeTestCertificate() {
    TestCertificate result;
    if (!QSslSocket::supportsSsl())
        return result;
    QTemporaryDir dir;
    if (!dir.isValid())
        return result;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return result;
    QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return result;
    result.certificate = QSslCertificate(&certFile, QSsl::Pem);
    result.key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    return result;
}

// Changes the process-wide default configuration, so it applies to connections configured after
// the call.
void trustInThisProcess(const QSslCertificate& certificate) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// m_chunk is one 256 KiB buffer of 'x' reused for every streamed body. listen picks any free port,
// and its result is not checked.
LocalUpdateServer::LocalUpdateServer(const TestCertificate& tls)
    : m_tls(tls), m_chunk(int(kChunkBytes), 'x') {
    listen(QHostAddress::LocalHost);
}

// Cuts the child sockets' connections to this server before its hashes are destroyed, so no socket
// signal during teardown reaches the lambdas that use them.
LocalUpdateServer::~LocalUpdateServer() {
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

QUrl LocalUpdateServer::url(const QString& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls.isNull() ? "http" : "https")
                    .arg(serverPort())
                    .arg(path));
}

// Counts every accepted connection, including those that never send a request.
void LocalUpdateServer::incomingConnection(qintptr descriptor) {
    ++connections;
    QTcpSocket* socket = nullptr;
    if (m_tls.isNull()) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    } else {
        auto* tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        tls->setLocalCertificate(m_tls.certificate);
        tls->setPrivateKey(m_tls.key);
        tls->startServerEncryption();
        // queuedBytes counts encrypted bytes, and those drain with encryptedBytesWritten, so pump
        // must also run on that signal.
        connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, tls] { pump(tls); });
        socket = tls;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
    // Both hashes are cleared so a dead pointer is never looked up. deleteLater is used because
    // the socket itself is emitting this signal.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        m_remaining.remove(socket);
        socket->deleteLater();
    });
}

// Example: the request line "GET /new HTTP/1.1" gives the path "/new". A request line without a
// second word gives an empty path, which falls through to the default reply.
void LocalUpdateServer::read(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.indexOf("\r\n\r\n") < 0)
        return;
    ++requests;
    const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
    buffer.clear();
    const QByteArray origin = "127.0.0.1:" + QByteArray::number(serverPort());
    const QByteArray page = " URL https://example.org/get\n";
    if (path == "/hang")
        return;
    if (path == "/new")
        answer(socket, "200 OK", {}, "UPDATES YES VERSION 1.2.0" + page);
    else if (path == "/current")
        answer(socket, "200 OK", {}, "UPDATES NO\n");
    else if (path == "/missing")
        answer(socket, "404 Not Found", {}, "UPDATES YES VERSION 1.2.0" + page);
    else if (path == "/moved-http")
        answer(socket, "301 Moved Permanently", "Location: http://" + origin + "/new\r\n", {});
    else if (path == "/moved-https")
        answer(socket, "301 Moved Permanently", "Location: /new\r\n", {});
    else if (path == "/moved-away")
        answer(socket, "301 Moved Permanently",
               "Location: https://localhost:" + QByteArray::number(serverPort()) + "/new\r\n", {});
    else if (path == "/empty")
        answer(socket, "200 OK", {}, {});
    else if (path == "/not-a-reply")
        answer(socket, "200 OK", {}, "<html><body>Service temporarily unavailable</body></html>\n");
    else if (path == "/html-version")
        answer(socket, "200 OK", {}, "UPDATES YES VERSION <a\thref=file:///etc/passwd>2</a>" + page);
    else if (path == "/long-version")
        answer(socket, "200 OK", {}, "UPDATES YES VERSION " + QByteArray(33, '1') + page);
    else if (path == "/big-20mb" || path == "/big-1gb") {
        // 20 << 20 is 20,971,520 bytes with a Content-Length. 1 << 30 has no length, so the close
        // marks the end of the body. The headers are written here, because answer would close at
        // once.
        const bool declared = path == "/big-20mb";
        const qint64 size = declared ? qint64(20) << 20 : qint64(1) << 30;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" +
                      (declared ? "Content-Length: " + QByteArray::number(size) + "\r\n"
                                : QByteArray()) +
                      "Connection: close\r\n\r\n");
        m_remaining.insert(socket, size);
        pump(socket);
    } else {
        answer(socket, "200 OK", {}, "UPDATES YES VERSION 9.9 URL https://example.org" + path + "\n");
    }
}

// headers must be empty or end in "\r\n". disconnectFromHost closes only after the pending reply
// is written.
void LocalUpdateServer::answer(QTcpSocket* socket, const QByteArray& status,
                               const QByteArray& headers, const QByteArray& body) {
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\n" + headers +
                  "Content-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// Sockets without a streamed reply return at once. While nothing else drains, four chunks reach
// the cap (4 × 256 KiB = 1 MiB). The state check ends the loop when the client leaves, and
// streamed counts bytes handed to the socket.
void LocalUpdateServer::pump(QTcpSocket* socket) {
    auto left = m_remaining.find(socket);
    if (left == m_remaining.end())
        return;
    while (*left > 0 && queuedBytes(socket) < kMaxQueuedBytes &&
           socket->state() == QAbstractSocket::ConnectedState) {
        const qint64 part = std::min(*left, kChunkBytes);
        socket->write(m_chunk.constData(), part);
        *left -= part;
        streamed += part;
    }
    // The close comes only after the last part; for /big-1gb it is what ends the body.
    if (*left == 0) {
        m_remaining.erase(left);
        socket->disconnectFromHost();
    }
}
