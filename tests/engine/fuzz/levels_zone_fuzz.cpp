// Fuzz target for the steps that turn a decoded frame into the stage image, fed every value a file
// can give them: a 64-byte header holds the frame and visible-area geometry, the mosaic, the black
// levels, the sample and linear maxima, the pattern colours and the job's choices; the rest are
// the samples (little-endian, repeated to fill the frame). Runs defect repair, levels, histogram,
// white levels, the monochrome tests, zone statistics, gains, surfaces and the image fill.

#include "gain_surface.h"
#include "levels.h"
#include "records.h"
#include "stage_fill.h"
#include "zone_statistics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 64;

struct Header {
    const std::uint8_t* bytes;
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t{u16(at)} | (std::uint32_t{u16(at + 2)} << 16);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes)
        return 0;
    const Header h{data};
    // The frame stays small (at most 256 x 256) so that each input runs quickly; the visible
    // area keeps the file's 16-bit values, inside the frame or not.
    const std::uint16_t rows = static_cast<std::uint16_t>(1 + data[0]);
    const std::uint16_t columns = static_cast<std::uint16_t>(1 + data[1]);
    std::vector<std::uint16_t> samples(std::size_t{rows} * columns);
    const std::size_t sampleBytes = size - kHeaderBytes;
    for (std::size_t i = 0; i < samples.size() && sampleBytes >= 2; ++i) {
        const std::size_t at = kHeaderBytes + (2 * i) % (sampleBytes - sampleBytes % 2);
        samples[i] = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    }

    RawFrameView frame;
    frame.frameSamples = samples.data();
    frame.frameRowBytes = std::uint32_t{columns} * 2u;
    frame.frameRows = rows;
    frame.frameColumns = columns;
    frame.visibleTop = h.u16(2);
    frame.visibleLeft = h.u16(4);
    frame.visibleRows = h.u16(6);
    frame.visibleColumns = h.u16(8);
    const std::uint8_t choices = data[10];
    frame.mosaicCode = (choices & 1) ? 9u : 1000u + data[11];
    frame.zeroMeansDefective = (choices & 2) != 0;
    frame.blackBase = h.u32(12);
    for (std::size_t i = 0; i < frame.blackPattern.size(); ++i)
        frame.blackPattern[i] = i < 6 ? h.u32(16 + 4 * (i % 4)) : h.u32(16 + (i % 12));
    if (choices & 4) { // a 6 x 6 black pattern
        frame.blackPattern[4] = 6;
        frame.blackPattern[5] = 6;
    }
    frame.sampleMaximum = h.u32(32);
    frame.linearMaximum = static_cast<std::int32_t>(h.u32(36));
    for (std::size_t n = 0; n < frame.patternColor.size(); ++n)
        frame.patternColor[n] = (data[40 + n % 8] >> (n % 4)) & 3;
    const int blackOverride = (choices & 8) ? static_cast<int>(h.u16(48)) : -1;
    const int flags = (choices & 16 ? JobSubtractBlack : 0) | (choices & 32 ? JobFloatData : 0) |
                      (choices & 64 ? JobSuppressMosaic : 0) | (choices & 128 ? JobEqualize : 0);

    removeZeroPixels(frame);
    LevelTable table;
    setupLevels(table, frame, blackOverride);
    static ChannelHistogram histogram;
    channelHistogram(histogram, frame, table);
    const LevelMaxima levels =
        levelMaxima(histogram, static_cast<std::int32_t>(frame.sampleMaximum >> 1), 1);
    std::uint32_t white = whiteLevel(frame, levels);
    (void)brightnessCheck(frame, table, histogram, levels);
    (void)countAtOrBelow(histogram, table, static_cast<std::int32_t>(h.u32(52)));

    ZoneStatistics zones;
    const ZoneThresholds thresholds = zoneThresholds(levels, white, frame.linearMaximum);
    zoneStatistics(frame, table, thresholds.hi, thresholds.lo, 16, zones);
    int reference = -1;
    std::array<double, 4> gains{1.0, 1.0, 1.0, 1.0};
    GainSurfaces surfaces{};
    if (globalChannelGains(zones[0], reference)) {
        gains = zones[0].gain;
        (void)gainDeviationCheck(gains);
        if (flags & JobEqualize) {
            zoneCoefficients(zones, reference);
            fitAllChannels(zones, surfaces);
        }
    }

    const bool floatOut = (flags & JobFloatData) != 0;
    std::vector<std::uint8_t> plane(std::size_t{rows} * columns * (floatOut ? 4 : 2));
    StagePlane out;
    out.pixels = plane.data();
    out.rowBytes = static_cast<std::ptrdiff_t>(std::size_t{columns} * (floatOut ? 4 : 2));
    out.rows = rows;
    out.columns = columns;
    out.floatSamples = floatOut;
    fillStagePlane(out, frame, table, flags, gains, surfaces);
    if (flags & JobSuppressMosaic)
        white = gainScaledWhiteLevel(frame, table, levels, gains);
    (void)white;

    const LevelTable anchored = levelTableAnchoredAt(table, h.u16(56), h.u16(58));
    (void)quadBlacksAt(anchored, static_cast<std::int16_t>(h.u16(60)), static_cast<std::int16_t>(h.u16(62)));
    return 0;
}
