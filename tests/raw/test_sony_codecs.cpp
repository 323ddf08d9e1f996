// Sony's codecs: the 8-bit block compression (known answers from the test-side encoder, the
// corner cases of its group layout, one thread against many) and the lossless JPEG tiles (round
// trip of 2 x 2 blocks, tiles cut by the frame's edge, frames of the wrong shape).

#include "raw/codec/sony_arw2.h"
#include "raw/codec/sony_ljpeg_tile.h"
#include "synth/sony_encoder.h"
#include "synth/synthetic_raw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using raw::ByteStream;
using raw::ByteView;
using raw::RawError;

// Four knee values, used both by the decoder under test and by the test-side tone curve that
// builds the expected samples.
const std::array<uint16_t, 4> kA55Knees = {8000, 10400, 12900, 14100};

// Decodes a whole strip on the given number of threads into a fresh frame; windowWidth 0 makes the
// window as wide as the strip, a smaller value keeps only the leftmost columns.
std::vector<uint16_t> decodeArw2(const std::vector<uint8_t>& strip, unsigned width, unsigned height,
                                 const std::array<uint16_t, 4>& knees, unsigned threads,
                                 unsigned windowWidth = 0) {
    raw::SonyArw2Decoder decoder(ByteStream(ByteView(strip.data(), strip.size())), width, height, knees);
    const unsigned w = windowWidth ? windowWidth : width;
    // Filling with 0xFFFF makes any sample the decoder leaves unwritten show up as a mismatch
    // instead of a lucky zero.
    std::vector<uint16_t> frame(static_cast<size_t>(w) * height, 0xFFFF);
    decoder.decode(raw::SampleWindow{frame.data(), w, w, height}, threads);
    return frame;
}

struct Arw2Case {
    const char* name;
    unsigned width, height;
    unsigned low, high; // 11-bit value range of the scene
    // When false, a value-initialised knee array goes to both the decoder and the expected curve,
    // as for a file without the tone-curve tag.
    bool kneesGiven;
};

class Arw2KnownAnswer : public ::testing::TestWithParam<Arw2Case> {};

TEST_P(Arw2KnownAnswer, DecodesTheEncodersReconstruction) {
    const Arw2Case& c = GetParam();
    const std::vector<uint16_t> scene = synth::testScene(c.width, c.height, c.low, c.high, 21);
    std::vector<uint8_t> strip;
    std::vector<uint16_t> expected;
    const std::array<uint16_t, 4> knees = c.kneesGiven ? kA55Knees : std::array<uint16_t, 4>{};
    const std::vector<uint16_t> curve = synth::sonyToneCurve(knees.data());
    for (unsigned y = 0; y < c.height; ++y) {
        std::vector<uint16_t> rec;
        // The encoder returns the row's bytes and fills rec with its own lossy reconstruction, so
        // the expected samples carry the same rounding the decoder must reproduce.
        const std::vector<uint8_t> row = synth::encodeArw2Row(&scene[static_cast<size_t>(y) * c.width], c.width, rec);
        strip.insert(strip.end(), row.begin(), row.end());
        // Expected sample = curve[2v] >> 2; for v = 1000 that is curve[2000] >> 2.
        for (uint16_t v : rec) expected.push_back(static_cast<uint16_t>(curve[v << 1] >> 2));
    }
    EXPECT_EQ(decodeArw2(strip, c.width, c.height, knees, 1), expected);
}

// Per the case names, a spread of 100 gives shift 0 and the full 0..2047 spread gives shift 4; a
// width of 32 is a single block per row.
INSTANTIATE_TEST_SUITE_P(
    Groups, Arw2KnownAnswer,
    ::testing::Values(Arw2Case{"narrow_spread_shift_0", 64, 4, 1000, 1100, true},
                      Arw2Case{"full_spread_shift_4", 96, 4, 0, 2047, true},
                      Arw2Case{"no_tone_curve_tag", 64, 3, 0, 2047, false},
                      Arw2Case{"one_block_wide", 32, 5, 200, 1800, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One 32-column block: two groups of 16 bytes, written bit by bit (low bit first).
struct GroupBits {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(32, 0);
    // ORs count bits of value into the group, low bit first, from bit offset bit; e.g. put(0, 11,
    // 200, 11) starts at byte 1, bit 3. Bytes start at zero, so overlapping puts combine.
    void put(unsigned group, unsigned bit, unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            if ((value >> i) & 1u) bytes[16 * group + (bit + i) / 8] |= static_cast<uint8_t>(1u << ((bit + i) % 8));
    }
};

TEST(SonyArw2, CoincidingIndicesTakeTheLastDeltaFromTheNextByte) {
    GroupBits g;
    // Even columns: max 300 = min... both indices 3; 15 deltas (shift 0 since max - min < 128);
    // the 15th comes from the first byte of the odd group.
    g.put(0, 0, 300, 11);
    g.put(0, 11, 200, 11);
    g.put(0, 22, 3, 4);
    g.put(0, 26, 3, 4);
    // Deltas 1..14 fill bits 30..127 of group 0 exactly (30 + 14 x 7 = 128), so the 15th delta
    // starts at bit 128, the first byte of the odd group.
    for (unsigned k = 0; k < 14; ++k) g.put(0, 30 + 7 * k, k + 1, 7);
    // This byte serves twice: its low 11 bits give the odd group's max of 5, and its low 7 bits
    // give the even group's 15th delta of 5.
    g.bytes[16] = 0x05; // odd group: max 5, min 0, both indices 0
    const std::vector<uint16_t> out = decodeArw2(g.bytes, 32, 1, {}, 1);
    const std::vector<uint16_t> curve = synth::sonyToneCurve(std::array<uint16_t, 4>{}.data());
    auto value = [&](unsigned v) { return static_cast<uint16_t>(curve[v << 1] >> 2); };
    // The even group's position p lands in column 2p, the odd group's in column 2p + 1.
    EXPECT_EQ(out[6], value(300));          // position 3: the maximum
    EXPECT_EQ(out[0], value(200 + 1));      // positions 0..2 take deltas 1..3
    EXPECT_EQ(out[8], value(200 + 4));      // position 4 takes delta 4
    EXPECT_EQ(out[30], value(200 + 5));     // position 15: the 15th delta, 5 from the next byte
    // The odd group's 15th delta lies past the row: zero.
    EXPECT_EQ(out[31], value(0));
}

TEST(SonyArw2, RowsDecodeTheSameOnOneThreadAndOnMany) {
    std::mt19937 rng(77);
    // One byte per sample: 256 x 64 bytes of random data for 256 columns and 64 rows.
    std::vector<uint8_t> strip(256 * 64);
    for (uint8_t& b : strip) b = static_cast<uint8_t>(rng());
    // Rows decode independently, so splitting them over 8 threads must give the same frame as one
    // thread.
    EXPECT_EQ(decodeArw2(strip, 256, 64, kA55Knees, 1), decodeArw2(strip, 256, 64, kA55Knees, 8));
}

TEST(SonyArw2, NarrowWindowDropsColumns) {
    std::mt19937 rng(78);
    std::vector<uint8_t> strip(64 * 2);
    for (uint8_t& b : strip) b = static_cast<uint8_t>(rng());
    const std::vector<uint16_t> full = decodeArw2(strip, 64, 2, kA55Knees, 1);
    raw::SonyArw2Decoder decoder(ByteStream(ByteView(strip.data(), strip.size())), 64, 2, kA55Knees);
    std::vector<uint16_t> frame(50 * 2, 0);
    // A 50-column window over a 64-column strip keeps the first 50 samples of each row, as the
    // loop below checks against the full decode.
    decoder.decode(raw::SampleWindow{frame.data(), 50, 50, 2}, 1);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 50; ++x) EXPECT_EQ(frame[y * 50 + x], full[y * 64 + x]);
}

// The 192-byte strip covers 48 x 4 samples, but 48 columns is one and a half 32-column blocks. For
// 64 columns the strip is 64 bytes short of the 256 needed. A width of zero is refused outright.
TEST(SonyArw2, RefusesWidthsAndShortStrips) {
    const std::vector<uint8_t> strip(48 * 4, 0);
    EXPECT_THROW(raw::SonyArw2Decoder(ByteStream(ByteView(strip.data(), strip.size())), 48, 4, kA55Knees), RawError);
    EXPECT_THROW(raw::SonyArw2Decoder(ByteStream(ByteView(strip.data(), strip.size())), 64, 4, kA55Knees), RawError);
    EXPECT_THROW(raw::SonyArw2Decoder(ByteStream(ByteView(strip.data(), strip.size())), 0, 4, kA55Knees), RawError);
}

struct TileCase {
    const char* name;
    unsigned tile;
    unsigned windowColumns, windowRows;
    unsigned bits;
};

class SonyTileRoundTrip : public ::testing::TestWithParam<TileCase> {};

TEST_P(SonyTileRoundTrip, BlocksLandInPlace) {
    const TileCase& c = GetParam();
    // Samples span the full depth, e.g. 0..16383 for 14 bits.
    const std::vector<uint16_t> tile = synth::testScene(c.tile, c.tile, 0, (1u << c.bits) - 1, 31);
    const std::vector<uint8_t> jpeg = synth::encodeSonyTile(tile, c.tile, c.tile, c.bits);
    std::vector<uint16_t> frame(static_cast<size_t>(c.windowColumns) * c.windowRows, 0xFFFF);
    raw::decodeSonyLjpegTile(ByteView(jpeg.data(), jpeg.size()), c.tile, c.tile,
                             raw::SampleWindow{frame.data(), c.windowColumns, c.windowColumns, c.windowRows});
    // The window is compared with the top-left of the tile, indexed with the tile's own width as
    // stride.
    for (unsigned y = 0; y < c.windowRows; ++y)
        for (unsigned x = 0; x < c.windowColumns; ++x)
            ASSERT_EQ(frame[static_cast<size_t>(y) * c.windowColumns + x], tile[static_cast<size_t>(y) * c.tile + x])
                << "row " << y << " col " << x;
}

// Cuts of 37 columns and 21 rows are odd, so the frame's edge splits a 2 x 2 block.
INSTANTIATE_TEST_SUITE_P(
    Tiles, SonyTileRoundTrip,
    ::testing::Values(TileCase{"whole_tile_14bit", 64, 64, 64, 14},
                      TileCase{"whole_tile_12bit", 32, 32, 32, 12},
                      TileCase{"cut_by_right_edge_odd", 64, 37, 64, 14},
                      TileCase{"cut_by_bottom_edge_odd", 64, 64, 21, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SonyTile, FrameOfTheWrongShapeIsCorrupt) {
    const std::vector<uint16_t> samples = synth::testScene(64, 32, 0, 4095, 3);
    // Two components of 32 x 32: a DNG-style tile, not Sony's 2 x 2 blocks.
    const std::vector<uint8_t> jpeg = synth::encodeLosslessJpeg(samples, 32, 32, 2, 12);
    std::vector<uint16_t> frame(64 * 32);
    EXPECT_THROW(raw::decodeSonyLjpegTile(ByteView(jpeg.data(), jpeg.size()), 64, 32,
                                          raw::SampleWindow{frame.data(), 64, 64, 32}),
                 RawError);
    // The same wrong-shape frame with an odd tile width of 63 is refused too.
    EXPECT_THROW(raw::decodeSonyLjpegTile(ByteView(jpeg.data(), jpeg.size()), 63, 32,
                                          raw::SampleWindow{frame.data(), 64, 63, 32}),
                 RawError);
}

// Only a RawError may escape a truncated tile; any other exception or a crash fails the test.
TEST(SonyTile, TruncatedTileFailsCleanly) {
    const std::vector<uint16_t> tile = synth::testScene(64, 64, 0, 16383, 4);
    const std::vector<uint8_t> jpeg = synth::encodeSonyTile(tile, 64, 64, 14);
    std::vector<uint16_t> frame(64 * 64);
    for (size_t cut : {size_t(10), size_t(100), jpeg.size() / 2}) {
        try {
            raw::decodeSonyLjpegTile(ByteView(jpeg.data(), cut), 64, 64, raw::SampleWindow{frame.data(), 64, 64, 64});
        } catch (const RawError&) {
        }
    }
}

} // namespace
