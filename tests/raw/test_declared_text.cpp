// How the raw library quotes a text the file declares: escapes for control characters and bytes
// that are no UTF-8, a cut with "…", and the reasons of files whose make is hostile.

#include "declared_text_files.h"

#include "raw/declared_text.h"
#include "raw/kavorin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class DeclaredTextEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(DeclaredTextEscapes, GivesTheExpectedText) {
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
        EscapeCase{"no_limit", std::string(300, 'x') + "\n", 0, std::string(300, 'x') + "\\n"}),
    [](const ::testing::TestParamInfo<EscapeCase>& row) { return std::string(row.param.name); });

class HostileMake : public ::testing::TestWithParam<rawtest::DeclaredMakeCase> {};

// The reason of a file that is no raw format quotes its make on one short printable line.
TEST_P(HostileMake, ReasonIsOneShortLine) {
    const std::vector<std::uint8_t> file = rawtest::tiffWithMake(GetParam().make);
    Kavorin raw;
    ASSERT_NE(raw.open_buffer(file.data(), file.size()), 0);
    const std::string reason = raw.lastError();
    EXPECT_EQ(reason.rfind("TIFF file from \"", 0), 0u) << reason;
    EXPECT_EQ(rawtest::lineFault(reason, 100), "") << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileMake, ::testing::ValuesIn(rawtest::declaredMakeCases()),
    [](const ::testing::TestParamInfo<rawtest::DeclaredMakeCase>& row) {
        return std::string(row.param.name);
    });

TEST(HostileMake, NewlineIsShownAsAnEscape) {
    const std::vector<std::uint8_t> file = rawtest::tiffWithMake("NI\nON CORPORATION");
    Kavorin raw;
    ASSERT_NE(raw.open_buffer(file.data(), file.size()), 0);
    EXPECT_STREQ(raw.lastError(),
                 "TIFF file from \"NI\\nON CORPORATION\" is not a supported raw format");
}

} // namespace
