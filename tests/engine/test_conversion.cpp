// A worker classifying and converting real camera files and synthetic CFA files into DNGs,
// checked with dcraw and exiftool: statuses, progress codes per outcome, the written samples,
// EXIF and maker notes, mosaic suppression, and a write that fails without leaving a file.

#include "conversion_support.h"
#include "processing_thread.h"
#include "worker_run.h"
#include "platform/file_publish.h"
#include "platform/temporary_file.h"
#include "synth/dct_jpeg_encoder.h"
#include "synth/tiff_edit.h"

#include "support/raf_builder.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace conversiontest;

namespace {

QString samplePath(const QString& name) {
    const QByteArray env = qgetenv("ORVANE_SAMPLES_DIR");
    return (env.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(env)) +
           QLatin1Char('/') + name;
}

const char kCanon30D[] = "cr2_canon_eos30d_rawtran.cr2";

// Flags of a conversion without the monochrome check: the real samples are colour files.
constexpr int kPlainFlags = JobCompressLossless | JobSkipExisting | JobCopyMakernotes;
constexpr int kDefaultFlags = JobCompressLossless | JobSubtractBlack | JobSkipExisting |
                              JobCopyMakernotes | JobSkipNonMonochrome | JobSuppressMosaic;

using Run = WorkerRun;

Run convert(Orvane_ProcessingThread& worker, const QString& input, const QString& outputDir,
            int flags, const QString& outputName = QString(),
            const std::function<void(ORV_job_item&)>& adjust = {}) {
    ORV_job_item job(input, 3);
    job.flags = flags;
    job.outputDir = outputDir;
    job.outputFileName =
        outputName.isEmpty() ? QFileInfo(input).completeBaseName() + QStringLiteral(".dng")
                             : outputName;
    if (adjust)
        adjust(job);
    return runJob(worker, job);
}

ORV_data_item classifyItem(Orvane_ProcessingThread& worker, const QString& path) {
    ORV_data_item classified;
    classified.status = -1;
    QObject context;
    QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed, &context,
                     [&](int, ORV_data_item item) { classified = item; });
    ORV_data_item item;
    item.fullPath = path;
    worker.runMetadataOnce(item);
    return classified;
}

int classify(Orvane_ProcessingThread& worker, const QString& path) {
    return classifyItem(worker, path).status;
}

// A small Bayer RAF (Fujifilm GFX 50S layout) whose embedded JPEG carries the given Exif
// orientation and date (none when empty). The JPEG is too small to be the EXIF source, so the
// conversion takes date, exposure, make and model from the raw library.
std::vector<std::uint8_t> smallRaf(std::uint16_t orientation, const std::string& date) {
    rawtest::RafBody body = rawtest::gfx50sBody(1024, 512);
    body.orientation = orientation;
    body.dateTimeOriginal = date;
    return rawtest::buildRaf(
        body, rawtest::randomFrame(std::size_t(body.frameColumns) * body.frameRows, body.bits, 5));
}

bool writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

// Mode, last-write time, status-change time and content of a small file (a link's target), or
// "missing": equal before and after when nothing touched the file.
QString fileState(const QString& path) {
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    return QStringLiteral("%1 %2.%3 %4.%5 %6")
        .arg(info.st_mode & 07777, 0, 8)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec)
        .arg(QString::fromLatin1(file.readAll()));
}

// A small file with the given mode and a last-write time in 2001.
bool makeOldFile(const QString& path, const QByteArray& content, mode_t mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    const struct timespec stamps[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), stamps, 0) == 0 &&
           chmod(QFile::encodeName(path).constData(), mode) == 0;
}

qint64 lastWriteSeconds(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_mtim.tv_sec)
                                                                 : -1;
}

// Means of the four 2 x 2 positions in each zone of a 10 x 10 grid (inner zones only): the
// largest relative spread between the positions of one zone.
double worstInnerZoneSpread(const Picture& picture) {
    double worst = 0;
    const int zoneHeight = picture.height / 10, zoneWidth = picture.width / 10;
    for (int zy = 1; zy < 9; ++zy)
        for (int zx = 1; zx < 9; ++zx) {
            double sum[4] = {}, count[4] = {};
            for (int row = zy * zoneHeight; row < (zy + 1) * zoneHeight; ++row)
                for (int column = zx * zoneWidth; column < (zx + 1) * zoneWidth; ++column) {
                    const int position = (row & 1) * 2 + (column & 1);
                    sum[position] += picture.at(row, column);
                    count[position] += 1;
                }
            double low = 1e9, high = 0;
            for (int p = 0; p < 4; ++p) {
                const double mean = sum[p] / count[p];
                low = std::min(low, mean);
                high = std::max(high, mean);
            }
            worst = std::max(worst, (high - low) / low);
        }
    return worst;
}

} // namespace

class TestConversion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFile::exists(samplePath(QString::fromLatin1(kCanon30D))))
            QSKIP("the real camera samples are not here");
        if (QStandardPaths::findExecutable(QStringLiteral("dcraw")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            QSKIP("dcraw and exiftool are needed");
    }

    void classification_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::newRow("Canon CR2") << QString::fromLatin1(kCanon30D) << int(StatusBayer);
        QTest::newRow("Blackmagic DNG") << "dng_blackmagic_pocket_twelvemonkeys.dng"
                                        << int(StatusBayer);
        QTest::newRow("Pixel DNG") << "dng_google_pixel7_small_pigallery2.dng" << int(StatusBayer);
        QTest::newRow("LinearRaw DNG") << "dng_apple_iphone12pro_linearraw_stripped_exiv2.dng"
                                       << int(StatusNoMosaic);
        QTest::newRow("cut CR2") << "cr2_canon_70d_truncated_trackerminers.cr2" << int(StatusError);
        QTest::newRow("missing") << "no-such-file.cr2" << int(StatusError);
    }
    void classification() {
        QFETCH(QString, file);
        QFETCH(int, status);
        Orvane_ProcessingThread worker(0, 1, false);
        QCOMPARE(classify(worker, samplePath(file)), status);
    }

    // A job without exactly one existing-file policy whose output name is taken ends with 22,
    // never without a final code, and leaves the existing file as it was.
    void existingOutputWithoutOnePolicy_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("none") << 0;
        QTest::newRow("skip and overwrite") << int(JobSkipExisting | JobOverwriteExisting);
        QTest::newRow("skip and numbered") << int(JobSkipExisting | JobNumberedName);
        QTest::newRow("overwrite and numbered") << int(JobOverwriteExisting | JobNumberedName);
        QTest::newRow("all three")
            << int(JobSkipExisting | JobOverwriteExisting | JobNumberedName);
    }
    void existingOutputWithoutOnePolicy() {
        QFETCH(int, policy);
        QTemporaryDir out;
        QFile existing(out.path() + QStringLiteral("/x.dng"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
        existing.close();
        Orvane_ProcessingThread worker(0, 1, false);
        const Run run = convert(worker, samplePath(QString::fromLatin1(kCanon30D)), out.path(),
                                JobCompressLossless | policy, QStringLiteral("x.dng"));
        QCOMPARE(run.codes, (QList<int>{1, 22}));
        QCOMPARE(run.finished, 1);
        QCOMPARE(QFileInfo(existing.fileName()).size(), qint64(3));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.dng"});
    }

    // When the DNG is to take its name, the output folder's path names another folder (the
    // folder was moved away and a new one made in its place): the write fails and says so, and
    // neither folder keeps a file.
    void outputFolderReplacedWhileWriting() {
        QTemporaryDir root;
        const QString out = root.path() + QStringLiteral("/out");
        const QString moved = root.path() + QStringLiteral("/moved");
        QVERIFY(QDir().mkpath(out));
        Orvane_ProcessingThread worker(0, 1, false);
        bool replaced = false;
        worker.setStepHook([&](ConversionStep step) {
            if (step == ConversionStep::Publishing)
                replaced = QDir().rename(out, moved) && QDir().mkpath(out);
        });
        const Run run =
            convert(worker, samplePath(QString::fromLatin1(kCanon30D)), out, kPlainFlags);
        QVERIFY(replaced);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 18, 9}));
        QCOMPARE(run.reasons[5],
                 QStringLiteral("the output folder was replaced while the file was written"));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Progress codes of the outcomes that refuse a file.
    void refusals() {
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 1, false);
        // The colour sample fails the monochrome check.
        Run colour = convert(worker, samplePath(QString::fromLatin1(kCanon30D)), out.path(),
                             kDefaultFlags);
        QVERIFY2(colour.codes == (QList<int>{1, 2, 3, 4, 13}) ||
                     colour.codes == (QList<int>{1, 2, 3, 4, 14}),
                 qPrintable(QString::number(colour.codes.last())));
        QCOMPARE(colour.finished, 1);
        // 510 x 382 is below the smallest frame.
        QCOMPARE(convert(worker, samplePath(QStringLiteral("dng_google_pixel7_small_pigallery2.dng")),
                         out.path(), kPlainFlags)
                     .codes,
                 (QList<int>{1, 2, 20}));
        // A cut file has no raw data to decode.
        QCOMPARE(convert(worker, samplePath(QStringLiteral("cr2_canon_350d_stripped_exiftool.cr2")),
                         out.path(), kPlainFlags)
                     .codes,
                 (QList<int>{1, 2, 3, 20}));
        // No output folder: 11, and 22 unless the policy is skip or numbered name.
        const QString missing = out.path() + QStringLiteral("/missing");
        QCOMPARE(convert(worker, samplePath(QString::fromLatin1(kCanon30D)), missing,
                         JobOverwriteExisting).codes,
                 (QList<int>{1, 11, 22}));
        QCOMPARE(convert(worker, samplePath(QString::fromLatin1(kCanon30D)), missing, kPlainFlags)
                     .codes,
                 (QList<int>{1, 11}));
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
    }

    // A Blackmagic DNG with DCT-compressed tiles converts; the same file with codes that no
    // Huffman table holds in its second tile's data fails the decode with 20, and the worker
    // goes on with the next job.
    void blackmagicDctTiles() {
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 1, false);
        synth::DctJpegOptions options;
        options.quant = synth::rampQuant(2);
        const QString header = samplePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
        const synth::SyntheticRaw intact =
            synth::makeBlackmagicDct(synth::readBinaryFile(header.toStdString()), options, 12);
        synth::TiffEditor damaged(intact.bytes);
        const synth::TiffEntryRef& offsets = damaged.find("IFD0", 0x0144);
        const synth::TiffEntryRef& counts = damaged.find("IFD0", 0x0145);
        const std::size_t middle = damaged.value(offsets, 1) + damaged.value(counts, 1) / 2;
        for (std::size_t i = 0; i < 64; i += 2) {
            damaged.bytes()[middle + i] = 0xFF; // stuffed 0xFF bytes: a run of one bits
            damaged.bytes()[middle + i + 1] = 0x00;
        }
        const QString damagedPath = out.path() + QStringLiteral("/damaged.dng");
        const QString intactPath = out.path() + QStringLiteral("/intact.dng");
        QVERIFY(writeFile(damagedPath, damaged.bytes()));
        QVERIFY(writeFile(intactPath, intact.bytes));
        const Run failed = convert(worker, damagedPath, out.path(), kPlainFlags,
                                   QStringLiteral("damaged-out.dng"));
        QCOMPARE(failed.codes, (QList<int>{1, 2, 3, 20}));
        QCOMPARE(failed.finished, 1);
        QVERIFY(!QFile::exists(out.path() + QStringLiteral("/damaged-out.dng")));
        QCOMPARE(convert(worker, intactPath, out.path(), kPlainFlags, QStringLiteral("intact-out.dng"))
                     .codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        // The written DNG holds the decoded samples: dcraw's dumps of it and of the source agree
        // but where the two inverse transforms round a sum near a half apart. dcraw leaves the
        // partial block row at the foot of each tile (its last 8 rows) unfilled.
        const Picture written = dcrawRawDump(out.path() + QStringLiteral("/intact-out.dng"));
        const Picture source = dcrawRawDump(intactPath);
        QCOMPARE(written.width, source.width);
        QCOMPARE(written.height, source.height);
        const int compared = (source.height - 8) * source.width;
        int different = 0;
        for (int i = 0; i < compared; ++i)
            different += written.samples[i] != source.samples[i];
        QVERIFY2(different < compared / 1000, qPrintable(QString::number(different)));
    }

    // Without black subtraction or mosaic suppression the DNG holds the camera's samples:
    // dcraw's dump of the DNG lies inside dcraw's dump of the source. EXIF and maker notes
    // survive; the file passes exiftool's validation; a second run skips it.
    void canonConversion() {
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 4, true);
        const QString source = samplePath(QString::fromLatin1(kCanon30D));
        const Run run = convert(worker, source, out.path(), kPlainFlags);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const QString dng = out.path() + QStringLiteral("/cr2_canon_eos30d_rawtran.dng");
        QVERIFY(QFile::exists(dng));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);

        int exitCode = 0;
        const QByteArray validation =
            runTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-validate"), QStringLiteral("-warning"),
                     QStringLiteral("-error"), QStringLiteral("-a"), dng},
                    &exitCode);
        QVERIFY2(validation.contains("Validate") && validation.contains(": OK"),
                 validation.constData());

        const QByteArray tags = runTool(
            QStringLiteral("exiftool"),
            {QStringLiteral("-s"), QStringLiteral("-s"), QStringLiteral("-s"),
             QStringLiteral("-Software"), QStringLiteral("-Make"), QStringLiteral("-Model"),
             QStringLiteral("-ExposureTime"), QStringLiteral("-FNumber"), QStringLiteral("-ISO"),
             QStringLiteral("-DateTimeOriginal"), QStringLiteral("-UniqueCameraModel"), dng});
        QCOMPARE(QString::fromUtf8(tags).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"Orvane v1.1.3 Release", "Canon", "Canon EOS 30D", "1/400", "22.0",
                              "640", "2009:07:21 13:03:20", "Canon EOS 30D"}));

        // The private block: "Adobe", 0, "MakN", count, byte order, offset, and the maker
        // note's bytes as they stand in the source at that offset; exiftool names the count.
        const QByteArray block = firstDirectoryTag(dng, 0xC634);
        const QByteArray verbose =
            runTool(QStringLiteral("exiftool"), {QStringLiteral("-v2"), source});
        const QRegularExpression countPattern(QStringLiteral("Tag 0x927c \\((\\d+) bytes"));
        const int makerNoteSize = countPattern.match(QString::fromUtf8(verbose)).captured(1).toInt();
        QVERIFY(makerNoteSize > 100);
        const auto* blockBytes = reinterpret_cast<const uchar*>(block.constData());
        QCOMPARE(block.left(10), QByteArray("Adobe\0MakN", 10));
        QCOMPARE(qFromBigEndian<quint32>(blockBytes + 10), quint32(makerNoteSize + 6));
        QCOMPARE(block.mid(14, 2), QByteArray("II"));
        QFile sourceFile(source);
        QVERIFY(sourceFile.open(QIODevice::ReadOnly));
        QVERIFY(sourceFile.seek(qFromBigEndian<quint32>(blockBytes + 16)));
        QCOMPARE(block.mid(20), sourceFile.read(makerNoteSize));

        const Picture written = dcrawRawDump(dng);
        const Picture original = dcrawRawDump(source);
        QCOMPARE(written.width, 3504);
        QCOMPARE(written.height, 2336);
        QVERIFY(original.width > 0);
        const auto inner = written.width <= original.width ? findInside(original, written)
                                                           : findInside(written, original);
        QVERIFY2(inner.first >= 0, "the written samples are not the camera's");

        QCOMPARE(convert(worker, source, out.path(), kPlainFlags).codes, (QList<int>{1, 15}));
    }

    // The EOS 30D's maker note (75422 bytes) made shorter in the source's MakerNote entry: the
    // DNG keeps the note's bytes and its own length in the private record, pads an odd record
    // to an even length, and passes exiftool's validation whatever the length.
    void makerNoteOfAnyLengthValidates_data() {
        QTest::addColumn<int>("cut");
        QTest::newRow("as recorded") << 0;
        QTest::newRow("one byte shorter (odd record)") << 1;
        QTest::newRow("two bytes shorter") << 2;
        QTest::newRow("three bytes shorter (odd record)") << 3;
    }
    void makerNoteOfAnyLengthValidates() {
        QFETCH(int, cut);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString sample = samplePath(QString::fromLatin1(kCanon30D));
        synth::TiffEditor editor(synth::readBinaryFile(sample.toStdString()));
        const synth::TiffEntryRef& makerNote = editor.find("Exif", 0x927C);
        const std::uint32_t noteSize = makerNote.count - static_cast<std::uint32_t>(cut);
        editor.relocate(makerNote, noteSize, makerNote.valuePos);
        const QString source = folder.filePath(QStringLiteral("cut.cr2"));
        QVERIFY(writeFile(source, editor.bytes()));

        Orvane_ProcessingThread worker(0, 2, false);
        const Run run = convert(worker, source, folder.path(), kPlainFlags);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const QString dng = folder.filePath(QStringLiteral("cut.dng"));

        const QByteArray block = firstDirectoryTag(dng, 0xC634);
        const auto* blockBytes = reinterpret_cast<const uchar*>(block.constData());
        QVERIFY(block.size() >= 20);
        QCOMPARE(block.left(10), QByteArray("Adobe\0MakN", 10));
        const quint32 recordSize = qFromBigEndian<quint32>(blockBytes + 10);
        QCOMPARE(recordSize, quint32(noteSize + 6));
        QCOMPARE(block.size(), int(14 + recordSize + recordSize % 2));
        if (recordSize % 2 != 0)
            QCOMPARE(block.back(), '\0');
        QCOMPARE(
            block.mid(20, int(noteSize)),
            QByteArray(reinterpret_cast<const char*>(editor.bytes().data()) + makerNote.valuePos,
                       int(noteSize)));

        const QByteArray validation = runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-validate"), QStringLiteral("-warning"),
                                         QStringLiteral("-error"), QStringLiteral("-a"), dng});
        QVERIFY2(validation.contains("Validate") && validation.contains(": OK") &&
                     !validation.contains("corrupt"),
                 validation.constData());
    }

    // With black subtraction every written sample is max(v - black, 0).
    void blackSubtraction() {
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 1, false);
        const QString source = samplePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
        QCOMPARE(convert(worker, source, out.path(), kPlainFlags | JobSubtractBlack).codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const Picture written = dcrawRawDump(out.path() + QLatin1Char('/') + QFileInfo(source).fileName());
        const Picture original = dcrawRawDump(source);
        QCOMPARE(written.width, original.width);
        QCOMPARE(written.height, original.height);
        // The camera's black is 256 at every position.
        for (int i = 0; i < written.samples.size(); ++i)
            QCOMPARE(int(written.samples[i]), std::max(int(original.samples[i]) - 256, 0));
    }

    // An existing output under the overwrite policy is replaced (10 once it was, before 8); the
    // job's own source is never the output, whatever the policy.
    void overwriteAndOwnSource() {
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 1, false);
        const QString source = samplePath(QString::fromLatin1(kCanon30D));
        QFile existing(out.path() + QStringLiteral("/x.dng"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
        existing.close();
        QCOMPARE(convert(worker, source, out.path(), JobCompressLossless | JobOverwriteExisting,
                         QStringLiteral("x.dng")).codes,
                 (QList<int>{1, 2, 3, 4, 7, 10, 8, 9}));
        QVERIFY(QFileInfo(existing.fileName()).size() > 1000000);

        // A DNG converted in its own folder under its own name.
        const QString ownSource = out.path() + QStringLiteral("/own.dng");
        QVERIFY(QFile::copy(samplePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng")),
                            ownSource));
        const qint64 sizeBefore = QFileInfo(ownSource).size();
        const Run run = convert(worker, ownSource, out.path(),
                                JobCompressLossless | JobOverwriteExisting);
        QCOMPARE(run.codes, (QList<int>{1, 23, 22}));
        QCOMPARE(QFileInfo(ownSource).size(), sizeBefore);
    }

    // What sits at the output name is changed only by publishing a finished DNG onto it: a failed
    // conversion leaves an existing read-only output exactly as it was, and a symbolic link at
    // the output name is replaced (overwrite) or kept (skip, numbered name), never followed, so
    // its target outside the output folder keeps its content, mode and times.
    void outputNameIsChangedOnlyByAFinishedFile_data() {
        QTest::addColumn<QString>("existing"); // "read-only file", "link", "dangling link"
        QTest::addColumn<bool>("goodSource");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("written"); // the file written, empty for none
        const QList<int> converted{2, 3, 4, 7, 8, 9};
        // 10 comes once the finished file has replaced the one at the name, before 8.
        const QList<int> replaced{2, 3, 4, 7, 10, 8, 9};
        const int overwrite = JobCompressLossless | JobOverwriteExisting;
        QTest::newRow("read-only file, failed conversion")
            << "read-only file" << false << overwrite << QList<int>{1, 2, 20} << "";
        QTest::newRow("read-only file, replaced")
            << "read-only file" << true << overwrite << (QList<int>{1} + replaced)
            << "out.dng";
        QTest::newRow("read-only file, replaced read-only with the source's time")
            << "read-only file" << true << int(overwrite | JobReadOnly | JobCopyFileTimes)
            << (QList<int>{1} + replaced) << "out.dng";
        QTest::newRow("link, failed conversion")
            << "link" << false << overwrite << QList<int>{1, 2, 20} << "";
        QTest::newRow("link, replaced")
            << "link" << true << int(overwrite | JobReadOnly | JobCopyFileTimes)
            << (QList<int>{1} + replaced) << "out.dng";
        QTest::newRow("link, skip") << "link" << true << int(JobCompressLossless | JobSkipExisting)
                                    << QList<int>{1, 15} << "";
        QTest::newRow("link, numbered name")
            << "link" << true << int(JobCompressLossless | JobNumberedName)
            << (QList<int>{1} + converted) << "out-(1).dng";
        QTest::newRow("dangling link, replaced")
            << "dangling link" << true << overwrite << (QList<int>{1} + replaced)
            << "out.dng";
        QTest::newRow("dangling link, numbered name")
            << "dangling link" << true << int(JobCompressLossless | JobNumberedName)
            << (QList<int>{1} + converted) << "out-(1).dng";
    }
    void outputNameIsChangedOnlyByAFinishedFile() {
        QFETCH(QString, existing);
        QFETCH(bool, goodSource);
        QFETCH(int, flags);
        QFETCH(QList<int>, codes);
        QFETCH(QString, written);
        QTemporaryDir dir;
        MonochromeSpec smallest; // the smallest frame that converts
        smallest.width = 1024;
        smallest.height = 512;
        const QString out = dir.path() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        const QString source = dir.path() + (goodSource ? QStringLiteral("/mono.dng")
                                                        : QStringLiteral("/broken.dng"));
        QVERIFY(goodSource ? writeFile(source, monochromeDng(smallest))
                           : makeOldFile(source, QByteArray(4096, 'z'), 0644));
        const QString outputName = out + QStringLiteral("/out.dng");
        const QString target = dir.path() + QStringLiteral("/elsewhere.dng");
        QVERIFY(makeOldFile(target, "target", 0444));
        if (existing == QLatin1String("read-only file"))
            QVERIFY(QFile::rename(target, outputName));
        else if (existing == QLatin1String("link"))
            QVERIFY(QFile::link(target, outputName));
        else
            QVERIFY(QFile::link(dir.path() + QStringLiteral("/nowhere.dng"), outputName));
        const QString watched = existing == QLatin1String("read-only file") ? outputName : target;
        const QString before = fileState(watched);

        Orvane_ProcessingThread worker(0, 1, false);
        const Run run = convert(worker, source, out, flags, QStringLiteral("out.dng"));
        QCOMPARE(run.codes, codes);
        QCOMPARE(run.finished, 1);

        if (written != QLatin1String("out.dng")) {
            // The name keeps what it had: the read-only file or the link, unchanged.
            QCOMPARE(QFileInfo(outputName).isSymLink(), existing != QLatin1String("read-only file"));
            if (existing != QLatin1String("dangling link"))
                QCOMPARE(fileState(watched), before);
        }
        if (existing == QLatin1String("link"))
            QCOMPARE(fileState(target), before);
        // Nothing was written through the link that points nowhere.
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/nowhere.dng")));
        QStringList expectedFiles{QStringLiteral("out.dng")};
        if (!written.isEmpty()) {
            const QString path = out + QLatin1Char('/') + written;
            const QFileInfo info(path);
            QVERIFY(info.isFile() && !info.isSymLink());
            QVERIFY(info.size() > 10000);
            QCOMPARE(dcrawRawDump(path).width, int(smallest.width));
            const bool readOnly = (flags & JobReadOnly) != 0;
            QCOMPARE(bool(info.permissions() & QFileDevice::WriteOwner), !readOnly);
            if (flags & JobCopyFileTimes)
                QCOMPARE(lastWriteSeconds(path), lastWriteSeconds(source));
            if (written != QLatin1String("out.dng"))
                expectedFiles.append(written);
        }
        // No temporary file is left beside the output.
        QStringList files = QDir(out).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        files.sort();
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);

        // After a failed file the same worker converts the next one onto the name.
        if (!goodSource) {
            const QString next = dir.path() + QStringLiteral("/mono.dng");
            QVERIFY(writeFile(next, monochromeDng(smallest)));
            QCOMPARE(convert(worker, next, out, flags, QStringLiteral("out.dng")).codes,
                     (QList<int>{1, 2, 3, 4, 7, 10, 8, 9}));
            QVERIFY(QFileInfo(outputName).isFile() && !QFileInfo(outputName).isSymLink());
            if (existing == QLatin1String("link"))
                QCOMPARE(fileState(target), before);
        }
    }

    // A write that fails reports 18 and 9, leaves no file of the output's name and no temporary
    // file, and the next job converts normally.
    void writeFailureLeavesNothing() {
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 1, false);
        const QString source = samplePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
        const QString finalPath = out.path() + QStringLiteral("/blocked.dng");
        // The temporary files are named after the final file, the host, the process and a
        // counter: a folder in the place of each name the writer tries makes the write fail.
        const QString temporaryPattern = QStringLiteral("%1.tmp-%2-%3-%4")
                                             .arg(finalPath, QString::fromStdString(platform::hostTag()))
                                             .arg(QCoreApplication::applicationPid());
        const std::string taken =
            platform::temporaryPathFor(QFile::encodeName(finalPath).toStdString());
        const unsigned long next = std::stoul(taken.substr(taken.rfind('-') + 1)) + 1;
        const unsigned long end = next + platform::TemporaryFile::kNameTries;
        for (unsigned long n = next; n < end; ++n)
            QVERIFY(QDir().mkpath(temporaryPattern.arg(n)));
        const Run failed = convert(worker, source, out.path(), kPlainFlags, QStringLiteral("blocked.dng"));
        QCOMPARE(failed.codes, (QList<int>{1, 2, 3, 4, 7, 18, 9}));
        QCOMPARE(failed.finished, 1);
        QVERIFY(!QFile::exists(finalPath));
        QVERIFY(worker.stageImage == nullptr);
        for (unsigned long n = next; n < end; ++n)
            QDir().rmdir(temporaryPattern.arg(n));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());

        QCOMPARE(convert(worker, source, out.path(), kPlainFlags, QStringLiteral("blocked.dng")).codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        QVERIFY(QFile::exists(finalPath));
    }

    // Data of a converted sensor passes the monochrome check, and mosaic suppression leaves no
    // 2 x 2 pattern: Method A with fixed gains, Method B with gains drifting across the frame.
    void mosaicSuppression_data() {
        QTest::addColumn<bool>("surfaces");
        QTest::addColumn<bool>("drift");
        QTest::newRow("global gains") << false << false;
        QTest::newRow("gain surfaces, drifting gains") << true << true;
    }
    void mosaicSuppression() {
        QFETCH(bool, surfaces);
        QFETCH(bool, drift);
        QTemporaryDir out;
        MonochromeSpec spec;
        if (drift) {
            const double right[4] = {1.0, 0.97, 1.03, 0.95};
            std::copy(std::begin(right), std::end(right), std::begin(spec.gainRight));
        }
        const QString source = out.path() + QStringLiteral("/mono.dng");
        QVERIFY(writeFile(source, monochromeDng(spec)));
        const Picture before = dcrawRawDump(source);
        QVERIFY(worstInnerZoneSpread(before) > 0.05);

        Orvane_ProcessingThread worker(0, 1, false);
        const int flags = kDefaultFlags | (surfaces ? JobEqualize : 0);
        QCOMPARE(convert(worker, source, out.path(), flags, QStringLiteral("mono-out.dng")).codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const Picture after = dcrawRawDump(out.path() + QStringLiteral("/mono-out.dng"));
        QCOMPARE(after.width, int(spec.width));
        const double spread = worstInnerZoneSpread(after);
        QVERIFY2(spread < 0.005, qPrintable(QString::number(spread)));
    }

    // Every Exif orientation of a TIFF-based file and of a RAF's embedded JPEG, through
    // classification and conversion: the DNG's Orientation as exiftool reads it (one exiftool run
    // over all sources and outputs). A mirrored value keeps the turn that puts its top edge up.
    void orientation() {
        struct Case {
            const char* format;
            int exif;
            int written;
        };
        const Case cases[] = {{"dng", 1, 1}, {"dng", 2, 1}, {"dng", 3, 3}, {"dng", 4, 3},
                              {"dng", 5, 6}, {"dng", 6, 6}, {"dng", 7, 8}, {"dng", 8, 8},
                              {"raf", 3, 3}, {"raf", 6, 6}, {"raf", 7, 8}, {"raf", 8, 8}};
        QTemporaryDir out;
        Orvane_ProcessingThread worker(0, 1, false);
        QStringList arguments = {QStringLiteral("-T"), QStringLiteral("-FileName"),
                                 QStringLiteral("-Orientation#")};
        QStringList expected;
        for (const Case& c : cases) {
            const QString name = QStringLiteral("%1-exif%2").arg(QLatin1String(c.format)).arg(c.exif);
            const QString source = out.path() + QLatin1Char('/') + name + QLatin1Char('.') +
                                   QLatin1String(c.format);
            if (QLatin1String(c.format) == QLatin1String("raf")) {
                QVERIFY(writeFile(source, smallRaf(static_cast<std::uint16_t>(c.exif),
                                                   "2018:05:19 14:03:27")));
            } else {
                FlatCfaSpec spec;
                spec.orientation = static_cast<std::uint16_t>(c.exif);
                QVERIFY(writeFile(source, flatCfaDng(spec)));
            }
            QCOMPARE(classify(worker, source), int(StatusBayer));
            const QString output = name + QStringLiteral("-out.dng");
            QCOMPARE(convert(worker, source, out.path(), kPlainFlags, output).codes,
                     (QList<int>{1, 2, 3, 4, 7, 8, 9}));
            arguments << source << out.path() + QLatin1Char('/') + output;
            expected << QStringLiteral("%1\t%2").arg(QFileInfo(source).fileName()).arg(c.exif)
                     << QStringLiteral("%1\t%2").arg(output).arg(c.written);
        }
        const QStringList read = QString::fromUtf8(runTool(QStringLiteral("exiftool"), arguments))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(read, expected);
    }

    // Without black subtraction the four blacks are written by position of the 2 x 2 tile that
    // starts at the active area's corner, whatever colours the layout puts there (also when the
    // crop moves that corner by one row and column): exiftool reads them back in that order and
    // dcraw, subtracting them, makes the flat scene flat again.
    void quadBlacksByPosition_data() {
        QTest::addColumn<QByteArray>("cfa");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<QString>("written");
        QTest::newRow("RGGB") << QByteArray("\0\1\1\2", 4) << false << "300 340 380 420";
        QTest::newRow("BGGR") << QByteArray("\2\1\1\0", 4) << false << "300 340 380 420";
        QTest::newRow("GRBG") << QByteArray("\1\0\2\1", 4) << false << "300 340 380 420";
        QTest::newRow("GBRG") << QByteArray("\1\2\0\1", 4) << false << "300 340 380 420";
        QTest::newRow("GBRG cropped by one") << QByteArray("\1\2\0\1", 4) << true
                                             << "420 380 340 300";
    }
    void quadBlacksByPosition() {
        QFETCH(QByteArray, cfa);
        QFETCH(bool, crop);
        QFETCH(QString, written);
        QTemporaryDir out;
        FlatCfaSpec spec;
        spec.cfa.assign(cfa.begin(), cfa.end());
        const std::uint32_t blacks[4] = {300, 340, 380, 420};
        std::copy(std::begin(blacks), std::end(blacks), std::begin(spec.blacks));
        const QString source = out.path() + QStringLiteral("/levels.dng");
        QVERIFY(writeFile(source, flatCfaDng(spec)));

        Orvane_ProcessingThread worker(0, 1, false);
        const int flags = kPlainFlags | (crop ? JobCropArea : 0);
        QCOMPARE(convert(worker, source, out.path(), flags, QStringLiteral("out.dng"),
                         [](ORV_job_item& job) {
                             job.cropTopLeft = QPoint(1, 1);
                             job.cropBottomRight = QPoint(1, 1);
                         })
                     .codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const QString dng = out.path() + QStringLiteral("/out.dng");
        QCOMPARE(exiftoolValues(dng, {QStringLiteral("-BlackLevelRepeatDim"), QStringLiteral("-BlackLevel")}),
                 (QStringList{"2 2", written}));

        // dcraw -D leaves the blacks alone; document mode subtracts them.
        const Picture raw = dcrawRawDump(dng);
        QVERIFY(raw.width > 0);
        QVERIFY(raw.at(0, 0) != raw.at(0, 1));
        const Picture levelled = parsePgm(runTool(
            QStringLiteral("dcraw"), {QStringLiteral("-d"), QStringLiteral("-4"), QStringLiteral("-t"),
                                      QStringLiteral("0"), QStringLiteral("-c"), dng}));
        QVERIFY(levelled.width > 0);
        const quint16 first = levelled.at(0, 0);
        QVERIFY(first > 0);
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                QVERIFY2(levelled.at(row, column) == first,
                         qPrintable(QStringLiteral("position %1,%2: %3, not %4")
                                        .arg(row).arg(column).arg(levelled.at(row, column)).arg(first)));
        QVERIFY(std::all_of(levelled.samples.begin(), levelled.samples.end(),
                            [&](quint16 v) { return v == first; }));
    }

    // A file without any date tag has a null shot date and its DNG carries no date tag; with one
    // the DNG keeps it. The DNG's Model is the camera's own text, its UniqueCameraModel the make
    // and the library's model (which does not repeat the maker's name).
    void noDateAndModelText_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("dated");
        QTest::newRow("DNG without date") << "dng" << false;
        QTest::newRow("DNG with date") << "dng" << true;
        QTest::newRow("RAF without date") << "raf" << false;
        QTest::newRow("RAF with date") << "raf" << true;
    }
    void noDateAndModelText() {
        QFETCH(QString, format);
        QFETCH(bool, dated);
        QTemporaryDir out;
        const QString source = out.path() + QStringLiteral("/when.") + format;
        const bool raf = format == QStringLiteral("raf");
        if (raf) {
            QVERIFY(writeFile(source, smallRaf(1, dated ? "2018:05:19 14:03:27" : "")));
        } else {
            FlatCfaSpec spec;
            spec.date = dated ? "2018:05:19 14:03:27" : "";
            spec.make = "NIKON CORPORATION";
            spec.model = "NIKON D7100";
            QVERIFY(writeFile(source, flatCfaDng(spec)));
        }
        Orvane_ProcessingThread worker(0, 1, false);
        const ORV_data_item item = classifyItem(worker, source);
        QCOMPARE(item.status, int(StatusBayer));
        QCOMPARE(item.shotDate.isNull(), !dated);
        if (dated)
            QCOMPARE(item.shotDate, QDateTime(QDate(2018, 5, 19), QTime(14, 3, 27)));
        QCOMPARE(item.model, raf ? QStringLiteral("GFX 50S") : QStringLiteral("D7100"));

        QCOMPARE(convert(worker, source, out.path(), kPlainFlags, QStringLiteral("out.dng")).codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const QString dng = out.path() + QStringLiteral("/out.dng");
        const QByteArray all = runTool(
            QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-a"), QStringLiteral("-G1"),
                                         QStringLiteral("-EXIF:all"), QStringLiteral("-XMP:all"), dng});
        QVERIFY(all.contains("UniqueCameraModel"));
        QCOMPARE(all.contains("Date"), dated);
        if (dated)
            QVERIFY(exiftoolValues(dng, {QStringLiteral("-DateTimeOriginal"), QStringLiteral("-ModifyDate")})
                        .contains(QStringLiteral("2018:05:19 14:03:27")));
        QCOMPARE(exiftoolValues(dng, {QStringLiteral("-Make"), QStringLiteral("-Model"),
                                      QStringLiteral("-UniqueCameraModel")}),
                 raf ? (QStringList{"FUJIFILM", "GFX 50S", "FUJIFILM GFX 50S"})
                     : (QStringList{"NIKON CORPORATION", "NIKON D7100", "NIKON CORPORATION D7100"}));
    }

    // A Model holding a terminal command, a bell, a line break and a byte that is no UTF-8
    // reaches the DNG's Model and UniqueCameraModel, both ASCII fields, as printable ASCII with
    // those characters shown as escapes.
    void controlBytesOfTheModelAreEscapedInTheDng() {
        QTemporaryDir out;
        const QString source = out.path() + QStringLiteral("/hostile.dng");
        FlatCfaSpec spec;
        spec.make = "Canon";
        spec.model = "EOS\x1b[2J\x07\n\xff";
        QVERIFY(writeFile(source, flatCfaDng(spec)));
        Orvane_ProcessingThread worker(0, 1, false);
        QCOMPARE(convert(worker, source, out.path(), kPlainFlags, QStringLiteral("out.dng")).codes,
                 (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const QStringList values =
            exiftoolValues(out.path() + QStringLiteral("/out.dng"),
                           {QStringLiteral("-Make"), QStringLiteral("-Model"),
                            QStringLiteral("-UniqueCameraModel")});
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.at(0), QStringLiteral("Canon"));
        QCOMPARE(values.at(1), QStringLiteral("EOS\\x1b[2J\\x07\\n\\u00ff"));
        // The unique camera model is built from the raw library's text read as UTF-8, in which
        // the stray byte became the replacement character.
        QCOMPARE(values.at(2), QStringLiteral("Canon EOS\\x1b[2J\\x07\\n\\ufffd"));
    }
};

QTEST_GUILESS_MAIN(TestConversion)
#include "test_conversion.moc"
