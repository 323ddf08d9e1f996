#pragma once
// When a background update check is due: the check frequencies with their intervals, the test
// against the time of the last check, that time in the settings store, and the looping time line
// whose frame changes (about every 66 s) run the test, and the in-memory state of the background
// checks between frames (retry delays after failures, an answer waiting to be shown). GUI thread
// only; pure functions apart from the store passed in and UpdateCheckState.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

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
constexpr quint32 kFirstRetryDelaySeconds = 3600; // the wait after the first failed check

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

// What the background checks remember between frames, in memory only. After a failed check the
// next one waits an hour, twice as long after each further failure, at most the check interval;
// an answer resets this. LastUpdateCheck is not touched here: it still advances only on an answer.
// An answer that arrived while it could not be shown is kept, and no further check is sent until
// it has been shown. Not thread-safe; the clock is called on every test.
class UpdateCheckState {
public:
    explicit UpdateCheckState(std::function<quint32()> clock) : m_clock(std::move(clock)) {}

    // Whether the time line should send a background check now: the interval test, no failure
    // wait running and no answer waiting to be shown.
    bool checkDue(int frequency, quint32 lastCheck) const;

    // A background check ended without a usable answer (nothing came back, or it was unusable).
    void checkFailed();
    // A background check got an answer; failures are forgotten.
    void checkAnswered();
    // The wait after the last failure for this frequency; 0 when no failure is remembered.
    quint32 retryDelay(int frequency) const;
    int failureCount() const { return m_failures; }

    // An answer that waits (while work runs) to be shown.
    void keepAnswer(const QByteArray& body);
    bool hasKeptAnswer() const { return m_answerKept; }
    QByteArray takeKeptAnswer();

private:
    std::function<quint32()> m_clock;
    int m_failures = 0;
    quint32 m_lastFailure = 0;
    bool m_answerKept = false;
    QByteArray m_keptAnswer;
};
