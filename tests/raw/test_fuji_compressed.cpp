// Fujifilm's lossless compressed raw data: streams made by the test-side encoder (written from the
// format's description) must come back exactly, on any thread count, and damaged streams must be
// refused with a RawError. dcraw cannot read this compression and no other outside decoder was
// at hand: nothing here checks the codec against an independent implementation, only against its
// description and the encoder.

#include "raw/codec/fuji_compressed.h"

#include "support/fuji_compressed_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using raw::ByteStream;
using raw::ByteView;
using raw::CfaTile;
using raw::FujiCompressedDecoder;
using raw::RawError;
using raw::RawErrorKind;

// X-Trans tile at the frame origin (0 red, 1 green, 2 blue) and a Bayer RGGB tile repeated.
constexpr CfaTile kXTrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                             1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};

CfaTile bayer(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    CfaTile t{};
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned col = 0; col < 6; ++col)
            t[r * 6 + col] = (r % 2 == 0) ? (col % 2 == 0 ? a : b) : (col % 2 == 0 ? c : d);
    return t;
}

enum class Content { Smooth, Noise, Extremes, Flat };

std::vector<std::uint16_t> makeFrame(unsigned columns, unsigned rows, int bits, Content content,
                                     std::uint32_t seed) {
    std::mt19937 rng(seed);
    const int maxValue = (1 << bits) - 1;
    std::vector<std::uint16_t> f(std::size_t(columns) * rows);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c) {
            int v = 0;
            switch (content) {
            case Content::Smooth: // gradients with mild noise and a bright patch: small residuals
                v = int((r * 5 + c * 3) % unsigned(maxValue / 2)) + int(rng() % 40) +
                    ((r / 64 + c / 64) % 5 == 0 ? maxValue / 3 : 0);
                break;
            case Content::Noise: // full-range noise: long codes and escapes
                v = int(rng() & unsigned(maxValue));
                break;
            case Content::Extremes: // black and clipped white side by side: the wrap-around path
                v = ((r / 3 + c / 5 + rng() % 2) % 2) ? maxValue : 0;
                break;
            case Content::Flat:
                v = 1023 & maxValue;
                break;
            }
            f[std::size_t(r) * columns + c] = static_cast<std::uint16_t>(std::min(v, maxValue));
        }
    return f;
}

struct RoundTripCase {
    const char* name;
    bool xtrans;
    CfaTile tile;
    int bits;
    unsigned columns, rows;
    Content content;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint16_t> decodeAll(const std::vector<std::uint8_t>& strip, const RoundTripCase& tc,
                                     unsigned threads) {
    FujiCompressedDecoder decoder(ByteStream(ByteView(strip.data(), strip.size())), tc.columns,
                                  tc.rows, tc.xtrans, tc.tile);
    std::vector<std::uint16_t> out(std::size_t(tc.columns) * tc.rows, 0xBEEF);
    decoder.decode(out.data(), tc.columns, threads);
    return out;
}

class FujiCompressedRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FujiCompressedRoundTrip, DecodesTheEncodedFrameExactlyOnAnyThreadCount) {
    const RoundTripCase& tc = GetParam();
    const auto frame = makeFrame(tc.columns, tc.rows, tc.bits, tc.content, 17);
    const auto strip =
        rawtest::encodeFujiCompressed(frame, tc.columns, tc.rows, tc.xtrans, tc.tile, tc.bits);
    const auto single = decodeAll(strip, tc, 1);
    ASSERT_EQ(single, frame);
    EXPECT_EQ(decodeAll(strip, tc, 8), single);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FujiCompressedRoundTrip,
    ::testing::Values(
        RoundTripCase{"XTrans14OneBlock", true, kXTrans, 14, 768, 48, Content::Smooth},
        RoundTripCase{"XTrans14TwoBlocks", true, kXTrans, 14, 1536, 60, Content::Smooth},
        RoundTripCase{"XTrans14PartialLastBlock", true, kXTrans, 14, 2004, 36, Content::Noise},
        RoundTripCase{"XTrans12ThreeBlocks", true, kXTrans, 12, 2304, 30, Content::Smooth},
        RoundTripCase{"XTrans12Extremes", true, kXTrans, 12, 800, 24, Content::Extremes},
        RoundTripCase{"Bayer14RGGBFourBlocks", false, bayer(0, 1, 3, 2), 14, 3000, 24,
                      Content::Smooth},
        RoundTripCase{"Bayer14GRBGNoise", false, bayer(1, 0, 2, 3), 14, 1000, 18, Content::Noise},
        RoundTripCase{"Bayer12BGGRExtremes", false, bayer(2, 1, 3, 0), 12, 768, 12,
                      Content::Extremes},
        RoundTripCase{"Bayer12Flat", false, bayer(0, 1, 3, 2), 12, 1600, 6, Content::Flat}),
    [](const auto& p) { return std::string(p.param.name); });

// A strip to damage: two X-Trans blocks of smooth 14-bit data.
struct Damaged {
    RoundTripCase tc{"", true, kXTrans, 14, 1536, 48, Content::Smooth};
    std::vector<std::uint8_t> strip;
    Damaged() {
        strip = rawtest::encodeFujiCompressed(makeFrame(tc.columns, tc.rows, 14, tc.content, 3),
                                              tc.columns, tc.rows, true, tc.tile, 14);
    }
};

struct DamageCase {
    const char* name;
    RawErrorKind kind;
    void (*damage)(std::vector<std::uint8_t>& strip, RoundTripCase& tc);
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class FujiCompressedDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FujiCompressedDamage, IsRefusedWithTheRightKind) {
    Damaged d;
    GetParam().damage(d.strip, d.tc);
    try {
        decodeAll(d.strip, d.tc, 4);
        FAIL() << "damaged stream decoded";
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FujiCompressedDamage,
    ::testing::Values(
        DamageCase{"SecondBlockCut", RawErrorKind::Truncated,
                   [](auto& s, auto&) {
                       const auto [at, size] = rawtest::fujiCompressedBlock(s, 1);
                       s.resize(at + size / 2);
                   }},
        DamageCase{"SecondBlockSizeShrunk", RawErrorKind::Truncated,
                   [](auto& s, auto&) {
                       // The table claims half the bytes; the block reads past its share.
                       const auto [at, size] = rawtest::fujiCompressedBlock(s, 1);
                       (void)at;
                       const std::size_t half = size / 2;
                       s[20] = std::uint8_t(half >> 24), s[21] = std::uint8_t(half >> 16);
                       s[22] = std::uint8_t(half >> 8), s[23] = std::uint8_t(half);
                   }},
        DamageCase{"FirstBlockZeroedMidway", RawErrorKind::Corrupt,
                   [](auto& s, auto&) {
                       const auto [at, size] = rawtest::fujiCompressedBlock(s, 0);
                       std::fill_n(s.begin() + std::ptrdiff_t(at + size / 2), 16, 0);
                   }},
        DamageCase{"HeaderOnly", RawErrorKind::Truncated, [](auto& s, auto&) { s.resize(12); }},
        DamageCase{"Signature", RawErrorKind::Corrupt, [](auto& s, auto&) { s[0] = 'X'; }},
        DamageCase{"LossyVersion", RawErrorKind::Unsupported, [](auto& s, auto&) { s[2] = 0; }},
        DamageCase{"BayerStreamInXTransFile", RawErrorKind::Corrupt,
                   [](auto& s, auto&) { s[3] = 0; }},
        DamageCase{"SixteenBits", RawErrorKind::Unsupported, [](auto& s, auto&) { s[4] = 16; }},
        DamageCase{"FrameTallerThanStream", RawErrorKind::Corrupt,
                   [](auto&, auto& tc) { tc.rows += 6; }},
        DamageCase{"BlockCountDisagrees", RawErrorKind::Corrupt, [](auto& s, auto&) { s[13] = 3; }},
        DamageCase{"LineCountDisagrees", RawErrorKind::Corrupt, [](auto& s, auto&) { s[15] ^= 1; }},
        DamageCase{"EmptyBlock", RawErrorKind::Corrupt,
                   [](auto& s, auto&) { s[16] = s[17] = s[18] = s[19] = 0; }},
        DamageCase{"LayoutThatDoesNotFitTheLines", RawErrorKind::Unsupported,
                   [](auto&, auto& tc) { tc.tile.fill(0); }}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
