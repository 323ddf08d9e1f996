// Both tools on paths named like raw files that are no regular files: a named pipe nobody writes
// to, a folder and a listening socket. Each is refused at once, before any read: rawdump exits
// with 1 and says what the path is; convertone, with one worker and with a pool, prints 19 with
// the same words for each and exits with 1. A tool that waited on the pipe is stopped after 30 s
// and fails the test.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The result of one tool run. ended stays false when the run is killed after the wait, when the
// tool fails to start, and when it crashes, so any of these fails the tests' "waited on" check.
struct ToolRun {
    bool ended = false; // false: stopped after waiting too long
    int exitCode = -1;
    QString output;
    qint64 milliseconds = 0;
};

// Runs the tool and waits up to 30 s for it to finish. It records the exit code, the standard
// output only (standard error is never compared), and the time since just before the start. A run
// that does not finish in time is killed and returned with its default fields.
ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(30000)) {
        // The tool is killed and given up to 5 s to end, so that it has exited before QProcess
        // goes out of scope.
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.ended = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.milliseconds = clock.elapsed();
    return run;
}

} // namespace

class TestSpecialSources : public QObject {
    Q_OBJECT
private slots:
    // Creates three paths with raw-file extensions in the temporary folder: a named pipe, a folder
    // and a bound, listening Unix socket. Any failed step aborts the whole test case.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_pipe = m_dir.filePath(QStringLiteral("pipe.NEF"));
        m_folder = m_dir.filePath(QStringLiteral("folder.CR2"));
        m_socketPath = m_dir.filePath(QStringLiteral("socket.ARW"));
        // Nothing ever opens the pipe's write end, so a tool that opens it for reading blocks
        // until runTool's 30 s limit kills it.
        QVERIFY(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600) == 0);
        QVERIFY(QDir().mkdir(m_folder));
        // SOCK_CLOEXEC keeps the listening descriptor out of the tools that QProcess starts.
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(m_socket >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(m_socketPath);
        // sun_path must hold the name and its terminating NUL. A temporary path that is too long
        // fails here instead of being cut short, and the memcpy copies size + 1 bytes to include
        // that NUL.
        QVERIFY(std::size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()) + 1);
        QVERIFY(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        // The socket is never accepted on; listen only makes the path a live socket.
        QVERIFY(::listen(m_socket, 1) == 0);
        // convertone's output folder, which must still be empty after each of its runs.
        QVERIFY(QDir().mkdir(m_dir.filePath(QStringLiteral("out"))));
    }
    // Only a descriptor that socket() returned is closed. The socket file itself goes away with
    // the temporary folder.
    void cleanupTestCase() {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    void rawdumpRefuses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what");
        QTest::newRow("named pipe") << "pipe.NEF" << "a named pipe";
        QTest::newRow("folder") << "folder.CR2" << "a folder";
        QTest::newRow("socket") << "socket.ARW" << "a socket";
    }
    void rawdumpRefuses() {
        QFETCH(QString, name);
        QFETCH(QString, what);
        const ToolRun run = runTool(QStringLiteral(RAWDUMP_PATH),
                                    {QStringLiteral("--pgm"), m_dir.filePath(QStringLiteral("x.pgm")),
                                     m_dir.filePath(name)});
        QVERIFY2(run.ended, "rawdump waited on the path");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.output, QStringLiteral("error=not a regular file (%1)\n").arg(what));
        // Every row shares x.pgm, so a file left by one row would also fail the rows after it.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.pgm"))));
    }

    void convertoneRefuses_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("one worker") << QStringList();
        QTest::newRow("pool of two") << QStringList{QStringLiteral("--workers"), QStringLiteral("2")};
    }
    // All three paths go to one run. The lines must come in argument order, even with a pool of
    // two.
    void convertoneRefuses() {
        QFETCH(QStringList, mode);
        const ToolRun run = runTool(QStringLiteral(CONVERTONE_PATH),
                                    mode + QStringList{QStringLiteral("--out"),
                                                       m_dir.filePath(QStringLiteral("out")),
                                                       m_pipe, m_folder, m_socketPath});
        QVERIFY2(run.ended, "convertone waited on a path");
        QCOMPARE(run.exitCode, 1);
        // SkipEmptyParts drops the empty piece after the final newline.
        const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected = {
            QStringLiteral("pipe.NEF: status 8 (why: not a regular file (a named pipe)) | 1 "
                           "Processing started | 2 Output to: pipe.dng | 19 Could not open "
                           "pipe.NEF (why: not a regular file (a named pipe))"),
            QStringLiteral("folder.CR2: status 8 (why: not a regular file (a folder)) | 1 "
                           "Processing started | 2 Output to: folder.dng | 19 Could not open "
                           "folder.CR2 (why: not a regular file (a folder))"),
            QStringLiteral("socket.ARW: status 8 (why: not a regular file (a socket)) | 1 "
                           "Processing started | 2 Output to: socket.dng | 19 Could not open "
                           "socket.ARW (why: not a regular file (a socket))"),
        };
        // Comparing the lists checks the count and the order as well as the text.
        QCOMPARE(lines, expected);
        // QDir::Hidden makes hidden leftovers count too; QDir::Files leaves out "." and "..".
        QCOMPARE(QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }

private:
    QTemporaryDir m_dir;
    QString m_pipe, m_folder, m_socketPath;
    // Stays -1 until socket() succeeds, so cleanupTestCase closes only a real descriptor.
    int m_socket = -1;
};

QTEST_GUILESS_MAIN(TestSpecialSources)
#include "test_special_sources.moc"
