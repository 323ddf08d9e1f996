#include "debug_log.h"

#include "scroll_dialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> logLevel{0};
QMutex logMutex;                            // serialises the handler; never waited for > 1 ms
QPointer<Orvane_ScrollDialog> logWindow;    // GUI thread only

// Lives in the GUI thread as a child of the application object. Lines are posted to it as queued
// calls, so the window is only touched in the GUI thread. Its pointer is read and cleared under
// logMutex: once the destructor has run, no handler can post to it, and whatever was posted
// before is discarded by QObject's destructor.
class LogRelay : public QObject {
public:
    using QObject::QObject;
    ~LogRelay() override;
};

LogRelay* relay = nullptr; // guarded by logMutex

LogRelay::~LogRelay() {
    QMutexLocker lock(&logMutex);
    relay = nullptr;
}

void deliverInGuiThread(const QString& line) {
    if (logWindow)
        logWindow->appendText(line);
}

} // namespace

QString formatLogLine(QtMsgType type, const QDateTime& time, const QString& message, int word) {
    QString pattern;
    switch (type) {
    case QtWarningMsg:
        pattern = QStringLiteral("WARN: %1 %2");
        break;
    case QtCriticalMsg:
        pattern = QStringLiteral("CRIT: %1 %2");
        break;
    case QtFatalMsg:
        pattern = QStringLiteral("FATAL: %1 %2");
        break;
    default: // debug, info
        if ((word & 0x0F) <= 1)
            return QString();
        pattern = QStringLiteral("%1 %2");
        break;
    }
    // The stamp goes in first, the text afterwards, so a "%1" inside the text stays as it is.
    return pattern.arg(time.toString(QStringLiteral("[dd-MM hh:mm:ss.zzz]"))).arg(message);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& /*context*/,
                       const QString& message) {
    // The process ends right after a fatal message, before any window could show it: it goes to
    // the terminal whatever the level, so a failed start (no display) still says why.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    const int word = logLevel.load();
    if (word == 0)
        return;
    if (!logMutex.tryLock(1)) // 1 ms: a message that would wait longer is dropped
        return;
    const QString line = formatLogLine(type, QDateTime::currentDateTime(), message, word);
    // Posted under the lock, so the window receives the lines in the order they were formatted.
    if (!line.isEmpty() && (word & 0xF0) != 0 && relay != nullptr)
        QMetaObject::invokeMethod(relay, [line] { deliverInGuiThread(line); }, Qt::QueuedConnection);
    logMutex.unlock();
}

void setLogLevel(int word) {
    if (word != logLevel.load() && logWindow)
        logWindow->clearText();
    logLevel.store(word);
}

void setLogWindow(Orvane_ScrollDialog* window) {
    logWindow = window;
    QMutexLocker lock(&logMutex);
    if (relay == nullptr && QCoreApplication::instance() != nullptr)
        relay = new LogRelay(QCoreApplication::instance());
}
