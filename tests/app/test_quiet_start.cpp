// The program itself, started offscreen with an empty settings folder and without a runtime
// folder: nothing reaches standard output or standard error while the window is built and the
// event loop runs. A start that cannot work (no such window system) still says why on standard
// error and fails.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString programPath() { return QStringLiteral(ORVANE_BINARY_DIR "/app/orvane"); }

// Threads of a running process (Linux); -1 where /proc is not there.
int threadsOf(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

} // namespace

class TestQuietStart : public QObject {
    Q_OBJECT

private slots:
    void start_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("works");
        QTest::newRow("normal start") << QStringLiteral("offscreen") << true;
        QTest::newRow("no such window system") << QStringLiteral("nosuchplatform") << false;
    }

    void start() {
        QFETCH(QString, platform);
        QFETCH(bool, works);
        if (!QFileInfo(programPath()).isExecutable())
            QSKIP("the program is not built");
        if (!QDir(QStringLiteral("/proc/self/task")).exists())
            QSKIP("needs /proc to see the program's threads");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath(QStringLiteral("config"));
        // Two pool workers, no update check.
        {
            QSettings store(config + QStringLiteral("/Kavorin LLC/Orvane.conf"),
                            QSettings::IniFormat);
            store.setValue(QStringLiteral("HardThreadsLimit"), 2);
            store.setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_DEBUG_PLUGINS"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home.path());
        program.start(programPath(), QStringList());
        QVERIFY(program.waitForStarted());

        if (works) {
            // The pool's worker threads are made near the end of the window's constructor,
            // after the style sheet; a moment more lets the event loop run the start-up.
            QVERIFY(QTest::qWaitFor([&] { return threadsOf(program.processId()) >= 3; }, 30000));
            QTest::qWait(500);
            QCOMPARE(program.state(), QProcess::Running);
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QString());
            QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
        } else {
            QVERIFY(program.waitForFinished(30000));
            QVERIFY(program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0);
            QVERIFY(program.readAllStandardError().contains("platform plugin"));
        }
    }
};

QTEST_GUILESS_MAIN(TestQuietStart)
#include "test_quiet_start.moc"
