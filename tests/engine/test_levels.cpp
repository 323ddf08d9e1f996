// Black levels per pattern position, the channel histogram, level maxima, white levels and the
// count test of the monochrome check.

#include "levels.h"
#include "test_frame.h"

#include <QtTest>

#include <array>

using Blacks = std::array<std::int32_t, 4>;
using Levels = std::array<std::int32_t, 5>;
// Registers the array types with Qt's meta-type system so QTest::addColumn and QFETCH can carry
// them. Levels holds the overall maximum at index 0 and channels 0 to 3 at indices 1 to 4, as the
// maxima rows show.
Q_DECLARE_METATYPE(Blacks)
Q_DECLARE_METATYPE(Levels)

namespace {

// One histogram entry: count samples of value in channel.
struct Bin {
    // Sample value, used as the histogram row: four channel counts are stored per value.
    std::uint32_t value;
    // Channel 0 to 3; a 4 would land on channel 0 of the next value, since the index is value * 4
    // + channel.
    std::uint32_t channel;
    // Added, not assigned, so two bins for the same value and channel sum their counts.
    std::uint32_t count;
};
using Bins = QVector<Bin>;

// Clears first so earlier contents cannot add to the bins. The data is indexed value * 4 +
// channel, so {3000, 2, 5} adds 5 at index 12002.
void fillHistogram(ChannelHistogram& histogram, const Bins& bins) {
    histogram.clear();
    for (const Bin& bin : bins)
        histogram.data()[bin.value * 4 + bin.channel] += bin.count;
}

} // namespace

Q_DECLARE_METATYPE(Bins)

class TestLevels : public QObject {
    Q_OBJECT
private slots:
    // The fourth channel's black is replaced by the second's when below half of it, by integer
    // halving: 99 < 200 / 2 = 100 is replaced, while 201 / 2 = 100 leaves 100 as it is. An unset
    // fourth channel of 0 likewise takes 512.
    void bayerChannelBlacks_data() {
        QTest::addColumn<quint32>("base");
        QTest::addColumn<Blacks>("pattern");
        QTest::addColumn<Blacks>("expected");
        QTest::newRow("plain") << 0u << Blacks{100, 200, 100, 100} << Blacks{100, 200, 100, 100};
        QTest::newRow("fourth below half of second takes the second")
            << 0u << Blacks{100, 200, 100, 99} << Blacks{100, 200, 100, 200};
        QTest::newRow("half of 201 is 100 so 100 stays")
            << 0u << Blacks{100, 201, 100, 100} << Blacks{100, 201, 100, 100};
        QTest::newRow("base added to every channel")
            << 64u << Blacks{0, 2, 4, 6} << Blacks{64, 66, 68, 70};
        QTest::newRow("unset fourth channel") << 0u << Blacks{510, 512, 511, 0}
                                              << Blacks{510, 512, 511, 512};
    }
    void bayerChannelBlacks() {
        QFETCH(quint32, base);
        QFETCH(Blacks, pattern);
        QFETCH(Blacks, expected);
        TestFrame frame(12, 12, 0, 0, 12, 12);
        frame.view.blackBase = base;
        for (int c = 0; c < 4; ++c)
            frame.view.blackPattern[c] = static_cast<std::uint32_t>(pattern[c]);
        LevelTable table;
        // An override of -1 keeps the frame's own blacks. patternSize 4 marks a four-channel
        // table, yet all 36 positions are filled, each with the black of its colour.
        setupLevels(table, frame.view, -1);
        QCOMPARE(table.patternSize, 4);
        QCOMPARE(table.channelBlack, expected);
        for (int n = 0; n < 36; ++n) {
            QCOMPARE(table.positionColor[n], frame.view.patternColor[n]);
            QCOMPARE(table.positionBlack[n], expected[frame.view.patternColor[n]]);
            QCOMPARE(table.positionBlackF[n], float(expected[frame.view.patternColor[n]]));
        }
    }

    // The table takes 36 positions when an X-Trans frame gets an override, or when its black
    // pattern declares 6 by 6 in entries 4 and 5. An X-Trans frame with a 2 by 2 pattern and no
    // override falls back to four channel blacks, and a Bayer frame stays at 4 even with an
    // override.
    void overrideAndPatternKind_data() {
        QTest::addColumn<bool>("xtrans");
        QTest::addColumn<bool>("sixBySix");
        QTest::addColumn<int>("override");
        QTest::addColumn<int>("patternSize");
        QTest::newRow("bayer override 0") << false << false << 0 << 4;
        QTest::newRow("x-trans override 0") << true << true << 0 << 36;
        QTest::newRow("x-trans override 1024") << true << false << 1024 << 36;
        QTest::newRow("x-trans without 6x6 pattern follows bayer") << true << false << -1 << 4;
        QTest::newRow("x-trans 6x6 pattern") << true << true << -1 << 36;
    }
    void overrideAndPatternKind() {
        QFETCH(bool, xtrans);
        QFETCH(bool, sixBySix);
        QFETCH(int, override);
        QFETCH(int, patternSize);
        TestFrame frame(12, 12, 0, 0, 12, 12);
        if (xtrans)
            frame.setXTransColors();
        for (int c = 0; c < 4; ++c)
            frame.view.blackPattern[c] = 300;
        // Entries 4 and 5 give the pattern's extent; entries 6 to 41 hold one black per position
        // of a 6 by 6 pattern.
        frame.view.blackPattern[4] = sixBySix ? 6 : 2;
        frame.view.blackPattern[5] = sixBySix ? 6 : 2;
        for (int k = 6; k < 42; ++k)
            frame.view.blackPattern[k] = 500;
        LevelTable table;
        setupLevels(table, frame.view, override);
        QCOMPARE(table.patternSize, patternSize);
        // An override sets every position; otherwise 36-position tables read entries 6 to 41
        // (500), and 4-position tables read the channel blacks (300).
        const int expectedBlack = override >= 0 ? override : (patternSize == 36 ? 500 : 300);
        for (int n = 0; n < 36; ++n) {
            QCOMPARE(table.positionColor[n], frame.view.patternColor[n]);
            QCOMPARE(table.positionBlack[n], expectedBlack);
        }
        if (override >= 0)
            QCOMPARE(table.channelBlack, (Blacks{override, override, override, override}));
    }

    // Position n takes entry 41 - n plus the base, so the entries run in reverse: position 0 gets
    // 1000 + 41 = 1041, position 35 gets 1006 and position 17 gets 1024.
    void xtransPositionsTakeEntriesFromTheLast() {
        TestFrame frame(12, 12, 0, 0, 12, 12);
        frame.setXTransColors();
        frame.view.blackBase = 1000;
        frame.view.blackPattern[4] = 6;
        frame.view.blackPattern[5] = 6;
        for (int k = 6; k < 42; ++k)
            frame.view.blackPattern[k] = static_cast<std::uint32_t>(k);
        LevelTable table;
        setupLevels(table, frame.view, -1);
        QCOMPARE(table.positionBlack[0], 1041);
        QCOMPARE(table.positionBlack[35], 1006);
        QCOMPARE(table.positionBlackF[17], 1024.0f);
        // Channel blacks: integer mean of the positions of each colour; no fourth colour.
        Blacks expected{};
        std::array<int, 3> count{};
        for (int n = 0; n < 36; ++n) {
            expected[frame.view.patternColor[n]] += 1041 - n;
            ++count[frame.view.patternColor[n]];
        }
        // Integer division truncates, as the table's integer mean does.
        for (int c = 0; c < 3; ++c)
            expected[c] /= count[c];
        // The X-Trans pattern has three colours, so the fourth channel black stays 0.
        expected[3] = 0;
        QCOMPARE(table.channelBlack, expected);
    }

    // Only the visible area is counted, each sample under the colour of its frame position.
    void histogramCountsTheVisibleAreaByFramePosition() {
        // Visible area: rows 3 to 8 and columns 1 to 11, 66 samples. Row 0 and column 0 lie
        // outside it, and each visible sample gets a distinct value r * 100 + c, so a count of
        // exactly 1 pins each sample to its own channel.
        TestFrame frame(10, 14, 3, 1, 6, 11, 3);
        frame.fill([](int r, int c) { return std::uint16_t(r == 0 || c == 0 ? 9999 : r * 100 + c); });
        LevelTable table;
        setupLevels(table, frame.view, 0);
        ChannelHistogram histogram;
        histogram.data()[5 * 4] = 77; // stale count from an earlier file
        channelHistogram(histogram, frame.view, table);
        std::array<int, 4> perChannel{};
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 14; ++c) {
                const bool visible = r >= 3 && r < 9 && c >= 1 && c < 12;
                // The colour comes from the position in the whole frame, (r % 6) * 6 + c % 6, not
                // from the position inside the visible area.
                const int channel = frame.view.patternColor[(r % 6) * 6 + c % 6];
                QCOMPARE(histogram.count(frame.at(r, c), std::uint32_t(channel)),
                         visible ? 1u : 0u);
                perChannel[channel] += visible;
            }
        }
        // No sample has the value 5, so a count of 0 shows the stale 77 was cleared before
        // counting.
        QCOMPARE(histogram.count(5, 0), 0u);
        std::uint64_t total = 0;
        for (std::uint32_t v = 0; v < 65536; ++v)
            for (std::uint32_t c = 0; c < 4; ++c)
                total += histogram.count(v, c);
        // Summing every bin gives only the 6 * 11 visible samples; the margins add nothing.
        QCOMPARE(total, std::uint64_t{6 * 11});
        QVERIFY(perChannel[0] > 0 && perChannel[3] > 0);
    }

    // Each maximum is the highest value where the count, summed downward from the top, reaches the
    // threshold, scanning down to the floor; one that never reaches it gets the floor. In the
    // threshold row channel 0 has 1 at 3000 and 2 at 2998, so it reaches 3 at 2998, while channel
    // 1's single sample leaves it at 2047.
    void levelMaximaRules_data() {
        QTest::addColumn<Bins>("bins");
        QTest::addColumn<int>("floor");
        QTest::addColumn<quint32>("threshold");
        QTest::addColumn<Levels>("expected");
        QTest::newRow("highest populated value per channel")
            << Bins{{3000, 0, 1}, {2500, 1, 1}, {2100, 2, 5}, {1000, 3, 9}} << 2047 << 1u
            << Levels{3000, 3000, 2500, 2100, 2047};
        QTest::newRow("nothing in the upper half gives the floor everywhere")
            << Bins{{2000, 0, 50}, {1500, 1, 50}, {10, 2, 50}, {2046, 3, 50}} << 2047 << 1u
            << Levels{2047, 2047, 2047, 2047, 2047};
        QTest::newRow("threshold counts from the top")
            << Bins{{3000, 0, 1}, {2999, 1, 1}, {2998, 0, 2}} << 2047 << 3u
            << Levels{2998, 2998, 2047, 2047, 2047};
        QTest::newRow("floor itself counts") << Bins{{2047, 2, 1}} << 2047 << 1u
                                             << Levels{2047, 2047, 2047, 2047, 2047};
        QTest::newRow("top value 65535") << Bins{{65535, 3, 1}} << 32767 << 1u
                                         << Levels{65535, 32767, 32767, 32767, 65535};
        // A floor of 70000 lies above every 16-bit value, so no bin is scanned and the floor
        // itself is returned.
        QTest::newRow("floor above the range scans nothing")
            << Bins{{65535, 0, 9}} << 70000 << 1u << Levels{70000, 70000, 70000, 70000, 70000};
        // Value 0 counts as not found even when the floor of -5 lies below it, so all five entries
        // stay -5.
        QTest::newRow("a level of 0 is not found") << Bins{{0, 0, 4}} << -5 << 1u
                                                   << Levels{-5, -5, -5, -5, -5};
    }
    void levelMaximaRules() {
        QFETCH(Bins, bins);
        QFETCH(int, floor);
        QFETCH(quint32, threshold);
        QFETCH(Levels, expected);
        ChannelHistogram histogram;
        fillHistogram(histogram, bins);
        QCOMPARE(levelMaxima(histogram, floor, threshold), expected);
    }

    // The limit is each channel's black plus the offset, and bins at or below it count. An offset
    // of 50 gives 150: 1 + 2 = 3 samples per channel, 12 over four channels. An offset of -1 gives
    // 99 and counts nothing, and 70000 counts all 7 per channel.
    void countAtOrBelowRules_data() {
        QTest::addColumn<bool>("xtrans");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expected");
        // Blacks 100 per channel; 1 sample at 100, 2 at 150, 4 at 300 in every channel.
        QTest::newRow("bayer counts channel 3") << false << 50 << 4 * 3;
        QTest::newRow("x-trans leaves channel 3 out") << true << 50 << 3 * 3;
        QTest::newRow("offset 0 counts the black itself") << false << 0 << 4 * 1;
        QTest::newRow("negative limit counts nothing") << false << -101 << 0;
        QTest::newRow("limit -1 relative to black") << false << -1 << 0;
        QTest::newRow("limit beyond 65535 counts all") << false << 70000 << 4 * 7;
    }
    void countAtOrBelowRules() {
        QFETCH(bool, xtrans);
        QFETCH(int, offset);
        QFETCH(int, expected);
        LevelTable table;
        // The pattern size picks the channels: 36 counts only channels 0 to 2.
        table.patternSize = xtrans ? 36 : 4;
        table.channelBlack = {100, 100, 100, 100};
        ChannelHistogram histogram;
        Bins bins;
        for (std::uint32_t c = 0; c < 4; ++c)
            bins << Bin{100, c, 1} << Bin{150, c, 2} << Bin{300, c, 4};
        fillHistogram(histogram, bins);
        QCOMPARE(countAtOrBelow(histogram, table, offset), expected);
    }

    // The plain white level is levels[0] capped at the sample maximum, then raised to the linear
    // maximum (16383 wins even over 4095). With gains, each channel's level above its black is
    // scaled: channel 2 gives (3000 - 100) * 1.25 + 100 = 3725, channel 0 with 1.1 gives 3290, and
    // the largest wins.
    void whiteLevels_data() {
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<quint32>("sampleMaximum");
        QTest::addColumn<int>("linearMaximum");
        QTest::addColumn<QVector<double>>("gains"); // empty: plain white level
        QTest::addColumn<quint32>("expected");
        const Levels levels{3000, 3000, 2900, 3000, 2800};
        QTest::newRow("top level") << levels << 4095u << 0 << QVector<double>{} << 3000u;
        QTest::newRow("capped at the sample maximum")
            << Levels{5000, 0, 0, 0, 0} << 4095u << 0 << QVector<double>{} << 4095u;
        QTest::newRow("never below the linear maximum")
            << levels << 4095u << 16383 << QVector<double>{} << 16383u;
        QTest::newRow("gains scale above the black")
            << levels << 4095u << 0 << QVector<double>{1.0, 1.0, 1.25, 0.8} << 3725u;
        QTest::newRow("largest scaled channel wins")
            << levels << 4095u << 0 << QVector<double>{1.1, 1.0, 1.0, 1.0} << 3290u;
        QTest::newRow("scaled level capped at the sample maximum")
            << levels << 4095u << 0 << QVector<double>{2.0, 2.0, 2.0, 2.0} << 4095u;
        // The largest scaled level is 3000, so the linear maximum of 4000 lifts it.
        QTest::newRow("scaled level below the linear maximum")
            << levels << 4095u << 4000 << QVector<double>{1.0, 1.0, 1.0, 1.0} << 4000u;
        // A file's sample maximum may be any 32-bit value; levels then lie at half of it. No
        // white level leaves the range of the 16-bit samples, and none wraps.
        const Levels halfOfLargest{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
        QTest::newRow("sample maximum 2^32 - 1 held at 65535")
            << halfOfLargest << 0xFFFFFFFFu << 0 << QVector<double>{} << 65535u;
        QTest::newRow("linear maximum past 16 bits held at 65535")
            << levels << 4095u << 100000 << QVector<double>{} << 65535u;
        QTest::newRow("scaled level of 2^31 and more held at 65535")
            << halfOfLargest << 0xFFFFFFFFu << 0 << QVector<double>{1.5, 1.0, 1.0, 1.0}
            << 65535u;
        // With a gain of 3, (0x7FFFFFFF - 100) * 3 + 100 is past 2^32, yet the result holds at
        // 65535.
        QTest::newRow("scaled level past 2^32 held at 65535")
            << halfOfLargest << 0xFFFFFFFFu << 0 << QVector<double>{3.0, 1.0, 1.0, 1.0}
            << 65535u;
        // (60000 - 100) * 1.25 + 100 is 74975, past 16 bits, so 65535 is returned.
        QTest::newRow("scaled 16-bit level held at 65535")
            << Levels{60000, 60000, 60000, 60000, 60000} << 65535u << 0
            << QVector<double>{1.25, 1.0, 1.0, 1.0} << 65535u;
    }
    void whiteLevels() {
        QFETCH(Levels, levels);
        QFETCH(quint32, sampleMaximum);
        QFETCH(int, linearMaximum);
        QFETCH(QVector<double>, gains);
        QFETCH(quint32, expected);
        TestFrame frame(12, 12, 0, 0, 12, 12);
        frame.view.sampleMaximum = sampleMaximum;
        frame.view.linearMaximum = linearMaximum;
        LevelTable table;
        table.channelBlack = {100, 100, 100, 100};
        // An empty gain list selects whiteLevel, which takes no table; otherwise the four gains go
        // to gainScaledWhiteLevel with blacks of 100.
        if (gains.isEmpty()) {
            QCOMPARE(whiteLevel(frame.view, levels), expected);
        } else {
            const std::array<double, 4> g{gains[0], gains[1], gains[2], gains[3]};
            QCOMPARE(gainScaledWhiteLevel(frame.view, table, levels, g), expected);
        }
    }

    // A black-level override above the data puts every level below its black: the scaled
    // terms are then not negative numbers wrapped to huge unsigned ones.
    void gainScaledWhiteLevelWithLevelsBelowBlack() {
        TestFrame frame(12, 12, 0, 0, 12, 12);
        frame.view.sampleMaximum = 4095;
        frame.view.linearMaximum = 0;
        LevelTable table;
        table.channelBlack = {4000, 4000, 4000, 4000};
        const Levels levels{2047, 2047, 2047, 2047, 2047};
        // With gain 3, each channel gives (2047 - 4000) * 3 + 4000 = -1859, so channel 3 with gain
        // 1 keeps 2047 and wins. With every gain at 3 the result is 0, not a wrapped value.
        QCOMPARE(gainScaledWhiteLevel(frame.view, table, levels, {3.0, 3.0, 3.0, 1.0}), 2047u);
        QCOMPARE(gainScaledWhiteLevel(frame.view, table, levels, {3.0, 3.0, 3.0, 3.0}), 0u);
    }

    // Pass when at least a fifth of the visible samples lie at or below black + 3/4 of the top.
    void brightnessCheckBoundary_data() {
        QTest::addColumn<int>("darkSamples");
        QTest::addColumn<bool>("passes");
        // 80 of 400 is exactly a fifth, so the bound is inclusive; 79 falls short.
        QTest::newRow("exactly a fifth") << 80 << true;
        QTest::newRow("one fewer") << 79 << false;
        QTest::newRow("all but one dark") << 399 << true;
        QTest::newRow("none dark") << 0 << false;
    }
    void brightnessCheckBoundary() {
        QFETCH(int, darkSamples);
        QFETCH(bool, passes);
        TestFrame frame(24, 24, 2, 2, 20, 20); // 400 visible samples
        // Clearing every entry, including 4, 5 and the per-position ones, leaves only the four
        // channel blacks of 100 set.
        frame.view.blackPattern = {};
        for (int c = 0; c < 4; ++c)
            frame.view.blackPattern[c] = 100;
        int placed = 0;
        // placed counts visible samples in the order fill visits them, so the first darkSamples
        // visible ones are dark whatever that order is.
        frame.fill([&](int r, int c) -> std::uint16_t {
            const bool visible = r >= 2 && r < 22 && c >= 2 && c < 22;
            if (!visible)
                return 0; // margins count for nothing
            // Dark: black + 3/4 of the top level (100 + 3000); the rest at the top, 4000.
            return placed++ < darkSamples ? 3100 : 4000;
        });
        LevelTable table;
        setupLevels(table, frame.view, -1);
        ChannelHistogram histogram;
        channelHistogram(histogram, frame.view, table);
        // Floor at half the frame's sample maximum with a threshold of 1. A levels[0] of 4000
        // shows the top level is found, so 3/4 of it is 3000 above the black.
        const LevelMaxima levels = levelMaxima(histogram, std::int32_t(frame.view.sampleMaximum >> 1), 1);
        QCOMPARE(levels[0], 4000);
        QCOMPARE(brightnessCheck(frame.view, table, histogram, levels), passes);
    }
};

// Runs the slots with no application object created.
QTEST_APPLESS_MAIN(TestLevels)
#include "test_levels.moc"
