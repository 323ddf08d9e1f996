/*
 * Repairs zero samples in place, turns level maxima into the hi and lo thresholds, and measures
 * per-channel black-subtracted sums over a grid of up to 10 x 10 zones built from 12 x 8 blocks.
 * zoneStatistics first lays out zone rows, zone columns and block rows. It then measures each
 * block row into its own slots of one vector, on the host's threads through forEachBand. Finally
 * it folds each zone's slots in layout order into the ZoneRecord array, adding the inner zones
 * into record 0. globalChannelGains can pick the reference channel that zoneCoefficients then
 * holds fixed for every zone; both replace the chosen sums with means.
 */
#include "zone_statistics.h"

#include "frame_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

void removeZeroPixels(const RawFrameView& view) {
    // The copy only clips the visible area; frame.row() still points into the caller's samples, so
    // repairs land there.
    RawFrameView frame = view;
    clipVisibleArea(frame);
    // Nothing is done when zeros are real readings, when there are no samples, or when the clipped
    // area starts at or past the last frame row.
    if (!frame.zeroMeansDefective || frame.frameSamples == nullptr ||
        frame.visibleTop >= frame.frameRows)
        return;
    const int top = frame.visibleTop;
    const int left = frame.visibleLeft;
    // Taking the minimum with the frame size keeps the loops inside the frame's rows and columns.
    const int bottom = std::min(top + frame.visibleRows, int{frame.frameRows});
    const int right = std::min(left + frame.visibleColumns, int{frame.frameColumns});
    for (int r = top; r < bottom; ++r) {
        std::uint16_t* samples = frame.row(static_cast<std::size_t>(r));
        // The top visible row has no row above it inside the area, so only its left neighbour can
        // serve.
        const std::uint16_t* above = r > top ? frame.row(static_cast<std::size_t>(r - 1)) : nullptr;
        for (int c = left; c < right; ++c) {
            if (samples[c] != 0)
                continue;
            std::int32_t sum = 0;
            std::int32_t count = 0;
            const auto add = [&](std::uint16_t v) {
                if (v != 0) {
                    sum += v;
                    ++count;
                }
            };
            // In raster order a zero left neighbour was already repaired, so it feeds this sample.
            // Example: left 100, upper-left 200 and upper 0 give sum 300, count 2, so the sample
            // becomes 150.
            if (c > left) {
                add(samples[c - 1]);
                if (above != nullptr)
                    add(above[c - 1]);
            }
            if (above != nullptr)
                add(above[c]);
            // With no non-zero neighbour, as at the top-left corner, the zero stays.
            if (count > 0)
                samples[c] = static_cast<std::uint16_t>(sum / count);
        }
    }
}

ZoneThresholds zoneThresholds(const LevelMaxima& levels, std::uint32_t whiteLevel,
                              std::int32_t linearMaximum) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    ZoneThresholds thresholds;
    // Example: levels[0] 16000 and linearMaximum 15000 give hi 15975.
    thresholds.hi = static_cast<std::int32_t>(
        std::max<std::int64_t>(std::int64_t{levels[0]} - 25, linearMaximum));
    // Integer division: a white level of 16383 gives 49149 / 4 = 12287; the cap keeps the cast to
    // int32 in range.
    thresholds.lo =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{whiteLevel} * 3 / 4, kLargest));
    return thresholds;
}

namespace {

// Integer sums of the blocks of one block row across one zone: exact, so the order in which
// block rows are added up does not matter.
struct BlockRowSums {
    // Per-channel sums and sample counts of clean blocks; the kept arrays below take clean blocks
    // as well.
    std::array<std::uint64_t, 4> cleanSum{};
    std::array<std::uint64_t, 4> cleanCount{};
    std::array<std::uint64_t, 4> keptSum{};
    std::array<std::uint64_t, 4> keptCount{};
    // Block counts, turned into pixel counts with kBlockPixels when a zone is assembled.
    std::uint64_t cleanBlocks = 0;
    std::uint64_t keptBlocks = 0;
};

// One row of blocks (kBlockRows rows from visible row `br`) inside the zone row that starts
// at `zoneRow`.
struct BlockRow {
    // Index into zoneRows; block rows of one zone row are stored next to each other.
    int zoneRowIndex;
    int br;
};

} // namespace

void zoneStatistics(const RawFrameView& view, const LevelTable& table, std::int32_t hi,
                    std::int32_t lo, std::int32_t minSignal, ZoneStatistics& zones,
                    dng_host* host) {
    RawFrameView frame = view;
    clipVisibleArea(frame);
    // Every record is cleared first, so record 0's totals start at zero and a frame without
    // samples yields empty records.
    zones.fill(ZoneRecord{});
    const int visibleRows = frame.visibleRows;
    const int visibleColumns = frame.visibleColumns;
    // Sizes are rounded up so ten zones cover the area: 4000 visible rows give zoneH 400.
    const int zoneH = (visibleRows + 9) / 10;
    const int zoneW = (visibleColumns + 9) / 10;
    if (frame.frameSamples == nullptr)
        return;

    // Column phase (frame column mod 6) of every visible column, so that a sample's pattern
    // position is its row's base plus one table look-up.
    std::vector<std::uint8_t> columnPhase(static_cast<std::size_t>(visibleColumns));
    for (int x = 0; x < visibleColumns; ++x)
        columnPhase[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((frame.visibleLeft + x) % 6);
    // Maps the 6 x 6 pattern position to channel 0..3 through the low two bits of its colour.
    std::array<std::int32_t, 36> channelOf{};
    for (int n = 0; n < 36; ++n)
        channelOf[n] = table.positionColor[n] & 3;

    std::vector<int> zoneRows;
    // Starts step by zoneH only while they lie more than 9 rows before the end, so there are at
    // most ten. Example: 95 rows give zoneH 10 and starts 0..80, which is nine zone rows.
    for (int zr = 0; zr < visibleRows - 9; zr += zoneH)
        zoneRows.push_back(zr);
    std::vector<int> zoneColumns;
    for (int zc = 0; zc < visibleColumns - 9; zc += zoneW)
        zoneColumns.push_back(zc);
    std::vector<BlockRow> blockRows;
    for (std::size_t zi = 0; zi < zoneRows.size(); ++zi) {
        const int zr = zoneRows[zi];
        // A block row belongs to the zone row it starts in, even when its 12 rows reach into the
        // next zone.
        for (int br = zr; br < zr + zoneH && br < visibleRows - kBlockRows; br += kBlockRows)
            blockRows.push_back({static_cast<int>(zi), br});
    }
    const std::size_t across = zoneColumns.size();
    // One slot per block row and zone column: each unit writes only its own slots, so threads
    // share no entry and need no lock.
    std::vector<BlockRowSums> sums(blockRows.size() * across);

    // Each block row is independent; its blocks go to its zones' sums.
    const auto measureBlockRow = [&](std::size_t unit) {
        const int br = blockRows[unit].br;
        for (std::size_t zi = 0; zi < across; ++zi) {
            const int zc = zoneColumns[zi];
            BlockRowSums& zone = sums[unit * across + zi];
            for (int bc = zc; bc < zc + zoneW && bc < visibleColumns - kBlockColumns;
                 bc += kBlockColumns) {
                // One block: per-channel sums of black-subtracted samples. A block that
                // stays clean to its end has equal clean and kept sums.
                std::array<std::uint32_t, 4> sum{};
                std::array<std::uint32_t, 4> count{};
                bool clean = true;
                bool dropped = false;
                // The row loop also stops once the block is dropped; a dropped block adds nothing,
                // not even to keptBlocks.
                for (int i = 0; i < kBlockRows && !dropped; ++i) {
                    const int frameRow = frame.visibleTop + br + i;
                    const std::uint16_t* samples =
                        frame.row(static_cast<std::size_t>(frameRow)) + frame.visibleLeft + bc;
                    // The row phase times 6 plus the column phase gives the pattern position
                    // 0..35.
                    const int rowBase = (frameRow % 6) * 6;
                    const std::uint8_t* phase = &columnPhase[static_cast<std::size_t>(bc)];
                    for (int j = 0; j < kBlockColumns; ++j) {
                        const std::int32_t v = samples[j];
                        if (v > hi) {
                            dropped = true;
                            break;
                        }
                        const int pos = rowBase + phase[j];
                        const std::int32_t black = table.positionBlack[pos];
                        // A sample at or below its black adds 0 but is still counted, and with a
                        // positive minSignal it makes the block unclean.
                        const std::int32_t d = v > black ? v - black : 0;
                        if (v > lo || d < minSignal)
                            clean = false;
                        const std::int32_t channel = channelOf[pos];
                        sum[channel] += static_cast<std::uint32_t>(d);
                        ++count[channel];
                    }
                }
                if (dropped)
                    continue;
                for (int ch = 0; ch < 4; ++ch) {
                    zone.keptSum[ch] += sum[ch];
                    zone.keptCount[ch] += count[ch];
                    if (clean) {
                        zone.cleanSum[ch] += sum[ch];
                        zone.cleanCount[ch] += count[ch];
                    }
                }
                ++zone.keptBlocks;
                if (clean)
                    ++zone.cleanBlocks;
            }
        }
    };
    forEachBand(host, static_cast<std::uint32_t>(blockRows.size()), 1,
                [&](std::uint32_t, std::uint32_t first, std::uint32_t end) {
                    for (std::uint32_t unit = first; unit < end; ++unit)
                        measureBlockRow(unit);
                });

    // The slots are summed as integers in layout order, so the result does not depend on how
    // forEachBand split the work.
    ZoneRecord& total = zones[0];
    std::size_t record = 1;
    std::size_t unit = 0;
    for (std::size_t zri = 0; zri < zoneRows.size(); ++zri) {
        const int zr = zoneRows[zri];
        const std::size_t firstUnit = unit;
        // This moves unit past the block rows of this zone row; a zone row with none leaves its
        // zones empty.
        while (unit < blockRows.size() && blockRows[unit].zoneRowIndex == static_cast<int>(zri))
            ++unit;
        for (std::size_t zci = 0; zci < across; ++zci) {
            const int zc = zoneColumns[zci];
            // Records are filled zone row by zone row; at most ten rows and columns keep record
            // within 1..100.
            ZoneRecord& zone = zones[record++];
            zone.centreX = zc + zoneW / 2;
            zone.centreY = zr + zoneH / 2;
            BlockRowSums all;
            for (std::size_t u = firstUnit; u < unit; ++u) {
                const BlockRowSums& part = sums[u * across + zci];
                for (int ch = 0; ch < 4; ++ch) {
                    all.cleanSum[ch] += part.cleanSum[ch];
                    all.cleanCount[ch] += part.cleanCount[ch];
                    all.keptSum[ch] += part.keptSum[ch];
                    all.keptCount[ch] += part.keptCount[ch];
                }
                all.cleanBlocks += part.cleanBlocks;
                all.keptBlocks += part.keptBlocks;
            }
            for (int ch = 0; ch < 4; ++ch) {
                zone.cleanSum[ch] = static_cast<double>(all.cleanSum[ch]);
                zone.cleanCount[ch] = static_cast<double>(all.cleanCount[ch]);
                zone.keptSum[ch] = static_cast<double>(all.keptSum[ch]);
                zone.keptCount[ch] = static_cast<double>(all.keptCount[ch]);
            }
            zone.keptPixels = static_cast<double>(all.keptBlocks) * kBlockPixels;
            // blockPixels equals keptPixels, so dropped blocks count in neither ratio deriveGains
            // takes.
            zone.blockPixels = zone.keptPixels;
            zone.cleanPixels = static_cast<double>(all.cleanBlocks) * kBlockPixels;

            // The inner zones (not in the first or last zone row or column) make up the total.
            const bool inner = zr != 0 && zr <= visibleRows - zoneH - 1 && zc != 0 &&
                               zc <= visibleColumns - zoneW - 1;
            // With 4000 visible rows and columns and zones of 400, the zone starting at 3600 fails
            // zr <= 3599, so 400..3200 are inner and 8 x 8 zones form the total.
            if (inner) {
                for (int ch = 0; ch < 4; ++ch) {
                    total.cleanSum[ch] += zone.cleanSum[ch];
                    total.cleanCount[ch] += zone.cleanCount[ch];
                    total.keptSum[ch] += zone.keptSum[ch];
                    total.keptCount[ch] += zone.keptCount[ch];
                }
                total.cleanPixels += zone.cleanPixels;
                total.keptPixels += zone.keptPixels;
                total.blockPixels += zone.blockPixels;
            }
        }
    }
    total.centreX = visibleColumns / 2;
    total.centreY = visibleRows / 2;
}

namespace {

// Uses the clean sums when clean pixels exceed half of blockPixels (weight 1), else the kept sums
// when kept pixels exceed a third (weight 0.5). Since zoneStatistics sets blockPixels to
// keptPixels, any record with a kept block takes one of these two branches.
bool deriveGains(ZoneRecord& record, int& referenceChannel) {
    std::array<double, 4>* sums = nullptr;
    const std::array<double, 4>* counts = nullptr;
    if (record.cleanPixels > record.blockPixels * 0.5) {
        sums = &record.cleanSum;
        counts = &record.cleanCount;
        record.weight = 1.0;
    } else if (record.keptPixels > record.blockPixels * (1.0 / 3.0)) {
        sums = &record.keptSum;
        counts = &record.keptCount;
        record.weight = 0.5;
    } else {
        record.weight = 0.0;
        return false;
    }
    std::array<double, 4>& mean = *sums;
    // The means overwrite the chosen sums. Eight or fewer samples give a mean of 0, which later
    // keeps that channel's gain at 1.
    for (int c = 0; c < 4; ++c)
        mean[c] = (*counts)[c] > 8 ? mean[c] / (*counts)[c] : 0.0;
    // A channel 3 without data (X-Trans has three colours) borrows channel 1's mean.
    if (mean[3] < 16)
        mean[3] = mean[1];
    // The brightest channel wins, the lower index on a tie; the choice is written back to the
    // caller.
    if (referenceChannel < 0 || referenceChannel > 3) {
        referenceChannel = 0;
        for (int c = 1; c < 4; ++c) {
            if (mean[c] > mean[referenceChannel])
                referenceChannel = c;
        }
    }
    const double reference = mean[referenceChannel];
    // Example: means 800, 1600, 1000, 1600 pick channel 1 and give gains 2.0, 1.0, 1.6, 1.0.
    for (int c = 0; c < 4; ++c)
        record.gain[c] = mean[c] > 15 ? reference / mean[c] : 1.0;
    return true;
}

} // namespace

bool globalChannelGains(ZoneRecord& record, int& referenceChannel) {
    return deriveGains(record, referenceChannel);
}

void zoneCoefficients(ZoneStatistics& zones, int referenceChannel) {
    for (std::size_t z = 1; z < zones.size(); ++z) {
        // Each zone gets its own copy, so an out-of-range reference is chosen per zone and never
        // carried to the next zone; record 0 is not touched.
        int reference = referenceChannel;
        deriveGains(zones[z], reference);
    }
}

bool gainDeviationCheck(const std::array<double, 4>& gains) {
    double largest = 0.0;
    for (double gain : gains)
        largest = std::max(largest, std::fabs(gain - 1.0));
    // Gains 1.0, 1.25, 0.75, 1.0 give a largest deviation of 0.25 and true; a gain of 1.4 gives
    // false.
    return !(largest > 0.3);
}
