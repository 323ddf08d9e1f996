// Value rules of dng_exif, dng_string and the date types: exposure snapping, f-numbers, the Unix
// time decoding, EXIF date texts and the text encodings, as tables.

#include "dng/dng_date_time.h"
#include "dng/dng_exif.h"
#include "dng/dng_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

// One table row: a name shown in test output, the seconds passed in, whether snapping to standard
// speeds is asked for, and the numerator and denominator expected in fExposureTime. A denominator
// of 0 marks input that must leave the field unset.
struct ExposureCase {
    const char* name;
    double seconds;
    bool snap;
    std::uint32_t n;
    std::uint32_t d;
};

// gtest prints a failing parameter with PrintTo. Printing only the name keeps the output readable.
void PrintTo(const ExposureCase& row, std::ostream* out) { *out << row.name; }

class ExposureTime : public ::testing::TestWithParam<ExposureCase> {};

TEST_P(ExposureTime, StoresTheExpectedRationalAndMatchingApexValue) {
    const ExposureCase& c = GetParam();
    dng_exif exif;
    exif.SetExposureTime(c.seconds, c.snap);
    EXPECT_EQ(exif.fExposureTime.n, c.n);
    EXPECT_EQ(exif.fExposureTime.d, c.d);
    // When the time is left unset, the derived shutter-speed value must be unset too, so the two
    // fields never disagree.
    if (c.d == 0) {
        EXPECT_FALSE(exif.fShutterSpeedValue.IsValid());
        return;
    }
    // The shutter-speed value is -log2 of the stored time, to a millionth.
    ASSERT_TRUE(exif.fShutterSpeedValue.IsValid());
    // Worked number: for 1/400, -log2(0.0025) is about 8.644. It is computed from the stored
    // rational, not from the input seconds, so it matches what was written.
    EXPECT_NEAR(exif.fShutterSpeedValue.As_real64(), -std::log2(double(c.n) / c.d), 1e-6);
}

// Rows to compare: 2^-8.64 is about 1/398.9, which becomes 1/400 with snapping and 1/399 without.
// 1/430 and 1/7 stay as given, with no standard speed close enough. 47.26 s is stored to tenths,
// as 473/10. 1e12 s is clamped to the largest 32-bit numerator.
const ExposureCase kExposureCases[] = {
    // float values a raw decoder hands over, and APEX-derived ones a little off the marked speed
    {"float 1/400", 0.0025f, true, 1, 400},
    {"apex 1/400", std::pow(2.0, -8.64), true, 1, 400},
    {"1/125 from 0.008", 0.008, true, 1, 125},
    {"1/8000", 1.0 / 8000, true, 1, 8000},
    {"1/32000 fastest", 1.0 / 32000, true, 1, 32000},
    {"1/3 stays a third", 1.0 / 3.0, true, 1, 3},
    {"0.3 s stays tenths", 0.3, true, 3, 10},
    {"0.8 s", 0.79, true, 4, 5},
    {"one second", 1.01, true, 1, 1},
    {"3.2 s", 3.2, true, 16, 5},
    {"1.3 s", 1.3, true, 13, 10},
    {"30 s slowest", 30.4, true, 30, 1},
    // nothing standard within 2 %
    {"1/401.5 snaps to 1/400", 1.0 / 401.5, true, 1, 400},
    {"1/430 between speeds", 1.0 / 430, true, 1, 430},
    {"0.0237 s to microseconds", 0.0237, true, 237, 10000},
    {"1/400 exactly without snap", 0.0025, false, 1, 400},
    {"apex 1/400 without snap", std::pow(2.0, -8.64), false, 1, 399},
    {"1/7 not a standard speed", 1.0 / 7.0, true, 1, 7},
    {"long exposure 100 s", 100.0, true, 100, 1},
    {"long exposure 47.26 s", 47.26, true, 473, 10},
    {"one hour", 3600.0, false, 3600, 1},
    {"tiny 1e-8 s", 1e-8, true, 1, 100000000},
    {"beyond 32 bits saturates", 1e12, true, 4294967295u, 1},
    // no usable value: both fields stay unset
    {"zero", 0.0, true, 0, 0},
    {"negative", -0.5, true, 0, 0},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), true, 0, 0},
    {"infinite", std::numeric_limits<double>::infinity(), true, 0, 0},
};

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'. For example, "1/400 exactly without snap" becomes "1_400_exactly_without_snap".
INSTANTIATE_TEST_SUITE_P(Table, ExposureTime, ::testing::ValuesIn(kExposureCases),
                         [](const auto& row) {
                             std::string name = row.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Setting an unusable value after a valid one must clear both fields. The earlier 1/100 must not
// survive.
TEST(ExposureTime, AnUnusableValueClearsAnEarlierOne) {
    dng_exif exif;
    exif.SetExposureTime(0.01);
    ASSERT_TRUE(exif.fExposureTime.IsValid());
    exif.SetExposureTime(0.0);
    EXPECT_FALSE(exif.fExposureTime.IsValid());
    EXPECT_FALSE(exif.fShutterSpeedValue.IsValid());
}

// The f-number is stored to hundredths and reduced. 5.6f is slightly below 5.6 as a float, yet it
// is stored as 28/5, and 2.8000001 becomes 14/5. The aperture value is 2*log2(N), for example
// 2*log2(22) ≈ 8.918. For 0.95 the table keeps the f-number (19/20) but expects no aperture value.
TEST(FNumber, StoredToAHundredthWithApertureValue) {
    struct Case {
        double fNumber;
        std::uint32_t n, d;
        double apex; // < 0: aperture value unset
    } const cases[] = {
        {22.0f, 22, 1, 2 * std::log2(22.0)},  {5.6f, 28, 5, 2 * std::log2(5.6)},
        {1.4, 7, 5, 2 * std::log2(1.4)},      {1.0, 1, 1, 0.0},
        {0.95, 19, 20, -1},                   {2.8000001, 14, 5, 2 * std::log2(2.8)},
        {0.0, 0, 0, -1},                      {-2.0, 0, 0, -1},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, -1},
    };
    for (const Case& c : cases) {
        dng_exif exif;
        exif.SetFNumber(c.fNumber);
        EXPECT_EQ(exif.fFNumber.n, c.n) << c.fNumber;
        EXPECT_EQ(exif.fFNumber.d, c.d) << c.fNumber;
        if (c.apex < 0) {
            EXPECT_FALSE(exif.fApertureValue.IsValid()) << c.fNumber;
        } else {
            ASSERT_TRUE(exif.fApertureValue.IsValid()) << c.fNumber;
            EXPECT_NEAR(exif.fApertureValue.As_real64(), c.apex, 1e-6) << c.fNumber;
        }
    }
}

// The rows cover the epoch start and the last second of its first day, and the leap days of 2000
// (a multiple of 400) and 2024. They also check that 2100 is not a leap year, since 28 Feb and 1
// Mar are exactly 86400 s apart, and the largest 32-bit value.
TEST(DecodeUnixTime, GivesTheUtcCalendarDate) {
    struct Case {
        std::uint32_t seconds;
        const char* exif;
    } const cases[] = {
        {0u, "1970:01:01 00:00:00"},          {86399u, "1970:01:01 23:59:59"},
        {951782400u, "2000:02:29 00:00:00"},  {951868799u, "2000:02:29 23:59:59"},
        {1248181400u, "2009:07:21 13:03:20"}, {1709164800u, "2024:02:29 00:00:00"},
        {4107456000u, "2100:02:28 00:00:00"}, {4107542400u, "2100:03:01 00:00:00"},
        {4294967295u, "2106:02:07 06:28:15"},
    };
    for (const Case& c : cases) {
        const dng_date_time decoded = DecodeUnixTime(c.seconds);
        EXPECT_TRUE(decoded.IsValid()) << c.seconds;
        EXPECT_EQ(decoded.Encode_EXIF(), c.exif) << c.seconds;
    }
}

// One decoded instant is copied into all three date fields. A time from DecodeUnixTime carries a
// clock time but no zone.
TEST(UpdateDateTime, SetsTheFileOriginalAndDigitizedDates) {
    dng_exif exif;
    dng_date_time_info shot(DecodeUnixTime(1248181400u));
    exif.UpdateDateTime(shot);
    for (const dng_date_time_info* field :
         {&exif.fDateTime, &exif.fDateTimeOriginal, &exif.fDateTimeDigitized}) {
        EXPECT_EQ(field->Encode_EXIF(), "2009:07:21 13:03:20");
        EXPECT_FALSE(field->IsDateOnly());
        EXPECT_FALSE(field->HasZone());
    }
}

// Accepted texts include trailing blanks, dashes as date separators, and a date alone, which is
// read as midnight. Refused texts include impossible dates, hour 24, minute 60, a 'T' separator, a
// short seconds field, the all-zero placeholder and the empty text.
TEST(DateTimeParse, ExifTexts) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: refused
    } const cases[] = {
        {"2009:07:21 13:03:20", "2009:07:21 13:03:20"},
        {"2009:07:21 13:03:20  ", "2009:07:21 13:03:20"}, // padded field
        {"2009-07-21 13:03:20", "2009:07:21 13:03:20"},
        {"2024:02:29", "2024:02:29 00:00:00"},
        {"2023:02:29 10:00:00", nullptr}, // no leap day in 2023
        {"0000:00:00 00:00:00", nullptr}, // clock never set
        {"    :  :     :  :  ", nullptr},
        {"2009:13:01 00:00:00", nullptr},
        {"2009:07:21 24:00:00", nullptr},
        {"2009:07:21 13:60:00", nullptr},
        {"2009:07:21T13:03:20", nullptr},
        {"2009:07:21 13:03:2", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The value starts as a real date so that a refused parse is seen to reset it. Refused
        // rows expect an empty encoding, not 0001:02:03 04:05:06.
        dng_date_time value(1, 2, 3, 4, 5, 6);
        const bool parsed = value.Parse(c.text);
        EXPECT_EQ(parsed, c.expected != nullptr) << "'" << c.text << "'";
        EXPECT_EQ(value.Encode_EXIF(), c.expected ? c.expected : "") << "'" << c.text << "'";
    }
}

// Offsets must have the form sign, two-digit hours, ':', two-digit minutes, within +14:00. Zone
// minutes are sign*(hours*60+minutes), for example -05:30 gives -330. A refused offset leaves both
// the text empty and the minutes at 0.
TEST(DateTimeInfo, OffsetsAndSubseconds) {
    struct Case {
        const char* offset;
        const char* expected; // "" when refused
        std::int32_t minutes;
    } const offsets[] = {
        {"+01:00", "+01:00", 60}, {"-05:30", "-05:30", -330}, {"+00:00", "+00:00", 0},
        {"+14:00", "+14:00", 840}, {"+15:00", "", 0},          {"   :  ", "", 0},
        {"01:00", "", 0},          {"+1:00", "", 0},           {"+01:60", "", 0},
    };
    for (const auto& c : offsets) {
        dng_date_time_info info;
        info.SetOffsetTime(c.offset);
        EXPECT_EQ(info.OffsetTime(), c.expected) << c.offset;
        EXPECT_EQ(info.ZoneMinutes(), c.minutes) << c.offset;
    }
    struct SubCase {
        const char* text;
        const char* expected;
    } const subseconds[] = {
        {"45", "45"}, {"045", "045"}, {"5  ", "5"}, {"", ""}, {"4a", ""}, {"1234567890", ""},
    };
    for (const auto& c : subseconds) {
        dng_date_time_info info;
        info.SetSubseconds(c.text);
        EXPECT_STREQ(info.Subseconds().Get(), c.expected) << c.text;
    }
}

// Set_SystemEncoding keeps text that is already valid UTF-8 and widens other bytes as ISO 8859-1.
// Set_UTF8 replaces bad bytes rather than dropping them. Either way the result ends as UTF-8.
TEST(DngString, EncodingsAlwaysEndAsUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        bool system; // Set_SystemEncoding, else Set_UTF8
        std::string expected;
    } const cases[] = {
        {"ascii", "Canon EOS 30D", true, "Canon EOS 30D"},
        {"utf8 kept", "Fran\xC3\xA7ois", true, "Fran\xC3\xA7ois"},
        {"latin1 widened", "Fran\xE7ois", true, "Fran\xC3\xA7ois"},
        {"latin1 0xFF", "\xFF", true, "\xC3\xBF"},
        {"invalid utf8 replaced", "a\xE7z", false, "a\xEF\xBF\xBDz"},
        {"truncated sequence replaced", "ab\xE2\x82", false, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong form refused", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate refused", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four-byte kept", "\xF0\x9F\x93\xB7", false, "\xF0\x9F\x93\xB7"},
        {"empty", "", true, ""},
    };
    for (const Case& c : cases) {
        dng_string text;
        if (c.system)
            text.Set_SystemEncoding(c.bytes.c_str());
        else
            text.Set_UTF8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text.str(), c.expected) << c.name;
        // Whatever the input, the stored text must pass the UTF-8 check. A result with a stray
        // byte would fail here even if the expected string were wrong.
        EXPECT_TRUE(dng_detail::isValidUtf8(text.Get(), text.Length())) << c.name;
        EXPECT_EQ(text.IsEmpty(), c.expected.empty()) << c.name;
    }
    dng_string ascii;
    // Set_ASCII turns each byte outside ASCII into '?'.
    ascii.Set_ASCII("Ma\xE7on");
    EXPECT_STREQ(ascii.Get(), "Ma?on");
    EXPECT_TRUE(ascii.IsASCII());
    dng_string padded("NIKON D70   ");
    padded.TrimTrailingBlanks();
    EXPECT_STREQ(padded.Get(), "NIKON D70");
    dng_string none;
    // A null pointer gives an empty string, and Get still returns "" rather than null.
    none.Set_SystemEncoding(nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_STREQ(none.Get(), "");
}

// HasGPS turns true once any GPS field is set. A single latitude part or the version id on its own
// is enough.
TEST(DngExif, GpsPresence) {
    dng_exif exif;
    EXPECT_FALSE(exif.HasGPS());
    exif.fGPSLatitude[0] = dng_urational(48, 1);
    EXPECT_TRUE(exif.HasGPS());
    dng_exif versionOnly;
    versionOnly.fGPSVersionID = {2, 2, 0, 0};
    EXPECT_TRUE(versionOnly.HasGPS());
}

} // namespace
