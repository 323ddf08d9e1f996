// Zero repair, zone statistics, channel gains, the gain test, gain surfaces and the stage fill.

#include "gain_surface.h"
#include "levels.h"
#include "records.h"
#include "stage_fill.h"
#include "test_frame.h"
#include "dng_threaded_host.h"
#include "stage_image.h"
#include "zone_statistics.h"

#include "dng/dng_pixel_buffer.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using Gains = std::array<double, 4>;
using Grid = QVector<int>;
// Lets the std::array gains type serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Gains)

namespace {

// The conversion's order: levels, then the zone statistics with its thresholds, then the
// global gains from the inner zones.
struct Measured {
    LevelTable table;
    ZoneStatistics zones;
    // -1 lets globalChannelGains choose the reference channel and write it back. The gain-rule
    // rows show that a reference passed in is kept.
    int reference = -1;
    bool gainsFound = false;
};

// Runs the measuring steps on one frame in order. It sets up levels with -1 passed to setupLevels,
// builds the per-channel histogram, and finds level maxima given half the sample maximum (4095 >>
// 1 = 2047). It then derives the white level and thresholds, gathers zone statistics with a
// minimum signal of 16, and takes the global gains from record 0, which holds the totals of the
// inner zones.
Measured measure(const RawFrameView& frame) {
    Measured m;
    setupLevels(m.table, frame, -1);
    ChannelHistogram histogram;
    channelHistogram(histogram, frame, m.table);
    const LevelMaxima levels =
        levelMaxima(histogram, static_cast<std::int32_t>(frame.sampleMaximum >> 1), 1);
    const std::uint32_t white = whiteLevel(frame, levels);
    const ZoneThresholds thresholds = zoneThresholds(levels, white, frame.linearMaximum);
    zoneStatistics(frame, m.table, thresholds.hi, thresholds.lo, 16, m.zones);
    m.gainsFound = globalChannelGains(m.zones[0], m.reference);
    return m;
}

// A Bayer frame with black 256 whose channels see the scene with the given sensitivity at
// each visible position; margins of 4 rows and 6 columns hold dark samples.
TestFrame sensorFrame(int visibleRows, int visibleColumns,
                      const std::function<double(int channel, double x, double y)>& sensitivity,
                      const std::function<double(double x, double y)>& scene) {
    // The frame is visibleRows + 8 by visibleColumns + 12, with the visible area at row 4, column
    // 6: 4 rows above and below and 6 columns on each side. Black is 256 at all four pattern
    // positions.
    TestFrame frame(visibleRows + 8, visibleColumns + 12, 4, 6, visibleRows, visibleColumns);
    for (int c = 0; c < 4; ++c)
        frame.view.blackPattern[c] = 256;
    frame.fill([&](int r, int c) -> std::uint16_t {
        // x and y are visible coordinates scaled by the visible size. The visible area spans 0 to
        // just under 1, and margin samples get values below 0 or at 1 and above.
        const double x = c - 6;
        const double y = r - 4;
        // patternColor is a 6 x 6 table read by row and column modulo 6, which serves both 2 x 2
        // and 6 x 6 mosaics.
        const int channel = frame.view.patternColor[(r % 6) * 6 + c % 6];
        // Each sample is the scene times that channel's sensitivity plus black, rounded to the
        // nearest integer: scene 1000 at sensitivity 1.08 gives 1336.
        const double value = scene(x / visibleColumns, y / visibleRows) *
                                 sensitivity(channel, x / visibleColumns, y / visibleRows) +
                             256.0;
        return static_cast<std::uint16_t>(std::lround(value));
    });
    return frame;
}

// Mean relative difference of each sample from the mean of its 2 x 2 cell, over the inner
// visible area: the strength of the mosaic pattern.
double patternStrength(const StagePlane& plane, int top, int left, int rows, int columns) {
    // Each 2 x 2 cell adds the relative deviation of its four samples from their mean. cells
    // counts samples, so the result is a mean over samples: the cell 1000, 900, 1100, 1000 has
    // mean 1000 and adds 0.2 over 4 samples. An eighth of the rows and columns on each side is
    // skipped.
    double total = 0;
    int cells = 0;
    for (int r = top + rows / 8; r + 1 < top + rows - rows / 8; r += 2) {
        for (int c = left + columns / 8; c + 1 < left + columns - columns / 8; c += 2) {
            double v[4];
            for (int k = 0; k < 4; ++k) {
                // rowBytes is a byte stride, so the row is found through a byte pointer. k / 2
                // picks the cell's row and k % 2 picks its column.
                const auto* row = reinterpret_cast<const std::uint16_t*>(
                    static_cast<const unsigned char*>(plane.pixels) + (r + k / 2) * plane.rowBytes);
                v[k] = row[c + k % 2];
            }
            const double mean = (v[0] + v[1] + v[2] + v[3]) / 4;
            for (double value : v)
                total += std::fabs(value - mean) / mean;
            cells += 4;
        }
    }
    return total / cells;
}

} // namespace

// Each slot with a _data partner runs once per row added there.
class TestEqualisation : public QObject {
    Q_OBJECT
private slots:
    // A 4 x 4 visible area at frame (1, 1) inside margins of 7s; zeros are defective.
    void zeroRepair_data() {
        // Grids are the 4 x 4 visible area in row-major order. A zero takes the integer mean of
        // its non-zero upper, left and upper-left visible neighbours. Repairs go in reading order,
        // so repaired values feed later zeros. For example, 20, 30 and 10 give 20, and 2, 2 and 1
        // give 1. A zero under 5 whose left neighbours are zero gets 5, not 5 / 3. A zero whose
        // only neighbours are zeros or margin stays 0.
        QTest::addColumn<Grid>("input");
        QTest::addColumn<Grid>("expected");
        QTest::addColumn<bool>("defectiveZeros");
        QTest::newRow("corner zero with zero neighbours stays 0 (margins not used)")
            << Grid{0, 0, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}
            << Grid{0, 0, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9} << true;
        QTest::newRow("mean of upper, left and upper-left")
            << Grid{10, 20, 9, 9, 30, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}
            << Grid{10, 20, 9, 9, 30, 20, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9} << true;
        QTest::newRow("a zero right of a repaired zero takes the repaired value")
            << Grid{10, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}
            << Grid{10, 10, 10, 10, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9} << true;
        QTest::newRow("zero column below a value")
            << Grid{0, 5, 9, 9, 0, 0, 9, 9, 0, 0, 9, 9, 0, 0, 9, 9}
            << Grid{0, 5, 9, 9, 0, 5, 9, 9, 0, 5, 9, 9, 0, 5, 9, 9} << true;
        QTest::newRow("integer mean") << Grid{1, 2, 9, 9, 2, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}
                                      << Grid{1, 2, 9, 9, 2, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9} << true;
        QTest::newRow("zeros kept when they are real samples")
            << Grid{10, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}
            << Grid{10, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9} << false;
    }
    void zeroRepair() {
        QFETCH(Grid, input);
        QFETCH(Grid, expected);
        QFETCH(bool, defectiveZeros);
        // Puts a 4 x 4 visible area at frame (1, 1). The margin is 7 and must be unchanged
        // afterwards.
        TestFrame frame(6, 6, 1, 1, 4, 4);
        frame.view.zeroMeansDefective = defectiveZeros;
        frame.fill([&](int r, int c) {
            const bool visible = r >= 1 && r < 5 && c >= 1 && c < 5;
            return std::uint16_t(visible ? input[(r - 1) * 4 + c - 1] : 7);
        });
        removeZeroPixels(frame.view);
        Grid result;
        for (int r = 1; r < 5; ++r)
            for (int c = 1; c < 5; ++c)
                result << frame.at(r, c);
        QCOMPARE(result, expected);
        QCOMPARE(int(frame.at(0, 0)), 7);
    }

    // 240 x 160 visible: zones of 24 x 16, two block rows and two block columns per zone,
    // except in the last zone row and column, where a block would end on the last visible
    // row or column and is not taken.
    void zoneGridAndBlocks_data() {
        // Records are numbered from 1 in rows of 10, so record 11 starts the second zone row and
        // record 91 starts the last. Centres are in visible coordinates: the first zone spans
        // columns 0..15 and rows 0..23, giving (8, 12). Blocks are 8 columns by 12 rows, or 96
        // samples, so a full zone holds four. The last zone column and the last zone row keep 2,
        // and the last zone keeps 1.
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("centreX");
        QTest::addColumn<int>("centreY");
        QTest::addColumn<double>("blockPixels");
        QTest::newRow("first zone") << 1 << 8 << 12 << 4 * 96.0;
        QTest::newRow("second zone, same zone row") << 2 << 24 << 12 << 4 * 96.0;
        QTest::newRow("last zone of the first row") << 10 << 152 << 12 << 2 * 96.0;
        QTest::newRow("first zone of the second row") << 11 << 8 << 36 << 4 * 96.0;
        QTest::newRow("last zone row") << 91 << 8 << 228 << 2 * 96.0;
        QTest::newRow("last zone") << 100 << 152 << 228 << 1 * 96.0;
    }
    void zoneGridAndBlocks() {
        QFETCH(int, record);
        QFETCH(int, centreX);
        QFETCH(int, centreY);
        QFETCH(double, blockPixels);
        // A uniform scene of 1000 over black 256 keeps every block clean, so kept and clean pixels
        // equal block pixels in each record.
        TestFrame frame = sensorFrame(240, 160, [](int, double, double) { return 1.0; },
                                      [](double, double) { return 1000.0; });
        const Measured m = measure(frame.view);
        const ZoneRecord& zone = m.zones[static_cast<std::size_t>(record)];
        QCOMPARE(zone.centreX, centreX);
        QCOMPARE(zone.centreY, centreY);
        QCOMPARE(zone.blockPixels, blockPixels);
        QCOMPARE(zone.keptPixels, blockPixels);
        QCOMPARE(zone.cleanPixels, blockPixels);
        // The total holds the 8 x 8 inner zones, all of full size.
        QCOMPARE(m.zones[0].blockPixels, 64 * 4 * 96.0);
        // Record 0 is centred on the visible area: 160 / 2 = 80 and 240 / 2 = 120.
        QCOMPARE(m.zones[0].centreX, 80);
        QCOMPARE(m.zones[0].centreY, 120);
    }

    void smallAreaLaysOutFewerZones() {
        // 95 columns: zones 10 wide start at 0..80 (below 95 - 9), so 9 zones per row.
        TestFrame frame = sensorFrame(100, 95, [](int, double, double) { return 1.0; },
                                      [](double, double) { return 1000.0; });
        const Measured m = measure(frame.view);
        // Record 9 is the ninth zone, starting at column 80 with centre 85. With 100 rows the same
        // rule gives 10 zone rows, so records 1..90 are used and record 91 keeps its defaults of
        // gain 1 and no pixels.
        QCOMPARE(m.zones[9].centreX, 85);
        QCOMPARE(m.zones[10].centreX, 5); // the second zone row starts at record 10
        QCOMPARE(m.zones[10].centreY, 15);
        QCOMPARE(m.zones[91].centreX, 0); // never laid out: initial state
        QCOMPARE(m.zones[91].gain[2], 1.0);
        QCOMPARE(m.zones[91].blockPixels, 0.0);
    }

    // One block's samples decide whether it is dropped, kept or clean.
    void blockRules_data() {
        // The odd sample replaces one sample of a 96-sample block. A sample above hi drops the
        // whole block, removing its 96 samples from the kept and block counts. A sample above lo
        // keeps the block but it is no longer clean, and the same holds for a sample less than
        // minSignal above black. Both limits are inclusive: hi and lo themselves are allowed, and
        // 272 = 256 + 16 is clean.
        QTest::addColumn<int>("oddSample");
        QTest::addColumn<double>("kept");
        QTest::addColumn<double>("clean");
        // hi = 4000, lo = 3000, minSignal 16, black 256; the rest of the block at 1256.
        QTest::newRow("all ordinary") << 1256 << 96.0 << 96.0;
        QTest::newRow("one sample above hi drops the block") << 4001 << 0.0 << 0.0;
        QTest::newRow("hi itself is kept") << 4000 << 96.0 << 0.0;
        QTest::newRow("above lo is kept but not clean") << 3001 << 96.0 << 0.0;
        QTest::newRow("lo itself is clean") << 3000 << 96.0 << 96.0;
        QTest::newRow("less than 16 above black is not clean") << 271 << 96.0 << 0.0;
        QTest::newRow("16 above black is clean") << 272 << 96.0 << 96.0;
        QTest::newRow("below black counts 0 and is not clean") << 100 << 96.0 << 0.0;
    }
    void blockRules() {
        QFETCH(int, oddSample);
        QFETCH(double, kept);
        QFETCH(double, clean);
        // zoneStatistics is called directly below, so hi and lo are fixed rather than derived.
        // Zone 12 is the second zone of the second row, covering visible rows 24..47 and columns
        // 16..31. Its other three blocks always count 3 x 96.
        TestFrame frame = sensorFrame(240, 160, [](int, double, double) { return 1.0; },
                                      [](double, double) { return 1000.0; });
        // Last sample of the first block of zone 12 (visible rows 24..35, columns 16..23).
        frame.at(4 + 35, 6 + 23) = static_cast<std::uint16_t>(oddSample);
        LevelTable table;
        setupLevels(table, frame.view, -1);
        ZoneStatistics zones;
        zoneStatistics(frame.view, table, 4000, 3000, 16, zones);
        QCOMPARE(zones[12].keptPixels, 3 * 96.0 + kept);
        QCOMPARE(zones[12].blockPixels, 3 * 96.0 + kept);
        QCOMPARE(zones[12].cleanPixels, 3 * 96.0 + clean);
        // Kept sums hold black-subtracted samples, per channel.
        const double oddValue = std::max(oddSample - 256, 0);
        const int oddChannel = frame.view.patternColor[((4 + 35) % 6) * 6 + (6 + 23) % 6];
        // A 12 x 8 block on the 2 x 2 mosaic gives each channel 24 samples at 1000 after black, so
        // three blocks give 72000. The first block adds 23 ordinary samples, plus the odd one only
        // if the block is kept.
        double expectedSum = 3 * 24 * 1000.0 + (kept > 0 ? 23 * 1000.0 + oddValue : 0.0);
        QCOMPARE(zones[12].keptSum[static_cast<std::size_t>(oddChannel)], expectedSum);
    }

    // Statistics of one record (per channel sums and counts for both groups) and the result.
    void channelGainRules_data() {
        // A channel's mean is sum / count, and its gain is the reference mean over its own mean:
        // means 1000, 800, 500, 1000 with reference 0 give gains 1, 1.25, 2, 1. With more than
        // half clean, the clean sums are used at weight 1. Otherwise the kept sums are used at
        // weight 0.5, and with only a third kept nothing is found and the weight is 0. On equal
        // means the earlier channel stays the reference.
        QTest::addColumn<Gains>("sums");
        QTest::addColumn<Gains>("counts");
        QTest::addColumn<double>("cleanShare"); // clean pixels / block pixels
        QTest::addColumn<double>("keptShare");  // kept pixels / block pixels
        QTest::addColumn<int>("referenceIn");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("referenceOut");
        QTest::addColumn<double>("weight");
        QTest::addColumn<Gains>("gains");
        const Gains counts{100, 100, 100, 100};
        QTest::newRow("clean data, brightest channel is the reference")
            << Gains{100000, 80000, 50000, 100000} << counts << 0.6 << 1.0 << -1 << true << 0
            << 1.0 << Gains{1.0, 1.25, 2.0, 1.0};
        QTest::newRow("half clean is not enough: kept data at weight 0.5")
            << Gains{100000, 80000, 50000, 100000} << counts << 0.5 << 1.0 << -1 << true << 0
            << 0.5 << Gains{1.0, 1.25, 2.0, 1.0};
        QTest::newRow("no usable data") << Gains{100000, 80000, 50000, 100000} << counts << 0.0
                                        << 1.0 / 3.0 << -1 << false << -1 << 0.0
                                        << Gains{1.0, 1.0, 1.0, 1.0};
        QTest::newRow("equal means choose channel 0; all gains 1")
            << Gains{2000, 2000, 2000, 2000} << counts << 1.0 << 1.0 << -1 << true << 0 << 1.0
            << Gains{1.0, 1.0, 1.0, 1.0};
        QTest::newRow("a later channel wins only when strictly brighter")
            << Gains{2000, 3000, 3000, 2000} << counts << 1.0 << 1.0 << -1 << true << 1 << 1.0
            << Gains{1.5, 1.0, 1.0, 1.5};
        // Channel 3 with no samples takes channel 1's gain, while channel 2 with only 8 samples
        // counts as mean 0 and gets gain 1. A mean of 15 also gets gain 1, while a mean of 16 is
        // used: 32 / 16 = 2.
        QTest::newRow("channel 3 below 16 borrows channel 1 (x-trans)")
            << Gains{4000, 5000, 2000, 0} << Gains{100, 100, 100, 0} << 1.0 << 1.0 << -1 << true
            << 1 << 1.0 << Gains{1.25, 1.0, 2.5, 1.0};
        QTest::newRow("8 samples give mean 0 and gain 1")
            << Gains{4000, 5000, 800, 5000} << Gains{100, 100, 8, 100} << 1.0 << 1.0 << -1
            << true << 1 << 1.0 << Gains{1.25, 1.0, 1.0, 1.0};
        QTest::newRow("mean 15 gets gain 1, mean 16 a real gain")
            << Gains{1500, 3200, 1600, 3200} << counts << 1.0 << 1.0 << -1 << true << 1 << 1.0
            << Gains{1.0, 1.0, 2.0, 1.0};
        // A reference passed in is not replaced: its mean of 500 gives 500 / 1000 = 0.5 and 500 /
        // 800 = 0.625.
        QTest::newRow("given reference kept")
            << Gains{100000, 80000, 50000, 100000} << counts << 1.0 << 1.0 << 2 << true << 2
            << 1.0 << Gains{0.5, 0.625, 1.0, 0.5};
    }
    void channelGainRules() {
        QFETCH(Gains, sums);
        QFETCH(Gains, counts);
        QFETCH(double, cleanShare);
        QFETCH(double, keptShare);
        QFETCH(int, referenceIn);
        QFETCH(bool, found);
        QFETCH(int, referenceOut);
        QFETCH(double, weight);
        QFETCH(Gains, gains);
        ZoneRecord record;
        // Only the group the rule chooses holds the data: the other is all zero.
        const bool clean = cleanShare > 0.5;
        (clean ? record.cleanSum : record.keptSum) = sums;
        (clean ? record.cleanCount : record.keptCount) = counts;
        record.blockPixels = 960;
        // Shares become pixel counts out of 960; for example, 0.6 gives 576 clean pixels.
        record.cleanPixels = 960 * cleanShare;
        record.keptPixels = 960 * keptShare;
        int reference = referenceIn;
        QCOMPARE(globalChannelGains(record, reference), found);
        QCOMPARE(reference, referenceOut);
        QCOMPARE(record.weight, weight);
        QCOMPARE(record.gain, gains);
    }

    void zoneCoefficientsUseTheGlobalReference() {
        ZoneStatistics zones;
        zones[1].cleanSum = {3000, 2000, 2000, 2000};
        zones[1].cleanCount = {100, 100, 100, 100};
        zones[1].cleanPixels = zones[1].blockPixels = zones[1].keptPixels = 384;
        // Every zone is measured against the given reference 2: zone 1's means of 30, 20, 20, 20
        // give channel 0 the gain 20 / 30. A zone with no pixels keeps weight 0 and unit gains.
        zoneCoefficients(zones, 2);
        QCOMPARE(zones[1].gain, (Gains{2.0 / 3.0, 1.0, 1.0, 1.0}));
        QCOMPARE(zones[1].weight, 1.0);
        QCOMPARE(zones[2].weight, 0.0); // empty zone
        QCOMPARE(zones[2].gain, (Gains{1.0, 1.0, 1.0, 1.0}));
    }

    void gainDeviation_data() {
        QTest::addColumn<Gains>("gains");
        QTest::addColumn<bool>("passes");
        // The passing and failing values bracket the allowed distance from 1 on both sides: 1.25
        // and 0.75 pass, while 1.35 and 0.65 fail.
        QTest::newRow("within 0.3") << Gains{1.0, 1.0, 1.25, 0.8} << true;
        QTest::newRow("1.35 fails") << Gains{1.0, 1.35, 1.0, 1.0} << false;
        QTest::newRow("0.65 fails") << Gains{0.65, 1.0, 1.0, 1.0} << false;
        QTest::newRow("0.75 passes") << Gains{1.0, 1.0, 1.0, 0.75} << true;
        QTest::newRow("all 1") << Gains{1.0, 1.0, 1.0, 1.0} << true;
    }
    void gainDeviation() {
        QFETCH(Gains, gains);
        QFETCH(bool, passes);
        QCOMPARE(gainDeviationCheck(gains), passes);
    }

    // Method A: known channel sensitivities over a smooth gradient are found to 0.5 %, and the
    // corrected frame shows no 2 x 2 pattern.
    void globalGainsRemoveThePattern() {
        // Channel 2 is the most sensitive, so it becomes the reference, and each channel's gain
        // should equal 1.08 over its own sensitivity; channel 1, for instance, gets about 1.161.
        // The brightest samples come close to 3000 x 1.08 + 256 = 3496, under the 4095 set as the
        // sample maximum before measuring.
        const Gains sensitivity{1.00, 0.93, 1.08, 0.97};
        TestFrame frame = sensorFrame(
            800, 1200, [&](int channel, double, double) { return sensitivity[channel]; },
            [](double x, double y) { return 1000.0 + 2000.0 * (0.6 * x + 0.4 * y); });
        frame.view.sampleMaximum = 4095;
        Measured m = measure(frame.view);
        QVERIFY(m.gainsFound);
        QCOMPARE(m.reference, 2);
        for (int c = 0; c < 4; ++c) {
            const double recovered = m.zones[0].gain[c] * sensitivity[c] / sensitivity[2];
            QVERIFY2(std::fabs(recovered - 1.0) < 0.005,
                     qPrintable(QString("channel %1: %2").arg(c).arg(recovered)));
        }
        QVERIFY(gainDeviationCheck(m.zones[0].gain));

        std::vector<std::uint16_t> out(std::size_t(frame.view.frameRows) * frame.view.frameColumns);
        // A 16-bit plane over the whole frame, with two bytes per column and no row gap. It is
        // filled twice: first with black subtraction only, to measure the pattern, then with
        // mosaic suppression using the measured gains.
        StagePlane plane{out.data(), frame.view.frameColumns * 2, frame.view.frameRows,
                         frame.view.frameColumns, false};
        // No surfaces are fitted in this test, and neither fill below asks for JobEqualize.
        const GainSurfaces unused{};
        fillStagePlane(plane, frame.view, m.table, JobSubtractBlack, m.zones[0].gain, unused);
        const double before = patternStrength(plane, 4, 6, 800, 1200);
        fillStagePlane(plane, frame.view, m.table, JobSubtractBlack | JobSuppressMosaic,
                       m.zones[0].gain, unused);
        const double after = patternStrength(plane, 4, 6, 800, 1200);
        QVERIFY2(before > 0.02, qPrintable(QString::number(before)));
        QVERIFY2(after < 0.002, qPrintable(QString::number(after)));
    }

    // Method B: sensitivities that change linearly across the frame are followed by the fitted
    // surfaces to 1 % in the inner zones.
    void surfacesFollowALinearGain() {
        const auto sensitivity = [](int channel, double x, double y) {
            switch (channel) {
            case 0: return 1.0;
            case 1: return 0.90 + 0.10 * x;
            case 2: return 1.12 - 0.08 * y;
            default: return 0.95 + 0.03 * (x + y);
            }
        };
        TestFrame frame = sensorFrame(800, 1200, sensitivity,
                                      [](double x, double y) { return 1500.0 + 500.0 * (x - y); });
        Measured m = measure(frame.view);
        QVERIFY(m.gainsFound);
        QCOMPARE(m.reference, 2); // brightest channel over the inner zones
        // Zone gains must be computed against the global reference before the surfaces are fitted
        // from them.
        zoneCoefficients(m.zones, m.reference);
        GainSurfaces surfaces{};
        QVERIFY(fitAllChannels(m.zones, surfaces));
        for (std::size_t z = 1; z <= 100; ++z) {
            // Records 1..100 form a 10 x 10 grid, and only the 8 x 8 inner zones are checked.
            const int zoneRow = int(z - 1) / 10;
            const int zoneColumn = int(z - 1) % 10;
            if (zoneRow == 0 || zoneRow == 9 || zoneColumn == 0 || zoneColumn == 9)
                continue;
            const double x = m.zones[z].centreX;
            const double y = m.zones[z].centreY;
            for (int c = 0; c < 4; ++c) {
                // The true gain is the reference sensitivity over the channel's own sensitivity at
                // the zone centre, using sensorFrame's 0..1 scaling. The surface itself is
                // evaluated in visible pixels.
                const double truth = sensitivity(2, x / 1200, y / 800) /
                                     sensitivity(c, x / 1200, y / 800);
                const double fitted = surfaces[std::size_t(c)].at(x, y);
                QVERIFY2(std::fabs(fitted / truth - 1.0) < 0.01,
                         qPrintable(QString("zone %1 channel %2: %3 vs %4")
                                        .arg(z).arg(c).arg(fitted).arg(truth)));
            }
        }

        std::vector<std::uint16_t> out(std::size_t(frame.view.frameRows) * frame.view.frameColumns);
        StagePlane plane{out.data(), frame.view.frameColumns * 2, frame.view.frameRows,
                         frame.view.frameColumns, false};
        fillStagePlane(plane, frame.view, m.table,
                       JobSubtractBlack | JobSuppressMosaic | JobEqualize, m.zones[0].gain,
                       surfaces);
        const double after = patternStrength(plane, 4, 6, 800, 1200);
        QVERIFY2(after < 0.005, qPrintable(QString::number(after)));
    }

    void fitOfAnExactQuadratic() {
        // The same exact quadratic is written into every channel at zone centres spaced 600 by 400
        // over a 6000 x 4000 area. Every seventh zone has weight 0.5, which cannot change the
        // solution when the data fit exactly. Channel 1 is fitted and checked to 1e-6 at the
        // corners and the centre.
        const GainSurface truth{{2e-8, -1e-5, 3e-9, 4e-5, -1e-8, 1.02}};
        ZoneStatistics zones;
        for (std::size_t z = 1; z <= 100; ++z) {
            zones[z].centreX = int((z - 1) % 10) * 600 + 300;
            zones[z].centreY = int((z - 1) / 10) * 400 + 200;
            zones[z].weight = z % 7 == 0 ? 0.5 : 1.0;
            for (int c = 0; c < 4; ++c)
                zones[z].gain[std::size_t(c)] = truth.at(zones[z].centreX, zones[z].centreY);
        }
        GainSurface fitted;
        QCOMPARE(fitEqualizationSurface(zones, 1, fitted), kFitConverged);
        for (double x : {0.0, 3000.0, 5999.0})
            for (double y : {0.0, 2000.0, 3999.0})
                QVERIFY(std::fabs(fitted.at(x, y) - truth.at(x, y)) < 1e-6);
    }

    // A fit that fails, or that the fitting library refuses with an error, leaves that channel
    // and every later one at the constant 1; the job goes on. Without any weighted zone the fit
    // stays at its start, the constant 1.
    void failedFitsGiveConstantSurfaces_data() {
        QTest::addColumn<int>("badChannel");
        QTest::addColumn<double>("badGain");
        QTest::addColumn<bool>("allWeightsZero");
        QTest::addColumn<bool>("allFitted");
        QTest::newRow("not-a-number gain in channel 2")
            << 2 << std::numeric_limits<double>::quiet_NaN() << false << false;
        QTest::newRow("infinite gain in channel 0")
            << 0 << std::numeric_limits<double>::infinity() << false << false;
        QTest::newRow("no zone with weight") << 0 << 1.0 << true << true;
    }
    void failedFitsGiveConstantSurfaces() {
        QFETCH(int, badChannel);
        QFETCH(double, badGain);
        QFETCH(bool, allWeightsZero);
        QFETCH(bool, allFitted);
        ZoneStatistics zones;
        for (std::size_t z = 1; z <= 100; ++z) {
            zones[z].centreX = int((z - 1) % 10) * 100 + 50;
            zones[z].centreY = int((z - 1) / 10) * 100 + 50;
            zones[z].weight = allWeightsZero ? 0.0 : 1.0;
            zones[z].gain = {1.1, 1.1, 1.1, 1.1};
        }
        // Zone 55 gets the bad gain. A NaN in channel 2 leaves channels 0 and 1 fitted to the
        // constant 1.1, leaves channels 2 and 3 at 1, and makes the call report false. An infinity
        // in channel 0 leaves all four channels at 1. With all weights zero the call still reports
        // true, but every surface reads 1.
        zones[55].gain[std::size_t(badChannel)] = badGain;
        GainSurfaces surfaces{};
        QCOMPARE(fitAllChannels(zones, surfaces), allFitted);
        for (int c = 0; c < 4; ++c) {
            const bool fitted = c < badChannel && !allWeightsZero;
            QCOMPARE(surfaces[std::size_t(c)].at(500, 500), fitted ? 1.1 : 1.0);
        }
    }

    void pixelGainPositions_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("flags");
        QTest::addColumn<double>("expected");
        // Visible area from frame (4, 6); surfaces: channel c gives 1 + c + x/1000 + y/100.
        QTest::newRow("global gain of channel 0") << 0 << 0 << 0 << 1.5;
        QTest::newRow("global gain of channel 2") << 1 << 1 << 0 << 0.75;
        QTest::newRow("surface at the visible origin") << 4 << 6 << int(JobEqualize) << 1.0;
        QTest::newRow("surface in visible coordinates") << 5 << 9 << int(JobEqualize)
                                                        << 3.0 + 0.003 + 0.01;
        QTest::newRow("margin samples get negative coordinates")
            << 0 << 0 << int(JobEqualize) << 1.0 - 0.006 - 0.04;
    }
    void pixelGainPositions() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, flags);
        QFETCH(double, expected);
        TestFrame frame(20, 24, 4, 6, 12, 12);
        LevelTable table;
        setupLevels(table, frame.view, 0);
        GainSurfaces surfaces{};
        for (int c = 0; c < 4; ++c)
            surfaces[std::size_t(c)] = GainSurface{{0, 0.001, 0, 0.01, 0, 1.0 + c}};
        const Gains gains{1.5, 1.0, 0.75, 1.0};
        QVERIFY(std::fabs(pixelGain(frame.view, table, row, column, flags, gains, surfaces) -
                          expected) < 1e-12);
    }

    // The fill evaluates each channel's surface along the row; every sample, margins included,
    // gets the gain pixelGain gives for its position.
    void fillFollowsPixelGain() {
        TestFrame frame(30, 41, 5, 7, 20, 30, 2);
        frame.fill([](int r, int c) { return std::uint16_t(1000 + 37 * r + 11 * c); });
        LevelTable table;
        // Black is 200 and no black subtraction is asked for, so each float output is the gain
        // applied to the distance from black, with black added back: a sample of 1000 with gain
        // 1.2 gives 1160. The tolerance is relative because the outputs are floats.
        setupLevels(table, frame.view, 200);
        GainSurfaces surfaces{};
        for (int c = 0; c < 4; ++c)
            surfaces[std::size_t(c)] =
                GainSurface{{2e-4 * (c + 1), -3e-3, 5e-4, 4e-3 * c, -1e-4, 0.9 + 0.05 * c}};
        const Gains gains{1, 1, 1, 1};
        const int flags = JobSuppressMosaic | JobEqualize | JobFloatData;
        std::vector<float> out(30 * 41);
        StagePlane plane{out.data(), 41 * 4, 30, 41, true};
        fillStagePlane(plane, frame.view, table, flags, gains, surfaces);
        for (int r = 0; r < 30; ++r) {
            for (int c = 0; c < 41; ++c) {
                const double g = pixelGain(frame.view, table, r, c, flags, gains, surfaces);
                const double expected = g * (frame.at(r, c) - 200.0) + 200.0;
                QVERIFY2(std::fabs(out[std::size_t(r * 41 + c)] - expected) <= 1e-5 * std::fabs(expected),
                         qPrintable(QString("row %1 column %2").arg(r).arg(c)));
            }
        }
    }

    // The eight ways of writing a sample (float or 16-bit, black subtracted or not, gains or
    // not), with black 100 and gain g on every position.
    void fillVariants_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("sample");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("expected");
        // With black 100 and a sample of 1000, subtracting gives 900, and gains after subtraction
        // give 900 x 1.5 = 1350. Gains without subtraction scale around black: 900 x 1.5 + 100 =
        // 1450. Below black, subtraction gives 0, and gains without subtraction give the black.
        // 16-bit results truncate (900 x 1.0009 = 900.81 becomes 900), clamp at 65535 ((60000 -
        // 100) x 1.5 + 100 = 89950), and turn negative results into 0. JobEqualize has effect only
        // together with JobSuppressMosaic.
        const int f = JobFloatData, s = JobSubtractBlack, g = JobSuppressMosaic;
        QTest::newRow("float, subtract") << (f | s) << 1000 << 1.5 << 900.0;
        QTest::newRow("float, subtract, below black") << (f | s) << 50 << 1.5 << 0.0;
        QTest::newRow("float, subtract, gains") << (f | s | g) << 1000 << 1.5 << 1350.0;
        QTest::newRow("float, as is") << f << 1000 << 1.5 << 1000.0;
        QTest::newRow("float, as is, below black") << f << 50 << 1.5 << 50.0;
        QTest::newRow("float, gains above black") << (f | g) << 1000 << 1.5 << 1450.0;
        QTest::newRow("float, gains, below black is the black") << (f | g) << 50 << 1.5 << 100.0;
        QTest::newRow("16-bit, subtract") << s << 1000 << 1.5 << 900.0;
        QTest::newRow("16-bit, subtract, below black is 0") << s << 50 << 1.5 << 0.0;
        QTest::newRow("16-bit, subtract, gains") << (s | g) << 1000 << 1.5 << 1350.0;
        QTest::newRow("16-bit, gains truncate toward zero") << (s | g) << 1000 << 1.0009 << 900.0;
        QTest::newRow("16-bit, row copied") << 0 << 50 << 1.5 << 50.0;
        QTest::newRow("16-bit, gains above black") << g << 1000 << 1.5 << 1450.0;
        QTest::newRow("16-bit, gain result clamped to 65535") << g << 60000 << 1.5 << 65535.0;
        QTest::newRow("16-bit, subtract, gain result clamped") << (s | g) << 65535 << 2.0 << 65535.0;
        QTest::newRow("16-bit, negative gain gives 0") << (s | g) << 1000 << -0.5 << 0.0;
        QTest::newRow("16-bit, negative gain above black gives 0") << g << 1000 << -0.5 << 0.0;
        QTest::newRow("surfaces without suppression apply no gain")
            << (s | int(JobEqualize)) << 1000 << 1.5 << 900.0;
        QTest::newRow("16-bit, surface gains") << (s | g | int(JobEqualize)) << 1000 << 1.5
                                               << 1350.0;
        QTest::newRow("float, surface gains") << (f | g | int(JobEqualize)) << 1000 << 1.5
                                              << 1450.0;
    }
    void fillVariants() {
        QFETCH(int, flags);
        QFETCH(int, sample);
        QFETCH(double, gain);
        QFETCH(double, expected);
        // A 7 x 13 frame with a 5 x 11 visible area; every sample, margins included, is the row's
        // sample value.
        TestFrame frame(7, 13, 1, 1, 5, 11, 3);
        frame.fill([&](int, int) { return std::uint16_t(sample); });
        LevelTable table;
        setupLevels(table, frame.view, 100);
        const Gains gains{gain, gain, gain, gain};
        GainSurfaces surfaces{};
        // Every surface is the constant gain, so equalised gains and global gains agree.
        surfaces.fill(GainSurface{{0, 0, 0, 0, 0, gain}});
        const bool isFloat = (flags & JobFloatData) != 0;
        // A destination with a row gap, filled with a marker that must not survive.
        const int rowSamples = 16;
        std::vector<float> floats(7 * rowSamples, -7.0f);
        std::vector<std::uint16_t> shorts(7 * rowSamples, 777);
        StagePlane plane{isFloat ? static_cast<void*>(floats.data()) : shorts.data(),
                         rowSamples * (isFloat ? 4 : 2), 7, 13, isFloat};
        fillStagePlane(plane, frame.view, table, flags, gains, surfaces);
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 16; ++c) {
                const std::size_t i = std::size_t(r * rowSamples + c);
                const double value = isFloat ? double(floats[i]) : double(shorts[i]);
                QCOMPARE(value, c < 13 ? expected : (isFloat ? -7.0 : 777.0));
            }
        }
    }
    // Histogram, zone statistics and fill split over the threaded host's threads give exactly
    // what one thread gives: a frame with dropped and unclean blocks, odd margins and a height
    // that leaves partial bands.
    void threadedHostGivesTheSameResults_data() {
        QTest::addColumn<int>("threads");
        QTest::newRow("2 threads") << 2;
        QTest::newRow("3 threads") << 3;
        QTest::newRow("8 threads") << 8;
    }
    void threadedHostGivesTheSameResults() {
        QFETCH(int, threads);
        TestFrame frame(611, 905, 5, 7, 601, 893, 3);
        frame.view.sampleMaximum = 16383;
        for (int c = 0; c < 4; ++c)
            frame.view.blackPattern[c] = 512;
        // A linear congruential generator gives a fixed frame, and its top 8 bits are the noise,
        // 0..255. Ordinary samples reach 1500 + 3999 + 255 = 5754, above lo 5000, so some blocks
        // are kept but not clean, besides those holding a 300 or a 16000.
        std::uint32_t seed = 12345;
        frame.fill([&](int r, int c) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t noise = seed >> 24;
            if (noise == 7)
                return std::uint16_t(16000); // drops its block
            if (noise == 9)
                return std::uint16_t(300);   // below black: the block is not clean
            return std::uint16_t(1500 + (r * 7 + c * 3) % 4000 + noise);
        });
        LevelTable table;
        // The levels are set up once and shared by the single-thread and threaded calls, so only
        // the splitting differs.
        setupLevels(table, frame.view, -1);
        dng_threaded_host host(threads);

        ChannelHistogram one, many;
        channelHistogram(one, frame.view, table);
        channelHistogram(many, frame.view, table, &host);
        // The histograms are compared byte for byte: 65536 bins for each of the 4 channels.
        QVERIFY(std::memcmp(one.data(), many.data(), 65536 * 4 * sizeof(std::uint32_t)) == 0);

        ZoneStatistics zonesOne, zonesMany;
        zoneStatistics(frame.view, table, 15000, 5000, 16, zonesOne);
        zoneStatistics(frame.view, table, 15000, 5000, 16, zonesMany, &host);
        // Checks the frame itself: both clean and unclean blocks must occur for the comparisons to
        // cover both groups.
        QVERIFY(zonesOne[0].cleanPixels > 0 && zonesOne[0].keptPixels > zonesOne[0].cleanPixels);
        for (std::size_t z = 0; z < zonesOne.size(); ++z) {
            const ZoneRecord& a = zonesOne[z];
            const ZoneRecord& b = zonesMany[z];
            QCOMPARE(b.centreX, a.centreX);
            QCOMPARE(b.centreY, a.centreY);
            QCOMPARE(b.cleanSum, a.cleanSum);
            QCOMPARE(b.cleanCount, a.cleanCount);
            QCOMPARE(b.keptSum, a.keptSum);
            QCOMPARE(b.keptCount, a.keptCount);
            QCOMPARE(b.cleanPixels, a.cleanPixels);
            QCOMPARE(b.keptPixels, a.keptPixels);
            QCOMPARE(b.blockPixels, a.blockPixels);
        }

        const Gains gains{1.1, 1.0, 0.95, 1.02};
        GainSurfaces surfaces{};
        const dng_rect bounds(0, 0, 611, 905);
        // A single-plane 16-bit image over the whole frame is filled through the host and then
        // compared with a single-thread fill of a gapless plane.
        dng_simple_image image(bounds, 1, ttShort, host.Allocator());
        const int flags = JobSubtractBlack | JobSuppressMosaic;
        fillDngImage(image, frame.view, table, flags, gains, surfaces, &host);
        std::vector<std::uint16_t> expected(611 * 905, 0);
        StagePlane plane{expected.data(), 905 * 2, 611, 905, false};
        fillStagePlane(plane, frame.view, table, flags, gains, surfaces);
        // The buffer describes one plane with the frame's bounds. fData points at the vector, so
        // Get copies the image into it.
        dng_pixel_buffer buffer(bounds, 0, 1, ttShort, pcInterleaved, nullptr);
        std::vector<std::uint16_t> filled(611 * 905);
        buffer.fData = filled.data();
        image.Get(buffer);
        QVERIFY(filled == expected);
    }
};

// Runs the slots without creating a QApplication. The moc include supplies the generated code for
// the Q_OBJECT class defined in this file.
QTEST_APPLESS_MAIN(TestEqualisation)
#include "test_equalisation.moc"
