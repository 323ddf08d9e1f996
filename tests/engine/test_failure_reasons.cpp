// Failures that say why: a write that fails on a full disk or at the file-size limit carries the
// system's reason with "Could not write", as do crop margins that leave no picture; an existing
// output is reported replaced only once it was, a frame too small to convert gives its size, a
// file the analysis cannot read gives the raw library's reason, a source that is empty or cut
// short says so (with how much of it is there), and an output folder that takes no file or a
// frame over the size limits says why.

#include "conversion_support.h"
#include "failure_reasons.h"
#include "processing_thread.h"
#include "worker_run.h"

#include "dng/dng_exceptions.h"
#include "raw/kavorin.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <system_error>

#include <cerrno>

#include <sys/resource.h>

using namespace conversiontest;

namespace {

bool writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

// The bytes of the shared sample name, empty when the samples are not here.
QByteArray sampleBytes(const char* name) {
    const QByteArray env = qgetenv("ORVANE_SAMPLES_DIR");
    QFile file((env.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(env)) +
               QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A little-endian TIFF with IFD0's ImageLength (a LONG) set to rows.
QByteArray withImageLength(QByteArray tiff, quint32 rows) {
    auto* data = reinterpret_cast<uchar*>(tiff.data());
    const quint32 directory = qFromLittleEndian<quint32>(data + 4);
    const int entries = qFromLittleEndian<quint16>(data + directory);
    for (int i = 0; i < entries; ++i) {
        uchar* entry = data + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) == 0x0101)
            qToLittleEndian<quint32>(rows, entry + 8);
    }
    return tiff;
}

// A CR2 whose lossless JPEG frame header claims rows lines: the frame's height.
QByteArray withJpegLines(QByteArray cr2, quint16 rows) {
    auto* data = reinterpret_cast<uchar*>(cr2.data());
    // The raw data is IFD3's strip; its frame header follows the SOI and the Huffman tables.
    quint32 directory = qFromLittleEndian<quint32>(data + 4);
    for (int skip = 0; skip < 3; ++skip) {
        const int entries = qFromLittleEndian<quint16>(data + directory);
        directory = qFromLittleEndian<quint32>(data + directory + 2 + 12 * entries);
    }
    quint32 strip = 0;
    const int entries = qFromLittleEndian<quint16>(data + directory);
    for (int i = 0; i < entries; ++i) {
        const uchar* entry = data + directory + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) == 0x0111)
            strip = qFromLittleEndian<quint32>(entry + 8);
    }
    for (quint32 at = strip + 2; at + 9 < quint32(cr2.size()) && data[at] == 0xFF;
         at += 2 + qFromBigEndian<quint16>(data + at + 2)) {
        if (data[at + 1] == 0xC3) { // SOF3: length, precision, lines, samples per line
            qToBigEndian<quint16>(rows, data + at + 5);
            return cr2;
        }
    }
    return QByteArray();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lowers this process's file-size limit (its soft limit) for the life of the object. The worker
// ignores SIGXFSZ, so a write past the limit fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && (m_saved.rlim_max == RLIM_INFINITY || bytes <= m_saved.rlim_max) &&
               setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// How a write is made to fail: none, an injected ENOSPC when the finished file is about to take
// its name, the file-size limit set to a number of bytes below the DNG's size, or "Save cropped
// area only" with left and right margins that together exceed the frame's width.
enum class Failure { None, FullDiskInjected, SizeLimit, EmptyCrop };

constexpr int kOverwrite = JobCompressLossless | JobOverwriteExisting;

} // namespace

class TestFailureReasons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("mono.dng"));
        MonochromeSpec spec;
        spec.width = 1024;
        spec.height = 512;
        QVERIFY(writeFile(m_source, monochromeDng(spec)));
        // The size of the DNG that source converts to, for limits just below it.
        Orvane_ProcessingThread worker(0, 1, false);
        ORV_job_item job(m_source, 0);
        job.flags = kOverwrite;
        job.outputDir = m_dir.filePath(QStringLiteral("sized"));
        QVERIFY(QDir().mkpath(job.outputDir));
        job.outputFileName = QStringLiteral("sized.dng");
        QVERIFY(runJob(worker, job).codes.contains(8));
        m_outputSize = QFileInfo(job.outputDir + QStringLiteral("/sized.dng")).size();
        QVERIFY(m_outputSize > 100000);
    }

    // Each row writes over an existing "old" output under the overwrite policy. A failed write
    // ends in 18 with the reason, keeps the old file and reports no "Overwriting" (10); a
    // successful one reports 10 only after the new file took the name, just before 8.
    void writeFailures_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<qint64>("limitBelowSize"); // SizeLimit: bytes under the DNG's size
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("reason");
        const QList<int> failed{1, 2, 3, 4, 7, 18, 9};
        QTest::newRow("written and replaced")
            << int(Failure::None) << qint64(0) << QList<int>{1, 2, 3, 4, 7, 10, 8, 9} << "";
        QTest::newRow("full disk")
            << int(Failure::FullDiskInjected) << qint64(0) << failed << "no space left on the disk";
        // Far below: the first blocks fail. One byte below: only the file's last byte.
        QTest::newRow("file-size limit, far below")
            << int(Failure::SizeLimit) << qint64(-1) << failed
            << "file too large for the disk or the file-size limit";
        QTest::newRow("file-size limit, one byte below")
            << int(Failure::SizeLimit) << qint64(1) << failed
            << "file too large for the disk or the file-size limit";
        QTest::newRow("crop margins leave no picture")
            << int(Failure::EmptyCrop) << qint64(0) << failed
            << "the crop margins leave no picture (frame 1024 x 512, margins 600, 8, 500, 4)";
    }
    void writeFailures() {
        QFETCH(int, failure);
        QFETCH(qint64, limitBelowSize);
        QFETCH(QList<int>, codes);
        QFETCH(QString, reason);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString outputPath = out.filePath(QStringLiteral("x.dng"));
        QVERIFY(writeFile(outputPath, {'o', 'l', 'd'}));

        Orvane_ProcessingThread worker(0, 1, false);
        if (Failure(failure) == Failure::FullDiskInjected)
            worker.setStepHook([](ConversionStep step) {
                if (step == ConversionStep::Publishing)
                    ThrowFileError(dng_error_write_file, ENOSPC);
            });
        ORV_job_item job(m_source, 0);
        job.flags = kOverwrite;
        job.outputDir = out.path();
        job.outputFileName = QStringLiteral("x.dng");
        if (Failure(failure) == Failure::EmptyCrop) {
            job.flags |= JobCropArea;
            job.cropTopLeft = QPoint(600, 8);
            job.cropBottomRight = QPoint(500, 4);
        }
        WorkerRun run;
        if (Failure(failure) == Failure::SizeLimit) {
            const qint64 limit = limitBelowSize < 0 ? 16384 : m_outputSize - limitBelowSize;
            const FileSizeLimit lowered(static_cast<rlim_t>(limit));
            if (!lowered.ok())
                QSKIP("the file-size limit cannot be lowered here");
            run = runJob(worker, job);
        } else {
            run = runJob(worker, job);
        }
        QCOMPARE(run.codes, codes);
        const int last = run.codes.indexOf(codes.contains(18) ? 18 : 8);
        QCOMPARE(run.reasons.at(last), reason);
        if (codes.contains(18)) {
            QCOMPARE(contentOf(outputPath), QByteArray("old"));
            // Nothing but the old file is left: the temporary went with the failure.
            QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        } else {
            QCOMPARE(run.texts.at(run.codes.indexOf(10)), QStringLiteral("x.dng"));
            QCOMPARE(QFileInfo(outputPath).size(), m_outputSize);
        }
    }

    // A decode failure's reason: the size of a frame too small to convert, or the library's own
    // text for a file it cannot read; the row text ("Could not decode NAME") stays as it was.
    void decodeFailures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        MonochromeSpec small;
        small.width = 640;
        small.height = 480;
        const std::vector<std::uint8_t> smallBytes = monochromeDng(small);
        QTest::newRow("640 x 480")
            << QByteArray(reinterpret_cast<const char*>(smallBytes.data()), int(smallBytes.size()))
            << "frame 640 x 480 is smaller than 1024 x 512";
        MonochromeSpec narrow;
        narrow.width = 1022;
        narrow.height = 4096;
        const std::vector<std::uint8_t> narrowBytes = monochromeDng(narrow);
        const QByteArray narrowFile(reinterpret_cast<const char*>(narrowBytes.data()),
                                    int(narrowBytes.size()));
        QTest::newRow("narrow, tall") << narrowFile << "frame 1022 x 4096 is smaller than 1024 x 512";
        QTest::newRow("not a raw file") << QByteArray(4096, 'x') << "*";
        QTest::newRow("empty file") << QByteArray() << "the file is empty";
    }
    void decodeFailures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(QStringLiteral("decode.dng"));
        QVERIFY(writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        Orvane_ProcessingThread worker(0, 1, false);
        ORV_job_item job(path, 0);
        job.flags = kOverwrite;
        job.outputDir = m_dir.path();
        job.outputFileName = QStringLiteral("decoded.dng");
        const WorkerRun run = runJob(worker, job);
        QCOMPARE(run.codes, (QList<int>{1, 2, 20}));
        QCOMPARE(run.texts.last(), QStringLiteral("decode.dng"));
        // "*": any text of the library's, as long as there is one.
        if (reason == QLatin1String("*"))
            QVERIFY(!run.reasons.last().isEmpty());
        else
            QCOMPARE(run.reasons.last(), reason);
    }

    // A camera file cut short (a copy that stopped, a card pulled too early) fails to decode
    // saying how much of it is there: the EOS 30D sample's raw strip ends at its last byte.
    void truncatedSource() {
        const QByteArray env = qgetenv("ORVANE_SAMPLES_DIR");
        const QString sample =
            (env.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(env)) +
            QStringLiteral("/cr2_canon_eos30d_rawtran.cr2");
        if (!QFile::exists(sample))
            QSKIP("the real camera samples are not here");
        const QByteArray bytes = contentOf(sample);
        QCOMPARE(bytes.size(), 7523286);
        const QString path = m_dir.filePath(QStringLiteral("cut.CR2"));
        QVERIFY(writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1000000)));
        Orvane_ProcessingThread worker(0, 1, false);
        ORV_job_item job(path, 0);
        job.flags = kOverwrite;
        job.outputDir = m_dir.path();
        job.outputFileName = QStringLiteral("cut.dng");
        const WorkerRun run = runJob(worker, job);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 20}));
        QCOMPARE(run.texts.last(), QStringLiteral("cut.CR2"));
        QCOMPARE(run.reasons.last(),
                 QStringLiteral("the file ends early (1,000,000 of 7,523,286 bytes)"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cut.dng"))));
    }

    // The words of every fault of a source file itself, as the tooltip and the log give them
    // for 19 and 20: never the system's text or the path.
    void sourceFaultReasons_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<qulonglong>("needed");
        QTest::addColumn<QString>("reason");
        using F = Kavorin_source_fault;
        QTest::newRow("none") << int(F::kNone) << 0 << 0 << 0ull << 0ull << "";
        QTest::newRow("missing") << int(F::kSystemError) << int(ENOENT) << 0 << 0ull << 0ull
                                 << "the file does not exist";
        QTest::newRow("permission denied")
            << int(F::kSystemError) << int(EACCES) << 0 << 0ull << 0ull
            << "the file cannot be read (permission denied)";
        QTest::newRow("not permitted") << int(F::kSystemError) << int(EPERM) << 0 << 0ull << 0ull
                                       << "the file cannot be read (permission denied)";
        QTest::newRow("disk error") << int(F::kSystemError) << int(EIO) << 0 << 0ull << 0ull
                                    << "the file cannot be read (input/output error on the disk)";
        QTest::newRow("folder") << int(F::kNotRegularFile) << 0 << int(F::kFolder) << 0ull << 0ull
                                << "not a regular file (a folder)";
        QTest::newRow("named pipe") << int(F::kNotRegularFile) << 0 << int(F::kPipe) << 0ull
                                    << 0ull << "not a regular file (a named pipe)";
        QTest::newRow("socket") << int(F::kNotRegularFile) << 0 << int(F::kSocket) << 0ull << 0ull
                                << "not a regular file (a socket)";
        QTest::newRow("device") << int(F::kNotRegularFile) << 0 << int(F::kDevice) << 0ull << 0ull
                                << "not a regular file (a device)";
        QTest::newRow("other kind") << int(F::kNotRegularFile) << 0 << int(F::kOtherType) << 0ull
                                    << 0ull << "not a regular file";
        QTest::newRow("empty") << int(F::kEmpty) << 0 << 0 << 0ull << 0ull << "the file is empty";
        QTest::newRow("ends early") << int(F::kEndsEarly) << 0 << 0 << 1000000ull << 7523286ull
                                    << "the file ends early (1,000,000 of 7,523,286 bytes)";
        QTest::newRow("ends early, small") << int(F::kEndsEarly) << 0 << 0 << 100ull << 999ull
                                           << "the file ends early (100 of 999 bytes)";
        QTest::newRow("changed") << int(F::kChanged) << 0 << 0 << 0ull << 0ull
                                 << "the file changed while it was converted";
    }
    void sourceFaultReasons() {
        QFETCH(int, kind);
        QFETCH(int, systemError);
        QFETCH(int, fileType);
        QFETCH(qulonglong, size);
        QFETCH(qulonglong, needed);
        QFETCH(QString, reason);
        Kavorin_source_fault fault;
        fault.kind = Kavorin_source_fault::Kind(kind);
        fault.systemError = systemError;
        fault.fileType = Kavorin_source_fault::FileType(fileType);
        fault.size = size;
        fault.needed = needed;
        QCOMPARE(sourceFaultReason(fault), reason);
    }

    // A file the analysis cannot read gets status 8 with why: missing, or the library's text.
    void analysisFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // not written when empty
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "gone.dng" << QByteArray() << "the file does not exist";
        QTest::newRow("not a raw file") << "text.dng" << QByteArray(4096, 'x') << "*";
    }
    void analysisFailures() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        if (!bytes.isEmpty())
            QVERIFY(writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        Orvane_ProcessingThread worker(0, 1, false);
        ORV_data_item result;
        QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed,
                         [&](int, ORV_data_item item) { result = item; });
        ORV_data_item item;
        item.fullPath = path;
        worker.runMetadataOnce(item);
        QCOMPARE(result.status, int(StatusError));
        if (reason == QLatin1String("*")) {
            QVERIFY(!result.failureReason.isEmpty());
            QVERIFY(!result.failureReason.contains(m_dir.path()));
        } else {
            QCOMPARE(result.failureReason, reason);
        }
        // A file that reads gets no reason, also on a worker whose last file failed.
        ORV_data_item good;
        good.fullPath = m_source;
        worker.runMetadataOnce(good);
        QCOMPARE(result.status, int(StatusBayer));
        QVERIFY(result.failureReason.isEmpty());
    }

    // Refusals before anything is written carry their reason with the code: an output folder
    // that is gone or a name too short (11), a frame over the size limits (20, with the reason
    // the analysis gives the file too).
    void refusalReasons_data() {
        QTest::addColumn<QString>("source");       // "mono", or the name the bytes are saved as
        QTest::addColumn<QByteArray>("bytes");     // null: the real sample is not here
        QTest::addColumn<QString>("outputFolder"); // relative to the test folder
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("reason"); // of the last failure code
        MonochromeSpec spec;
        spec.width = 1024;
        spec.height = 512;
        const std::vector<std::uint8_t> mono = monochromeDng(spec);
        const QByteArray monoBytes(reinterpret_cast<const char*>(mono.data()), int(mono.size()));
        QTest::newRow("output folder gone")
            << "mono" << monoBytes << "gone"
            << "x.dng" << QList<int>{1, 11, 22} << "the folder does not exist";
        QTest::newRow("output name too short")
            << "mono" << monoBytes << "."
            << "x.dn" << QList<int>{1, 11, 22} << "the output name \"x.dn\" is too short";
        QTest::newRow("DNG 52888358 rows high")
            << "tall.dng" << withImageLength(monoBytes, 52888358) << "."
            << "tall-out.dng" << QList<int>{1, 2, 20}
            << "DNG: frame of 1024 x 52888358 samples exceeds the limits";
        const QByteArray canon = sampleBytes("cr2_canon_eos30d_rawtran.cr2");
        QTest::newRow("CR2 frame of 65535 lines")
            << "tall.cr2" << (canon.isEmpty() ? QByteArray() : withJpegLines(canon, 65535)) << "."
            << "tall-out.dng" << QList<int>{1, 2, 20}
            << "CR2: frame of 3596 x 65535 samples exceeds the limits";
    }
    void refusalReasons() {
        QFETCH(QString, source);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outputFolder);
        QFETCH(QString, outputName);
        QFETCH(QList<int>, codes);
        QFETCH(QString, reason);
        if (bytes.isNull())
            QSKIP("the real camera samples are not here");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(source == "mono" ? "mono.dng" : source);
        QVERIFY(writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        Orvane_ProcessingThread worker(0, 1, false);
        ORV_job_item job(path, 0);
        job.flags = kOverwrite;
        job.outputDir = QDir(folder.path()).filePath(outputFolder);
        job.outputFileName = outputName;
        const WorkerRun run = runJob(worker, job);
        QCOMPARE(run.codes, codes);
        const int failure = codes.contains(11) ? codes.indexOf(11) : codes.indexOf(20);
        QCOMPARE(run.reasons.at(failure), reason);
        if (codes.contains(20)) {
            QCOMPARE(run.texts.at(failure), source);
            ORV_data_item analysed;
            QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed,
                             [&](int, ORV_data_item item) { analysed = item; });
            ORV_data_item item;
            item.fullPath = path;
            worker.runMetadataOnce(item);
            QCOMPARE(analysed.failureReason, reason);
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 QStringList{QFileInfo(path).fileName()});
    }

    // The reasons the user reads when a disk refuses a write: an output's write makes its name,
    // so a refused argument or a missing entry is said as a refused name or a gone folder there;
    // elsewhere the same errors read as what they are.
    void systemReasons_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("anyUse");
        QTest::newRow("full") << ENOSPC << "no space left on the disk"
                              << "no space left on the disk";
        QTest::newRow("too large") << EFBIG << "file too large for the disk or the file-size limit"
                                   << "file too large for the disk or the file-size limit";
        QTest::newRow("name refused (FAT)") << EINVAL << "name not allowed on this disk"
                                            << "invalid argument";
        QTest::newRow("folder gone") << ENOENT << "the folder is gone or the name is not allowed"
                                     << "the file does not exist";
        QTest::newRow("none") << 0 << "" << "";
    }
    void systemReasons() {
        QFETCH(int, error);
        QFETCH(QString, output);
        QFETCH(QString, anyUse);
        QCOMPARE(writeFailureReason(std::make_exception_ptr(
                     dng_exception(dng_error_write_file, std::string(), error))),
                 output.isEmpty() ? QStringLiteral("could not write file") : output);
        if (error != 0)
            QCOMPARE(writeFailureReason(std::make_exception_ptr(
                         std::system_error(error, std::generic_category(), "publish"))),
                     output);
        QCOMPARE(nameErrorReason(error), output);
        QCOMPARE(systemErrorReason(error), anyUse);
    }

private:
    QTemporaryDir m_dir;
    QString m_source;
    qint64 m_outputSize = 0;
};

QTEST_GUILESS_MAIN(TestFailureReasons)
#include "test_failure_reasons.moc"
