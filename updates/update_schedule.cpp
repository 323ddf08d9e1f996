#include "update_schedule.h"

#include <QDateTime>
#include <QSettings>
#include <QEasingCurve>
#include <QTimeLine>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
const QString kLastUpdateCheckKey = QStringLiteral("LastUpdateCheck");
}

int updateIntervalDays(int frequency) {
    static const int kDays[7] = {0, 1, 3, 7, 15, 30, -1};
    return kDays[std::max(0, std::min(frequency, 6))];
}

bool isUpdateCheckDue(int frequency, quint32 lastCheck, quint32 now) {
    const int days = updateIntervalDays(frequency);
    if (days <= 0)
        return false;
    // Unsigned 32-bit arithmetic, as the stored time is: a last check in the future (clock set
    // back) waits until the interval after that time has passed.
    const quint32 due = lastCheck + static_cast<quint32>(days) * kSecondsPerDay;
    return due < now;
}

quint32 lastUpdateCheck(QSettings& store) { return store.value(kLastUpdateCheckKey, 0).toUInt(); }

void storeLastUpdateCheck(QSettings& store, quint32 now) { store.setValue(kLastUpdateCheckKey, now); }

quint32 currentUpdateTime() {
    return static_cast<quint32>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
}

QTimeLine* createUpdateTimeLine() {
    auto* timeLine = new QTimeLine(kUpdateTimeLineMs);
    timeLine->setLoopCount(0);
    timeLine->setFrameRange(0, 10);
    timeLine->setEasingCurve(QEasingCurve::Linear);
    return timeLine;
}

quint32 UpdateCheckState::retryDelay(int frequency) const {
    if (m_failures == 0)
        return 0;
    const int days = updateIntervalDays(frequency);
    const quint64 interval = days > 0 ? quint64(days) * kSecondsPerDay : quint64(kSecondsPerDay);
    // 2^20 hours is far past the longest interval, so the shift cannot overflow.
    const quint64 doubled = quint64(kFirstRetryDelaySeconds) << std::min(m_failures - 1, 20);
    return quint32(std::min(doubled, interval));
}

bool UpdateCheckState::checkDue(int frequency, quint32 lastCheck) const {
    if (m_answerKept)
        return false;
    const quint32 now = m_clock();
    if (!isUpdateCheckDue(frequency, lastCheck, now))
        return false;
    if (m_failures == 0)
        return true;
    // With the clock set back before the last failure the wait cannot be measured: this frame
    // checks, and a failure starts the next wait from the new time.
    return now < m_lastFailure || quint64(now) >= quint64(m_lastFailure) + retryDelay(frequency);
}

void UpdateCheckState::checkFailed() {
    if (m_failures < std::numeric_limits<int>::max())
        ++m_failures;
    m_lastFailure = m_clock();
}

void UpdateCheckState::checkAnswered() {
    m_failures = 0;
    m_lastFailure = 0;
}

void UpdateCheckState::keepAnswer(const QByteArray& body) {
    m_keptAnswer = body;
    m_answerKept = true;
}

QByteArray UpdateCheckState::takeKeptAnswer() {
    m_answerKept = false;
    return std::exchange(m_keptAnswer, QByteArray());
}
