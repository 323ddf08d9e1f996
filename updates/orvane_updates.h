#pragma once
// Orvane_updates: sends HTTP GET requests through one network access manager and reports each
// answer with the tag it was asked under (0 background check, 1 manual check); one request per tag
// at a time. Only https addresses are fetched; a redirect is followed only to https on the same
// host; a request ends after a transfer time-out and past a size limit. GUI thread only; replies
// are released with deleteLater.

#include <QByteArray>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

class QNetworkReply;
class QTimer;

class Orvane_updates : public QObject {
    Q_OBJECT
public:
    static constexpr int kTagCount = 2;
    // The reply is a few lines of text: anything larger is not an update answer.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;
    static constexpr int kDefaultTransferTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 5;

    Orvane_updates();
    ~Orvane_updates() override;

    // Sends one GET unless a request of the same tag is in flight; an unknown tag sends nothing.
    // An address that is not https is reported at once as a failure under its tag.
    void download(const QUrl& url, int tag);
    // Aborts the request of that tag in flight (reported as a failure under the tag).
    void abort(int tag);

    // The longest a request may take from sending to its last byte; later requests use it.
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int transferTimeout() const { return m_transferTimeoutMs; }

private:
    QNetworkAccessManager m_manager;

public:
    // The reply in flight per tag, null while the tag is idle.
    QVector<QNetworkReply*> pendingReplies;

signals:
    // A complete answer with a 2xx status, at most kMaxReplyBytes long, and its tag.
    void ev_downloaded(QByteArray body, int tag);
    // Why a request gave no usable answer and its tag (-1 for a reply that no tag holds).
    // answered: false when nothing came back (network error, refused connection, address not
    // sent, time-out, abort); true when the server answered with something unusable (an HTTP
    // error status, a refused redirect, an answer over the size limit or an empty one).
    void ev_downloadFailed(QString error, int tag, bool answered);

public slots:
    void downloadFinished(QNetworkReply* reply);

private:
    // Ends the request of a tag with a reason of our own (the reply's own error text is replaced);
    // answered tells whether the server's answer is what is refused.
    void failTransfer(int tag, const QString& reason, bool answered);
    void readArrived(int tag);
    void checkDeclaredSize(int tag);
    void checkRedirect(int tag, const QUrl& target);

    QVector<QByteArray> m_bodies;    // per tag: what has arrived so far
    QVector<QString> m_failures;     // per tag: our own reason to end the request, if any
    QVector<bool> m_failureAnswered; // per tag: that reason refuses an answer that arrived
    QVector<QTimer*> m_timers;       // per tag: the transfer time-out (children of this object)
    QVector<QUrl> m_origins;         // per tag: the address that was asked for
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;

    QMutex m_proxyMutex;             // guards the one-time proxy step
    bool m_proxyConfigured = false;
};
