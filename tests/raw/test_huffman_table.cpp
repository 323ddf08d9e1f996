/*
 * Round-trips 5000 random symbols and 5000 signed differences through HuffmanTable for each of
 * three tables, using a test encoder built from the same counts and symbols. Symbols are written
 * in JPEG bit order and read back with BitPumpJPEG; differences are written MSB-first and read
 * with BitPumpMSB. The other tests check that the constructor throws RawError on malformed tables,
 * that a bit pattern matching no code throws, and that fromJpegStream reads sixteen count bytes
 * plus their symbols and throws when the body is cut short.
 */
#include "raw/io/huffman_table.h"

#include "support/bit_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using raw::BitPumpJPEG;
using raw::BitPumpMSB;
using raw::ByteView;
using raw::HuffmanTable;
using raw::RawError;
using rawtest::BitOrder;
using rawtest::BitWriter;
using rawtest::HuffmanEncoder;

// counts[i] is the number of codes that are i+1 bits long; symbols lists the symbols in code
// order, so their number must equal the sum of the counts (17 for long_codes: eleven single codes
// plus three pairs).
struct TableCase {
    const char* name;
    std::array<std::uint8_t, 16> counts;
    std::vector<std::uint8_t> symbols;
};

// Tables whose codes all fit the lookup, reach past it (12..16 bits) or are a single code.
const TableCase kTables[] = {
    {"standard", rawtest::standardDifferenceTable().first, rawtest::standardDifferenceTable().second},
    {"long_codes", {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {"single_code", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {7}},
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class HuffmanRoundTrip : public ::testing::TestWithParam<TableCase> {};

TEST_P(HuffmanRoundTrip, DecodesSymbolsAndDifferences) {
    const TableCase& t = GetParam();
    const HuffmanTable table(t.counts, t.symbols);
    const HuffmanEncoder encoder(t.counts, t.symbols);
    // A fixed seed makes every run encode the same sequence, so a failing index printed by the
    // assertion can be reproduced.
    std::mt19937 rng(42);

    std::vector<std::uint8_t> symbols;
    BitWriter sw(BitOrder::Jpeg);
    for (int i = 0; i < 5000; ++i) {
        symbols.push_back(t.symbols[rng() % t.symbols.size()]);
        encoder.putSymbol(sw, symbols.back());
    }
    const auto symbolBytes = sw.finish(1);
    BitPumpJPEG sp(ByteView(symbolBytes.data(), symbolBytes.size()));
    for (std::size_t i = 0; i < symbols.size(); ++i)
        ASSERT_EQ(table.decodeSymbol(sp), symbols[i]) << i;

    // Differences of every bit length the table has a code for, both signs.
    std::vector<int> diffs;
    BitWriter dw(BitOrder::Msb);
    for (int i = 0; i < 5000; ++i) {
        // Each symbol is taken as the bit length of a difference; single_code's symbol 7, for
        // example, yields magnitudes 64..127.
        const unsigned bits = t.symbols[rng() % t.symbols.size()];
        int diff = 0;
        // Length 16 is given only the value 32768, and length 0 only the difference 0.
        if (bits == 16) {
            diff = 32768;
        } else if (bits > 0) {
            // The magnitude lies in [2^(bits-1), 2^bits - 1], so it needs exactly `bits` bits; for
            // bits = 3 it is 4 + (0..3), giving 4..7.
            const int magnitude = (1 << (bits - 1)) + static_cast<int>(rng() % (1u << (bits - 1)));
            diff = (rng() & 1) ? magnitude : -magnitude;
        }
        diffs.push_back(diff);
        encoder.putDifference(dw, diff);
    }
    const auto diffBytes = dw.finish();
    BitPumpMSB dp(ByteView(diffBytes.data(), diffBytes.size()));
    for (std::size_t i = 0; i < diffs.size(); ++i)
        ASSERT_EQ(table.decodeDifference(dp), diffs[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Tables, HuffmanRoundTrip, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return std::string(info.param.name);
                         });

// Three refusals: no codes at all; three 1-bit codes where only two exist; two 2-bit codes but
// only one symbol.
TEST(HuffmanTable, RefusesBadTables) {
    const std::array<std::uint8_t, 16> none{};
    EXPECT_THROW(HuffmanTable(none, {}), RawError);
    std::array<std::uint8_t, 16> over{};
    over[0] = 3; // three 1-bit codes
    EXPECT_THROW(HuffmanTable(over, {0, 1, 2}), RawError);
    std::array<std::uint8_t, 16> two{};
    two[1] = 2;
    EXPECT_THROW(HuffmanTable(two, {0}), RawError); // fewer symbols than codes
}

// The only code is the 2-bit code 00. The byte 0x3F starts with 00, which decodes to 5; the 1-bits
// after it match no code, so the second decode throws.
TEST(HuffmanTable, CodeOutsideAnIncompleteTableIsCorrupt) {
    std::array<std::uint8_t, 16> counts{};
    counts[1] = 1; // only the code 00
    const HuffmanTable table(counts, {5});
    const std::vector<std::uint8_t> bytes = {0x3F, 0xFF, 0xFF, 0xFF};
    BitPumpMSB pump(ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(table.decodeSymbol(pump), 5);
    EXPECT_THROW(table.decodeSymbol(pump), RawError);
}

TEST(HuffmanTable, ReadsAJpegTableBody) {
    // Sixteen count bytes declaring two 2-bit codes, followed by the symbols 4 and 9; a full read
    // consumes all 18 bytes.
    std::vector<std::uint8_t> body = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 9};
    raw::ByteStream s(ByteView(body.data(), body.size()));
    const HuffmanTable table = HuffmanTable::fromJpegStream(s);
    EXPECT_EQ(table.symbolCount(), 2u);
    EXPECT_EQ(s.remaining(), 0u);
    body.pop_back();
    raw::ByteStream cut(ByteView(body.data(), body.size()));
    EXPECT_THROW(HuffmanTable::fromJpegStream(cut), RawError);
}

} // namespace
