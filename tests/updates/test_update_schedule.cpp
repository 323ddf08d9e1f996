// The update schedule's decisions over fixed times and frequencies, LastUpdateCheck in a settings
// file in a temporary folder, the time line, and the notification after a background check.

#include "update_notification.h"
#include "update_schedule.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QtTest>

#include <memory>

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
        QTest::newRow("HTML shows as text") << "<a href=file:///etc/passwd>2</a>" << false << 0;
    }
    void notification() {
        QFETCH(QString, version);
        QFETCH(bool, download);
        QFETCH(int, result);
        Orvane_UpdateNotification notice(version, nullptr);
        QCOMPARE(notice.windowTitle(), QStringLiteral("Orvane: new version available"));
        QCOMPARE(notice.textLabel->text(),
                 QStringLiteral("Orvane update (<b>%1</b>) available.").arg(version.toHtmlEscaped()));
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
