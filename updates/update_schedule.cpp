#include "update_schedule.h"

#include <QDateTime>
#include <QSettings>
#include <QEasingCurve>
#include <QTimeLine>

#include <algorithm>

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
