// UTF-8 helpers: where a text may be cut, and the printable-ASCII form of any text with its
// escapes.

#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of the cut table: utf8Cut(text, bytes) must return expected, a length of at most bytes
// that does not end inside a multi-byte character.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t bytes;
    std::size_t expected;
};

// Prints only the case name, so failure output and test names never carry the raw bytes of text.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class Utf8Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Utf8Cut, NeverEndsInsideACharacter) {
    EXPECT_EQ(platform::utf8Cut(GetParam().text, GetParam().bytes), GetParam().expected);
}

// Example: in "a\xc3\xa9", a cut at 2 would split the two-byte character that starts at byte 1, so
// it falls back to 1; with stray continuation bytes the expected cut is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Cut,
    ::testing::Values(CutCase{"ascii", "abcdef", 4, 4}, CutCase{"whole_text", "abc", 9, 3},
                      CutCase{"zero", "\xc3\xa9", 0, 0},
                      CutCase{"before_two_bytes", "a\xc3\xa9", 2, 1},
                      CutCase{"after_two_bytes", "a\xc3\xa9z", 3, 3},
                      CutCase{"inside_four_bytes", "\xf0\x9f\x93\xb7x", 3, 0},
                      CutCase{"stray_continuation_bytes", "\x80\x80\x80", 2, 0}),
    [](const ::testing::TestParamInfo<CutCase>& row) { return std::string(row.param.name); });

struct AsciiCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const AsciiCase& c, std::ostream* os) { *os << c.name; }

class PrintableAscii : public ::testing::TestWithParam<AsciiCase> {};

// Besides the exact match, every output byte must lie in 0x20..0x7E.
TEST_P(PrintableAscii, EscapesAllButPrintableAscii) {
    const std::string out = platform::printableAscii(GetParam().text);
    EXPECT_EQ(out, GetParam().expected);
    for (const char c : out)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableAscii,
    ::testing::Values(
        AsciiCase{"plain", "Canon EOS 30D", "Canon EOS 30D"},
        AsciiCase{"controls", "a\nb\rc\td\x1b[2J\x07\x7f", "a\\nb\\rc\\td\\x1b[2J\\x07\\x7f"},
        AsciiCase{"nul_inside", std::string("a\0b", 3), "a\\x00b"},
        AsciiCase{"backslash_kept", "C:\\DCIM\\n", "C:\\DCIM\\n"},
        AsciiCase{"latin_letter", "Mark IV \xc3\x9f", "Mark IV \\u00df"},
        AsciiCase{"c1_and_direction", "\xc2\x85\xe2\x80\xae", "\\u0085\\u202e"},
        AsciiCase{"beyond_the_bmp", "\xf0\x9f\x93\xb7", "\\U0001f4f7"},
        AsciiCase{"bytes_no_utf8", "\xff\xc3(", "\\xff\\xc3("}),
    [](const ::testing::TestParamInfo<AsciiCase>& row) { return std::string(row.param.name); });

// Empty text and text with backslashes count as printable. A line break, DEL 0x7F and any
// non-ASCII byte do not.
TEST(PrintableAscii, TellsWhichTextsItLeavesAlone) {
    EXPECT_TRUE(platform::isPrintableAscii("NIKON D7100 ~!"));
    EXPECT_TRUE(platform::isPrintableAscii(""));
    EXPECT_TRUE(platform::isPrintableAscii("C:\\DCIM"));
    EXPECT_FALSE(platform::isPrintableAscii("a\nb"));
    EXPECT_FALSE(platform::isPrintableAscii("\xc3\xa9"));
    EXPECT_FALSE(platform::isPrintableAscii("\x7f"));
}

} // namespace
