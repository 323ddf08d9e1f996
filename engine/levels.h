#pragma once
// Black levels of the 6 x 6 pattern positions, the per-channel sample histogram of the visible
// area, the highest populated levels, the white level and the count test of the monochrome
// check. Plain functions over one worker's table and histogram; one conversion at a time.

#include "raw_frame_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class dng_host;

// Black level and colour channel of each position of a 6 x 6 tile anchored at frame row 0,
// frame column 0 (position row * 6 + column), and the black level of each colour channel.
struct LevelTable {
    std::array<std::int32_t, 36> positionBlack{};
    std::array<std::int32_t, 36> positionColor{};
    std::array<std::int32_t, 4> channelBlack{};
    std::array<float, 36> positionBlackF{};
    std::int32_t patternSize = 4; // 36 for a 6 x 6 X-Trans black pattern, else 4
    // The same blacks as the file (or the override) declares them: the levels above are held
    // at the largest int32, these are not, so that a refusal names what the file says.
    std::array<std::int64_t, 36> declaredPositionBlack{};
    std::array<std::int64_t, 4> declaredChannelBlack{};
};

// The table of an image whose first sample is frame position (top, left), as a cropped image is:
// its position (row, column) is the frame position (top + row, left + column) modulo 6.
LevelTable levelTableAnchoredAt(const LevelTable& table, std::int64_t top, std::int64_t left);

// The black levels of the 2 x 2 positions that start at position (top, left) of the table, row by
// row: (top, left), (top, left + 1), (top + 1, left), (top + 1, left + 1). A DNG reads four black
// levels in this order, from the top-left corner of its active area.
std::array<std::int32_t, 4> quadBlacksAt(const LevelTable& table, std::int64_t top,
                                         std::int64_t left);

// Sample counts per value 0..65535 and colour channel 0..3, value-major (value * 4 + channel).
// 1 MiB, allocated once per worker and cleared for every file.
class ChannelHistogram {
public:
    static constexpr std::size_t kValues = 65536;
    static constexpr std::size_t kChannels = 4;

    ChannelHistogram();
    std::uint32_t count(std::uint32_t value, std::uint32_t channel) const {
        return m_counts[value * kChannels + channel];
    }
    std::uint32_t* data() { return m_counts.get(); }
    const std::uint32_t* data() const { return m_counts.get(); }
    void clear();
    // Counts of the extra threads of a histogram made on several threads (index 1 and up),
    // kept from one file to the next; makes room for `threads` threads first. Not thread-safe:
    // reserve before the threads start.
    void reservePartials(std::size_t threads);
    std::uint32_t* partial(std::size_t index) { return m_partials[index - 1].get(); }
    // Lets go of the per-thread counts.
    void releasePartials() { m_partials.clear(); }

private:
    std::unique_ptr<std::uint32_t[]> m_counts;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_partials;
};

// [0] over all channels, [1..4] for channels 0..3.
using LevelMaxima = std::array<std::int32_t, 5>;

// The largest value a frame sample (and a sample of the written 16-bit or float image) can
// have: no white level is taken above it.
constexpr std::uint32_t kLargestSample = 65535;

// A black level at or above a white level: the picture would hold no signal and its DNG would
// carry impossible levels. Both values as the user knows them (see levelConflict).
struct LevelConflict {
    bool found = false;
    std::int64_t black = 0;
    std::int64_t white = 0;
};

// Fills the table from the frame's black levels, or with blackLevelOverride everywhere when it
// is 0 or more.
void setupLevels(LevelTable& table, const RawFrameView& frame, int blackLevelOverride);

// Clears the histogram and counts every visible sample under its position's colour channel;
// on the host's threads when a host is given.
void channelHistogram(ChannelHistogram& histogram, const RawFrameView& frame,
                      const LevelTable& table, dng_host* host = nullptr);

// For each entry the highest value v >= floor such that at least threshold samples (of any
// channel for [0], of one channel for [1..4]) lie in v..65535; floor where there is none.
LevelMaxima levelMaxima(const ChannelHistogram& histogram, std::int32_t floor,
                        std::uint32_t threshold);

// Number of visible samples at most offset above their channel's black. Channel 3 is left out
// for 6 x 6 X-Trans tables, which have no fourth colour.
std::int32_t countAtOrBelow(const ChannelHistogram& histogram, const LevelTable& table,
                            std::int32_t offset);

// The white level the samples are measured against: the file's own (sampleMaximum) when it
// declares one at or above every visible sample. A declared 0, or a level below the highest
// visible sample (one that would clip the file's own picture), counts as none declared: the top
// of the range the samples occupy takes its place, the smallest 2^n - 1 at or above the highest
// sample of the histogram.
std::uint32_t usableSampleMaximum(const ChannelHistogram& histogram, std::uint32_t declared);

// max(min(levels[0], sampleMaximum), linearMaximum), held at kLargestSample: a file may
// declare a white level far above anything a 16-bit sample can reach.
std::uint32_t whiteLevel(const RawFrameView& frame, const LevelMaxima& levels);

// The white level after the global channel gains: each channel's top level scaled by its gain
// above its black, the largest of them capped as whiteLevel caps levels[0]. A channel whose
// level lies below its black (a black-level override above the data) contributes nothing.
std::uint32_t gainScaledWhiteLevel(const RawFrameView& frame, const LevelTable& table,
                                   const LevelMaxima& levels, const std::array<double, 4>& gains);

// The highest black a sample is measured from, as declared: the largest of the 36 position
// blacks (the override where there is one), and with black subtraction also channel 0's black,
// which the written white level is lowered by.
std::int64_t highestBlack(const LevelTable& table, bool subtractBlack);

// Whether the levels leave room for a picture: found when the highest black (highestBlack) is
// at or above the file's own white level (max(sampleMaximum, linearMaximum), held at
// kLargestSample), which is then the white named, or else at or above `white`, the level the
// DNG would carry before any black subtraction.
LevelConflict levelConflict(const RawFrameView& frame, const LevelTable& table,
                            std::uint32_t white, bool subtractBlack);

// True when at least a fifth of the visible samples lie at or below their channel's black plus
// three quarters of levels[0]; a file that fails does not look like monochrome data.
bool brightnessCheck(const RawFrameView& frame, const LevelTable& table,
                     const ChannelHistogram& histogram, const LevelMaxima& levels);
