// The update schedule's decisions over fixed times and frequencies, days of time-line frames on a
// fake clock while every check fails (the retry wait), an answer restoring the interval, an
// answer kept while work runs, LastUpdateCheck in a settings file in a temporary folder, the time
// line, and the notification after a background check.

#include "update_notification.h"
#include "update_query.h"
#include "update_schedule.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimeLine>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr quint32 kFrameSeconds = 66;
constexpr quint32 kStart = 1800000000u; // 2027-01-15

// Runs the time line's frames from the clock's time for `seconds`; every check that is due is
// sent and fails. Returns the times of the checks.
std::vector<quint32> failingFrames(UpdateCheckState& state, quint32& clock, int frequency,
                                   quint32 lastCheck, quint32 seconds) {
    std::vector<quint32> sent;
    const quint32 end = clock + seconds;
    for (; clock < end; clock += kFrameSeconds) {
        if (state.checkDue(frequency, lastCheck)) {
            sent.push_back(clock);
            state.checkFailed();
        }
    }
    return sent;
}

} // namespace

class TestUpdateSchedule : public QObject {
    Q_OBJECT

private slots:
    void intervals_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("days");
        QTest::newRow("every run") << 0 << 0;
        QTest::newRow("day") << 1 << 1;
        QTest::newRow("3 days") << 2 << 3;
        QTest::newRow("week") << 3 << 7;
        QTest::newRow("2 weeks is 15 days") << 4 << 15;
        QTest::newRow("month") << 5 << 30;
        QTest::newRow("never") << 6 << -1;
        QTest::newRow("above clamps to never") << 9 << -1;
        QTest::newRow("below clamps to every run") << -2 << 0;
    }
    void intervals() {
        QFETCH(int, frequency);
        QFETCH(int, days);
        QCOMPARE(updateIntervalDays(frequency), days);
    }

    void due_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<quint32>("last");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<bool>("due");
        const quint32 now = 1800000000u; // 2027-01-15
        const quint32 day = 86400u;
        QTest::newRow("week, never checked") << 3 << 0u << now << true;
        QTest::newRow("every run never checks on the time line") << 0 << 0u << now << false;
        QTest::newRow("never") << 6 << 0u << now << false;
        QTest::newRow("2 weeks, 14 days 1 hour ago") << 4 << now - 14 * day - 3600 << now << false;
        QTest::newRow("2 weeks, 15 days 1 s ago") << 4 << now - 15 * day - 1 << now << true;
        QTest::newRow("day, exactly 1 day ago") << 1 << now - day << now << false;
        QTest::newRow("day, 1 day 1 s ago") << 1 << now - day - 1 << now << true;
        QTest::newRow("month, 29 days ago") << 5 << now - 29 * day << now << false;
        QTest::newRow("last check in the future") << 1 << now + 3600 << now << false;
        QTest::newRow("future, interval passed after it") << 1 << now + 3600 << now + 3600 + day + 1
                                                          << true;
    }
    void due() {
        QFETCH(int, frequency);
        QFETCH(quint32, last);
        QFETCH(quint32, now);
        QFETCH(bool, due);
        QCOMPARE(isUpdateCheckDue(frequency, last, now), due);
    }

    // Offline, every frame would find a check due: after the first failure the checks wait an
    // hour, then twice as long after each further failure, at most the check interval.
    void offline_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("checks");
        // Checks after 0, 1, 3, 7, 15 hours, then 31, 55, 79 (24 h apart) for a daily check,
        // 31, 63 for a monthly one, 31, 63, 127, 199 (72 h apart) for every 3 days.
        QTest::newRow("every day, one day") << 1 << 24 << 5;
        QTest::newRow("every day, four days") << 1 << 96 << 8;
        QTest::newRow("every month, four days") << 5 << 96 << 7;
        QTest::newRow("every 3 days, ten days") << 2 << 240 << 9;
    }
    void offline() {
        QFETCH(int, frequency);
        QFETCH(int, hours);
        QFETCH(int, checks);
        quint32 clock = kStart;
        UpdateCheckState state([&clock] { return clock; });
        const std::vector<quint32> sent =
            failingFrames(state, clock, frequency, 0, quint32(hours) * 3600);
        QCOMPARE(int(sent.size()), checks);
        QCOMPARE(sent.front(), kStart);
        const quint32 interval = quint32(updateIntervalDays(frequency)) * kSecondsPerDay;
        quint32 wait = 3600;
        for (size_t i = 1; i < sent.size(); ++i) {
            // Each wait is served in full, and the check goes out at the first frame after it.
            const quint32 gap = sent[i] - sent[i - 1];
            QVERIFY2(gap >= wait && gap < wait + kFrameSeconds,
                     qPrintable(QStringLiteral("check %1: %2 s after the one before, %3 s expected")
                                    .arg(i)
                                    .arg(gap)
                                    .arg(wait)));
            wait = std::min(wait * 2, interval);
        }
        // Never more than 24 checks in any day.
        for (size_t i = 0; i < sent.size(); ++i) {
            const auto dayLater =
                std::lower_bound(sent.begin(), sent.end(), sent[i] + kSecondsPerDay);
            QVERIFY(dayLater - (sent.begin() + long(i)) <= 24);
        }
    }

    // An answer ends the waits: the next check comes after the check interval, and a failure
    // after that waits one hour again.
    void answerRestoresInterval() {
        quint32 clock = kStart;
        UpdateCheckState state([&clock] { return clock; });
        QCOMPARE(failingFrames(state, clock, UpdateEveryDay, 0, 10 * 3600).size(), size_t(4));
        // The server is back: the next due check gets an answer, stored as the last check.
        while (!state.checkDue(UpdateEveryDay, 0))
            clock += kFrameSeconds;
        state.checkAnswered();
        const quint32 answeredAt = clock;
        QCOMPARE(state.failureCount(), 0);
        QCOMPARE(state.retryDelay(UpdateEveryDay), 0u);
        // No check for a day, then one at the first frame after it, which fails.
        const std::vector<quint32> sent =
            failingFrames(state, clock, UpdateEveryDay, answeredAt, 2 * kSecondsPerDay);
        QVERIFY(sent.size() >= 2);
        QVERIFY(sent[0] > answeredAt + kSecondsPerDay);
        QVERIFY(sent[0] <= answeredAt + kSecondsPerDay + kFrameSeconds);
        QVERIFY(sent[1] - sent[0] >= 3600 && sent[1] - sent[0] < 3600 + kFrameSeconds);
    }

    // An answer that waits to be shown holds every further check: one request, its answer kept.
    void keptAnswerHoldsChecks() {
        quint32 clock = kStart;
        UpdateCheckState state([&clock] { return clock; });
        QVERIFY(state.checkDue(UpdateEveryDay, 0));
        const QByteArray answer("UPDATES YES URL https://example.org/get VERSION 2");
        state.keepAnswer(answer);
        QVERIFY(failingFrames(state, clock, UpdateEveryDay, 0, 2 * kSecondsPerDay).empty());
        QVERIFY(state.hasKeptAnswer());
        QCOMPARE(state.takeKeptAnswer(), answer);
        QVERIFY(!state.hasKeptAnswer());
        QVERIFY(state.checkDue(UpdateEveryDay, 0));
    }

    // A clock set back before the last failure does not stall the checks for the time it went
    // back: the next frame checks, and its failure starts a wait from the new time.
    void clockSetBack() {
        quint32 clock = kStart;
        UpdateCheckState state([&clock] { return clock; });
        state.checkFailed();
        state.checkFailed();
        QVERIFY(!state.checkDue(UpdateEveryDay, 0));
        clock -= 30 * kSecondsPerDay;
        QVERIFY(state.checkDue(UpdateEveryDay, 0));
        state.checkFailed();
        QVERIFY(!state.checkDue(UpdateEveryDay, 0));
    }

    void lastCheckInStore() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings store(folder.filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
        QCOMPARE(lastUpdateCheck(store), 0u);
        storeLastUpdateCheck(store, 4000000000u); // beyond the signed 32-bit range
        QCOMPARE(lastUpdateCheck(store), 4000000000u);
        QVERIFY(currentUpdateTime() > 1600000000u);
    }

    void timeLine() {
        std::unique_ptr<QTimeLine> line(createUpdateTimeLine());
        QCOMPARE(line->parent(), nullptr);
        QCOMPARE(line->duration(), 660000);
        QCOMPARE(line->loopCount(), 0);
        QCOMPARE(line->startFrame(), 0);
        QCOMPARE(line->endFrame(), 10);
        QCOMPARE(line->easingCurve().type(), QEasingCurve::Linear);
        QCOMPARE(line->state(), QTimeLine::NotRunning);
        // Frames 66 s apart.
        QCOMPARE(line->frameForTime(65999), 0);
        QCOMPARE(line->frameForTime(66000), 1);
    }

    void notification_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("result");
        QTest::newRow("open page") << "1.2.0" << true << 1;
        QTest::newRow("skip") << "1.2.0" << false << 0;
        QTest::newRow("no version") << "" << false << 0;
        QTest::newRow("blank version") << "  " << false << 0;
        QTest::newRow("letters") << "1.2b" << false << 0;
        QTest::newRow("HTML shows as text") << "<a href=file:///etc/passwd>2</a>" << false << 0;
        QTest::newRow("long version cut") << QString(100, QLatin1Char('9')) << false << 0;
    }
    void notification() {
        QFETCH(QString, version);
        QFETCH(bool, download);
        QFETCH(int, result);
        Orvane_UpdateNotification notice(version, nullptr);
        QCOMPARE(notice.windowTitle(), QStringLiteral("Orvane: new version available"));
        // What the label shows is the version's own characters, cut to the shown length.
        QTextDocument shown;
        shown.setHtml(notice.textLabel->text());
        QCOMPARE(notice.textLabel->textFormat(), Qt::RichText);
        // Without a version text the notice is a sentence of its own, not "update ()".
        const QString expected =
            version.trimmed().isEmpty()
                ? QStringLiteral("An Orvane update is available.")
                : QStringLiteral("Orvane update (%1) available.").arg(shownVersion(version));
        QCOMPARE(shown.toPlainText().remove(QChar(0x200B)), expected);
        QCOMPARE(notice.downloadButton->text(), QStringLiteral("Open download page"));
        QCOMPARE(notice.skipButton->text(), QStringLiteral("Skip"));
        QCOMPARE(notice.palette().color(QPalette::Window), QColor(Qt::white));
        notice.setResult(-1);
        notice.show();
        // The buttons act on the press, before any release.
        QTest::mousePress(download ? notice.downloadButton : notice.skipButton, Qt::LeftButton);
        QCOMPARE(notice.result(), result);
        QVERIFY(!notice.isVisible());
    }
};

QTEST_MAIN(TestUpdateSchedule)
#include "test_update_schedule.moc"
