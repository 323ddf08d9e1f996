// Levels and sizes as a file may give them, up to the ends of their 32-bit ranges: the zone
// thresholds, the black levels, a visible area outside the frame and the crop edges stay within
// their ranges (the sanitizer build turns any overflow or stray read into a failure); DNGs with
// such levels convert through the worker with levels a 16-bit DNG can hold, the levels written
// are read back, and a black level at or above the white level fails the file with both named.

#include "conversion_support.h"
#include "dng_file_check.h"
#include "dng_output.h"
#include "levels.h"
#include "processing_thread.h"
#include "progress_codes.h"
#include "worker_run.h"
#include "stage_fill.h"
#include "test_frame.h"
#include "zone_statistics.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_host.h"
#include "dng/dng_rect.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"
#include "raw/kavorin.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

LevelMaxima allLevels(std::int32_t level) { return {level, level, level, level, level}; }

struct Run {
    QList<int> codes;
    QString output; // the written DNG, empty when none was written
};

Run convert(Orvane_ProcessingThread& worker, const QString& input, const QString& outputDir,
            int flags, int blackLevelOverride = -1) {
    ORV_job_item job(input, 1);
    job.flags = flags;
    job.blackLevel = blackLevelOverride;
    job.outputDir = outputDir;
    job.outputFileName = QFileInfo(input).completeBaseName();
    const WorkerRun reported = runJob(worker, job);
    Run run{reported.codes, QString()};
    const int done = reported.codes.indexOf(8);
    if (done >= 0)
        run.output = outputDir + QLatin1Char('/') + reported.texts[done];
    return run;
}

QString reproducer(const char* name) {
    return QStringLiteral(ORVANE_SOURCE_DIR "/tests/engine/fuzz/reproducers/") +
           QString::fromLatin1(name);
}

// A 1024 x 512 CFA DNG of a flat scene without noise, with the given black and white level
// tags: its samples (black + 1200 x a channel gain of at most 1.08, held to 0..4095) never
// reach half of a white level of 4095, so the white level taken from it is 2047 there.
QString flatDng(const QString& folder, std::uint32_t black, std::uint32_t white) {
    conversiontest::MonochromeSpec spec;
    spec.width = 1024;
    spec.height = 512;
    spec.black = black;
    spec.whiteLevel = white;
    spec.flat = true;
    spec.noise = 0.0;
    const std::vector<std::uint8_t> bytes = conversiontest::monochromeDng(spec);
    const QString path =
        QStringLiteral("%1/flat-%2-%3.dng").arg(folder).arg(black).arg(white);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()))
        return QString();
    return path;
}

// A 1024 x 512 CFA DNG whose samples rise from 300 at the left edge to `top` at the right, with
// black 256, the given BitsPerSample tag and a WhiteLevel tag (none when whiteTag is negative).
// Lossless data is one 16-bit lossless JPEG strip, whatever BitsPerSample says; else the samples
// are 16-bit and uncompressed.
QString rampDng(const QString& folder, const QString& name, unsigned bits, qint64 whiteTag,
                std::uint16_t top, bool lossless) {
    constexpr unsigned kWidth = 1024, kHeight = 512;
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> pixels;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            const auto sample = static_cast<std::uint16_t>(300 + (top - 300) * x / (kWidth - 1));
            samples.push_back(sample);
            pixels.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            pixels.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    rawtest::TiffBuilder b(true);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS 5D");
    b.longs(0, 0x00FE, {0});
    b.longs(0, 0x0100, {kWidth});
    b.longs(0, 0x0101, {kHeight});
    b.shorts(0, 0x0102, {bits});
    b.shorts(0, 0x0103, {lossless ? 7u : 1u});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x0115, {1});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, {0, 1, 1, 2});
    if (whiteTag >= 0)
        b.longs(0, 0xC61D, {static_cast<std::uint32_t>(whiteTag)});
    b.longs(0, 0xC61A, {256});
    const int strip = lossless ? b.blob(rawtest::encodeLjpeg(samples, kWidth / 2, kHeight, 2, 16))
                               : b.blob(pixels);
    b.longs(0, 0x0116, {kHeight});
    b.blobOffsets(0, 0x0111, {strip}, 0x0117);
    const std::vector<std::uint8_t> bytes = b.build();
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()))
        return QString();
    return path;
}

dng_test::RawLevels levelsOf(const QString& dng) {
    return dng_test::readRawLevels(QFile::encodeName(dng).toStdString());
}

QVector<double> blacksOf(const dng_test::RawLevels& levels) {
    return QVector<double>(levels.blacks.begin(), levels.blacks.end());
}

QString flagsName(int flags) {
    QStringList names;
    if (flags & JobSubtractBlack)
        names << QStringLiteral("subtracted");
    if (flags & JobFloatData)
        names << QStringLiteral("float");
    if (flags & JobSuppressMosaic)
        names << QStringLiteral("mosaic suppressed");
    return names.isEmpty() ? QStringLiteral("16-bit") : names.join(QLatin1Char(' '));
}

} // namespace

class TestFileLevels : public QObject {
    Q_OBJECT
private slots:
    // hi = max(top level - 25, linear maximum); lo = three quarters of the white level, held to
    // the int32 range.
    void zoneThresholds_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<uint>("white");
        QTest::addColumn<int>("linearMaximum");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("lo");
        QTest::newRow("12-bit file") << 4000 << 4095u << 0 << 3975 << 3071;
        QTest::newRow("linear maximum above the level") << 4000 << 4095u << 5000 << 5000 << 3071;
        QTest::newRow("empty upper half, floor 0") << 0 << 0u << 0 << 0 << 0;
        QTest::newRow("white 2^30 - 1") << 0x3FFFFFFF << 0x3FFFFFFFu << 0 << 0x3FFFFFFF - 25
                                        << 805306367;
        QTest::newRow("white 2^31 - 1") << kInt32Max << 0x7FFFFFFFu << 0 << kInt32Max - 25
                                        << 1610612735;
        QTest::newRow("white 2^32 - 1") << kInt32Max << 0xFFFFFFFFu << 0 << kInt32Max - 25
                                        << kInt32Max;
    }
    void zoneThresholds() {
        QFETCH(int, level);
        QFETCH(uint, white);
        QFETCH(int, linearMaximum);
        QFETCH(int, hi);
        QFETCH(int, lo);
        const ZoneThresholds t = ::zoneThresholds(allLevels(level), white, linearMaximum);
        QCOMPARE(t.hi, hi);
        QCOMPARE(t.lo, lo);
    }

    // Black levels are the file's base plus a pattern entry, both unsigned 32-bit: a sum of 2^31
    // or more stays the largest int32 (above every sample) instead of wrapping to a small or
    // negative black.
    void blackLevelsAtTheirLimits_data() {
        QTest::addColumn<bool>("xtrans");
        QTest::addColumn<uint>("base");
        QTest::addColumn<uint>("entry");
        QTest::addColumn<int>("black");
        QTest::addColumn<qint64>("declared"); // as a refusal names it
        QTest::newRow("Bayer 256") << false << 200u << 56u << 256 << qint64(256);
        QTest::newRow("Bayer 2^31 - 1")
            << false << 0x7FFFFFFFu << 0u << kInt32Max << qint64(kInt32Max);
        QTest::newRow("Bayer 2^31")
            << false << 0x80000000u << 0u << kInt32Max << qint64(0x80000000);
        QTest::newRow("Bayer 2^32 - 1")
            << false << 0xFFFFFFFFu << 0u << kInt32Max << qint64(0xFFFFFFFF);
        QTest::newRow("Bayer sum past 2^32")
            << false << 0xFFFFFFF0u << 0x20u << kInt32Max << qint64(0x100000010);
        QTest::newRow("X-Trans 2^31")
            << true << 0x7FFFFFFFu << 1u << kInt32Max << qint64(0x80000000);
        QTest::newRow("X-Trans sum past 2^32")
            << true << 0xFFFFFFFFu << 0xFFFFFFFFu << kInt32Max << qint64(0x1FFFFFFFE);
    }
    void blackLevelsAtTheirLimits() {
        QFETCH(bool, xtrans);
        QFETCH(uint, base);
        QFETCH(uint, entry);
        QFETCH(int, black);
        QFETCH(qint64, declared);
        TestFrame frame(36, 36, 0, 0, 36, 36);
        frame.view.blackBase = base;
        frame.view.blackPattern.fill(entry);
        if (xtrans) { // a 6 x 6 black pattern
            frame.setXTransColors();
            frame.view.blackPattern[4] = 6;
            frame.view.blackPattern[5] = 6;
        }
        frame.fill([](int row, int column) { return std::uint16_t(60000 + row + column); });
        LevelTable table;
        setupLevels(table, frame.view, -1);
        for (int n = 0; n < 36; ++n) {
            QCOMPARE(table.positionBlack[n], black);
            QCOMPARE(table.declaredPositionBlack[n], declared);
        }
        QCOMPARE(table.channelBlack[0], black);
        QCOMPARE(table.declaredChannelBlack[0], declared);
        QCOMPARE(highestBlack(table, true), declared);

        // Every sample lies at or below such a black: black-subtracted 16-bit samples are 0, and
        // the zone statistics find no signal anywhere.
        std::vector<std::uint16_t> out(36 * 36, 1);
        StagePlane plane{out.data(), 36 * 2, 36, 36, false};
        const GainSurfaces surfaces{};
        fillStagePlane(plane, frame.view, table, JobSubtractBlack, {1, 1, 1, 1}, surfaces);
        if (black > 65535)
            QVERIFY(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 0; }));
        fillStagePlane(plane, frame.view, table, JobSubtractBlack | JobSuppressMosaic,
                       {1.5, 1, 1, 1}, surfaces);
        if (black > 65535)
            QVERIFY(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 0; }));
        ZoneStatistics zones;
        ::zoneStatistics(frame.view, table, kInt32Max, kInt32Max, 16, zones);
        if (black > 65535)
            QCOMPARE(zones[0].cleanPixels, 0.0);
    }

    // A visible area that reaches past the frame (or starts outside it) is walked only where it
    // overlaps the frame.
    void visibleAreaPastTheFrame_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("counted");
        QTest::newRow("inside") << 2 << 4 << 20 << 30 << 600;
        QTest::newRow("past the last row and column") << 30 << 40 << 200 << 300 << 10 * 24;
        QTest::newRow("starts below the frame") << 500 << 0 << 40 << 64 << 0;
        QTest::newRow("starts right of the frame") << 0 << 65535 << 40 << 65535 << 0;
        QTest::newRow("largest 16-bit values") << 65535 << 65535 << 65535 << 65535 << 0;
    }
    void visibleAreaPastTheFrame() {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, counted);
        TestFrame frame(40, 64, top, left, rows, columns);
        frame.view.zeroMeansDefective = true;
        frame.fill([](int row, int column) { return std::uint16_t((row * 7 + column) % 5 == 0 ? 0 : 900); });
        removeZeroPixels(frame.view);
        LevelTable table;
        setupLevels(table, frame.view, 0);
        ChannelHistogram histogram;
        channelHistogram(histogram, frame.view, table);
        std::uint64_t total = 0;
        for (std::uint32_t v = 0; v < ChannelHistogram::kValues; ++v)
            for (std::uint32_t c = 0; c < 4; ++c)
                total += histogram.count(v, c);
        QCOMPARE(total, std::uint64_t(counted));
        ZoneStatistics zones;
        ::zoneStatistics(frame.view, table, 65535, 65535, 16, zones);
        if (counted == 0)
            QCOMPARE(zones[0].blockPixels, 0.0);
    }

    // Crop edges from the active area and margins, in 64 bits held to the int32 range; edges
    // too far apart for a rectangle raise the toolkit's overflow error, which the conversion
    // reports as a failed write.
    void cropEdges_data() {
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QPoint>("bottomRight");
        QTest::addColumn<QVector<int>>("edges"); // top, left, bottom, right; empty: throws
        QTest::newRow("8 all round") << QPoint(8, 8) << QPoint(8, 8) << QVector<int>{18, 28, 4002, 6022};
        QTest::newRow("largest margins")
            << QPoint(kInt32Max, kInt32Max) << QPoint(kInt32Max, kInt32Max)
            << QVector<int>{kInt32Max, kInt32Max, 4010 - kInt32Max, 6030 - kInt32Max};
        QTest::newRow("smallest margins")
            << QPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::min())
            << QPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::min())
            << QVector<int>{};
    }
    void cropEdges() {
        QFETCH(QPoint, topLeft);
        QFETCH(QPoint, bottomRight);
        QFETCH(QVector<int>, edges);
        const dng_rect area(10, 20, 4010, 6030);
        if (edges.isEmpty()) {
            QVERIFY_EXCEPTION_THROWN(cropRectangle(area, topLeft, bottomRight), dng_exception);
            return;
        }
        const dng_rect crop = cropRectangle(area, topLeft, bottomRight);
        QCOMPARE((QVector<int>{crop.t, crop.l, crop.b, crop.r}), edges);
    }

    // Which black meets which white: the highest position black (the override where there is
    // one; with subtraction also channel 0's black) against the file's own white level, held at
    // the 16-bit range and named first, then against the white level to be written.
    void levelConflicts_data() {
        QTest::addColumn<QVector<int>>("positionBlacks"); // one value: every position
        QTest::addColumn<int>("channel0Black");
        QTest::addColumn<uint>("sampleMaximum");
        QTest::addColumn<int>("linearMaximum");
        QTest::addColumn<uint>("white");
        QTest::addColumn<bool>("subtract");
        QTest::addColumn<QVector<qint64>>("conflict"); // black, white; empty: none
        const QVector<qint64> none;
        QTest::newRow("black below both") << QVector<int>{256} << 256 << 4095u << 0 << 3000u
                                          << false << none;
        QTest::newRow("black above the file's white")
            << QVector<int>{20000} << 20000 << 16383u << 0 << 8191u << false
            << QVector<qint64>{20000, 16383};
        QTest::newRow("black at the file's white, subtracted")
            << QVector<int>{4095} << 4095 << 4095u << 0 << 4095u << true
            << QVector<qint64>{4095, 4095};
        QTest::newRow("black at the white to be written")
            << QVector<int>{3000} << 3000 << 4095u << 0 << 3000u << false
            << QVector<qint64>{3000, 3000};
        QTest::newRow("one position's black above the white to be written")
            << QVector<int>{256, 256, 256, 256, 256, 256, 256, 3500} << 256 << 4095u << 0
            << 3000u << false << QVector<qint64>{3500, 3000};
        QTest::newRow("file white past 16 bits held at 65535")
            << QVector<int>{70000} << 70000 << 0xFFFFFFFFu << 0 << 65535u << false
            << QVector<qint64>{70000, 65535};
        QTest::newRow("linear maximum raises the file's white")
            << QVector<int>{5000} << 5000 << 4095u << 16383 << 16383u << false << none;
        QTest::newRow("largest int32 black")
            << QVector<int>{kInt32Max} << kInt32Max << 4095u << 0 << 4095u << true
            << QVector<qint64>{kInt32Max, 4095};
        QTest::newRow("channel 0's black counts only when subtracted")
            << QVector<int>{256} << 5000 << 4095u << 0 << 3000u << false << none;
        QTest::newRow("channel 0's black above the white, subtracted")
            << QVector<int>{256} << 5000 << 4095u << 0 << 3000u << true
            << QVector<qint64>{5000, 4095};
    }
    void levelConflicts() {
        QFETCH(QVector<int>, positionBlacks);
        QFETCH(int, channel0Black);
        QFETCH(uint, sampleMaximum);
        QFETCH(int, linearMaximum);
        QFETCH(uint, white);
        QFETCH(bool, subtract);
        QFETCH(QVector<qint64>, conflict);
        TestFrame frame(12, 12, 0, 0, 12, 12);
        frame.view.sampleMaximum = sampleMaximum;
        frame.view.linearMaximum = linearMaximum;
        LevelTable table;
        table.positionBlack.fill(positionBlacks[0]);
        for (int n = 0; n < positionBlacks.size(); ++n)
            table.positionBlack[n] = positionBlacks[n];
        table.channelBlack = {channel0Black, positionBlacks[0], positionBlacks[0], positionBlacks[0]};
        std::copy(table.positionBlack.begin(), table.positionBlack.end(),
                  table.declaredPositionBlack.begin());
        std::copy(table.channelBlack.begin(), table.channelBlack.end(),
                  table.declaredChannelBlack.begin());
        const LevelConflict found = levelConflict(frame.view, table, white, subtract);
        QCOMPARE(found.found, !conflict.isEmpty());
        if (found.found)
            QCOMPARE((QVector<qint64>{found.black, found.white}), conflict);
    }

    // With mosaic suppression the white level is scaled by the channel gains; a gain below 1
    // can bring it below another channel's black, and the file then fails as well. The scaled
    // level never leaves the 16-bit range.
    void gainScaledWhiteMeetsTheBlacks_data() {
        QTest::addColumn<QVector<double>>("gains");
        QTest::addColumn<uint>("white");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("gains 1") << QVector<double>{1, 1, 1, 1} << 1050u << false;
        QTest::newRow("gain 0.5 below channel 1's black")
            << QVector<double>{0.5, 0.5, 0.5, 0.5} << 950u << true;
        QTest::newRow("gain 1000 held at 65535")
            << QVector<double>{1000, 1, 1, 1} << 65535u << false;
    }
    void gainScaledWhiteMeetsTheBlacks() {
        QFETCH(QVector<double>, gains);
        QFETCH(uint, white);
        QFETCH(bool, conflict);
        TestFrame frame(12, 12, 0, 0, 12, 12);
        frame.view.sampleMaximum = 0xFFFFFFFFu;
        frame.view.blackPattern = {};
        frame.view.blackPattern[0] = 100;
        frame.view.blackPattern[1] = 1000;
        frame.view.blackPattern[2] = 100;
        frame.view.blackPattern[3] = 1000;
        LevelTable table;
        setupLevels(table, frame.view, -1);
        // Channel 1 and 3 (black 1000) top out below their black, channel 0 (black 100) at 1050.
        const LevelMaxima levels{1050, 1050, 900, 1000, 900};
        const std::uint32_t scaled =
            gainScaledWhiteLevel(frame.view, table, levels, {gains[0], gains[1], gains[2], gains[3]});
        QCOMPARE(scaled, white);
        QCOMPARE(levelConflict(frame.view, table, scaled, false).found, conflict);
    }

    // A black level at or above the white level, from the file or from the override, with and
    // without black subtraction, 16-bit and float: the file fails as undecodable with both
    // levels named, is counted as an error, and nothing is left in the output folder.
    void impossibleLevelsFail_data() {
        QTest::addColumn<QString>("file"); // a reproducer, or empty for flatDng
        QTest::addColumn<uint>("fileBlack");
        QTest::addColumn<uint>("fileWhite");
        QTest::addColumn<int>("blackOverride");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("reason"); // a pattern of the text after the file's name
        struct Levels {
            const char* name;
            uint black;
            uint white;
            int blackOverride;
            const char* reason;
        };
        const Levels cases[] = {
            {"file black above white", 20000, 16383, -1,
             "black level 20000 is not below the white level 16383"},
            {"file black at white", 4095, 4095, -1,
             "black level 4095 is not below the white level 4095"},
            {"override above white", 256, 4095, 4096,
             "black level 4096 is not below the white level 4095"},
            {"override at the white taken from the data", 256, 4095, 2047,
             "black level 2047 is not below the white level 2047"},
            {"file black 2^32 - 1, named as declared", 0xFFFFFFFFu, 4095, -1,
             "black level 4294967295 is not below the white level 4095"},
        };
        for (int flags : {0, int(JobSubtractBlack), int(JobFloatData),
                          int(JobFloatData | JobSubtractBlack), int(JobSuppressMosaic)})
            for (const Levels& c : cases)
                QTest::addRow("%s, %s", c.name, qPrintable(flagsName(flags)))
                    << QString() << c.black << c.white << c.blackOverride << flags
                    << QRegularExpression::escape(QString::fromLatin1(c.reason));
        // A black of 2^31, past the largest int32 the level table holds, is named as the file
        // declares it.
        QTest::newRow("black 0x80000000, subtracted")
            << reproducer("dng_black_level_80000000.dng") << 0u << 0u << -1 << int(JobSubtractBlack)
            << QStringLiteral("black level 2147483648 is not below the white level 4095");
    }
    void impossibleLevelsFail() {
        QFETCH(QString, file);
        QFETCH(uint, fileBlack);
        QFETCH(uint, fileWhite);
        QFETCH(int, blackOverride);
        QFETCH(int, flags);
        QFETCH(QString, reason);
        QTemporaryDir sources;
        QTemporaryDir output;
        QVERIFY(sources.isValid() && output.isValid());
        if (file.isEmpty())
            file = flatDng(sources.path(), fileBlack, fileWhite);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        Orvane_ProcessingThread worker(1, 2, false);
        ORV_job_item job(file, 1);
        job.flags = flags | JobCompressLossless | JobOverwriteExisting;
        job.blackLevel = blackOverride;
        job.outputDir = output.path();
        job.outputFileName = QFileInfo(file).completeBaseName();
        const WorkerRun run = runJob(worker, job);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 20}));
        QCOMPARE(run.finished, 1);
        const QString text = processingMessages.value(20).arg(run.texts.last());
        const QRegularExpression expected(
            QStringLiteral("^Could not decode %1: %2$")
                .arg(QRegularExpression::escape(QFileInfo(file).fileName()), reason));
        QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(statusCategory(run.codes.last()), StatsErrors);
        QCOMPARE(QDir(output.path())
                     .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The levels written for ordinary files, read back from the DNG: without subtraction the
    // white level taken from the data and the file's (or the override's) black; with it the
    // white level lowered by that black and no black level. Float DNGs carry the same levels.
    void writtenLevels_data() {
        QTest::addColumn<int>("blackOverride");
        QTest::addColumn<int>("flags");
        QTest::addColumn<double>("white");
        QTest::addColumn<QVector<double>>("blacks");
        for (int flags : {0, int(JobFloatData)}) {
            const QString kind = flagsName(flags);
            QTest::addRow("file black, %s", qPrintable(kind))
                << -1 << flags << 2047.0 << QVector<double>{256};
            QTest::addRow("file black subtracted, %s", qPrintable(kind))
                << -1 << (flags | JobSubtractBlack) << 1791.0 << QVector<double>{};
            QTest::addRow("override 100, %s", qPrintable(kind))
                << 100 << flags << 2047.0 << QVector<double>{100};
            QTest::addRow("override 100 subtracted, %s", qPrintable(kind))
                << 100 << (flags | JobSubtractBlack) << 1947.0 << QVector<double>{};
            QTest::addRow("override 0, %s", qPrintable(kind))
                << 0 << flags << 2047.0 << QVector<double>{0};
        }
    }
    void writtenLevels() {
        QFETCH(int, blackOverride);
        QFETCH(int, flags);
        QFETCH(double, white);
        QFETCH(QVector<double>, blacks);
        QTemporaryDir sources;
        QTemporaryDir output;
        QVERIFY(sources.isValid() && output.isValid());
        const QString file = flatDng(sources.path(), 256, 4095);
        Orvane_ProcessingThread worker(1, 2, false);
        const Run run = convert(worker, file, output.path(),
                                flags | JobCompressLossless | JobOverwriteExisting, blackOverride);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const dng_test::RawLevels levels = levelsOf(run.output);
        QVERIFY(levels.found);
        QCOMPARE(levels.floatSamples, (flags & JobFloatData) != 0);
        QCOMPARE(levels.bitsPerSample, (flags & JobFloatData) ? 32u : 16u);
        QVERIFY(levels.whiteGiven);
        QCOMPARE(double(levels.white), white);
        QCOMPARE(blacksOf(levels), blacks);
    }

    // The file's white level stands when it is at or above every visible sample; a declared 0,
    // or one below the highest sample, counts as none: the smallest 2^n - 1 that holds the
    // highest sample takes its place.
    void usableSampleMaximum_data() {
        QTest::addColumn<uint>("declared");
        QTest::addColumn<QVector<int>>("samples");
        QTest::addColumn<uint>("usable");
        QTest::newRow("above the samples") << 4095u << QVector<int>{300, 2000} << 4095u;
        QTest::newRow("at the highest sample") << 4095u << QVector<int>{300, 4095} << 4095u;
        QTest::newRow("far above the samples") << 0xFFFFFFFFu << QVector<int>{65535} << 0xFFFFFFFFu;
        QTest::newRow("4095 below samples up to 36142")
            << 4095u << QVector<int>{300, 36142} << 65535u;
        QTest::newRow("15000, one sample at 15001") << 15000u << QVector<int>{300, 15001} << 16383u;
        QTest::newRow("0 over 12-bit samples") << 0u << QVector<int>{300, 3000} << 4095u;
        QTest::newRow("0 over samples up to 4096") << 0u << QVector<int>{4096} << 8191u;
        QTest::newRow("0 over samples up to 65535") << 0u << QVector<int>{65535} << 65535u;
    }
    void usableSampleMaximum() {
        QFETCH(uint, declared);
        QFETCH(QVector<int>, samples);
        QFETCH(uint, usable);
        ChannelHistogram histogram;
        for (int i = 0; i < samples.size(); ++i)
            ++histogram.data()[std::size_t(samples[i]) * ChannelHistogram::kChannels +
                               std::size_t(i) % ChannelHistogram::kChannels];
        QCOMPARE(::usableSampleMaximum(histogram, declared), usable);
    }

    // The white level written over samples that rise to `top`, with the file's WhiteLevel tag
    // at, above, below and (0) without a value: never below the samples, and taken as before
    // where the file's level holds them.
    void writtenWhiteLevelHoldsTheSamples_data() {
        QTest::addColumn<unsigned>("bits");
        QTest::addColumn<qint64>("whiteTag"); // -1: no tag
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("lossless");
        QTest::addColumn<double>("white");
        QTest::newRow("WhiteLevel 0, 12-bit tag, 16-bit lossless data up to 36142")
            << 12u << qint64(0) << 36142 << true << 36142.0;
        QTest::newRow("WhiteLevel 4095 below samples up to 36142")
            << 16u << qint64(4095) << 36142 << false << 36142.0;
        QTest::newRow("WhiteLevel 15000, samples up to 15001")
            << 16u << qint64(15000) << 15001 << false << 15001.0;
        QTest::newRow("no WhiteLevel, 16-bit samples up to 36142")
            << 16u << qint64(-1) << 36142 << false << 36142.0;
        QTest::newRow("WhiteLevel 40000 above samples up to 15000: half of it, as before")
            << 16u << qint64(40000) << 15000 << false << 20000.0;
        QTest::newRow("WhiteLevel 4095 at the highest sample")
            << 16u << qint64(4095) << 4095 << false << 4095.0;
    }
    void writtenWhiteLevelHoldsTheSamples() {
        QFETCH(unsigned, bits);
        QFETCH(qint64, whiteTag);
        QFETCH(int, top);
        QFETCH(bool, lossless);
        QFETCH(double, white);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = rampDng(folder.path(), QStringLiteral("ramp-levels.dng"), bits,
                                     whiteTag, static_cast<std::uint16_t>(top), lossless);
        QVERIFY(!file.isEmpty());
        Orvane_ProcessingThread worker(1, 2, false);
        const Run run =
            convert(worker, file, folder.path(), JobCompressLossless | JobOverwriteExisting);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const dng_test::RawLevels levels = levelsOf(run.output);
        QVERIFY(levels.found && levels.whiteGiven);
        QCOMPARE(double(levels.white), white);
        QCOMPARE(blacksOf(levels), QVector<double>{256});
    }

    // DNGs whose white level lies at or beyond 2^31 - 1 convert, with channel equalisation
    // too; the white level written is held at 65535, the largest 16-bit sample, and the file's
    // black stays as it is.
    void extremeLevelFilesConvert_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::newRow("white 0x7FFFFFFF") << reproducer("dng_white_level_7fffffff.dng")
                                          << int(JobSuppressMosaic);
        QTest::newRow("white 0x80000000") << reproducer("dng_white_level_80000000.dng")
                                          << int(JobSuppressMosaic);
        QTest::newRow("white 0xFFFFFFFF") << reproducer("dng_white_level_ffffffff.dng")
                                          << int(JobSuppressMosaic | JobEqualize);
        QTest::newRow("white 0xFFFFFFFF, plain")
            << reproducer("dng_white_level_ffffffff.dng") << 0;
        QTest::newRow("white 0xFFFFFFFF, float")
            << reproducer("dng_white_level_ffffffff.dng") << int(JobFloatData);
    }
    void extremeLevelFilesConvert() {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Orvane_ProcessingThread worker(1, 2, false);
        const Run run = convert(worker, file, folder.path(),
                                flags | JobCompressLossless | JobOverwriteExisting);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        const dng_test::RawLevels levels = levelsOf(run.output);
        QVERIFY(levels.found);
        QCOMPARE(levels.white, std::uint64_t(65535));
        QCOMPARE(blacksOf(levels), QVector<double>{256});
    }

    // The writer's own guard: a black subtracted from a white level it is not below leaves no
    // range and fails the write instead of wrapping the written white level.
    void writerRefusesSubtractedBlackAtWhite_data() {
        QTest::addColumn<int>("black");
        QTest::addColumn<int>("white");
        QTest::newRow("black above white") << 20000 << 16383;
        QTest::newRow("black at white") << 4095 << 4095;
    }
    void writerRefusesSubtractedBlackAtWhite() {
        QFETCH(int, black);
        QFETCH(int, white);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        dng_host host;
        std::unique_ptr<dng_image> image =
            std::make_unique<dng_simple_image>(dng_rect(16, 16), 1, ttShort, host.Allocator());
        std::unique_ptr<dng_exif> exif = host.Make_dng_exif();
        LevelTable table;
        table.channelBlack.fill(black);
        table.positionBlack.fill(black);
        QFile file(folder.filePath(QStringLiteral("levels.dng")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY_EXCEPTION_THROWN(writeDng(file.handle(), QStringLiteral("levels.dng"),
                                          JobSubtractBlack, table, white, dng_rect(16, 16),
                                          QPoint(), QPoint(), 0, QStringLiteral("Test"),
                                          QByteArray(), ExifTagStore(), image, exif, host),
                                 dng_exception);
        QCOMPARE(QFileInfo(file.fileName()).size(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestFileLevels)
#include "test_file_levels.moc"
