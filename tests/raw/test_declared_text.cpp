// How the raw library quotes a text the file declares: escapes for control characters and bytes
// that are no UTF-8, a cut with "…", and the reasons of files whose make is hostile.

#include "declared_text_files.h"

#include "raw/combining_marks.h"
#include "raw/declared_text.h"
#include "raw/kavorin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    // Counted in output characters, escapes included: "cut" keeps 40 letters and then adds the
    // ellipsis, and 0 means no cut at all, as "no_limit" keeps all 300 letters.
    std::size_t limit;
    std::string expected;
};

// Makes gtest show the case's name instead of a dump of its bytes when a case fails.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class DeclaredTextEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(DeclaredTextEscapes, GivesTheExpectedText) {
    // Worked example from the rows below: with limit 40, 38 letters plus "\n" escaped to two
    // characters make 40 and fit, while 39 letters plus "\n" would make 41, so the escape is
    // dropped whole and the ellipsis follows the 39 letters.
    EXPECT_EQ(raw::declaredText(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredTextEscapes,
    ::testing::Values(
        EscapeCase{"plain", "NIKON CORPORATION", 40, "NIKON CORPORATION"},
        EscapeCase{"utf8_kept", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", 40,
                   "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7"},
        EscapeCase{"named_escapes", "a\nb\rc\td", 40, "a\\nb\\rc\\td"},
        EscapeCase{"escape_and_nul", std::string("\x1b[0m\x7f", 5) + std::string(1, '\0'), 40,
                   "\\x1b[0m\\x7f\\x00"},
        EscapeCase{"invalid_bytes", "a\xff" "b\xc3(\xe2\x82", 40, "a\\xffb\\xc3(\\xe2\\x82"},
        EscapeCase{"overlong_and_surrogate", "\xc0\xaf\xed\xa0\x80", 40,
                   "\\xc0\\xaf\\xed\\xa0\\x80"},
        EscapeCase{"c1_line_direction", "\xc2\x85\xe2\x80\xa8\xe2\x80\xae", 40,
                   "\\u0085\\u2028\\u202e"},
        EscapeCase{"cut", std::string(50, 'x'), 40, std::string(40, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"exactly_the_limit", std::string(40, 'x'), 40, std::string(40, 'x')},
        EscapeCase{"escape_at_the_limit", std::string(38, 'x') + "\n", 40,
                   std::string(38, 'x') + "\\n"},
        EscapeCase{"escape_never_cut", std::string(39, 'x') + "\n", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"no_limit", std::string(300, 'x') + "\n", 0, std::string(300, 'x') + "\\n"},
        // A backslash is escaped itself, so the two letters \n read otherwise than a line break.
        EscapeCase{"backslash", "C:\\n\\", 40, "C:\\\\n\\\\"},
        EscapeCase{"backslash_at_the_limit", std::string(39, 'x') + "\\", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        // A combining mark stays with its letter: a cut that would fall between them goes before
        // the letter.
        EscapeCase{"accent_fits", std::string(38, 'x') + "e\xcc\x81", 40,
                   std::string(38, 'x') + "e\xcc\x81"},
        EscapeCase{"accent_kept_with_its_letter", std::string(39, 'x') + "e\xcc\x81z", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"two_accents_kept_with_their_letter",
                   std::string(38, 'x') + "e\xcc\x81\xcc\xa3", 40,
                   std::string(38, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"extended_mark", std::string(39, 'x') + "a\xe1\xaa\xb0", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"supplement_mark", std::string(39, 'x') + "a\xe1\xb7\x80", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"enclosing_mark", std::string(39, 'x') + "1\xe2\x83\x9d", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"half_mark", std::string(39, 'x') + "a\xef\xb8\xa0", 40,
                   std::string(39, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"mark_after_an_escape", std::string(38, 'x') + "\t\xcc\x81", 40,
                   std::string(38, 'x') + "\xe2\x80\xa6"},
        EscapeCase{"cut_between_letters_unchanged", std::string(39, 'x') + "\xc3\xa9\xc3\xa9", 40,
                   std::string(39, 'x') + "\xc3\xa9\xe2\x80\xa6"}),
    [](const ::testing::TestParamInfo<EscapeCase>& row) { return std::string(row.param.name); });

// Every character that marks or changes the direction of writing is shown as an escape: the
// Arabic letter mark, the left-to-right and right-to-left marks, the embeddings, overrides and
// isolates with their ends.
class DirectionControls : public ::testing::TestWithParam<std::uint32_t> {};

// c (from U+0080 to U+FFFF) in UTF-8.
std::string utf8Of(std::uint32_t c) {
    // The table below only passes values from 0x80 up, so there is no one-byte form; below 0x800
    // the top five bits go after 0xC0 and the low six after 0x80.
    if (c < 0x800)
        return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    // Otherwise three bytes: 0xE0 with the top four bits, then two continuation bytes of six bits
    // each; 0x202E gives 0xE2, 0x80 and 0xAE.
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

TEST_P(DirectionControls, AreEscaped) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(GetParam()));
    EXPECT_EQ(raw::declaredText("a" + utf8Of(GetParam()) + "b"), std::string("a") + escape + "b");
}

INSTANTIATE_TEST_SUITE_P(Table, DirectionControls,
                         ::testing::Values(0x061Cu, 0x200Eu, 0x200Fu, 0x202Au, 0x202Bu, 0x202Cu,
                                           0x202Du, 0x202Eu, 0x2066u, 0x2067u, 0x2068u, 0x2069u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& row) {
                             char name[8];
                             // Each instance is named by its code point, U and four uppercase hex
                             // digits, such as U202E.
                             std::snprintf(name, sizeof name, "U%04X",
                                           static_cast<unsigned>(row.param));
                             return std::string(name);
                         });

TEST(CombiningMarks, TheMarkCategoriesAndNothingElse) {
    // Values that sit at range edges are paired with neighbours in the loop below: 0x0300 and
    // 0x036F against 0x02FF and 0x0370, 0x20F0 against 0x20F1, 0xFE2F against 0xFE30; 0xE0100 and
    // 0xE01EF lie above 0xFFFF.
    for (const std::uint32_t mark : {0x0300u, 0x036Fu, 0x0483u, 0x0489u, 0x05B0u, 0x0941u,
                                     0x1AB0u, 0x1ACEu, 0x1DC0u, 0x1DFFu, 0x20D0u, 0x20DDu,
                                     0x20F0u, 0xFE20u, 0xFE2Fu, 0xE0100u, 0xE01EFu})
        EXPECT_TRUE(raw::isCombiningMark(mark)) << std::hex << mark;
    // Besides those neighbours, this list holds plain letters, a value above 0xFFFF that is not a
    // mark, and the highest code point 0x10FFFF.
    for (const std::uint32_t other : {0x0041u, 0x00E9u, 0x02FFu, 0x0370u, 0x0903u, 0x1AAFu,
                                      0x20F1u, 0xFE30u, 0x1F600u, 0x10FFFFu})
        EXPECT_FALSE(raw::isCombiningMark(other)) << std::hex << other;
}

class HostileMake : public ::testing::TestWithParam<rawtest::DeclaredMakeCase> {};

// The reason of a file that is no raw format quotes its make on one short printable line.
TEST_P(HostileMake, ReasonIsOneShortLine) {
    // The built TIFF is no raw format, so open_buffer must refuse it, and lastError then holds the
    // reason that quotes the make.
    const std::vector<std::uint8_t> file = rawtest::tiffWithMake(GetParam().make);
    Kavorin raw;
    ASSERT_NE(raw.open_buffer(file.data(), file.size()), 0);
    const std::string reason = raw.lastError();
    // rfind from position 0 is a prefix check: it returns 0 only when the reason starts with the
    // quoted lead-in.
    EXPECT_EQ(reason.rfind("TIFF file from \"", 0), 0u) << reason;
    // An empty result from lineFault, given the bound 100, is what this test takes as one short
    // printable line.
    EXPECT_EQ(rawtest::lineFault(reason, 100), "") << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileMake, ::testing::ValuesIn(rawtest::declaredMakeCases()),
    [](const ::testing::TestParamInfo<rawtest::DeclaredMakeCase>& row) {
        // Each instance takes the name carried by its case from declaredMakeCases.
        return std::string(row.param.name);
    });

TEST(HostileMake, NewlineIsShownAsAnEscape) {
    const std::vector<std::uint8_t> file = rawtest::tiffWithMake("NI\nON CORPORATION");
    Kavorin raw;
    ASSERT_NE(raw.open_buffer(file.data(), file.size()), 0);
    // The newline inside the make comes out as a backslash and an n within the quotes, so the
    // whole message stays on one line.
    EXPECT_STREQ(raw.lastError(),
                 "TIFF file from \"NI\\nON CORPORATION\" is not a supported raw format");
}

} // namespace
