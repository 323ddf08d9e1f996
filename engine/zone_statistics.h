#pragma once
// Measures how bright each former colour channel is, over the whole frame and in a 10 x 10
// grid of zones, and derives channel gains from it; also repairs defective zero samples.
// Plain functions over one conversion's data; run on the worker's thread.

#include "levels.h"
#include "raw_frame_view.h"

#include <array>
#include <cstdint>

class dng_host;

// Statistics and gains of one zone (or of the inner zones together).
struct ZoneRecord {
    std::int32_t centreX = 0; // visible-area column of the zone's centre
    std::int32_t centreY = 0; // visible-area row of the zone's centre
    // Sums of black-subtracted samples of clean blocks per channel; replaced by the channel
    // means when gains are derived from them.
    std::array<double, 4> cleanSum{};
    std::array<double, 4> cleanCount{};
    // The same over every kept block, clean or not.
    std::array<double, 4> keptSum{};
    std::array<double, 4> keptCount{};
    double cleanPixels = 0;
    double keptPixels = 0;
    double blockPixels = 0; // 96 per kept block
    std::array<double, 4> gain{1.0, 1.0, 1.0, 1.0};
    double weight = 1.0; // 1: from clean means, 0.5: from kept means, 0: no usable data
};

// [0] the inner zones together (its gains are the global gains); [1..100] the zones, zone
// rows top to bottom, left to right within a row. Records past the laid-out zones stay empty.
using ZoneStatistics = std::array<ZoneRecord, 101>;

// Block size of the zone statistics, in visible rows and columns.
constexpr int kBlockRows = 12;
constexpr int kBlockColumns = 8;
constexpr double kBlockPixels = kBlockRows * kBlockColumns;

// Replaces each zero sample of the visible area, in raster order, by the integer mean of the
// non-zero samples among itself and its upper, left and upper-left neighbours inside the
// visible area. Runs only when the frame marks defective pixels with zeros.
void removeZeroPixels(const RawFrameView& frame);

// The sample thresholds zoneStatistics is given for a file: hi, above which a block is dropped,
// is the top level less 25 or the linear maximum when that is higher; lo, above which a block is
// not clean, is three quarters of the white level. Worked out in 64 bits: the levels and the white
// level follow the file's sample maximum, which may lie anywhere up to 2^32 - 1.
struct ZoneThresholds {
    std::int32_t hi = 0;
    std::int32_t lo = 0;
};
ZoneThresholds zoneThresholds(const LevelMaxima& levels, std::uint32_t whiteLevel,
                              std::int32_t linearMaximum);

// Fills zones from 12 x 8 blocks of the visible area: a block with a sample above hi is dropped,
// a block is clean when no sample exceeds lo and every one is at least minSignal above its black.
// Block rows are measured on the host's threads when a host is given; the result is the same.
void zoneStatistics(const RawFrameView& frame, const LevelTable& table, std::int32_t hi,
                    std::int32_t lo, std::int32_t minSignal, ZoneStatistics& zones,
                    dng_host* host = nullptr);

// Derives the record's channel means and gains relative to referenceChannel; a reference
// outside 0..3 becomes the brightest channel. False (gains unchanged, weight 0) when the
// record holds too little usable data.
bool globalChannelGains(ZoneRecord& record, int& referenceChannel);

// The same rule for each of the 100 zone records, with the reference channel fixed.
void zoneCoefficients(ZoneStatistics& zones, int referenceChannel);

// True when no global gain differs from 1 by more than 0.3: channels of a converted sensor are
// close in sensitivity, a colour sensor's are not.
bool gainDeviationCheck(const std::array<double, 4>& gains);
