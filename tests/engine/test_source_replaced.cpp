// A source replaced or changed while it is converted: at each step of a conversion the test
// puts another camera's file in its place (written over the same file, also at the same size
// with its time put back, or renamed onto its name), renames it away, writes the same bytes
// again, or cuts it short. Every run ends with a DNG equal byte for byte to a clean conversion of the file as it
// was opened, carrying that file's times, or with code 20 saying the file changed and nothing
// left in the output folder; never with parts of two files, also when the write falls between
// two halves of the whole-file read. A source that cannot be opened at all, or is not a regular
// file, is code 19 with why.

#include "processing_thread.h"
#include "worker_run.h"
#include "progress_codes.h"

#include "raw/io/source_reader.h"
#include "support/source_read_split.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

QString samplePath(const QString& name) {
    const QByteArray env = qgetenv("ORVANE_SAMPLES_DIR");
    return (env.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(env)) +
           QLatin1Char('/') + name;
}

// The file converted (a camera-written DNG, small enough for quick runs) and the file that takes
// its place (another camera's CR2).
const char kFirstSample[] = "dng_blackmagic_pocket_twelvemonkeys.dng";
const char kSecondSample[] = "cr2_canon_eos30d_rawtran.cr2";

constexpr int kFlags =
    JobCompressLossless | JobOverwriteExisting | JobCopyMakernotes | JobCopyFileTimes;

// Last-write times of the two versions, far apart and far from now (2001 and 2011), so that
// any write to the source after it was opened shows in its time as well as in its content.
constexpr qint64 kFirstWriteSeconds = 1000000000;
constexpr qint64 kSecondWriteSeconds = 1300000000;

enum class Replacement {
    WrittenOver,
    CutShort,
    RenamedOnto,
    // Renamed to another name in its folder, its descriptor still open.
    RenamedAway,
    // Written over at the same size with its last-write time put back, as "cp" followed by
    // "touch -r", or "rsync --inplace -t", does.
    SameSizeTimeKept,
    // The opened file's own bytes written again, its last-write time put back.
    SameBytesTimeKept,
};
enum class Outcome { FirstVersion, Failed };

using Run = WorkerRun;

Run convert(Orvane_ProcessingThread& worker, const QString& input, const QString& outputDir) {
    ORV_job_item job(input, 5);
    job.flags = kFlags;
    job.outputDir = outputDir;
    job.outputFileName = QStringLiteral("source.dng");
    return runJob(worker, job);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setLastWrite(const QString& path, qint64 seconds) {
    const struct timespec stamps[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), stamps, 0) == 0;
}

qint64 lastWriteSeconds(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_mtim.tv_sec)
                                                                 : -1;
}

// Writes bytes over the file at path: the same file (inode), truncated first, as a copy onto it
// does.
bool writeOver(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// A new file with bytes renamed onto path, as a program that saves through a temporary does.
bool renameOnto(const QString& path, const QByteArray& bytes) {
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return setLastWrite(fresh, kSecondWriteSeconds) &&
           ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

// Waits until the next change of the file at path moves its change time (see
// rawtest::waitPastChangeTime).
void waitPastChangeTime(const QString& path) {
    rawtest::waitPastChangeTime(QFile::encodeName(path).toStdString());
}

bool replace(Replacement replacement, const QString& path, const QByteArray& first,
             const QByteArray& second) {
    switch (replacement) {
    case Replacement::WrittenOver:
        return writeOver(path, second);
    case Replacement::SameSizeTimeKept: {
        waitPastChangeTime(path);
        QByteArray sameSize = second.left(first.size());
        sameSize.append(QByteArray(first.size() - sameSize.size(), '\0'));
        return writeOver(path, sameSize) && setLastWrite(path, kFirstWriteSeconds);
    }
    case Replacement::SameBytesTimeKept:
        waitPastChangeTime(path);
        return writeOver(path, first) && setLastWrite(path, kFirstWriteSeconds);
    case Replacement::CutShort:
        return ::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() / 2) == 0;
    case Replacement::RenamedOnto:
        return renameOnto(path, second);
    case Replacement::RenamedAway:
        return ::rename(QFile::encodeName(path).constData(),
                        QFile::encodeName(path + QStringLiteral(".moved")).constData()) == 0;
    }
    return false;
}

// What is written between the two halves of the whole-file read.
enum class Between {
    // The same-size file with bytes changed, its last-write time put back; then, where named,
    // renamed away or deleted.
    Rewritten,
    RewrittenRenamedAway,
    RewrittenDeleted,
    // The opened file's own bytes again, its last-write time put back.
    SameBytes,
    RenamedAway,
    Deleted,
};

// Makes path what kind names: "regular" (a copy of the sample), "missing" (nothing), "pipe" (a
// named pipe nobody writes to), "folder" or "socket" (listening, held by socketHolder).
bool makeSource(const QString& kind, const QString& path, const QString& sample, int& socketHolder) {
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("regular"))
        return QFile::copy(sample, path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("socket")) {
        socketHolder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketHolder < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()) + 1);
        return ::bind(socketHolder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(socketHolder, 1) == 0;
    }
    return kind == QLatin1String("missing");
}

// Ends a wait on a named pipe that a regression would bring: unless released within 20 s, it
// opens the pipe for writing and closes it, which ends an open or a read waiting for a writer.
class PipeWatchdog {
public:
    explicit PipeWatchdog(const QString& path) : m_path(QFile::encodeName(path)) {
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; }))
                return;
            m_fired = true;
            const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        });
    }
    ~PipeWatchdog() { release(); }
    // True when the watchdog had to end a wait.
    bool release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_released = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(Between)
Q_DECLARE_METATYPE(ConversionStep)
Q_DECLARE_METATYPE(Replacement)
Q_DECLARE_METATYPE(Outcome)

class TestSourceReplaced : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFile::exists(samplePath(QString::fromLatin1(kFirstSample))) ||
            !QFile::exists(samplePath(QString::fromLatin1(kSecondSample))))
            QSKIP("the real camera samples are not here");
        QVERIFY(m_dir.isValid());
        m_first = readAll(samplePath(QString::fromLatin1(kFirstSample)));
        m_second = readAll(samplePath(QString::fromLatin1(kSecondSample)));
        QVERIFY(m_first.size() > 1000000);
        QVERIFY(m_second.size() > 1000000);

        // The reference: the first file converted with nothing changing it.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("clean/out")));
        const QString source = m_dir.path() + QStringLiteral("/clean/source.dng");
        QVERIFY(QFile::copy(samplePath(QString::fromLatin1(kFirstSample)), source));
        QVERIFY(setLastWrite(source, kFirstWriteSeconds));
        Orvane_ProcessingThread worker(0, 2, false);
        const Run run = convert(worker, source, m_dir.path() + QStringLiteral("/clean/out"));
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const QString written = m_dir.path() + QStringLiteral("/clean/out/source.dng");
        m_clean = readAll(written);
        QVERIFY(m_clean.size() > 100000);
        QCOMPARE(lastWriteSeconds(written), kFirstWriteSeconds);
    }

    void replacedAtEachStep_data() {
        QTest::addColumn<ConversionStep>("step");
        QTest::addColumn<Replacement>("replacement");
        QTest::addColumn<Outcome>("outcome");
        const struct {
            const char* name;
            ConversionStep step;
        } steps[] = {
            {"opened", ConversionStep::Opened},
            {"EXIF read", ConversionStep::ExifRead},
            {"JPEG read", ConversionStep::ThumbnailRead},
            {"unpacked", ConversionStep::Unpacked},
            {"image filled", ConversionStep::ImageFilled},
            {"before writing", ConversionStep::Writing},
            {"before publishing", ConversionStep::Publishing},
        };
        // A file written over or cut short after the open fails, even when its size and time
        // are kept; a file renamed onto the name leaves the opened one whole, and that one is
        // converted, as is one renamed away. The same bytes written again before the frame is read leave one version
        // of the file, which converts; written again once the frame is in memory, the write
        // shows only in the file's change time, and the conversion fails rather than guess.
        const struct {
            const char* name;
            Replacement replacement;
            Outcome beforeUnpacking, afterUnpacking;
        } replacements[] = {
            {"written over", Replacement::WrittenOver, Outcome::Failed, Outcome::Failed},
            {"cut short", Replacement::CutShort, Outcome::Failed, Outcome::Failed},
            {"renamed onto", Replacement::RenamedOnto, Outcome::FirstVersion,
             Outcome::FirstVersion},
            {"renamed away", Replacement::RenamedAway, Outcome::FirstVersion,
             Outcome::FirstVersion},
            {"same size, time kept", Replacement::SameSizeTimeKept, Outcome::Failed,
             Outcome::Failed},
            {"same bytes, time kept", Replacement::SameBytesTimeKept, Outcome::FirstVersion,
             Outcome::Failed},
        };
        for (const auto& replacement : replacements)
            for (const auto& step : steps) {
                const bool beforeUnpacking = step.step == ConversionStep::Opened ||
                                             step.step == ConversionStep::ExifRead ||
                                             step.step == ConversionStep::ThumbnailRead;
                QTest::addRow("%s, %s", replacement.name, step.name)
                    << step.step << replacement.replacement
                    << (beforeUnpacking ? replacement.beforeUnpacking
                                        : replacement.afterUnpacking);
            }
    }
    void replacedAtEachStep() {
        QFETCH(ConversionStep, step);
        QFETCH(Replacement, replacement);
        QFETCH(Outcome, outcome);

        QTemporaryDir sourceDir(m_dir.path() + QStringLiteral("/run-XXXXXX"));
        QVERIFY(sourceDir.isValid());
        QVERIFY(QDir(sourceDir.path()).mkdir(QStringLiteral("out")));
        const QString source = sourceDir.path() + QStringLiteral("/source.dng");
        const QString outDir = sourceDir.path() + QStringLiteral("/out");
        QVERIFY(QFile::copy(samplePath(QString::fromLatin1(kFirstSample)), source));
        QVERIFY(setLastWrite(source, kFirstWriteSeconds));

        Orvane_ProcessingThread worker(0, 2, false);
        int replaced = 0;
        worker.setStepHook([&](ConversionStep reached) {
            if (reached == step && replace(replacement, source, m_first, m_second))
                ++replaced;
        });
        const Run run = convert(worker, source, outDir);
        QCOMPARE(replaced, 1);
        QCOMPARE(run.finished, 1);
        QVERIFY2(!run.codes.contains(18), qPrintable(run.texts.join(QLatin1Char('|'))));

        const QStringList left = QDir(outDir).entryList(QDir::Files | QDir::Hidden);
        if (outcome == Outcome::Failed) {
            QVERIFY(!run.codes.contains(8));
            const int failure = run.codes.indexOf(20);
            QVERIFY(failure >= 0);
            QCOMPARE(run.texts[failure], sourceChangedArgument(QStringLiteral("source.dng")));
            QCOMPARE(processingMessages.value(20).arg(run.texts[failure]),
                     QStringLiteral(
                         "Could not decode source.dng: the file changed while it was converted"));
            QCOMPARE(run.reasons[failure], QString());
            QCOMPARE(left, QStringList());
        } else {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
            QCOMPARE(left, QStringList{QStringLiteral("source.dng")});
            const QString written = outDir + QStringLiteral("/source.dng");
            QVERIFY2(readAll(written) == m_clean,
                     "the DNG differs from the clean conversion of the opened file");
            // The copied times are those of the file that was opened, not of its replacement.
            QCOMPARE(lastWriteSeconds(written), kFirstWriteSeconds);
            if (replacement == Replacement::RenamedOnto)
                QCOMPARE(lastWriteSeconds(source), kSecondWriteSeconds);
        }

        // The worker goes on: its next job converts.
        worker.setStepHook({});
        const Run next =
            convert(worker, m_dir.path() + QStringLiteral("/clean/source.dng"), outDir);
        QVERIFY(next.codes.contains(8));
    }

    // A source above the decoder's 250 MiB buffer limit (a valid DNG padded at its end, sparse on
    // disk) fails its conversion with a text that names its size and the limit.
    void sourceAboveTheBufferLimit() {
        QTemporaryDir sourceDir(m_dir.path() + QStringLiteral("/big-XXXXXX"));
        QVERIFY(sourceDir.isValid());
        QVERIFY(QDir(sourceDir.path()).mkdir(QStringLiteral("out")));
        const QString source = sourceDir.path() + QStringLiteral("/big.dng");
        QVERIFY(QFile::copy(samplePath(QString::fromLatin1(kFirstSample)), source));
        QVERIFY(QFile(source).resize(qint64(300) * 1024 * 1024));

        Orvane_ProcessingThread worker(0, 2, false);
        const Run run = convert(worker, source, sourceDir.path() + QStringLiteral("/out"));
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 20}));
        QCOMPARE(processingMessages.value(20).arg(run.texts.last()),
                 QStringLiteral("Could not decode big.dng: file of 314,572,800 bytes exceeds the "
                                "262,144,000-byte buffer limit"));
        QCOMPARE(QDir(sourceDir.path() + QStringLiteral("/out"))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // A source the worker cannot open is 19 "Could not open NAME" with why in plain words, not a
    // decode failure, and leaves nothing in the output folder; the analysis gives the same why;
    // the worker goes on. A named pipe, a folder or a socket named like a raw file is refused at
    // once, before any read: nothing waits for a writer. Tests may run as root, whom file
    // permissions do not stop, so a refused permission comes from the reader's hook.
    void sourceThatCannotBeOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << 0 << "the file does not exist";
        QTest::newRow("no permission")
            << "regular" << int(EACCES) << "the file cannot be read (permission denied)";
        QTest::newRow("not permitted")
            << "regular" << int(EPERM) << "the file cannot be read (permission denied)";
        QTest::newRow("input/output error")
            << "regular" << int(EIO) << "the file cannot be read (input/output error on the disk)";
        QTest::newRow("named pipe") << "pipe" << 0 << "not a regular file (a named pipe)";
        QTest::newRow("folder") << "folder" << 0 << "not a regular file (a folder)";
        QTest::newRow("socket") << "socket" << 0 << "not a regular file (a socket)";
    }
    void sourceThatCannotBeOpened() {
        QFETCH(QString, kind);
        QFETCH(int, refusal);
        QFETCH(QString, reason);
        QTemporaryDir sourceDir(m_dir.path() + QStringLiteral("/closed-XXXXXX"));
        QVERIFY(sourceDir.isValid());
        QVERIFY(QDir(sourceDir.path()).mkdir(QStringLiteral("out")));
        const QString source = sourceDir.path() + QStringLiteral("/source.dng");
        const QString outDir = sourceDir.path() + QStringLiteral("/out");
        int socketHolder = -1;
        QVERIFY(makeSource(kind, source, samplePath(QString::fromLatin1(kFirstSample)),
                           socketHolder));

        Orvane_ProcessingThread worker(0, 2, false);
        ORV_data_item analysed;
        QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed,
                         [&](int, ORV_data_item item) { analysed = item; });
        PipeWatchdog watchdog(source);
        QElapsedTimer clock;
        clock.start();
        raw::SourceReader::setOpenFailureForTesting(refusal);
        ORV_data_item item;
        item.fullPath = source;
        worker.runMetadataOnce(item);
        const Run run = convert(worker, source, outDir);
        raw::SourceReader::setOpenFailureForTesting(0);
        QVERIFY2(!watchdog.release(), "the worker waited on the named pipe");
        // A wide bound: the refusal takes milliseconds; only a wait would come near it.
        QVERIFY(clock.elapsed() < 15000);
        if (socketHolder >= 0)
            ::close(socketHolder);

        QCOMPARE(run.codes, (QList<int>{1, 2, 19}));
        QCOMPARE(run.finished, 1);
        QCOMPARE(processingMessages.value(19).arg(run.texts.last()),
                 QStringLiteral("Could not open source.dng"));
        QCOMPARE(run.reasons.last(), reason);
        QVERIFY(!run.reasons.last().contains(sourceDir.path()));
        QCOMPARE(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(analysed.status, int(StatusError));
        QCOMPARE(analysed.failureReason, reason);

        const Run next =
            convert(worker, m_dir.path() + QStringLiteral("/clean/source.dng"), outDir);
        QVERIFY(next.codes.contains(8));
    }

    // A write between the two halves of the whole-file read, in bytes the header reads never
    // looked at, with the file's size and last-write time put back: the bytes read are half of
    // each version. The conversion fails with 20, saying the file changed, and leaves nothing,
    // also where the file system keeps no change time and where the file is renamed away or
    // deleted after the write; a file only renamed away or deleted, or written again with its
    // own bytes, is one version and converts to the clean conversion's DNG.
    void writtenDuringTheWholeRead_data() {
        QTest::addColumn<Between>("between");
        QTest::addColumn<bool>("noChangeTime");
        QTest::addColumn<Outcome>("outcome");
        // The same bytes written during the read move the change time of the file its path
        // names, and the conversion fails rather than guess; without a change time they are
        // one version of the file.
        const struct {
            const char* name;
            Between between;
            Outcome withChangeTime, withoutChangeTime;
        } writes[] = {
            {"rewritten", Between::Rewritten, Outcome::Failed, Outcome::Failed},
            {"rewritten, renamed away", Between::RewrittenRenamedAway, Outcome::Failed,
             Outcome::Failed},
            {"rewritten, deleted", Between::RewrittenDeleted, Outcome::Failed, Outcome::Failed},
            {"same bytes", Between::SameBytes, Outcome::Failed, Outcome::FirstVersion},
            {"renamed away", Between::RenamedAway, Outcome::FirstVersion, Outcome::FirstVersion},
            {"deleted", Between::Deleted, Outcome::FirstVersion, Outcome::FirstVersion},
        };
        for (const auto& write : writes)
            for (const bool noChangeTime : {false, true})
                QTest::addRow("%s%s", write.name, noChangeTime ? ", no change time" : "")
                    << write.between << noChangeTime
                    << (noChangeTime ? write.withoutChangeTime : write.withChangeTime);
    }
    void writtenDuringTheWholeRead() {
        QFETCH(Between, between);
        QFETCH(bool, noChangeTime);
        QFETCH(Outcome, outcome);
        QTemporaryDir sourceDir(m_dir.path() + QStringLiteral("/split-XXXXXX"));
        QVERIFY(sourceDir.isValid());
        QVERIFY(QDir(sourceDir.path()).mkdir(QStringLiteral("out")));
        const QString source = sourceDir.path() + QStringLiteral("/source.dng");
        const QString outDir = sourceDir.path() + QStringLiteral("/out");
        QVERIFY(QFile::copy(samplePath(QString::fromLatin1(kFirstSample)), source));
        QVERIFY(setLastWrite(source, kFirstWriteSeconds));
        // Another version: a byte changed every 4 KiB from the second quarter on, in both halves
        // of the read, so that the halves read are of different versions.
        QByteArray other = m_first;
        for (int i = other.size() / 4 + 1000; i < other.size(); i += 4096)
            other[i] = char(other[i] ^ 0x5A);

        Orvane_ProcessingThread worker(0, 2, false);
        bool written = true;
        Run run;
        {
            rawtest::SplitWholeRead split(
                std::uint64_t(m_first.size()),
                [&] {
                    waitPastChangeTime(source);
                    const QByteArray path = QFile::encodeName(source);
                    if (between == Between::Rewritten || between == Between::RewrittenRenamedAway ||
                        between == Between::RewrittenDeleted)
                        written = writeOver(source, other) && setLastWrite(source, kFirstWriteSeconds);
                    if (between == Between::SameBytes)
                        written = writeOver(source, m_first) && setLastWrite(source, kFirstWriteSeconds);
                    if (between == Between::RewrittenRenamedAway || between == Between::RenamedAway)
                        written = written && ::rename(path.constData(), (path + ".moved").constData()) == 0;
                    if (between == Between::RewrittenDeleted || between == Between::Deleted)
                        written = written && ::unlink(path.constData()) == 0;
                },
                noChangeTime);
            run = convert(worker, source, outDir);
            QVERIFY(split.split());
        }
        QVERIFY(written);
        QCOMPARE(run.finished, 1);
        const QStringList left = QDir(outDir).entryList(QDir::Files | QDir::Hidden);
        if (outcome == Outcome::Failed) {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 20}));
            // The text says the file changed; the reason does not say it again.
            QCOMPARE(run.reasons.last(), QString());
            QCOMPARE(run.texts.last(), sourceChangedArgument(QStringLiteral("source.dng")));
            QCOMPARE(left, QStringList());
        } else {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
            QCOMPARE(left, QStringList{QStringLiteral("source.dng")});
            QVERIFY2(readAll(outDir + QStringLiteral("/source.dng")) == m_clean,
                     "the DNG differs from the clean conversion of the opened file");
        }
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_first;
    QByteArray m_second;
    QByteArray m_clean;
};

QTEST_GUILESS_MAIN(TestSourceReplaced)
#include "test_source_replaced.moc"
