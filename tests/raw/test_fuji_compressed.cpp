// Fujifilm's lossless compressed raw data. dcraw cannot read this compression, so the decoder is
// checked first against a block written by hand: every prediction worked out below from the
// format's rules, the bits laid down code by code. Then streams made by the test-side encoder
// (written from the same description) must come back exactly, on any thread count, and damaged
// streams must be refused with a RawError.

#include "raw/codec/fuji_compressed.h"

#include "support/fuji_compressed_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// ---- A block written by hand ----
//
// One 14-bit Bayer (RGGB) block of one line: 6 rows of 768 columns. In a line, the red samples of
// rows 0, 2 and 4 form the vectors R0, R1 and R2 (vectors 0, 1, 2; slot s is column 2s), the
// blue samples of row 5 vector 11 (slot 382 is column 765, slot 383 column 767). Every sample is
// zero except those listed in kHandSamples, and every zero sample has an all-zero context, so it
// is predicted as 0 with gradient 0. R0 stays zero, so R1 is coded against zeros, and R2, coded
// against R1, meets the odd-slot rule in every branch.
//
// Odd slot: a and g are its left and right neighbours, b the sample above, c and d b's left and
// right neighbours. When b is a local peak or dip (b > c and b > d, or b < c and b < d) the
// prediction is (a + g + 2b) >> 2, otherwise (a + g) >> 1; gradient q(b - c) * 9 + q(c - a).
// Even slot: b, c, d as above, f the sample two vectors up; with |c-b|, |f-b|, |d-b|: when |c-b|
// is the strict largest (f + d + 2b) >> 2, else when |d-b| is (f + c + 2b) >> 2, else
// (c + d + 2b) >> 2; gradient q(b - f) * 9 + q(c - b). q(x): 0 for 0, else the sign of x times 1
// below 18 (0x12), 2 below 67 (0x43), 3 below 276 (0x114), 4 beyond.
struct HandSample {
    unsigned vector, slot;
    int value;     // the sample as coded and as it must come back
    int predicted; // worked out by hand from the rules above
    int gradient;  // likewise; its sign flips the residual, its magnitude picks the statistics
};

constexpr HandSample kHandSamples[] = {
    // R1 against an all-zero R0: even slots predicted 0 with gradient 0.
    {1, 0, 40, 0, 0},
    {1, 2, 60, 0, 0},
    {1, 4, 100, 0, 0},
    {1, 6, 200, 0, 0},
    {1, 8, 120, 0, 0},
    // R1 odd slots: b = c = d = 0 is no peak, so (a + g) >> 1; gradient q(-a).
    {1, 1, 90, (40 + 60) >> 1, -2},   // 50
    {1, 3, 20, (60 + 100) >> 1, -2},  // 80
    {1, 5, 150, (100 + 200) >> 1, -3}, // 150
    {1, 7, 200, (200 + 120) >> 1, -3}, // 160
    {1, 9, 0, (120 + 0) >> 1, -3},     // 60
    // R2 even slots against R1 (f = 0; the guard left of R1's slot 0 repeats R0's slot 0 = 0).
    // Slot 0: b 40, c 0, d 90: |d-b| = 50 beats |c-b| = |f-b| = 40: (f + c + 2b) >> 2.
    {2, 0, 30, (0 + 0 + 80) >> 2, 2 * 9 - 2},
    // Slot 2: b 60, c 90, d 20: |f-b| = 60 is largest: (c + d + 2b) >> 2.
    {2, 2, 50, (90 + 20 + 120) >> 2, 2 * 9 + 2}, // 57
    // Slot 4: b 100, c 20, d 150: |f-b| = 100 is largest.
    {2, 4, 92, (20 + 150 + 200) >> 2, 3 * 9 - 3}, // 92
    // Slot 6: b 200, c 150, d 200: |f-b| = 200 is largest.
    {2, 6, 180, (150 + 200 + 400) >> 2, 3 * 9 - 2}, // 187
    // Slot 8: b 120, c 200, d 0: |d-b| = |f-b| = 120, a tie: (c + d + 2b) >> 2.
    {2, 8, 100, (200 + 0 + 240) >> 2, 3 * 9 + 3}, // 110
    // R2 odd slots, one per branch of the rule.
    // Slot 1, peak: b 90 above c 40 and d 60; a 30, g 50.
    {2, 1, 70, (30 + 50 + 2 * 90) >> 2, 2 * 9 + 1}, // 65
    // Slot 3, dip: b 20 below c 60 and d 100; a 50, g 92.
    {2, 3, 40, (50 + 92 + 2 * 20) >> 2, -2 * 9 + 1}, // 45
    // Slot 5, slope: c 100 < b 150 < d 200; a 92, g 180.
    {2, 5, 140, (92 + 180) >> 1, 2 * 9 + 1}, // 136
    // Slot 7, plateau: b 200 = c 200 > d 120 is no peak; a 180, g 100.
    {2, 7, 150, (180 + 100) >> 1, 0 * 9 + 2}, // 140
    // Slot 9: b 0 below c 120 but equal to d 0 is no dip; a 100, g 0.
    {2, 9, 60, (100 + 0) >> 1, -3 * 9 + 2}, // 50
    // The block's last codes, in the blue vector 11 against zeros: slot 382 even (predicted 0);
    // slot 381, coded after it, with a 0 and g 2; slot 383, the last code, with a 2 and g 0 (the
    // guard past the end repeats the zero above), gradient q(0 - 2) = -1. The statistics of that
    // gradient are fresh (sum 256, count 1: parameter 8), so the last code is a one bit and eight
    // zero bits.
    {11, 382, 2, 0, 0},
    {11, 381, 1, (0 + 2) >> 1, 0},
    {11, 383, 1, (2 + 0) >> 1, -1},
};

constexpr unsigned kHandColumns = 768, kHandRows = 6, kHandBits = 14;

// Lays down the codes of the block: the six vector pairs in their order, each pair's even slots
// leading its odd ones, each sample's residual as an adaptive Golomb-Rice code. Returns the
// bits, one per element.
std::vector<std::uint8_t> handBlockBits() {
    constexpr unsigned kSlots = 384; // per vector of a Bayer line
    constexpr int kEscape = 3 * kHandBits - 1;
    struct Stats {
        int sum, count;
    } stats[3][2][41];
    for (auto& phase : stats)
        for (auto& parity : phase)
            for (Stats& st : parity)
                st = {(16384 + 32) >> 6, 1}; // 256
    std::vector<std::uint8_t> bits;
    auto put = [&](unsigned value, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    };
    auto code = [&](unsigned phase, unsigned vector, unsigned slot) {
        HandSample s{vector, slot, 0, 0, 0};
        for (const HandSample& h : kHandSamples)
            if (h.vector == vector && h.slot == slot)
                s = h;
        const int residual = s.gradient < 0 ? s.predicted - s.value : s.value - s.predicted;
        Stats& st = stats[phase][slot % 2][std::abs(s.gradient)];
        int k = 0;
        while (k < 13 && (st.count << k) < st.sum)
            ++k;
        const unsigned folded = residual >= 0 ? unsigned(2 * residual) : unsigned(-2 * residual - 1);
        if (int(folded >> k) < kEscape) {
            put(0, int(folded >> k));
            put(1, 1);
            put(folded, k);
        } else {
            put(0, kEscape);
            put(1, 1);
            put(folded - 1, int(kHandBits));
        }
        st.sum += std::abs(residual);
        if (st.count == 64) {
            st.sum >>= 1;
            st.count >>= 1;
        }
        ++st.count;
    };
    const unsigned pairs[6][2] = {{0, 3}, {4, 9}, {1, 5}, {6, 10}, {2, 7}, {8, 11}};
    for (unsigned p = 0; p < 6; ++p) {
        unsigned even = 0, odd = 1;
        while (even < kSlots || odd < kSlots) {
            if (even < kSlots) {
                code(p % 3, pairs[p][0], even);
                code(p % 3, pairs[p][1], even);
                even += 2;
            }
            if (even > 8 && odd < kSlots) {
                code(p % 3, pairs[p][0], odd);
                code(p % 3, pairs[p][1], odd);
                odd += 2;
            }
        }
    }
    return bits;
}

// The strip: 16-byte header, the block's size (padded to 16 bytes), the block.
std::vector<std::uint8_t> handStrip(std::vector<std::uint8_t> block) {
    std::vector<std::uint8_t> strip = {'I', 'S', 1, 0, kHandBits, 0, kHandRows, 0x03, 0x00, 0x03,
                                       0x00, 0x03, 0x00, 1, 0, 1};
    const std::size_t size = block.size();
    for (int shift : {24, 16, 8, 0})
        strip.push_back(static_cast<std::uint8_t>(size >> shift));
    strip.resize(32, 0);
    strip.insert(strip.end(), block.begin(), block.end());
    return strip;
}

std::vector<std::uint8_t> packBits(const std::vector<std::uint8_t>& bits, std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes, 0);
    for (std::size_t i = 0; i < bits.size() && i / 8 < bytes; ++i)
        out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | bits[i] << (7 - i % 8));
    return out;
}

struct HandEnding {
    const char* name;
    // The block's bytes from its bits.
    std::vector<std::uint8_t> (*block)(const std::vector<std::uint8_t>& bits);
};

void PrintTo(const HandEnding& e, std::ostream* os) { *os << e.name; }

class FujiCompressedHandBlock : public ::testing::TestWithParam<HandEnding> {};

TEST_P(FujiCompressedHandBlock, DecodesToTheValuesWorkedOutByHand) {
    const auto strip = handStrip(GetParam().block(handBlockBits()));
    const CfaTile rggb = bayer(0, 1, 3, 2);
    std::vector<std::uint16_t> expected(std::size_t(kHandColumns) * kHandRows, 0);
    for (const HandSample& h : kHandSamples) {
        const unsigned row = h.vector == 11 ? 5 : 2 * h.vector;
        const unsigned column = h.vector == 11 ? 2 * h.slot + 1 : 2 * h.slot;
        expected[std::size_t(row) * kHandColumns + column] = static_cast<std::uint16_t>(h.value);
    }
    FujiCompressedDecoder decoder(ByteStream(ByteView(strip.data(), strip.size())), kHandColumns,
                                  kHandRows, false, rggb);
    std::vector<std::uint16_t> out(expected.size(), 0xBEEF);
    decoder.decode(out.data(), kHandColumns, 1);
    for (unsigned row = 0; row < kHandRows; ++row)
        for (unsigned column = 0; column < kHandColumns; ++column)
            ASSERT_EQ(out[row * kHandColumns + column], expected[row * kHandColumns + column])
                << "row " << row << " column " << column;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FujiCompressedHandBlock,
    ::testing::Values(
        HandEnding{"PaddedToTheByte",
                   [](const std::vector<std::uint8_t>& bits) {
                       return packBits(bits, (bits.size() + 7) / 8);
                   }},
        // Unused bytes after the last code are ignored.
        HandEnding{"ThreeHundredUnusedBytes",
                   [](const std::vector<std::uint8_t>& bits) {
                       auto block = packBits(bits, (bits.size() + 7) / 8);
                       block.insert(block.end(), 300, std::uint8_t(0xA5));
                       return block;
                   }},
        // The block ends with the byte that holds the last one bit: the last code's eight zero
        // bits reach past the end, where bits read as zeros.
        HandEnding{"LastCodeEndsPastTheBlock",
                   [](const std::vector<std::uint8_t>& bits) {
                       std::size_t lastOne = bits.size();
                       while (bits[lastOne - 1] == 0)
                           --lastOne;
                       return packBits(bits, (lastOne + 7) / 8);
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Round trips through the test-side encoder ----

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
