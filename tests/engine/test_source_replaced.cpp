// A source replaced or changed while it is converted: at each step of a conversion the test
// puts another camera's file in its place (written over the same file, also at the same size
// with its time put back, or renamed onto its name), renames it away, writes the same bytes
// again, or cuts it short. Every run ends with a DNG equal byte for byte to a clean conversion of the file as it
// was opened, carrying that file's times, or with code 20 saying the file changed and nothing
// left in the output folder; never with parts of two files. A source that cannot be opened at
// all is code 19.

#include "processing_thread.h"
#include "worker_run.h"
#include "progress_codes.h"

#include "raw/io/source_reader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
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

// Waits until the clock that stamps file changes has passed the file's change time, so that the
// next write moves it even where changes are stamped at the resolution of a clock tick: a write
// that keeps the size and time shows after the frame is read only in that time.
void waitPastChangeTime(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    for (int tries = 0; tries < 5000; ++tries) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_ctim.tv_sec ||
            (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
            return;
        ::usleep(1000);
    }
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

} // namespace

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

    // A source the system does not let the worker open is 19 "Could not open NAME", not a
    // decode failure, and leaves nothing in the output folder; the worker goes on. Tests may run
    // as root, whom file permissions do not stop, so the refusal comes from the reader's hook.
    void sourceThatCannotBeOpened_data() {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << 0 << true;
        QTest::newRow("no permission") << int(EACCES) << false;
        QTest::newRow("not permitted") << int(EPERM) << false;
    }
    void sourceThatCannotBeOpened() {
        QFETCH(int, refusal);
        QFETCH(bool, missing);
        QTemporaryDir sourceDir(m_dir.path() + QStringLiteral("/closed-XXXXXX"));
        QVERIFY(sourceDir.isValid());
        QVERIFY(QDir(sourceDir.path()).mkdir(QStringLiteral("out")));
        const QString source = sourceDir.path() + QStringLiteral("/source.dng");
        const QString outDir = sourceDir.path() + QStringLiteral("/out");
        if (!missing)
            QVERIFY(QFile::copy(samplePath(QString::fromLatin1(kFirstSample)), source));

        Orvane_ProcessingThread worker(0, 2, false);
        raw::SourceReader::setOpenFailureForTesting(refusal);
        const Run run = convert(worker, source, outDir);
        raw::SourceReader::setOpenFailureForTesting(0);
        QCOMPARE(run.codes, (QList<int>{1, 2, 19}));
        QCOMPARE(run.finished, 1);
        QCOMPARE(processingMessages.value(19).arg(run.texts.last()),
                 QStringLiteral("Could not open source.dng"));
        QCOMPARE(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList());

        const Run next =
            convert(worker, m_dir.path() + QStringLiteral("/clean/source.dng"), outDir);
        QVERIFY(next.codes.contains(8));
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_first;
    QByteArray m_second;
    QByteArray m_clean;
};

QTEST_GUILESS_MAIN(TestSourceReplaced)
#include "test_source_replaced.moc"
