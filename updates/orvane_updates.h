#pragma once
// Orvane_updates: sends HTTP GET requests through one network access manager and reports each
// answer with the tag it was asked under (0 background check, 1 manual check); one request per tag
// at a time. GUI thread only; replies are released with deleteLater.

#include <QByteArray>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QVector>

class QNetworkReply;

class Orvane_updates : public QObject {
    Q_OBJECT
public:
    static constexpr int kTagCount = 2;

    Orvane_updates();
    ~Orvane_updates() override;

    // Sends one GET unless a request of the same tag is in flight; an unknown tag sends nothing.
    void download(const QUrl& url, int tag);
    // Aborts the request of that tag in flight (reported as an empty body under the tag).
    void abort(int tag);

private:
    QNetworkAccessManager m_manager;

public:
    // The reply in flight per tag, null while the tag is idle.
    QVector<QNetworkReply*> pendingReplies;

signals:
    // The body (empty after any error) and the tag; -1 for a reply that no tag holds.
    void ev_downloaded(QByteArray body, int tag);

public slots:
    void downloadFinished(QNetworkReply* reply);

private:
    QMutex m_proxyMutex;             // guards the one-time proxy step
    bool m_proxyConfigured = false;
};
