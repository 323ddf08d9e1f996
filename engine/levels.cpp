#include "levels.h"

#include "frame_bands.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint32_t kXTransMosaic = 9;

// A black level of the file as it declares it: its base plus one pattern entry. Both are
// unsigned 32-bit values a file may set to anything; the sum is taken in 64 bits.
std::int64_t declaredBlack(std::uint32_t base, std::uint32_t entry) {
    return static_cast<std::int64_t>(std::uint64_t{base} + entry);
}

// A black level as the sample loops use it: held at the largest int32, which lies far above any
// 16-bit sample, so a black beyond it acts as it would: above every sample.
std::int32_t heldBlack(std::int64_t declared) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(declared, std::numeric_limits<std::int32_t>::max()));
}
constexpr std::size_t kHistogramBytes =
    ChannelHistogram::kValues * ChannelHistogram::kChannels * sizeof(std::uint32_t);

} // namespace

ChannelHistogram::ChannelHistogram() : m_counts(new std::uint32_t[kValues * kChannels]) {
    clear();
}

void ChannelHistogram::clear() {
    std::memset(m_counts.get(), 0, kValues * kChannels * sizeof(std::uint32_t));
}

void setupLevels(LevelTable& table, const RawFrameView& frame, int blackLevelOverride) {
    if (blackLevelOverride >= 0) {
        table.patternSize = frame.mosaicCode == kXTransMosaic ? 36 : 4;
        table.channelBlack.fill(blackLevelOverride);
        table.declaredChannelBlack.fill(blackLevelOverride);
        table.declaredPositionBlack.fill(blackLevelOverride);
        for (int n = 0; n < 36; ++n) {
            table.positionColor[n] = frame.patternColor[n];
            table.positionBlack[n] = blackLevelOverride;
            table.positionBlackF[n] = static_cast<float>(blackLevelOverride);
        }
        return;
    }

    if (frame.mosaicCode == kXTransMosaic && frame.blackPattern[4] == 6 &&
        frame.blackPattern[5] == 6) {
        // The 36 per-position entries [6..41] are stored in the opposite order of the
        // positions: position 0 takes entry 41, position 35 entry 6.
        table.patternSize = 36;
        std::array<std::int64_t, 3> sum{};
        std::array<std::int64_t, 3> declaredSum{};
        std::array<std::int64_t, 3> count{};
        for (int n = 0; n < 36; ++n) {
            const std::int32_t color = frame.patternColor[n];
            const std::int64_t declared =
                declaredBlack(frame.blackBase, frame.blackPattern[41 - n]);
            const std::int32_t value = heldBlack(declared);
            table.positionColor[n] = color;
            table.positionBlack[n] = value;
            table.positionBlackF[n] = static_cast<float>(value);
            table.declaredPositionBlack[n] = declared;
            if (color >= 0 && color < 3) {
                sum[color] += value;
                declaredSum[color] += declared;
                ++count[color];
            }
        }
        for (int c = 0; c < 3; ++c) {
            table.channelBlack[c] =
                count[c] > 0 ? static_cast<std::int32_t>(sum[c] / count[c]) : 0;
            table.declaredChannelBlack[c] = count[c] > 0 ? declaredSum[c] / count[c] : 0;
        }
        table.channelBlack[3] = 0;
        table.declaredChannelBlack[3] = 0;
        return;
    }

    // Bayer, and X-Trans files without a 6 x 6 black pattern. A fourth channel whose black is
    // below half the second's is taken as unset and gets the second channel's black.
    table.patternSize = 4;
    for (int c = 0; c < 4; ++c)
        table.declaredChannelBlack[c] = declaredBlack(frame.blackBase, frame.blackPattern[c]);
    if (table.declaredChannelBlack[3] < table.declaredChannelBlack[1] / 2)
        table.declaredChannelBlack[3] = table.declaredChannelBlack[1];
    for (int c = 0; c < 4; ++c)
        table.channelBlack[c] = heldBlack(table.declaredChannelBlack[c]);
    for (int n = 0; n < 36; ++n) {
        const std::int32_t color = frame.patternColor[n] & 3;
        table.positionColor[n] = frame.patternColor[n];
        table.positionBlack[n] = table.channelBlack[color];
        table.positionBlackF[n] = static_cast<float>(table.positionBlack[n]);
        table.declaredPositionBlack[n] = table.declaredChannelBlack[color];
    }
}

void ChannelHistogram::reservePartials(std::size_t threads) {
    while (m_partials.size() + 1 < threads)
        m_partials.emplace_back(new std::uint32_t[kValues * kChannels]);
}

namespace {

// Adds the visible samples of frame rows [first, end) to counts.
void countRows(std::uint32_t* counts, const RawFrameView& frame, const LevelTable& table,
               std::size_t first, std::size_t end) {
    const std::size_t left = frame.visibleLeft;
    const std::size_t width = frame.visibleColumns;
    for (std::size_t r = first; r < end; ++r) {
        // The channel of each of the row's six pattern columns, starting at column `left`.
        std::uint32_t channel[6];
        for (std::size_t k = 0; k < 6; ++k)
            channel[k] = static_cast<std::uint32_t>(
                table.positionColor[patternPosition(r, left + k)] & 3);
        const std::uint16_t* samples = frame.row(r) + left;
        std::size_t c = 0;
        for (; c + 6 <= width; c += 6) {
            for (std::size_t k = 0; k < 6; ++k)
                ++counts[std::size_t{samples[c + k]} * 4 + channel[k]];
        }
        for (std::size_t k = 0; c < width; ++c, ++k)
            ++counts[std::size_t{samples[c]} * 4 + channel[k]];
    }
}

} // namespace

void channelHistogram(ChannelHistogram& histogram, const RawFrameView& view,
                      const LevelTable& table, dng_host* host) {
    RawFrameView frame = view;
    clipVisibleArea(frame);
    histogram.clear();
    if (frame.frameSamples == nullptr)
        return;
    const std::size_t top = frame.visibleTop;
    const std::size_t bottom = top + frame.visibleRows;
    const std::uint32_t threads = bandThreads(host);
    if (threads == 1) {
        countRows(histogram.data(), frame, table, top, bottom);
        return;
    }
    // Each thread counts its bands into counts of its own; the counts are summed afterwards.
    histogram.reservePartials(threads);
    std::vector<char> used(threads, 0);
    forEachBand(host, frame.visibleRows, 32,
                [&](std::uint32_t thread, std::uint32_t first, std::uint32_t end) {
                    std::uint32_t* counts = histogram.data();
                    if (thread != 0) {
                        counts = histogram.partial(thread);
                        if (!used[thread])
                            std::memset(counts, 0, kHistogramBytes);
                        used[thread] = 1;
                    }
                    countRows(counts, frame, table, top + first, top + end);
                });
    std::uint32_t* total = histogram.data();
    forEachBand(host, ChannelHistogram::kValues * ChannelHistogram::kChannels, 16384,
                [&](std::uint32_t, std::uint32_t first, std::uint32_t end) {
                    for (std::uint32_t t = 1; t < threads; ++t) {
                        if (!used[t])
                            continue;
                        const std::uint32_t* counts = histogram.partial(t);
                        for (std::uint32_t i = first; i < end; ++i)
                            total[i] += counts[i];
                    }
                });
}

LevelMaxima levelMaxima(const ChannelHistogram& histogram, std::int32_t floor,
                        std::uint32_t threshold) {
    LevelMaxima result{};
    std::array<std::uint64_t, 5> running{};
    const std::int32_t lowest = std::max(floor, 0);
    for (std::int32_t v = 65535; v >= lowest; --v) {
        for (std::uint32_t c = 0; c < 4; ++c) {
            const std::uint32_t n = histogram.count(static_cast<std::uint32_t>(v), c);
            if (result[0] == 0) {
                running[0] += n;
                if (running[0] >= threshold)
                    result[0] = v;
            }
            if (result[c + 1] == 0) {
                running[c + 1] += n;
                if (running[c + 1] >= threshold)
                    result[c + 1] = v;
            }
        }
    }
    for (std::int32_t& level : result) {
        if (level == 0)
            level = floor;
    }
    return result;
}

std::int32_t countAtOrBelow(const ChannelHistogram& histogram, const LevelTable& table,
                            std::int32_t offset) {
    const std::uint32_t channels = table.patternSize == 36 ? 3 : 4;
    std::int64_t total = 0;
    for (std::uint32_t c = 0; c < channels; ++c) {
        const std::int64_t limit = std::int64_t{table.channelBlack[c]} + offset;
        if (limit < 0)
            continue;
        const auto last = static_cast<std::uint32_t>(std::min<std::int64_t>(limit, 65535));
        for (std::uint32_t v = 0; v <= last; ++v)
            total += histogram.count(v, c);
    }
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

namespace {

// The level held at the sample maximum, then raised to the linear maximum: a linear maximum above
// the sample maximum wins, a negative one never does. Compared in 64 bits, so that a level of
// 2^31 or more (a file whose sample maximum is that high) stays itself rather than turning
// negative and losing to the linear maximum.
// The result is held at kLargestSample, so that neither a file's sample maximum nor its linear
// maximum puts the white level above the range of the samples.
std::uint32_t capWhite(std::uint32_t level, const RawFrameView& frame) {
    const std::int64_t capped = std::min(level, frame.sampleMaximum);
    const std::int64_t raised = std::max<std::int64_t>(capped, frame.linearMaximum);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(raised, kLargestSample));
}

} // namespace

std::uint32_t usableSampleMaximum(const ChannelHistogram& histogram, std::uint32_t declared) {
    std::uint32_t highest = 0;
    for (std::uint32_t v = ChannelHistogram::kValues; v-- > 1 && highest == 0;)
        for (std::uint32_t c = 0; c < ChannelHistogram::kChannels; ++c)
            if (histogram.count(v, c) != 0) {
                highest = v;
                break;
            }
    if (declared != 0 && declared >= highest)
        return declared;
    std::uint32_t range = 1;
    while (range < highest)
        range = range * 2 + 1;
    return range;
}

std::uint32_t whiteLevel(const RawFrameView& frame, const LevelMaxima& levels) {
    return capWhite(static_cast<std::uint32_t>(levels[0]), frame);
}

std::uint32_t gainScaledWhiteLevel(const RawFrameView& frame, const LevelTable& table,
                                   const LevelMaxima& levels, const std::array<double, 4>& gains) {
    std::uint32_t highest = 0;
    for (int c = 0; c < 4; ++c) {
        const double black = table.channelBlack[c];
        const double scaled = (levels[c + 1] - black) * gains[c] + black;
        // Truncated toward zero; a negative or non-finite term counts as 0.
        std::uint32_t term = 0;
        if (scaled >= 4294967295.0)
            term = 0xFFFFFFFFu;
        else if (scaled > 0.0)
            term = static_cast<std::uint32_t>(scaled);
        highest = std::max(highest, term);
    }
    return capWhite(highest, frame);
}

std::int64_t highestBlack(const LevelTable& table, bool subtractBlack) {
    std::int64_t highest =
        *std::max_element(table.declaredPositionBlack.begin(), table.declaredPositionBlack.end());
    if (subtractBlack)
        highest = std::max(highest, table.declaredChannelBlack[0]);
    return highest;
}

LevelConflict levelConflict(const RawFrameView& frame, const LevelTable& table,
                            std::uint32_t white, bool subtractBlack) {
    const std::int64_t black = highestBlack(table, subtractBlack);
    const std::int64_t fileWhite =
        std::min<std::int64_t>(std::max<std::int64_t>(frame.sampleMaximum, frame.linearMaximum),
                               kLargestSample);
    if (black >= fileWhite)
        return {true, black, fileWhite};
    if (black >= white)
        return {true, black, white};
    return {};
}

bool brightnessCheck(const RawFrameView& frame, const LevelTable& table,
                     const ChannelHistogram& histogram, const LevelMaxima& levels) {
    const std::uint64_t visible =
        std::uint64_t{frame.visibleColumns} * std::uint64_t{frame.visibleRows};
    // Three quarters of the top level, in 64 bits: a level from a file's sample maximum may lie
    // anywhere up to 2^31 - 1, where the product no longer fits 32 bits.
    const std::int64_t offset = std::max<std::int64_t>(levels[0], 0) * 3 / 4;
    const std::int32_t bright = countAtOrBelow(histogram, table, static_cast<std::int32_t>(offset));
    return static_cast<std::int64_t>(bright) >= static_cast<std::int64_t>(visible / 5);
}

namespace {
// Index of position (row, column) of a 6 x 6 tile, for any row and column.
std::size_t tileIndex(std::int64_t row, std::int64_t column) {
    const std::int64_t r = ((row % 6) + 6) % 6;
    const std::int64_t c = ((column % 6) + 6) % 6;
    return static_cast<std::size_t>(r * 6 + c);
}
} // namespace

LevelTable levelTableAnchoredAt(const LevelTable& table, std::int64_t top, std::int64_t left) {
    LevelTable anchored = table;
    for (std::int64_t row = 0; row < 6; ++row)
        for (std::int64_t column = 0; column < 6; ++column) {
            const std::size_t from = tileIndex(top + row, left + column);
            const std::size_t to = tileIndex(row, column);
            anchored.positionBlack[to] = table.positionBlack[from];
            anchored.positionColor[to] = table.positionColor[from];
            anchored.positionBlackF[to] = table.positionBlackF[from];
            anchored.declaredPositionBlack[to] = table.declaredPositionBlack[from];
        }
    return anchored;
}

std::array<std::int32_t, 4> quadBlacksAt(const LevelTable& table, std::int64_t top,
                                         std::int64_t left) {
    return {table.positionBlack[tileIndex(top, left)], table.positionBlack[tileIndex(top, left + 1)],
            table.positionBlack[tileIndex(top + 1, left)],
            table.positionBlack[tileIndex(top + 1, left + 1)]};
}
