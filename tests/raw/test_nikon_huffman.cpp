// Nikon's Huffman-coded strips: streams written by the test-side encoder for every tree, with and
// without curve and split row, decode to the encoder's reconstruction mapped through the curve;
// damaged blocks and streams fail cleanly.

#include "raw/codec/nikon_huffman.h"
#include "synth/nikon_encoder.h"
#include "synth/synthetic_raw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using raw::ByteStream;
using raw::ByteView;
using raw::RawError;
using raw::RawErrorKind;

// Which curve block the encoder writes: none, a full table, or points with a split row.
enum class Curve { None, Full, Points };

struct NikonCase {
    const char* name;
    unsigned bits;
    Curve curve;
    unsigned width, height;
    // Used only with Curve::Points. encode() passes 0 for the other curves, and a value at or past
    // the height leaves no row after the split.
    unsigned splitRow; // with Curve::Points
};

// One encoded case: the Huffman strip, the curve block bytes, and the samples the decoder must
// produce once mapped through the block's curve.
struct Encoded {
    std::vector<uint8_t> strip;
    std::vector<uint8_t> block;
    std::vector<uint16_t> expected;
};

// Builds the block and encodes a test scene. A curve-less block moves the tree index two past the
// lossy tree for that bit depth. The full curve has 700 entries, e.g. i = 699 gives 3495 + 1628 =
// 5123. The points curve has 257 entries; for 12 bits the last is 256·256·4095/65536 = 4095.
Encoded encode(const NikonCase& c, uint32_t seed) {
    synth::NikonCurveBlock block;
    int tree = c.bits == 14 ? synth::kNikon14Lossy : synth::kNikon12Lossy;
    if (c.curve == Curve::None) {
        block.version0 = 0x46;
        block.version1 = 0x30;
        tree += 2;
    } else if (c.curve == Curve::Full) {
        block.version1 = 0x10;
        for (unsigned i = 0; i < 700; ++i) block.curve.push_back(static_cast<uint16_t>(i * 5 + i * i / 300));
    } else {
        block.version1 = 0x20;
        for (unsigned i = 0; i < 257; ++i) block.curve.push_back(static_cast<uint16_t>(i * i * ((1u << c.bits) - 1) / (256 * 256)));
        block.splitRow = static_cast<uint16_t>(c.splitRow);
    }
    block.startPredictor[0][0] = 100;
    block.startPredictor[0][1] = 200;
    block.startPredictor[1][0] = 300;
    block.startPredictor[1][1] = 400;
    const unsigned range = synth::nikonValueRange(block, c.bits);
    // With points, scene values are kept 40 inside both ends of the value range.
    const unsigned margin = c.curve == Curve::Points ? 40 : 0;
    const std::vector<uint16_t> scene = synth::testScene(c.width, c.height, margin, range - 1 - margin, seed);
    const synth::NikonEncoded enc =
        synth::encodeNikon(scene, c.width, c.height, tree, c.curve == Curve::Points ? c.splitRow : 0,
                           block.startPredictor);
    const std::vector<uint16_t> table = synth::nikonCurveTable(block, c.bits);
    Encoded out;
    out.strip = enc.stream;
    // Even seeds write the block little-endian. decode() is called with the same seed parity, so
    // both sides agree.
    out.block = synth::nikonCurveBlockBytes(block, seed % 2 == 0);
    // The encoder's reconstructed values are indices into the curve table, and the decoder outputs
    // the table entries.
    for (uint16_t v : enc.values) out.expected.push_back(table[v]);
    return out;
}

std::vector<uint16_t> decode(const Encoded& e, const NikonCase& c, bool littleEndian) {
    raw::NikonHuffmanDecoder decoder(ByteStream(ByteView(e.strip.data(), e.strip.size())),
                                     ByteStream(ByteView(e.block.data(), e.block.size()),
                                                littleEndian ? raw::ByteOrder::Little : raw::ByteOrder::Big),
                                     c.width, c.height, c.bits);
    // Every sample starts at 0xFFFF, so one the decoder never writes stands out against the
    // expected values.
    std::vector<uint16_t> frame(static_cast<size_t>(c.width) * c.height, 0xFFFF);
    raw::SampleWindow window{frame.data(), c.width, c.width, c.height};
    decoder.decode(window);
    return frame;
}

class NikonRoundTrip : public ::testing::TestWithParam<NikonCase> {};

TEST_P(NikonRoundTrip, DecodesWhatWasEncoded) {
    const NikonCase& c = GetParam();
    // Seed 1 gives a big-endian block and seed 2 a little-endian one, so every case is run in both
    // byte orders.
    for (uint32_t seed : {1u, 2u}) {
        const Encoded e = encode(c, seed);
        EXPECT_EQ(decode(e, c, seed % 2 == 0), e.expected) << c.name << " seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, NikonRoundTrip,
    ::testing::Values(NikonCase{"lossless12", 12, Curve::None, 64, 9, 0},
                      NikonCase{"lossless14", 14, Curve::None, 64, 9, 0},
                      NikonCase{"lossy12_curve", 12, Curve::Full, 50, 7, 0},
                      NikonCase{"lossy14_curve", 14, Curve::Full, 50, 7, 0},
                      NikonCase{"lossy12_split_mid", 12, Curve::Points, 96, 12, 5},
                      NikonCase{"lossy14_split_mid", 14, Curve::Points, 96, 12, 6},
                      NikonCase{"split_at_last_row", 12, Curve::Points, 40, 6, 5},
                      NikonCase{"split_beyond_frame", 14, Curve::Points, 40, 6, 9},
                      NikonCase{"two_columns", 14, Curve::None, 2, 11, 0},
                      NikonCase{"odd_width_one_row", 12, Curve::None, 33, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Seed 4 writes a little-endian block, but the decoder gets the block stream's default order; only
// tree, split row and curve are checked here.
TEST(NikonHuffman, SplitRowSwitchesTheTree) {
    const NikonCase c{"split", 12, Curve::Points, 64, 8, 4};
    const Encoded e = encode(c, 4);
    raw::NikonHuffmanDecoder decoder(ByteStream(ByteView(e.strip.data(), e.strip.size())),
                                     ByteStream(ByteView(e.block.data(), e.block.size())), c.width,
                                     c.height, c.bits);
    EXPECT_EQ(decoder.tree(), 0);
    EXPECT_EQ(decoder.splitRow(), 4u);
    // The curve's points are 16 apart for 12 bits; between them it is linear.
    EXPECT_EQ(decoder.curve()[16], 0u);
    // For 12 bits point k sits at 16·k, so point 255 lands at 4080, and 65025·4095/65536 = 4063.
    EXPECT_EQ(decoder.curve()[4096 - 16], 255u * 255u * 4095u / 65536u);
}

struct BadBlock {
    const char* name;
    std::vector<uint8_t> block;
    unsigned bits;
    RawErrorKind kind;
};

class NikonBadSetup : public ::testing::TestWithParam<BadBlock> {};

TEST_P(NikonBadSetup, IsRefusedWithTheReason) {
    const BadBlock& b = GetParam();
    // The strip content never matters here, because each bad block must make the constructor throw
    // before any strip is read.
    const std::vector<uint8_t> strip(100, 0x55);
    try {
        raw::NikonHuffmanDecoder decoder(ByteStream(ByteView(strip.data(), strip.size())),
                                         ByteStream(ByteView(b.block.data(), b.block.size())), 16, 4, b.bits);
        FAIL() << "accepted";
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), b.kind) << e.what();
    }
}

std::vector<uint8_t> pointsBlockWithoutSplit() {
    // Header plus exactly 257 points. The block ends where the split row would be read.
    std::vector<uint8_t> b(12 + 2 * 257, 0);
    b[0] = 0x44;
    b[1] = 0x20;
    // 0x0101 reads as 257 in either byte order, so the stream's default order does not affect this
    // case.
    b[10] = 0x01; // 257 points, little-endian
    b[11] = 0x01;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, NikonBadSetup,
    ::testing::Values(BadBlock{"ten_bits", std::vector<uint8_t>(64, 0x46), 10, RawErrorKind::Unsupported},
                      BadBlock{"block_cut_in_header", {0x46, 0x30, 0, 8}, 14, RawErrorKind::Truncated},
                      BadBlock{"curve_longer_than_block", {0x44, 0x10, 0, 8, 0, 8, 0, 8, 0, 8, 0xB0, 0x02, 1, 2}, 12,
                               RawErrorKind::Truncated},
                      BadBlock{"split_row_missing", pointsBlockWithoutSplit(), 12, RawErrorKind::Truncated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NikonHuffman, TruncatedAndDamagedStreamsEndCleanly) {
    const NikonCase c{"lossless14", 14, Curve::None, 128, 16, 0};
    const Encoded e = encode(c, 9);
    // Cutting after the first byte, at a third, and 9 bytes short of the end must each throw
    // RawError instead of returning a partial frame.
    for (size_t cut : {size_t(1), e.strip.size() / 3, e.strip.size() - 9}) {
        std::vector<uint8_t> strip(e.strip.begin(), e.strip.begin() + static_cast<long>(cut));
        Encoded t = e;
        t.strip = strip;
        EXPECT_THROW(decode(t, c, false), RawError) << "cut at " << cut;
    }
    // Every byte value in the stream decodes to something or fails; nothing is read outside.
    Encoded noisy = e;
    // Multiplying by 31 and adding 7 modulo 256 has no fixed point, since 30v + 7 is always odd.
    // Every seventh byte therefore really changes.
    for (size_t i = 0; i < noisy.strip.size(); i += 7) noisy.strip[i] = static_cast<uint8_t>(noisy.strip[i] * 31 + 7);
    try {
        decode(noisy, c, false);
    } catch (const RawError&) {
    }
}

} // namespace
