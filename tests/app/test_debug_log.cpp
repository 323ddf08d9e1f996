// The debug log: stamp and prefixes by message type and level, the window hand-over, level
// changes, two threads logging at once, lines logged after the window is gone, and a main window
// that uses the process's handler without installing one of its own.

#include "debug_log.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "scroll_dialog.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

const QString kStamp = QStringLiteral(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d\])");

// Runs the hand-overs that logging threads have posted to the GUI thread.
void deliverPostedLines() { QCoreApplication::sendPostedEvents(); }

QStringList collected;
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
    collected << message;
}

QStringList windowLines(const Orvane_ScrollDialog& window) {
    QStringList lines = window.plainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestDebugLog : public QObject {
    Q_OBJECT

    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<Orvane_ScrollDialog> m_window;
    QTemporaryDir m_home; // the settings of the main window below

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6); // no check
        m_previous = qInstallMessageHandler(logMessageHandler);
    }
    void cleanupTestCase() {
        qInstallMessageHandler(m_previous);
        setLogWindow(nullptr);
    }

    void init() {
        m_window = std::make_unique<Orvane_ScrollDialog>(QStringLiteral("Debug log"), true, nullptr);
        setLogWindow(m_window.get());
    }
    void cleanup() {
        deliverPostedLines();
        m_window.reset();
    }

    // Runs first: the level word is still 0.
    void nothingBeforeTheFirstLevel() {
        qWarning("before any level");
        deliverPostedLines();
        QCOMPARE(m_window->plainText(), QString());
    }

    void lineFormat_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("expected");
        const QString x = QStringLiteral("X");
        QTest::newRow("warning at Errors") << int(QtWarningMsg) << 0xF1 << "WARN: [13-12 14:09:10.123] X";
        QTest::newRow("warning at None") << int(QtWarningMsg) << 0xF0 << "WARN: [13-12 14:09:10.123] X";
        QTest::newRow("critical") << int(QtCriticalMsg) << 0xF1 << "CRIT: [13-12 14:09:10.123] X";
        QTest::newRow("fatal") << int(QtFatalMsg) << 0xF0 << "FATAL: [13-12 14:09:10.123] X";
        QTest::newRow("debug at All") << int(QtDebugMsg) << 0xF2 << "[13-12 14:09:10.123] X";
        QTest::newRow("info at All") << int(QtInfoMsg) << 0xF2 << "[13-12 14:09:10.123] X";
        QTest::newRow("debug at Errors") << int(QtDebugMsg) << 0xF1 << QString();
        QTest::newRow("debug at None") << int(QtDebugMsg) << 0xF0 << QString();
    }

    void lineFormat() {
        QFETCH(int, type);
        QFETCH(int, word);
        QFETCH(QString, expected);
        const QDateTime time(QDate(2026, 12, 13), QTime(14, 9, 10, 123));
        QCOMPARE(formatLogLine(QtMsgType(type), time, QStringLiteral("X"), word), expected);
    }

    void placeholdersInTheTextStay() {
        const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        QCOMPARE(formatLogLine(QtWarningMsg, time, QStringLiteral("100% of %1 and %2"), 0xF1),
                 QStringLiteral("WARN: [02-01 03:04:05.006] 100% of %1 and %2"));
    }

    void handlerByLevel_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<QStringList>("expected"); // patterns of the lines in the window
        const QString stamp = kStamp;
        QTest::newRow("None") << 0xF0
                              << QStringList{"WARN: " + stamp + " w", "CRIT: " + stamp + " c"};
        QTest::newRow("Errors") << 0xF1
                                << QStringList{"WARN: " + stamp + " w", "CRIT: " + stamp + " c"};
        QTest::newRow("All") << 0xF2
                             << QStringList{stamp + " d", "WARN: " + stamp + " w",
                                            "CRIT: " + stamp + " c", stamp + " i"};
        QTest::newRow("All without the window bits") << 0x02 << QStringList();
    }

    void handlerByLevel() {
        QFETCH(int, word);
        QFETCH(QStringList, expected);
        setLogLevel(word);
        qDebug("d");
        qWarning("w");
        qCritical("c");
        qInfo("i");
        deliverPostedLines();
        const QStringList lines = windowLines(*m_window);
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected[i]));
            QVERIFY2(pattern.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        }
    }

    void messageEndingInLineFeed() {
        setLogLevel(0xF1);
        qWarning("ends with a break\n");
        qWarning("next");
        deliverPostedLines();
        const QStringList lines = windowLines(*m_window);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral(" ends with a break")));
        QVERIFY(lines[1].endsWith(QStringLiteral(" next")));
    }

    void sameLevelKeepsTextOtherLevelClears() {
        setLogLevel(0xF2);
        qWarning("kept");
        deliverPostedLines();
        setLogLevel(0xF2);
        QCOMPARE(windowLines(*m_window).size(), 1);
        setLogLevel(0xF1);
        QCOMPARE(m_window->plainText(), QString());
        qWarning("after the change");
        deliverPostedLines();
        QCOMPARE(windowLines(*m_window).size(), 1);
    }

    // Every line that arrives is whole and each thread's lines keep their order. A line may be
    // dropped when its thread waited more than 1 ms for the lock, so only order is checked, plus
    // that each thread got through at least once.
    void twoThreadsAtOnce() {
        setLogLevel(0xF1);
        const int count = 200;
        auto worker = [count](char name) {
            for (int i = 0; i < count; ++i)
                qWarning("%c %d", name, i);
        };
        std::thread a(worker, 'A');
        std::thread b(worker, 'B');
        a.join();
        b.join();
        deliverPostedLines();
        const QRegularExpression pattern(
            QRegularExpression::anchoredPattern("WARN: " + kStamp + " ([AB]) (\\d+)"));
        int last[2] = {-1, -1};
        int seen[2] = {0, 0};
        for (const QString& line : windowLines(*m_window)) {
            const auto match = pattern.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            const int thread = match.captured(1) == QLatin1String("A") ? 0 : 1;
            const int index = match.captured(2).toInt();
            QVERIFY(index > last[thread]);
            last[thread] = index;
            ++seen[thread];
        }
        QVERIFY(seen[0] > 0);
        QVERIFY(seen[1] > 0);
    }

    void afterTheWindowIsGone() {
        setLogLevel(0xF2);
        qWarning("posted while the window lives");
        m_window.reset(); // the line above is still queued
        std::thread worker([] {
            qWarning("from a worker after the window is gone");
            qDebug("and a debug line");
        });
        worker.join();
        qCritical("from the GUI thread");
        deliverPostedLines(); // reaches no window, touches nothing
        setLogLevel(0xF1);    // changing the level with no window is harmless

        // A new window receives new lines again.
        m_window = std::make_unique<Orvane_ScrollDialog>(QStringLiteral("Debug log"), true, nullptr);
        setLogWindow(m_window.get());
        qWarning("back");
        deliverPostedLines();
        QCOMPARE(windowLines(*m_window).size(), 1);
        QVERIFY(windowLines(*m_window).first().endsWith(QStringLiteral(" back")));
    }

    // The program installs the handler once, before its application object exists. A main
    // window only attaches its log window and sets the level: whatever handler the process has
    // stays in place, and with the log's handler the window's log receives the lines.
    void mainWindowKeepsTheProcessHandler() {
        m_window.reset();
        qInstallMessageHandler(collectMessages);
        {
            Orvane_MainWindow window(false);
            qWarning("to the process's handler");
            QVERIFY(qInstallMessageHandler(logMessageHandler) == &collectMessages);
            QVERIFY(collected.contains(QStringLiteral("to the process's handler")));
            qWarning("to the main window's log");
            deliverPostedLines();
            const QStringList lines = windowLines(*window.debugWindow);
            QVERIFY2(!lines.isEmpty() &&
                         lines.last().endsWith(QStringLiteral(" to the main window's log")),
                     qPrintable(lines.join(QLatin1Char('\n'))));
        }
        qWarning("after the main window is gone");
        deliverPostedLines();
    }
};

QTEST_MAIN(TestDebugLog)
#include "test_debug_log.moc"
