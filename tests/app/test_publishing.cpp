// Output names on awkward disks, through the batch's collision pass and a real worker converting
// a real sample: names near the file-system limit, names that differ only in letter case, the
// last numbered name, a source that would be its own output, a file-size limit, and leftover
// temporaries of this and of another computer.

#include "output_collisions.h"
#include "processing_thread.h"
#include "progress_codes.h"

#include "platform/file_calls.h"
#include "platform/file_publish.h"
#include "platform/temporary_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

// The smallest sample that converts (a few tenths of a second).
QString blackmagic() {
    return QDir(samplesDir()).filePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
}

constexpr int kFlags = JobCompressLossless | JobCopyMakernotes;
const QByteArray kOldContent("written before the batch");

QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the jobs one after another on one worker; each job's codes as "1 2 3 ..." and its last
// row text.
struct BatchRun {
    QStringList codes;
    QStringList lastTexts;
};

BatchRun runJobs(Orvane_ProcessingThread& worker, const QList<ORV_job_item>& jobs) {
    BatchRun run;
    QObject context;
    QObject::connect(&worker, &Orvane_ProcessingThread::itemProgress, &context,
                     [&](int, int code, int row, QString text) {
                         run.codes[row] += (run.codes[row].isEmpty() ? "" : " ") +
                                           QString::number(code);
                         const QString message = processingMessages.value(code);
                         if (!message.isEmpty())
                             run.lastTexts[row] = message.contains(QLatin1String("%1"))
                                                      ? message.arg(text)
                                                      : message;
                     });
    for (int i = 0; i < jobs.size(); ++i) {
        run.codes << QString();
        run.lastTexts << QString();
    }
    for (const ORV_job_item& job : jobs)
        worker.runOnce(job);
    return run;
}

QString nameOfLength(int bytes) {
    return QString(bytes - 4, QLatin1Char('n')) + QStringLiteral(".dng");
}

} // namespace

class TestPublishing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFileInfo(blackmagic()).isFile())
            QSKIP(qPrintable(QStringLiteral("samples missing in %1").arg(samplesDir())));
    }

    // Sources (relative paths, copies of the sample), the name each asks for, whether the
    // outputs go beside the sources ("in") or into "out", the files already in that folder;
    // each job's codes, the folder's files afterwards, and whether the files that were there
    // keep their content.
    void publishingTable_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("sameLocation");
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("oldKept");

        const QString done = QStringLiteral("1 2 3 4 7 8 9");
        const QString overwritten = QStringLiteral("1 2 3 4 7 10 8 9");
        QTest::newRow("250-byte name")
            << int(JobOverwriteExisting) << QStringList{"in/a.dng"}
            << QStringList{nameOfLength(250)} << false << QStringList{} << QStringList{done}
            << QStringList{nameOfLength(250)} << true;
        QTest::newRow("255-byte name")
            << int(JobSkipExisting) << QStringList{"in/a.dng"} << QStringList{nameOfLength(255)}
            << false << QStringList{} << QStringList{done} << QStringList{nameOfLength(255)}
            << true;
        QTest::newRow("256-byte name: too long, nothing written")
            << int(JobOverwriteExisting) << QStringList{"in/a.dng"}
            << QStringList{nameOfLength(256)} << false << QStringList{} << QStringList{"1 24 22"}
            << QStringList{} << true;
        QTest::newRow("numbered name past the limit")
            << int(JobNumberedName) << QStringList{"in/a.dng"} << QStringList{nameOfLength(253)}
            << false << QStringList{nameOfLength(253)} << QStringList{"1 24"}
            << QStringList{nameOfLength(253)} << true;

        const QStringList twoCases{"in1/IMG.dng", "in2/img.dng"};
        const char* policyNames[] = {"skip", "overwrite", "numbered"};
        const int policies[] = {JobSkipExisting, JobOverwriteExisting, JobNumberedName};
        for (int i = 0; i < 3; ++i)
            QTest::addRow("two sources differing in case, %s", policyNames[i])
                << policies[i] << twoCases << QStringList{"IMG.dng", "img.dng"} << false
                << QStringList{} << QStringList{done, done}
                << QStringList{"IMG.dng", "img-(1).dng"} << true;

        QTest::newRow("existing name in another case, overwrite: that file is replaced")
            << int(JobOverwriteExisting) << QStringList{"in/img.dng"} << QStringList{"img.dng"}
            << false << QStringList{"IMG.DNG"} << QStringList{overwritten}
            << QStringList{"IMG.DNG"} << false;
        QTest::newRow("existing name in another case, skip")
            << int(JobSkipExisting) << QStringList{"in/img.dng"} << QStringList{"img.dng"} << false
            << QStringList{"IMG.DNG"} << QStringList{"1 15"} << QStringList{"IMG.DNG"} << true;
        QTest::newRow("existing name in another case, numbered")
            << int(JobNumberedName) << QStringList{"in/img.dng"} << QStringList{"img.dng"} << false
            << QStringList{"IMG.DNG", "Img-(1).dng"} << QStringList{done}
            << QStringList{"IMG.DNG", "Img-(1).dng", "img-(2).dng"} << true;

        QStringList nine{"x.dng"};
        for (int i = 1; i <= 8; ++i)
            nine << QStringLiteral("x-(%1).dng").arg(i);
        QTest::newRow("tenth numbered name within the batch")
            << int(JobNumberedName) << QStringList{"in1/x.dng", "in2/x.dng", "in3/x.dng"}
            << QStringList{"x.dng", "x.dng", "x.dng"} << false << QStringList(nine.mid(1))
            << QStringList{done, done, "1 16"} << (nine + QStringList{"x-(9).dng"}) << true;
        QTest::newRow("tenth numbered name on disk")
            << int(JobNumberedName) << QStringList{"in/x.dng"} << QStringList{"x.dng"} << false
            << (nine + QStringList{"x-(9).dng"}) << QStringList{"1 16"}
            << (nine + QStringList{"x-(9).dng"}) << true;

        // Nothing is written; the overwrite policy adds "no output" (22), which has no text.
        for (int i = 0; i < 2; ++i)
            QTest::addRow("source is its own output, %s", policyNames[i])
                << policies[i] << QStringList{"in/own.dng"} << QStringList{"own.dng"} << true
                << QStringList{} << QStringList{i == 0 ? "1 23" : "1 23 22"}
                << QStringList{"own.dng"} << true;
        QTest::newRow("source is its own output in another case, overwrite")
            << int(JobOverwriteExisting) << QStringList{"in/OWN.DNG"} << QStringList{"own.dng"}
            << true << QStringList{} << QStringList{"1 23 22"} << QStringList{"OWN.DNG"} << true;
        QTest::newRow("source is its own output, numbered: a new name")
            << int(JobNumberedName) << QStringList{"in/own.dng"} << QStringList{"own.dng"} << true
            << QStringList{} << QStringList{done} << QStringList{"own-(1).dng", "own.dng"} << true;
    }
    void publishingTable() {
        QFETCH(int, policy);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, names);
        QFETCH(bool, sameLocation);
        QFETCH(QStringList, onDisk);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, files);
        QFETCH(bool, oldKept);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString out =
            root.filePath(sameLocation ? QStringLiteral("in") : QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        for (const QString& name : onDisk) {
            QFile file(QDir(out).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kOldContent);
        }
        const QByteArray sample = checksum(blackmagic());
        QList<ORV_job_item> jobs;
        for (int row = 0; row < sources.size(); ++row) {
            const QString path = root.filePath(sources[row]);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(QFile::copy(blackmagic(), path));
            ORV_job_item job(path, row);
            job.flags = kFlags | policy;
            job.outputDir = sameLocation ? QString() : out;
            job.outputFileName = names[row];
            jobs << job;
        }

        separateOutputPaths(jobs);
        Orvane_ProcessingThread worker(0, 1, false);
        const BatchRun run = runJobs(worker, jobs);
        QCOMPARE(run.codes, codes);

        // A refusal names the file in its row: the source, or the name that is too long.
        for (int row = 0; row < codes.size(); ++row) {
            const QString& text = run.lastTexts[row];
            if (codes[row].startsWith(QLatin1String("1 23")))
                QVERIFY2(text.startsWith(QFileInfo(sources[row]).fileName() +
                                         QStringLiteral(" is the source file itself")),
                         qPrintable(text));
            if (codes[row].startsWith(QLatin1String("1 24")))
                QVERIFY2(text.contains(QFileInfo(names[row]).baseName()) &&
                             text.endsWith(QStringLiteral("too long for the output folder")),
                         qPrintable(text));
        }

        QStringList got = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
        got.sort();
        files.sort();
        QCOMPARE(got, files);
        for (const QString& name : onDisk)
            QCOMPARE(contentOf(QDir(out).filePath(name)) == kOldContent, oldKept);
        // Sources are never written over.
        for (const QString& source : sources)
            QCOMPARE(checksum(root.filePath(source)), sample);
    }

    // Under a file-size limit the file that passes it fails with a write error and leaves no
    // temporary; the process goes on and the next, smaller file converts. Run in a child
    // process, which the limit would otherwise end.
    void fileSizeLimitFailsOneFile() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const qint64 limit = QFileInfo(blackmagic()).size() / 2;
        int pipeEnds[2];
        QVERIFY(pipe(pipeEnds) == 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(pipeEnds[0]);
            rlimit fileSize{};
            getrlimit(RLIMIT_FSIZE, &fileSize);
            fileSize.rlim_cur = static_cast<rlim_t>(limit);
            setrlimit(RLIMIT_FSIZE, &fileSize);
            Orvane_ProcessingThread worker(0, 1, false);
            QList<ORV_job_item> jobs;
            for (int row = 0; row < 2; ++row) {
                ORV_job_item job(blackmagic(), row);
                job.flags = kFlags | JobSkipExisting;
                job.outputDir = out.path();
                job.outputFileName = QStringLiteral("out%1.dng").arg(row);
                jobs << job;
            }
            // The second file keeps only a corner of the 1952 x 1112 frame, well below the limit.
            jobs[1].flags |= JobCropArea;
            jobs[1].cropTopLeft = QPoint(0, 0);
            jobs[1].cropBottomRight = QPoint(1600, 900);
            const BatchRun run = runJobs(worker, jobs);
            const QByteArray text = run.codes.join(QLatin1Char('|')).toUtf8();
            if (write(pipeEnds[1], text.constData(), size_t(text.size())) != text.size())
                _exit(3);
            _exit(0);
        }
        close(pipeEnds[1]);
        QByteArray reported;
        char buffer[256];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            reported.append(buffer, int(got));
        close(pipeEnds[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the child was ended by a signal");
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(QString::fromUtf8(reported),
                 QStringLiteral("1 2 3 4 7 18 9|1 2 3 4 7 8 9"));
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot),
                 QStringList{"out1.dng"});
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("out1.dng"))).size() < limit);
    }

    // The first output path a worker gives in a folder sweeps it: the unlocked temporaries of
    // this computer go, whether their process has ended or its id runs again (here this
    // process's); those of another computer and names without a host stay.
    void leftoverTemporaries() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const pid_t ended = fork();
        if (ended == 0)
            _exit(0);
        QVERIFY(ended > 0);
        QCOMPARE(waitpid(ended, nullptr, 0), ended);
        const QString host = QString::fromStdString(platform::hostTag());
        const QString otherHost = host == QLatin1String("studio-pc") ? "photo-server" : "studio-pc";
        const QStringList stale{
            QStringLiteral("a.dng.tmp-%1-%2-1").arg(host).arg(ended),
            QStringLiteral("c.dng.tmp-%1-%2-1").arg(host).arg(QCoreApplication::applicationPid()),
        };
        const QStringList kept{
            QStringLiteral("b.dng.tmp-%1-%2-1").arg(otherHost).arg(ended),
            QStringLiteral("d.dng.tmp-%1-1").arg(ended),
        };
        for (const QString& name : stale + kept) {
            QFile file(out.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The sweep's clock runs an hour ahead, so all of them last changed an hour ago: their
        // age alone keeps none of them.
        platform::fileCalls().currentTime = [] { return time(nullptr) + 3600; };
        Orvane_ProcessingThread worker(0, 1, false);
        ORV_job_item job(blackmagic(), 0);
        job.flags = kFlags | JobSkipExisting;
        job.outputDir = out.path();
        job.outputFileName = QStringLiteral("e.dng");
        const QString path = worker.makeOutputFilename(job, job.outputFileName);
        platform::fileCalls() = platform::systemFileCalls();
        QCOMPARE(path, out.filePath("e.dng"));
        QStringList left = QDir(out.path()).entryList(QDir::Files);
        left.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
    }
    // While the finished DNG waits under its temporary name for the move to its output name,
    // the writer holds the temporary's lock, so no sweep of any process takes it for a
    // leftover; once published, the lock is gone with the temporary.
    void writerHoldsTheLockOfItsTemporary() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        Orvane_ProcessingThread worker(0, 1, false);
        QStringList temporaries;
        bool lockFree = true;
        worker.setStepHook([&](ConversionStep step) {
            if (step != ConversionStep::Publishing)
                return;
            temporaries = QDir(out.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files);
            if (temporaries.size() != 1)
                return;
            const int fd = open(QFile::encodeName(out.filePath(temporaries[0])).constData(),
                                O_RDONLY | O_CLOEXEC);
            lockFree = fd < 0 || platform::takeSharedLock(fd) == platform::SharedLock::Taken;
            if (fd >= 0)
                close(fd);
        });
        ORV_job_item job(blackmagic(), 0);
        job.flags = kFlags | JobSkipExisting;
        job.outputDir = out.path();
        job.outputFileName = QStringLiteral("locked.dng");
        const BatchRun run = runJobs(worker, {job});
        QCOMPARE(run.codes, QStringList{QStringLiteral("1 2 3 4 7 8 9")});
        QCOMPARE(temporaries.size(), 1);
        QVERIFY(!lockFree);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("locked.dng")});
    }
    // The worker's listing of its output folder learns each name it publishes: a later job of
    // the numbered-name policy whose name differs only in letter case gets the next number,
    // though the worker read the folder before the first output existed.
    void publishedNamesJoinTheWorkersListing() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        Orvane_ProcessingThread worker(0, 1, false);
        QList<ORV_job_item> jobs;
        for (const QString& name : {QStringLiteral("CASE.dng"), QStringLiteral("case.dng")}) {
            ORV_job_item job(blackmagic(), jobs.size());
            job.flags = kFlags | JobNumberedName;
            job.outputDir = out.path();
            job.outputFileName = name;
            jobs << job;
        }
        const BatchRun run = runJobs(worker, jobs);
        QCOMPARE(run.codes, (QStringList{"1 2 3 4 7 8 9", "1 2 3 4 7 8 9"}));
        QStringList written = QDir(out.path()).entryList(QDir::Files);
        written.sort();
        QCOMPARE(written, (QStringList{"CASE.dng", "case-(1).dng"}));
    }
};

QTEST_GUILESS_MAIN(TestPublishing)
#include "test_publishing.moc"
