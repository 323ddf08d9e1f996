// Update checks of the main window end to end, against a small https server on 127.0.0.1 that
// this test runs with a certificate this process trusts (certificate checks stay on): for each
// kind of answer, what the manual check's dialog says and whether LastUpdateCheck is stored after
// it, and what a background check shows and stores; a day of background checks while the server
// cannot be used, on a fake clock. Settings live in a temporary folder; the notice and the URL
// opener are recorders.

#include "../updates/local_update_server.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "update_dialog.h"
#include "update_schedule.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kGuardMs = 20000; // a guard against a hung test, not a timing requirement
constexpr quint32 kNow = 1800000000u;

struct Window {
    std::unique_ptr<Orvane_MainWindow> window;
    QStringList notices;
    QList<QUrl> opened;

    Window(const QUrl& query, bool stalls) : window(new Orvane_MainWindow(false)) {
        // A stalled server is given up on quickly here; the program waits 30 s.
        if (stalls)
            window->updates.setTransferTimeout(300);
        window->urlOpener = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        window->notificationRunner = [this](const QString& version) {
            notices << version;
            return 0; // "Skip"
        };
        window->updateClock = [] { return kNow; };
        window->updateQueryUrl = query;
    }
};

bool lastCheckStored() { return Orvane_Settings().contains(QStringLiteral("LastUpdateCheck")); }

} // namespace

class TestUpdateChecks : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    TestCertificate m_tls;
    std::unique_ptr<LocalUpdateServer> m_server;

private slots:
    void initTestCase() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        // No check of the schedule may run during the test.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        m_tls = makeTestCertificate();
        if (m_tls.isNull())
            QSKIP("no openssl or no TLS support for a test certificate");
        trustInThisProcess(m_tls.certificate);
        m_server.reset(new LocalUpdateServer(m_tls));
    }

    void init() { Orvane_Settings().remove(QStringLiteral("LastUpdateCheck")); }

    void checks_data() {
        QTest::addColumn<QString>("address"); // a path on the test server, or a whole address
        QTest::addColumn<QString>("title");   // the manual dialog's title once answered
        QTest::addColumn<QString>("label");   // the start of its label
        QTest::addColumn<QString>("notice");  // the background notice's version, "-" for none
        QTest::addColumn<bool>("stored");     // LastUpdateCheck after the manual and the background check

        const QString failed = QStringLiteral("Orvane: update check");
        const QString unreachable = QStringLiteral("The update server could not be reached: ");
        const QString unreadable =
            QStringLiteral("The update server gave an answer that could not be read: ");
        QTest::newRow("new version") << "/new" << "Orvane: new version available"
                                     << "Orvane update (<b>1.2.0</b>) available." << "1.2.0" << true;
        QTest::newRow("up to date") << "/current" << "Orvane: up to date" << "Orvane is up to date"
                                    << "-" << true;
        // Any version text is a new version; its markup is escaped.
        QTest::newRow("version holding HTML")
            << "/html-version" << "Orvane: new version available" << "Orvane update (<b>&lt;"
            << "<a\thref=file:///etc/passwd>2</a>" << true;
        QTest::newRow("404") << "/missing" << failed << unreadable + "HTTP status 404" << "-" << false;
        QTest::newRow("301 to http") << "/moved-http" << failed
                                     << unreadable + "redirect to http://127." << "-"
                                     << false;
        QTest::newRow("stalled server") << "/hang" << failed
                                        << unreachable + "no complete answer within 0." << "-"
                                        << false;
        QTest::newRow("empty body") << "/empty" << failed << unreadable + "an empty answer" << "-"
                                    << false;
        QTest::newRow("20 MiB") << "/big-20mb" << failed
                                << unreadable + "the answer is larger than 64 KiB" << "-" << false;
        QTest::newRow("1 GiB") << "/big-1gb" << failed
                               << unreadable + "the answer is larger than 64 KiB" << "-" << false;
        QTest::newRow("not an update reply") << "/not-a-reply" << failed
                                             << unreadable + "not an update reply" << "-" << false;
        QTest::newRow("plain http address") << "http://127.0.0.1:%1/new" << failed
                                            << unreachable + "not an https address: http:" << "-"
                                            << false;
        QTest::newRow("local file address") << "file:///etc/passwd" << failed
                                            << unreachable + "not an https address: file:"
                                            << "-" << false;
    }

    void checks() {
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(QString, notice);
        QFETCH(bool, stored);
        const QUrl query = address.startsWith(QLatin1Char('/'))
                               ? m_server->url(address)
                               : QUrl(address.contains(QLatin1String("%1"))
                                          ? address.arg(m_server->serverPort())
                                          : address);

        // The manual check: the answer's texts, then the button that ends it.
        {
            Window w(query, address == QLatin1String("/hang"));
            QString shownTitle;
            QString shownLabel;
            QTimer poll;
            poll.setInterval(5);
            connect(&poll, &QTimer::timeout, this, [&] {
                auto* dialog = qobject_cast<Orvane_UpdateDialog*>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isVisible() ||
                    dialog->textLabel->text() == QLatin1String("Downloading update data...."))
                    return;
                poll.stop();
                shownTitle = dialog->windowTitle();
                // Without the break points that let long words wrap.
                shownLabel = dialog->textLabel->text().remove(QChar(0x200B));
                QPushButton* button = dialog->skipButton->isVisible() ? dialog->skipButton
                                                                      : dialog->okButton;
                QTest::mousePress(button, Qt::LeftButton);
            });
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, this, [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            });
            poll.start();
            guard.start(kGuardMs);
            w.window->manualUpdateCheck();
            QCOMPARE(shownTitle, title);
            QVERIFY2(shownLabel.startsWith(label), qPrintable(shownLabel));
            QCOMPARE(lastCheckStored(), stored);
            if (stored) {
                Orvane_Settings store;
                QCOMPARE(lastUpdateCheck(store), kNow);
            }
            QVERIFY(w.opened.isEmpty());
        }

        // The background check: a notice only for a new version, LastUpdateCheck only after an
        // answer.
        Orvane_Settings().remove(QStringLiteral("LastUpdateCheck"));
        {
            Window w(query, address == QLatin1String("/hang"));
            w.window->backgroundCheckUpdates();
            QTRY_VERIFY_WITH_TIMEOUT(w.window->updates.pendingReplies.value(0) == nullptr, kGuardMs);
            QCOMPARE(w.notices, notice == QLatin1String("-") ? QStringList() : QStringList{notice});
            QCOMPARE(lastCheckStored(), stored);
            // A failed check does not hold its kind: the next one is sent.
            if (!stored && address.startsWith(QLatin1Char('/'))) {
                const int before = m_server->requests;
                w.window->backgroundCheckUpdates();
                QVERIFY(w.window->updates.pendingReplies.value(0) != nullptr);
                QTRY_COMPARE_WITH_TIMEOUT(m_server->requests, before + 1, kGuardMs);
                QTRY_VERIFY_WITH_TIMEOUT(w.window->updates.pendingReplies.value(0) == nullptr,
                                         kGuardMs);
            }
        }
    }

    // A day of time-line frames on a fake clock while the server cannot be used: the window
    // sends a check after 0, 1, 3, 7 and 15 hours (never more than 24 a day), and nothing is
    // stored. Once an answer comes, it is stored and the next check waits the whole interval;
    // a failure after that waits one hour again.
    void offlineDay_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("connection refused") << "closed port";
        QTest::newRow("404") << "/missing";
        QTest::newRow("not an update reply") << "/not-a-reply";
    }
    void offlineDay() {
        QFETCH(QString, address);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl failing = address.startsWith(QLatin1Char('/'))
                                 ? m_server->url(address)
                                 : QUrl(QStringLiteral("https://127.0.0.1:%1/velornupdates.php")
                                            .arg(closed.serverPort()));
        closed.close(); // nothing listens on the port any more
        Window w(failing, false);
        quint32 clock = kNow;
        w.window->updateClock = [&clock] { return clock; };
        w.window->prefs.intValues.insert(QStringLiteral("UpdatesCheckFrequency"), UpdateEveryDay);

        // Runs the frames of `seconds`; returns the times at which a check was sent.
        const auto frames = [&](quint32 seconds) {
            QList<quint32> sent;
            for (const quint32 end = clock + seconds; clock < end; clock += 66) {
                w.window->runBgUpdateCheck();
                if (w.window->updates.pendingReplies.value(0) == nullptr)
                    continue;
                sent << clock;
                const auto idle = [&] { return w.window->updates.pendingReplies.value(0) == nullptr; };
                if (!QTest::qWaitFor(idle, kGuardMs))
                    break;
            }
            return sent;
        };
        const auto hoursAfter = [](const QList<quint32>& sent, quint32 start) {
            QList<int> hours;
            for (quint32 at : sent)
                hours << int((at - start) / 3600);
            return hours;
        };

        const QList<quint32> offline = frames(kSecondsPerDay);
        QCOMPARE(hoursAfter(offline, kNow), (QList<int>{0, 1, 3, 7, 15}));
        QVERIFY(!lastCheckStored());
        QVERIFY(w.notices.isEmpty());

        // The server is back: the next check that is due gets the answer and stores it.
        w.window->updateQueryUrl = m_server->url(QStringLiteral("/current"));
        const QList<quint32> back = frames(kSecondsPerDay);
        QCOMPARE(back.size(), 1);
        {
            Orvane_Settings store;
            QCOMPARE(lastUpdateCheck(store), back.first());
        }
        // The day after that answer: no check until the interval has passed, then one; it
        // fails and the next waits an hour.
        w.window->updateQueryUrl = failing;
        const quint32 answeredAt = back.first();
        const QList<quint32> after = frames(answeredAt + kSecondsPerDay + 2 * 3600 - clock);
        QCOMPARE(after.size(), 2);
        QVERIFY(after[0] > answeredAt + kSecondsPerDay);
        QCOMPARE(hoursAfter(after, after[0]), (QList<int>{0, 1}));
    }
};

QTEST_MAIN(TestUpdateChecks)
#include "test_update_checks.moc"
