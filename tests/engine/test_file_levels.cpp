// Levels and sizes as a file may give them, up to the ends of their 32-bit ranges: the zone
// thresholds, the black levels, a visible area outside the frame and the crop edges stay within
// their ranges (the sanitizer build turns any overflow or stray read into a
// failure), and DNGs with such levels convert through the worker.

#include "conversion_support.h"
#include "dng_output.h"
#include "levels.h"
#include "processing_thread.h"
#include "worker_run.h"
#include "stage_fill.h"
#include "test_frame.h"
#include "zone_statistics.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_rect.h"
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
            int flags) {
    ORV_job_item job(input, 1);
    job.flags = flags;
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
        QTest::newRow("Bayer 256") << false << 200u << 56u << 256;
        QTest::newRow("Bayer 2^31 - 1") << false << 0x7FFFFFFFu << 0u << kInt32Max;
        QTest::newRow("Bayer 2^31") << false << 0x80000000u << 0u << kInt32Max;
        QTest::newRow("Bayer sum past 2^32") << false << 0xFFFFFFF0u << 0x20u << kInt32Max;
        QTest::newRow("X-Trans 2^31") << true << 0x7FFFFFFFu << 1u << kInt32Max;
        QTest::newRow("X-Trans sum past 2^32") << true << 0xFFFFFFFFu << 0xFFFFFFFFu << kInt32Max;
    }
    void blackLevelsAtTheirLimits() {
        QFETCH(bool, xtrans);
        QFETCH(uint, base);
        QFETCH(uint, entry);
        QFETCH(int, black);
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
        for (int n = 0; n < 36; ++n)
            QCOMPARE(table.positionBlack[n], black);
        QCOMPARE(table.channelBlack[0], black);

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

    // DNGs whose white level lies at or beyond 2^31 - 1 convert with channel equalisation; the
    // white level written is at least half the file's (the floor of the top level) and no more
    // than the file's. A black level of 2^31 lies above every sample: black-subtracted, they
    // become 0.
    void extremeLevelFilesConvert_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        QTest::addColumn<uint>("fileWhite");
        QTest::newRow("white 0x7FFFFFFF") << reproducer("dng_white_level_7fffffff.dng")
                                          << int(JobSuppressMosaic) << 0x7FFFFFFFu;
        QTest::newRow("white 0x80000000") << reproducer("dng_white_level_80000000.dng")
                                          << int(JobSuppressMosaic) << 0x80000000u;
        QTest::newRow("white 0xFFFFFFFF") << reproducer("dng_white_level_ffffffff.dng")
                                          << int(JobSuppressMosaic | JobEqualize) << 0xFFFFFFFFu;
        QTest::newRow("black 0x80000000") << reproducer("dng_black_level_80000000.dng")
                                          << int(JobSubtractBlack) << 4095u;
    }
    void extremeLevelFilesConvert() {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QFETCH(uint, fileWhite);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Orvane_ProcessingThread worker(1, 2, false);
        const Run run = convert(worker, file, folder.path(),
                                flags | JobCompressLossless | JobOverwriteExisting);
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));

        Kavorin written;
        QCOMPARE(written.open_file(QFile::encodeName(run.output).constData()), 0);
        QCOMPARE(written.unpack(), 0);
        if (flags & JobSubtractBlack) {
            const std::size_t count = std::size_t(written.frameRows) * written.frameColumns;
            QVERIFY(std::all_of(written.frameSamples, written.frameSamples + count,
                                [](std::uint16_t v) { return v == 0; }));
        } else {
            QVERIFY2(written.sampleMaximum >= (fileWhite >> 1),
                     qPrintable(QString::number(written.sampleMaximum, 16)));
            QVERIFY(written.sampleMaximum <= fileWhite);
        }
    }
};

QTEST_GUILESS_MAIN(TestFileLevels)
#include "test_file_levels.moc"
