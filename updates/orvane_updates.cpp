#include "orvane_updates.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

Orvane_updates::Orvane_updates() : pendingReplies(kTagCount, nullptr) {
    connect(&m_manager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(downloadFinished(QNetworkReply*)));
}

// Replies still in flight belong to the manager and go with it. The manager outlives pendingReplies
// during member destruction, so it is cut off first: nothing it does while deleting its replies
// can reach this half-destroyed downloader.
Orvane_updates::~Orvane_updates() { m_manager.disconnect(this); }

void Orvane_updates::download(const QUrl& url, int tag) {
    if (tag < 0 || tag >= pendingReplies.size())
        return;
    if (pendingReplies[tag] != nullptr)
        return; // the answer to the earlier request will be reported under this tag
    if (!m_proxyConfigured && m_proxyMutex.tryLock(0)) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        m_proxyConfigured = true;
        m_proxyMutex.unlock();
    }
    // No headers or attributes of our own: no redirect following, no time-out; https certificate
    // checks stay as Qt makes them.
    pendingReplies[tag] = m_manager.get(QNetworkRequest(url));
}

void Orvane_updates::abort(int tag) {
    if (tag >= 0 && tag < pendingReplies.size() && pendingReplies[tag] != nullptr)
        pendingReplies[tag]->abort(); // finishes at once with OperationCanceledError
}

void Orvane_updates::downloadFinished(QNetworkReply* reply) {
    const int tag = pendingReplies.indexOf(reply);
    // The receivers run before the entry is freed: while one of them shows a dialog, a further
    // request of this tag is dropped.
    if (reply->error() != QNetworkReply::NoError)
        emit ev_downloaded(QByteArray(), tag);
    else
        emit ev_downloaded(reply->readAll(), tag);
    if (tag >= 0)
        pendingReplies[tag] = nullptr;
    reply->deleteLater();
}
