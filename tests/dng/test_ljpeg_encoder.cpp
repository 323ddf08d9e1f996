// Huffman code lengths of the lossless JPEG encoder: a valid prefix code within 16 bits that
// never uses the all-ones code, for the statistics tiles actually produce and for extreme ones.

#include "dng/writer/ljpeg_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct LengthCase {
    const char* name;
    std::vector<std::uint32_t> counts; // categories 0..16; missing entries are 0
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class CodeLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CodeLengths, PrefixCodeWithin16BitsWithoutAllOnes) {
    std::uint32_t counts[17] = {};
    for (std::size_t i = 0; i < GetParam().counts.size(); ++i)
        counts[i] = GetParam().counts[i];
    std::uint8_t lengths[17];
    dng_detail::huffmanCodeLengths(counts, lengths);

    // Kraft sum in units of 2^-16: strictly below 1, so the all-ones code stays free.
    std::uint64_t kraft = 0;
    for (int symbol = 0; symbol < 17; ++symbol) {
        if (counts[symbol] == 0) {
            EXPECT_EQ(lengths[symbol], 0) << symbol;
            continue;
        }
        ASSERT_GE(lengths[symbol], 1) << symbol;
        ASSERT_LE(lengths[symbol], 16) << symbol;
        kraft += std::uint64_t(1) << (16 - lengths[symbol]);
    }
    EXPECT_LT(kraft, std::uint64_t(1) << 16);
    // More frequent symbols never get longer codes.
    for (int a = 0; a < 17; ++a)
        for (int b = 0; b < 17; ++b)
            if (counts[a] > counts[b] && counts[b] > 0)
                EXPECT_LE(lengths[a], lengths[b]) << a << " vs " << b;
}

std::vector<std::uint32_t> fibonacci() {
    // Frequencies that would give a 17-deep Huffman tree without the length limit.
    std::vector<std::uint32_t> counts = {1, 1};
    while (counts.size() < 17)
        counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Statistics, CodeLengths,
    ::testing::Values(LengthCase{"single_category", {65536}},
                      LengthCase{"typical_tile", {9000, 14000, 16000, 12000, 8000, 4000, 1500, 600, 200, 60, 20, 5, 2, 1, 0, 0, 1}},
                      LengthCase{"all_seventeen_equal", std::vector<std::uint32_t>(17, 100)},
                      LengthCase{"fibonacci_needs_limiting", fibonacci()},
                      LengthCase{"only_category_16", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LjpegEncoder, StreamHasHeadersFrameSizeAndEndMarker) {
    std::vector<std::uint16_t> samples(40 * 30);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(i * 37);
    dng_detail::LjpegEncoder encoder;
    std::vector<std::uint8_t> out;
    encoder.encode(samples.data(), 40, 40, 30, 48, 32, 16, out);
    ASSERT_GT(out.size(), 40u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);
    // SOF3: precision 16, height 32, width 48 (the coded tile, padding included).
    const std::vector<std::uint8_t> sof = {0xFF, 0xC3, 0, 11, 16, 0, 32, 0, 48, 1, 1, 0x11, 0};
    EXPECT_NE(std::search(out.begin(), out.end(), sof.begin(), sof.end()), out.end());
    // No marker inside the entropy-coded data: every 0xFF there is followed by a stuffed 0.
    const std::vector<std::uint8_t> sos = {0xFF, 0xDA};
    auto data = std::search(out.begin(), out.end(), sos.begin(), sos.end()) + 10;
    for (auto it = data; it < out.end() - 2; ++it)
        if (*it == 0xFF)
            ASSERT_EQ(*(it + 1), 0x00) << "at " << (it - out.begin());
}

TEST(LjpegEncoder, RefusesInvalidGeometry) {
    std::vector<std::uint16_t> samples(16);
    dng_detail::LjpegEncoder encoder;
    std::vector<std::uint8_t> out;
    EXPECT_ANY_THROW(encoder.encode(samples.data(), 4, 5, 4, 4, 4, 16, out)); // wider than tile
    EXPECT_ANY_THROW(encoder.encode(samples.data(), 4, 0, 4, 4, 4, 16, out)); // empty
    EXPECT_ANY_THROW(encoder.encode(samples.data(), 4, 4, 4, 4, 4, 17, out)); // precision
}

} // namespace
