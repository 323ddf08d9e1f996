#pragma once
// When a background update check is due: the check frequencies with their intervals, the test
// against the time of the last check, that time in the settings store, and the looping time line
// whose frame changes (about every 66 s) run the test. GUI thread only; pure functions apart from
// the store passed in.

#include <QtGlobal>

class QSettings;
class QTimeLine;

// The UpdatesCheckFrequency values.
enum UpdateFrequency : int {
    UpdateEveryRun = 0,
    UpdateEveryDay = 1,
    UpdateEvery3Days = 2,
    UpdateEveryWeek = 3,
    UpdateEvery2Weeks = 4,
    UpdateEveryMonth = 5,
    UpdateNever = 6
};

constexpr int kFirstRunCheckDelayMs = 15000;  // "Every program run": one check after 15 s
constexpr int kUpdateTimeLineMs = 660000;     // one loop of the time line: 11 frames, 66 s apart
constexpr quint32 kSecondsPerDay = 86400;

// Interval in days of a frequency clamped to 0..6: 0 for "Every program run" (no interval test),
// -1 for "Never"; "Every 2 weeks" is 15 days.
int updateIntervalDays(int frequency);

// True when the time line should check: a frequency with an interval, and last + days x 86400
// (unsigned 32-bit seconds since 1970) strictly before now.
bool isUpdateCheckDue(int frequency, quint32 lastCheck, quint32 now);

// LastUpdateCheck in seconds since 1970-01-01 UTC; 0 when absent.
quint32 lastUpdateCheck(QSettings& store);
void storeLastUpdateCheck(QSettings& store, quint32 now);
// The current UTC time in seconds since 1970 as the store keeps it.
quint32 currentUpdateTime();

// A 660 s time line without parent, looping for ever over the frames 0..10, linear.
QTimeLine* createUpdateTimeLine();
