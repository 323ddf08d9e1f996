#include "orvane_updates.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

bool isHttps(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString tooLarge() {
    return QStringLiteral("the answer is larger than %1 KiB")
        .arg(Orvane_updates::kMaxReplyBytes / 1024);
}

} // namespace

Orvane_updates::Orvane_updates()
    : pendingReplies(kTagCount, nullptr), m_bodies(kTagCount), m_failures(kTagCount),
      m_failureAnswered(kTagCount, false), m_timers(kTagCount, nullptr), m_origins(kTagCount) {
    connect(&m_manager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(downloadFinished(QNetworkReply*)));
    for (int tag = 0; tag < kTagCount; ++tag) {
        m_timers[tag] = new QTimer(this);
        m_timers[tag]->setSingleShot(true);
        connect(m_timers[tag], &QTimer::timeout, this, [this, tag] {
            failTransfer(tag, QStringLiteral("no complete answer within %1 s")
                                  .arg(m_transferTimeoutMs / 1000.0, 0, 'g', 3),
                         false);
        });
    }
}

// Replies still in flight belong to the manager and go with it. The manager outlives the other
// members during destruction, so it and its replies are cut off first: nothing they do while
// being deleted can reach this half-destroyed downloader.
Orvane_updates::~Orvane_updates() {
    m_manager.disconnect(this);
    for (QNetworkReply* reply : pendingReplies)
        if (reply)
            reply->disconnect(this);
}

void Orvane_updates::download(const QUrl& url, int tag) {
    if (tag < 0 || tag >= pendingReplies.size())
        return;
    if (pendingReplies[tag] != nullptr)
        return; // the answer to the earlier request will be reported under this tag
    // The answer names the page users download the program from: it must come from the update
    // host over a checked connection, never from a local file or another scheme.
    if (!isHttps(url)) {
        emit ev_downloadFailed(QStringLiteral("not an https address: %1")
                                   .arg(url.toDisplayString(QUrl::RemoveUserInfo)),
                               tag, false);
        return;
    }
    if (!m_proxyConfigured && m_proxyMutex.tryLock(0)) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        m_proxyConfigured = true;
        m_proxyMutex.unlock();
    }
    // https certificate checks stay as Qt makes them. Each redirect is vetted by checkRedirect.
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    m_bodies[tag].clear();
    m_failures[tag].clear();
    m_failureAnswered[tag] = false;
    m_origins[tag] = url;
    QNetworkReply* reply = m_manager.get(request);
    pendingReplies[tag] = reply;
    // Qt stops reading from the connection while this much is waiting, so a huge reply cannot
    // fill the memory before readArrived sees it.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    connect(reply, &QNetworkReply::readyRead, this, [this, tag] { readArrived(tag); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, tag] { checkDeclaredSize(tag); });
    connect(reply, &QNetworkReply::redirected, this,
            [this, tag](const QUrl& target) { checkRedirect(tag, target); });
    m_timers[tag]->start(m_transferTimeoutMs);
}

void Orvane_updates::abort(int tag) {
    if (tag >= 0 && tag < pendingReplies.size() && pendingReplies[tag] != nullptr)
        pendingReplies[tag]->abort(); // finishes at once with OperationCanceledError
}

void Orvane_updates::failTransfer(int tag, const QString& reason, bool answered) {
    if (tag < 0 || tag >= pendingReplies.size() || pendingReplies[tag] == nullptr)
        return;
    if (m_failures[tag].isEmpty()) {
        m_failures[tag] = reason;
        m_failureAnswered[tag] = answered;
    }
    pendingReplies[tag]->abort(); // downloadFinished runs from here
}

void Orvane_updates::readArrived(int tag) {
    QNetworkReply* reply = pendingReplies.value(tag);
    if (!reply)
        return;
    m_bodies[tag] += reply->read(kMaxReplyBytes + 1 - m_bodies[tag].size());
    if (m_bodies[tag].size() > kMaxReplyBytes)
        failTransfer(tag, tooLarge(), true);
}

void Orvane_updates::checkDeclaredSize(int tag) {
    QNetworkReply* reply = pendingReplies.value(tag);
    if (!reply)
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxReplyBytes)
        failTransfer(tag, tooLarge(), true);
}

void Orvane_updates::checkRedirect(int tag, const QUrl& target) {
    QNetworkReply* reply = pendingReplies.value(tag);
    if (!reply)
        return;
    const QUrl resolved = reply->url().resolved(target);
    if (isHttps(resolved) &&
        resolved.host().compare(m_origins[tag].host(), Qt::CaseInsensitive) == 0) {
        emit reply->redirectAllowed();
        return;
    }
    failTransfer(tag, QStringLiteral("redirect to %1 refused")
                          .arg(resolved.toDisplayString(QUrl::RemoveUserInfo)),
                 true);
}

void Orvane_updates::downloadFinished(QNetworkReply* reply) {
    const int tag = pendingReplies.indexOf(reply);
    QString failure;
    bool answered = false;
    QByteArray body;
    if (tag >= 0) {
        m_timers[tag]->stop();
        failure = m_failures[tag];
        answered = m_failureAnswered[tag];
        if (failure.isEmpty() && reply->error() == QNetworkReply::NoError) {
            m_bodies[tag] += reply->read(kMaxReplyBytes + 1 - m_bodies[tag].size());
            if (m_bodies[tag].size() > kMaxReplyBytes) {
                failure = tooLarge();
                answered = true;
            }
        }
        body.swap(m_bodies[tag]);
        m_failures[tag].clear();
        m_failureAnswered[tag] = false;
    } else {
        failure = QStringLiteral("an answer to no pending request");
    }
    // A status line means the server answered, whatever Qt reports about the reply.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (failure.isEmpty() && status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        failure = QStringLiteral("HTTP status %1").arg(status.toInt());
        answered = true;
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (failure.isEmpty() && body.isEmpty()) {
        failure = QStringLiteral("an empty answer");
        answered = true;
    }

    // The receivers run before the entry is freed: while one of them shows a dialog, a further
    // request of this tag is dropped.
    if (failure.isEmpty())
        emit ev_downloaded(body, tag);
    else
        emit ev_downloadFailed(failure, tag, answered);
    if (tag >= 0)
        pendingReplies[tag] = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
}
