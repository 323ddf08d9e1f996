// Pentax's Huffman-coded strips: the maker notes' table (12 and 14 bits, both byte orders) and the
// fixed table round-trip through the test-side encoder; bad tables are refused and damaged streams
// fail cleanly.

#include "raw/codec/pentax_huffman.h"
#include "synth/pentax_encoder.h"
#include "synth/synthetic_raw.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using raw::ByteOrder;
using raw::ByteStream;
using raw::ByteView;
using raw::RawError;
using raw::RawErrorKind;

// One round-trip case: which table the decoder gets, the sample depth, the byte order of the table
// tag and the frame size; the name becomes the test's name.
struct PentaxCase {
    const char* name;
    bool fixedTable;
    unsigned bits;
    bool littleEndian;
    unsigned width, height;
};

// Decodes a strip into a fresh frame; a null table passes an empty optional, so the decoder gets
// no table stream at all.
std::vector<uint16_t> decode(const std::vector<uint8_t>& strip, const std::vector<uint8_t>* table,
                             bool little, unsigned width, unsigned height) {
    std::optional<ByteStream> t;
    if (table != nullptr)
        t = ByteStream(ByteView(table->data(), table->size()), little ? ByteOrder::Little : ByteOrder::Big);
    raw::PentaxHuffmanDecoder decoder(ByteStream(ByteView(strip.data(), strip.size())), t, width, height);
    // Prefilled with 0xFFFF, so a sample the decoder never writes shows up as a mismatch instead
    // of passing as zero.
    std::vector<uint16_t> frame(static_cast<size_t>(width) * height, 0xFFFF);
    decoder.decode(raw::SampleWindow{frame.data(), width, width, height});
    return frame;
}

class PentaxRoundTrip : public ::testing::TestWithParam<PentaxCase> {};

TEST_P(PentaxRoundTrip, DecodesWhatWasEncoded) {
    const PentaxCase& c = GetParam();
    // For the 14-bit case the maker-notes table is built with 15, for every other case with 13.
    const synth::PentaxTable table =
        c.fixedTable ? synth::pentaxFixedTable() : synth::pentaxVariedTable(c.bits == 14 ? 15 : 13);
    // Samples span 0 to the full range of the depth: 4095 at 12 bits, 16383 at 14 bits.
    const std::vector<uint16_t> scene = synth::testScene(c.width, c.height, 0, (1u << c.bits) - 1, 5);
    const std::vector<uint8_t> strip = synth::encodePentax(scene, c.width, c.height, table);
    // The tag is built for every case but passed only when the case uses the maker-notes table;
    // fixed-table cases hand the decoder nothing.
    const std::vector<uint8_t> tag = synth::pentaxTableTagBytes(table, c.littleEndian);
    EXPECT_EQ(decode(strip, c.fixedTable ? nullptr : &tag, c.littleEndian, c.width, c.height), scene);
}

// The two-column and one-row, 35-column cases put rows and columns at their smallest and widest
// odd sizes.
INSTANTIATE_TEST_SUITE_P(
    Tables, PentaxRoundTrip,
    ::testing::Values(PentaxCase{"maker_table_12bit", false, 12, false, 64, 10},
                      PentaxCase{"maker_table_14bit_codes_of_12_bits", false, 14, false, 64, 10},
                      PentaxCase{"maker_table_little_endian", false, 12, true, 40, 6},
                      PentaxCase{"fixed_table", true, 12, false, 64, 10},
                      PentaxCase{"two_columns", false, 12, false, 2, 9},
                      PentaxCase{"odd_width_one_row", true, 12, false, 35, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A table tag: count word, 12 reserved bytes, codes, lengths (big-endian).
std::vector<uint8_t> tableTag(const std::vector<uint16_t>& codes, const std::vector<uint8_t>& lengths,
                              uint16_t countWord) {
    // The count word goes high byte first: 5 becomes 0x00 0x05.
    std::vector<uint8_t> t = {static_cast<uint8_t>(countWord >> 8), static_cast<uint8_t>(countWord)};
    t.insert(t.end(), 12, 0);
    for (uint16_t c : codes) {
        t.push_back(static_cast<uint8_t>(c >> 8));
        t.push_back(static_cast<uint8_t>(c));
    }
    // One length byte per entry follows all the two-byte codes.
    t.insert(t.end(), lengths.begin(), lengths.end());
    return t;
}

struct BadTable {
    const char* name;
    std::vector<uint8_t> tag;
};

class PentaxBadTable : public ::testing::TestWithParam<BadTable> {};

TEST_P(PentaxBadTable, IsRefused) {
    // The strip is all zeros, so each refusal is expected to come from the table tag.
    const std::vector<uint8_t> strip(64, 0);
    EXPECT_THROW(decode(strip, &GetParam().tag, false, 8, 2), RawError);
}

// In these cases a count word of 4 goes with no entries and 5 with one; "cut_short" ends after
// three bytes, inside the 12 reserved bytes.
INSTANTIATE_TEST_SUITE_P(
    Tables, PentaxBadTable,
    ::testing::Values(BadTable{"no_entries", tableTag({}, {}, 4)},
                      BadTable{"length_13", tableTag({0x000}, {13}, 5)},
                      BadTable{"length_0", tableTag({0x000}, {0}, 5)},
                      BadTable{"code_past_12_bits", tableTag({0xFF0}, {2}, 5)},
                      BadTable{"cut_short", {0x00, 0x01, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PentaxHuffman, CodeOutsideTheTableIsCorrupt) {
    // One entry (count word 5): code "0" (1 bit) for 0-bit differences; a stream of ones hits
    // no code.
    const std::vector<uint8_t> tag = tableTag({0x000}, {1}, 5);
    const std::vector<uint8_t> ones(32, 0xFF);
    // The kind is checked here, so a throw of another kind fails the test.
    try {
        decode(ones, &tag, false, 8, 2);
        // Reached only if the decode returns normally.
        FAIL() << "accepted";
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), RawErrorKind::Corrupt);
    }
}

TEST(PentaxHuffman, TruncatedStreamEndsCleanly) {
    const synth::PentaxTable table = synth::pentaxFixedTable();
    const std::vector<uint16_t> scene = synth::testScene(64, 16, 0, 4095, 8);
    const std::vector<uint8_t> strip = synth::encodePentax(scene, 64, 16, table);
    // Half the strip is kept; the cast gives the iterator offset a signed type.
    const std::vector<uint8_t> cut(strip.begin(), strip.begin() + static_cast<long>(strip.size() / 2));
    // Only the exception type is checked here, not its kind.
    EXPECT_THROW(decode(cut, nullptr, false, 64, 16), RawError);
}

} // namespace
