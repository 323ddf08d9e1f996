// dng_info::Parse: hand-built TIFFs for each rule (byte orders, value types, damage that must be
// refused), the real camera files against exiftool, and truncated or mutated copies of every
// sample, which must either parse to the whole file's values or throw dng_exception.

#include "dng/dng_exceptions.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_info.h"
#include "dng/dng_stream.h"
#include "tiff_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Parses the bytes from a memory stream and takes ownership of the EXIF. A dng_exception thrown by
// Parse escapes to the test and fails it. A parse that returns without EXIF is flagged here.
std::unique_ptr<dng_exif> parseBytes(const std::vector<std::uint8_t>& bytes) {
    dng_stream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    dng_info info;
    info.Parse(stream);
    EXPECT_NE(info.fExif, nullptr);
    return std::move(info.fExif);
}

// ---------------------------------------------------------------------------------------------
// Hand-built files

TiffBuilder fullExample(bool bigEndian) {
    // Puts values in IFD0, the Exif IFD and the GPS IFD, one for every field the HandBuilt test
    // reads. The trailing 10 on the exposure bias is the TIFF SRATIONAL type code. The ISO tag
    // holds two values, and only the first is read.
    TiffBuilder b(bigEndian);
    b.ascii(TiffBuilder::IFD0, 271, "Canon")
        .ascii(TiffBuilder::IFD0, 272, "Canon EOS 30D")
        .ascii(TiffBuilder::IFD0, 305, "Firmware 1.0.5")
        .ascii(TiffBuilder::IFD0, 306, "2009:07:21 14:00:00")
        .ascii(TiffBuilder::IFD0, 315, "Ana \xE7")      // ISO 8859-1 c cedilla
        .ascii(TiffBuilder::IFD0, 33432, "(c) Ana   ") // padded with blanks
        .rationals(TiffBuilder::Exif, 33434, {1, 400})
        .rationals(TiffBuilder::Exif, 33437, {22, 1})
        .shorts(TiffBuilder::Exif, 34850, {3})
        .shorts(TiffBuilder::Exif, 34855, {640, 640})
        .ascii(TiffBuilder::Exif, 36867, "2009:07:21 13:03:20")
        .ascii(TiffBuilder::Exif, 36868, "2009:07:21 13:03:21")
        .ascii(TiffBuilder::Exif, 36881, "+02:00")
        .ascii(TiffBuilder::Exif, 37521, "45")
        .rationals(TiffBuilder::Exif, 37380, {-2, 3}, 10)
        .rationals(TiffBuilder::Exif, 37381, {3, 1})
        .shorts(TiffBuilder::Exif, 37383, {5})
        .shorts(TiffBuilder::Exif, 37385, {16})
        .rationals(TiffBuilder::Exif, 37386, {50, 1})
        .shorts(TiffBuilder::Exif, 41986, {1})
        .shorts(TiffBuilder::Exif, 41987, {0})
        .shorts(TiffBuilder::Exif, 41989, {80})
        .ascii(TiffBuilder::Exif, 42033, "0123456789")
        .rationals(TiffBuilder::Exif, 42034, {24, 1, 70, 1, 28, 10, 28, 10})
        .ascii(TiffBuilder::Exif, 42035, "Canon")
        .ascii(TiffBuilder::Exif, 42036, "EF24-70mm f/2.8L USM")
        .ascii(TiffBuilder::Exif, 42037, "000012345")
        .bytes(TiffBuilder::GPS, 0, {2, 3, 0, 0})
        .ascii(TiffBuilder::GPS, 1, "N")
        .rationals(TiffBuilder::GPS, 2, {48, 1, 51, 1, 2400, 100})
        .ascii(TiffBuilder::GPS, 3, "E")
        .rationals(TiffBuilder::GPS, 4, {2, 1, 21, 1, 0, 1})
        .bytes(TiffBuilder::GPS, 5, {0})
        .rationals(TiffBuilder::GPS, 6, {355, 10})
        .ascii(TiffBuilder::GPS, 29, "2009:07:21");
    return b;
}

class HandBuilt : public ::testing::TestWithParam<bool> {};

TEST_P(HandBuilt, ReadsEveryFieldInEitherByteOrder) {
    const auto exif = parseBytes(fullExample(GetParam()).build());
    EXPECT_STREQ(exif->fMake.Get(), "Canon");
    EXPECT_STREQ(exif->fModel.Get(), "Canon EOS 30D");
    EXPECT_STREQ(exif->fSoftware.Get(), "Firmware 1.0.5");
    EXPECT_STREQ(exif->fArtist.Get(), "Ana \xC3\xA7");
    EXPECT_STREQ(exif->fCopyright.Get(), "(c) Ana");
    EXPECT_EQ(exif->fDateTime.Encode_EXIF(), "2009:07:21 14:00:00");
    EXPECT_EQ(exif->fDateTimeOriginal.Encode_EXIF(), "2009:07:21 13:03:20");
    EXPECT_STREQ(exif->fDateTimeOriginal.Subseconds().Get(), "45");
    EXPECT_EQ(exif->fDateTimeOriginal.OffsetTime(), "+02:00");
    EXPECT_EQ(exif->fDateTimeDigitized.Encode_EXIF(), "2009:07:21 13:03:21");
    EXPECT_EQ(exif->fExposureTime, dng_urational(1, 400));
    EXPECT_EQ(exif->fFNumber, dng_urational(22, 1));
    EXPECT_EQ(exif->fExposureProgram, 3);
    EXPECT_EQ(exif->fISOSpeedRatings, 640);
    EXPECT_EQ(exif->fExposureBiasValue, dng_srational(-2, 3));
    EXPECT_EQ(exif->fMaxApertureValue, dng_urational(3, 1));
    EXPECT_EQ(exif->fMeteringMode, 5);
    EXPECT_EQ(exif->fFlash, 16);
    EXPECT_EQ(exif->fFocalLength, dng_urational(50, 1));
    EXPECT_EQ(exif->fExposureMode, 1);
    EXPECT_EQ(exif->fWhiteBalance, 0);
    EXPECT_EQ(exif->fFocalLengthIn35mmFilm, 80);
    EXPECT_STREQ(exif->fBodySerialNumber.Get(), "0123456789");
    EXPECT_EQ(exif->fLensSpecification[1], dng_urational(70, 1));
    EXPECT_EQ(exif->fLensSpecification[3], dng_urational(28, 10));
    EXPECT_STREQ(exif->fLensMake.Get(), "Canon");
    EXPECT_STREQ(exif->fLensModel.Get(), "EF24-70mm f/2.8L USM");
    EXPECT_STREQ(exif->fLensSerialNumber.Get(), "000012345");
    EXPECT_TRUE(exif->HasGPS());
    EXPECT_EQ(exif->fGPSVersionID, (std::array<std::uint8_t, 4>{2, 3, 0, 0}));
    EXPECT_STREQ(exif->fGPSLatitudeRef.Get(), "N");
    EXPECT_EQ(exif->fGPSLatitude[2], dng_urational(2400, 100));
    EXPECT_STREQ(exif->fGPSLongitudeRef.Get(), "E");
    EXPECT_EQ(exif->fGPSLongitude[1], dng_urational(21, 1));
    EXPECT_EQ(exif->fGPSAltitudeRef, 0);
    EXPECT_EQ(exif->fGPSAltitude, dng_urational(355, 10));
    EXPECT_STREQ(exif->fGPSDateStamp.Get(), "2009:07:21");
    // The GPS time stamp was never written, so it must stay unset even though other GPS fields are
    // present.
    EXPECT_FALSE(exif->fGPSTimeStamp[0].IsValid());
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, HandBuilt, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "BigEndian" : "LittleEndian"; });

// A row is a name, a function that adds entries to a builder already holding Model, and a check
// run on the parsed EXIF. LeftOut reuses the same shape.
struct LenientCase {
    const char* name;
    std::function<void(TiffBuilder&)> build;
    std::function<void(const dng_exif&)> check;
};

// Test names in ctest show the row name, not the bytes of the row.
void PrintTo(const LenientCase& row, std::ostream* out) { *out << row.name; }

class Lenient : public ::testing::TestWithParam<LenientCase> {};

// Values of an unexpected form are left unset or taken the documented way; the file still parses.
TEST_P(Lenient, ParsesAndKeepsWhatIsUsable) {
    TiffBuilder b;
    // Model gives IFD0 at least one entry, so a row that adds nothing still builds a valid file.
    b.ascii(TiffBuilder::IFD0, 272, "Model");
    GetParam().build(b);
    GetParam().check(*parseBytes(b.build()));
}

// In these rows the file must still parse. UnknownTypeIgnored shows that an entry of an unknown
// type is skipped even with a huge count and offset, because its size cannot be known.
// CountTimesSizeBeyond32Bits in the refused table differs: it uses a known type, and the file is
// rejected.
const LenientCase kLenientCases[] = {
    {"ZeroDenominatorIsUnset",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::Exif, 33434, {1, 0}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureTime.IsValid()); }},
    {"NegativeSignedExposureIsUnset",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::Exif, 33434, {-1, 100}, 10); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureTime.IsValid()); }},
    {"SignedRationalWithNegativeDenominator",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::Exif, 37380, {1, -3}, 10); },
     [](const dng_exif& x) { EXPECT_EQ(x.fExposureBiasValue, dng_srational(-1, 3)); }},
    {"TextTagOfNumericTypeIgnored",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::IFD0, 271, {7}); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fMake.IsEmpty()); }},
    {"UnknownTypeIgnored",
     [](TiffBuilder& b) { b.addRaw(TiffBuilder::Exif, 33434, 99, 0x7FFFFFFF, 0xFFFFFFF0); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureTime.IsValid()); }},
    {"FirstOfADuplicateTagWins",
     [](TiffBuilder& b) {
         // The same tag written twice: the value read first is kept, not the later one.
         b.rationals(TiffBuilder::Exif, 33437, {4, 1}).rationals(TiffBuilder::Exif, 33437, {8, 1});
     },
     [](const dng_exif& x) { EXPECT_EQ(x.fFNumber, dng_urational(4, 1)); }},
    {"ExifDateReplacesTheCopyInIFD0",
     [](TiffBuilder& b) {
         // A DateTimeOriginal in IFD0 is replaced by the one in the Exif IFD.
         b.ascii(TiffBuilder::IFD0, 36867, "2001:01:01 00:00:00")
             .ascii(TiffBuilder::Exif, 36867, "2004:06:09 16:02:35");
     },
     [](const dng_exif& x) {
         EXPECT_EQ(x.fDateTimeOriginal.Encode_EXIF(), "2004:06:09 16:02:35");
     }},
    {"DateOnlyInIFD0IsKept",
     [](TiffBuilder& b) { b.ascii(TiffBuilder::IFD0, 36867, "2004:06:09 16:02:35"); },
     [](const dng_exif& x) {
         // With the tag present only in IFD0, that copy is the one used.
         EXPECT_EQ(x.fDateTimeOriginal.Encode_EXIF(), "2004:06:09 16:02:35");
     }},
    {"UnsetClockLeavesNoDate",
     [](TiffBuilder& b) {
         // An all-zero date leaves DateTimeOriginal unset and also drops its subseconds, since
         // they have no date to attach to.
         b.ascii(TiffBuilder::Exif, 36867, "0000:00:00 00:00:00")
             .ascii(TiffBuilder::Exif, 37521, "12");
     },
     [](const dng_exif& x) {
         EXPECT_FALSE(x.fDateTimeOriginal.IsValid());
         EXPECT_TRUE(x.fDateTimeOriginal.Subseconds().IsEmpty());
     }},
    {"BlankOffsetPlaceholderIgnored",
     [](TiffBuilder& b) {
         b.ascii(TiffBuilder::Exif, 36867, "2004:06:09 16:02:35")
             .ascii(TiffBuilder::Exif, 36881, "   :  ");
     },
     [](const dng_exif& x) { EXPECT_FALSE(x.fDateTimeOriginal.HasZone()); }},
    {"ShortGpsTripleIgnored",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::GPS, 2, {48, 1, 51, 1}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fGPSLatitude[0].IsValid()); }},
    {"TextStopsAtTheFirstNul",
     [](TiffBuilder& b) {
         // Count 12 with a NUL after "Ana": the text ends at the first NUL, and the bytes after it
         // are ignored.
         b.add(TiffBuilder::IFD0, 33432, 2, 12, {'A', 'n', 'a', 0, 'E', 'd', 'i', 't', 'o', 'r', 0, 0});
     },
     [](const dng_exif& x) { EXPECT_STREQ(x.fCopyright.Get(), "Ana"); }},
    {"NoSubIfds",
     [](TiffBuilder&) {},
     [](const dng_exif& x) {
         // With no Exif or GPS IFD, the IFD0 fields are read and everything else stays unset.
         EXPECT_STREQ(x.fModel.Get(), "Model");
         EXPECT_FALSE(x.HasGPS());
         EXPECT_FALSE(x.fExposureTime.IsValid());
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, Lenient, ::testing::ValuesIn(kLenientCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Each file also carries a GPS altitude beside Model. The checks on both show that leaving one
// entry out does not stop the rest of the file from being read.
class LeftOut : public ::testing::TestWithParam<LenientCase> {};

// An entry whose type or count is not its tag's, or a code its tag does not list, is left out;
// the rest of the file is read as usual.
TEST_P(LeftOut, TheEntryAndNothingElse) {
    TiffBuilder b;
    // These two values are asserted after every row, so a row that made the parser give up on a
    // whole IFD would fail.
    b.ascii(TiffBuilder::IFD0, 272, "Model").rationals(TiffBuilder::GPS, 6, {355, 10});
    GetParam().build(b);
    const auto exif = parseBytes(b.build());
    EXPECT_STREQ(exif->fModel.Get(), "Model");
    EXPECT_EQ(exif->fGPSAltitude, dng_urational(355, 10));
    GetParam().check(*exif);
}

// Text bytes of exactly count bytes (no NUL added), for counts that do not fit the text.
std::vector<std::uint8_t> textBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The date stamp must have count 11 (ten characters plus NUL), so counts 2 and 10 are refused. A
// reference tag must hold one of its listed letters with count 2, and here count 16 is refused
// even with 'N' first. The version must be four BYTEs, and altitude ref a BYTE of 0 or 1.
const LenientCase kLeftOutCases[] = {
    // GPS: the forms of the GPS attribute table.
    {"GpsDateStampOfCount2",
     [](TiffBuilder& b) { b.add(TiffBuilder::GPS, 29, 2, 2, {'2', 0}); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSDateStamp.IsEmpty()); }},
    {"GpsDateStampWithoutItsNul",
     [](TiffBuilder& b) { b.add(TiffBuilder::GPS, 29, 2, 10, textBytes("2009:07:21")); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSDateStamp.IsEmpty()); }},
    {"GpsDateStampNotADate",
     [](TiffBuilder& b) { b.ascii(TiffBuilder::GPS, 29, "2009-07-21"); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSDateStamp.IsEmpty()); }},
    {"GpsLatitudeRefOfCount16",
     [](TiffBuilder& b) {
         // Sixteen bytes, 'N' followed by zeros, so the letter is valid but the count is not.
         std::vector<std::uint8_t> bytes(16, 0);
         bytes[0] = 'N';
         b.add(TiffBuilder::GPS, 1, 2, 16, bytes);
     },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSLatitudeRef.IsEmpty()); }},
    {"GpsLatitudeRefNotNorthOrSouth",
     [](TiffBuilder& b) { b.ascii(TiffBuilder::GPS, 1, "Q"); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSLatitudeRef.IsEmpty()); }},
    {"GpsLongitudeRefOfCount16",
     [](TiffBuilder& b) {
         std::vector<std::uint8_t> bytes(16, 0);
         bytes[0] = 'E';
         b.add(TiffBuilder::GPS, 3, 2, 16, bytes);
     },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSLongitudeRef.IsEmpty()); }},
    {"GpsLongitudeRefOfALatitude",
     [](TiffBuilder& b) { b.ascii(TiffBuilder::GPS, 3, "N"); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSLongitudeRef.IsEmpty()); }},
    {"GpsImgDirectionRefUnknown",
     [](TiffBuilder& b) { b.ascii(TiffBuilder::GPS, 16, "X"); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fGPSImgDirectionRef.IsEmpty()); }},
    {"GpsVersionOfShorts",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::GPS, 0, {2, 3, 0, 0}); },
     [](const dng_exif& x) { EXPECT_EQ(x.fGPSVersionID, (std::array<std::uint8_t, 4>{})); }},
    {"GpsVersionOfThreeBytes",
     [](TiffBuilder& b) { b.bytes(TiffBuilder::GPS, 0, {2, 3, 0}); },
     [](const dng_exif& x) { EXPECT_EQ(x.fGPSVersionID, (std::array<std::uint8_t, 4>{})); }},
    {"GpsAltitudeRefOf2",
     [](TiffBuilder& b) { b.bytes(TiffBuilder::GPS, 5, {2}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fGPSAltitudeRef.has_value()); }},
    {"GpsAltitudeRefAsShort",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::GPS, 5, {1}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fGPSAltitudeRef.has_value()); }},
    {"GpsLatitudeOfFourValues",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::GPS, 2, {48, 1, 51, 1, 24, 1, 0, 1}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fGPSLatitude[0].IsValid()); }},
    {"GpsTimeStampAsSignedRationals",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::GPS, 7, {12, 1, 0, 1, 0, 1}, 10); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fGPSTimeStamp[0].IsValid()); }},
    // Exif IFD: codes the tags do not list, and other types or counts.
    {"WhiteBalanceOf2",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 41987, {2}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fWhiteBalance.has_value()); }},
    {"WhiteBalanceOfTwoValues",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 41987, {0, 1}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fWhiteBalance.has_value()); }},
    {"WhiteBalanceAsLong",
     [](TiffBuilder& b) { b.longs(TiffBuilder::Exif, 41987, {1}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fWhiteBalance.has_value()); }},
    {"MeteringModeOf7",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 37383, {7}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fMeteringMode.has_value()); }},
    {"MeteringModeOf254",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 37383, {254}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fMeteringMode.has_value()); }},
    {"ExposureProgramOf9",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 34850, {9}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureProgram.has_value()); }},
    {"ExposureModeOf3",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 41986, {3}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureMode.has_value()); }},
    {"SensitivityTypeOf8",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 34864, {8}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fSensitivityType.has_value()); }},
    {"FlashWithTheReservedReturnCode",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 37385, {0x03}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fFlash.has_value()); }},
    {"FlashWithAnUndefinedBit",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 37385, {0x80}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fFlash.has_value()); }},
    {"FNumberAsShort",
     [](TiffBuilder& b) { b.shorts(TiffBuilder::Exif, 33437, {8}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fFNumber.IsValid()); }},
    {"IsoAsLong",
     [](TiffBuilder& b) { b.longs(TiffBuilder::Exif, 34855, {102400}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fISOSpeedRatings.has_value()); }},
    {"ExposureTimeOfTwoValues",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::Exif, 33434, {1, 100, 1, 200}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureTime.IsValid()); }},
    {"ExposureBiasUnsigned",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::Exif, 37380, {1, 3}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fExposureBiasValue.IsValid()); }},
    {"LensSpecificationOfThreeValues",
     [](TiffBuilder& b) { b.rationals(TiffBuilder::Exif, 42034, {24, 1, 70, 1, 28, 10}); },
     [](const dng_exif& x) { EXPECT_FALSE(x.fLensSpecification[0].IsValid()); }},
    {"DateTimeOriginalWithoutItsNul",
     [](TiffBuilder& b) {
         // DateTimeOriginal needs count 20 (19 characters plus NUL). Count 19 with no NUL is
         // refused even though the characters form a valid date.
         b.add(TiffBuilder::Exif, 36867, 2, 19, textBytes("2009:07:21 13:03:20"));
     },
     [](const dng_exif& x) { EXPECT_FALSE(x.fDateTimeOriginal.IsValid()); }},
    {"OffsetTimeOfCount9",
     [](TiffBuilder& b) {
         // An offset text has count 7, so "+02:00:0" with count 9 is left out and the date keeps
         // no zone.
         b.ascii(TiffBuilder::Exif, 36867, "2009:07:21 13:03:20")
             .ascii(TiffBuilder::Exif, 36881, "+02:00:0");
     },
     [](const dng_exif& x) { EXPECT_FALSE(x.fDateTimeOriginal.HasZone()); }},
    {"MakeAsBytes",
     [](TiffBuilder& b) { b.bytes(TiffBuilder::IFD0, 271, {'C', 'a', 'n', 'o', 'n', 0}); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fMake.IsEmpty()); }},
    {"LensModelAsUndefined",
     [](TiffBuilder& b) { b.add(TiffBuilder::Exif, 42036, 7, 4, {'E', 'F', '5', 0}); },
     [](const dng_exif& x) { EXPECT_TRUE(x.fLensModel.IsEmpty()); }},
    // The listed codes at the ends of their lists stay.
    {"ListedCodesKept",
     [](TiffBuilder& b) {
         // The last listed codes stay: metering 255, white balance 1, program 8, and Flash 0x5F,
         // which sets only bits 0 to 4 and 6. So do altitude ref 1 and the second letters S and W.
         // This shows the range checks are not off by one.
         b.shorts(TiffBuilder::Exif, 37383, {255})
             .shorts(TiffBuilder::Exif, 41987, {1})
             .shorts(TiffBuilder::Exif, 34850, {8})
             .shorts(TiffBuilder::Exif, 37385, {0x5F})
             .bytes(TiffBuilder::GPS, 5, {1})
             .ascii(TiffBuilder::GPS, 1, "S")
             .ascii(TiffBuilder::GPS, 3, "W");
     },
     [](const dng_exif& x) {
         EXPECT_EQ(x.fMeteringMode, 255);
         EXPECT_EQ(x.fWhiteBalance, 1);
         EXPECT_EQ(x.fExposureProgram, 8);
         EXPECT_EQ(x.fFlash, 0x5F);
         EXPECT_EQ(x.fGPSAltitudeRef, 1);
         EXPECT_STREQ(x.fGPSLatitudeRef.Get(), "S");
         EXPECT_STREQ(x.fGPSLongitudeRef.Get(), "W");
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, LeftOut, ::testing::ValuesIn(kLeftOutCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A row builds its bytes through a function, so each test instance gets a fresh vector.
struct RefusedCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
};

void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// A refused file must throw dng_error_bad_format specifically, and it must leave fExif null, so a
// half-read EXIF is never handed over.
TEST_P(Refused, ThrowsBadFormat) {
    const std::vector<std::uint8_t> bytes = GetParam().bytes();
    dng_stream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    dng_info info;
    try {
        info.Parse(stream);
        FAIL() << "parsed";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_bad_format) << e.what();
    }
    EXPECT_EQ(info.fExif, nullptr);
}

// Builds a file that is valid apart from whatever the given function adds to it.
std::vector<std::uint8_t> withModel(const std::function<void(TiffBuilder&)>& extra) {
    TiffBuilder b;
    b.ascii(TiffBuilder::IFD0, 272, "Model");
    extra(b);
    return b.build();
}

// The early rows cover the header: 7 bytes is shorter than the 8-byte header, 43 is the BigTIFF
// magic, 'IM' mixes byte orders, an IFD0 offset of 4 points into the header, and 0xFFFFFFFE would
// overflow once the entry count is added.
const RefusedCase kRefusedCases[] = {
    {"Empty", [] { return std::vector<std::uint8_t>(); }},
    {"SevenBytes", [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0, 8, 0, 0}; }},
    {"Png", [] { return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}; }},
    {"Jpeg", [] { return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x'}; }},
    {"BigTiff", [] { return std::vector<std::uint8_t>{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}; }},
    {"MixedByteOrderMark", [] { return std::vector<std::uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0}; }},
    {"Ifd0PastTheEnd", [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0, 200, 0, 0, 0}; }},
    {"Ifd0InsideTheHeader",
     [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0, 4, 0, 0, 0, 1, 0}; }},
    {"Ifd0OffsetNear4GiB",
     [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0, 0xFE, 0xFF, 0xFF, 0xFF}; }},
    {"EntryTableCutShort",
     [] {
         // A valid one-entry file whose entry count is then raised so the entry table runs past
         // the end of the file.
         auto bytes = withModel([](TiffBuilder&) {});
         bytes[8] = 40; // claims 40 entries
         return bytes;
     }},
    {"ValuePastTheEnd",
     [] { return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 271, 2, 64, 4000); }); }},
    {"ValueOfAnUnreadTagPastTheEnd",
     [] { return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 700, 1, 8192, 72408); }); }},
    {"CountTimesSizeBeyond32Bits",
     [] {
         // Type 5 takes 8 bytes per value, so a count of 0x40000000 means 2^33 bytes. Computed in
         // 32 bits this would wrap to 0 and look like a small value.
         return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::Exif, 33434, 5, 0x40000000, 8); });
     }},
    {"ValueOffsetPlusSizeWraps",
     [] {
         // 0xFFFFFFF8 + 16 wraps to 8 in 32-bit arithmetic, which would point inside the file. The
         // sum has to be checked without wrapping.
         return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 271, 2, 16, 0xFFFFFFF8); });
     }},
    {"ExifIfdPastTheEnd",
     [] { return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 34665, 4, 1, 1000000); }); }},
    {"GpsIfdPastTheEnd",
     [] { return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 34853, 4, 1, 0xFFFFFFFF); }); }},
    {"ExifIfdInsideTheHeader",
     [] { return withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 34665, 4, 1, 2); }); }},
};

INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The Exif pointer is 8, where IFD0 starts. The parser must read that IFD once more as the Exif
// IFD and stop, not follow it again.
TEST(DngInfo, SubIfdPointingBackAtIfd0ParsesOnce) {
    // An Exif pointer to IFD0 itself: read once as the Exif IFD, no loop.
    auto bytes = withModel([](TiffBuilder& b) { b.addRaw(TiffBuilder::IFD0, 34665, 4, 1, 8); });
    const auto exif = parseBytes(bytes);
    EXPECT_STREQ(exif->fModel.Get(), "Model");
}

// The 12 bytes dropped are the JPEG start marker, the APP1 marker, the segment length and "Exif"
// with two NULs. Offsets in the TIFF count from the TIFF header, so the stream must start there.
TEST(DngInfo, ReadsAnEmbeddedTiffFromTheStreamStart) {
    // The EXIF block of a JPEG starts 12 bytes in; a stream over the bytes from there on has its
    // TIFF header at 0 and offsets counting from it.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    const auto tiff = fullExample(true).build();
    jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
    std::vector<std::uint8_t> block(jpeg.begin() + 12, jpeg.end());
    const auto exif = parseBytes(block);
    EXPECT_EQ(exif->fExposureTime, dng_urational(1, 400));
}

// ---------------------------------------------------------------------------------------------
// Real camera files against exiftool

std::string samplesDir() {
    // A non-empty environment variable overrides the folder built into the test. An empty one
    // counts as unset.
    const char* env = std::getenv("ORVANE_SAMPLES_DIR");
    return env != nullptr && *env != '\0' ? env : ORVANE_SAMPLES_DIR;
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The list skips Markdown notes and the checksum list, and it is sorted so that runs compare files
// in a fixed order. If the folder cannot be read, the error code leaves the list empty and the
// tests skip.
std::vector<fs::path> allSamples() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(samplesDir(), error))
        if (item.is_regular_file() && item.path().extension() != ".md" &&
            item.path().filename() != "SHA256SUMS")
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Collects only the command's standard output, until end of file. The exit status is ignored. If
// popen fails the result is empty, which the callers read as the tool being absent.
std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// The exiftool tags compared, in the order of the -p format; "-" stands for a missing tag.
const char* const kExiftoolTags[] = {
    "IFD0:Make",          "IFD0:Model",          "IFD0:Software",
    "ExifIFD:ExposureTime", "ExifIFD:FNumber",   "ExifIFD:ISO",
    "ExifIFD:DateTimeOriginal", "ExifIFD:SubSecTimeOriginal", "ExifIFD:OffsetTimeOriginal",
    "ExifIFD:FocalLength", "ExifIFD:LensModel",  "ExifIFD:ExposureCompensation",
    "ExifIFD:MeteringMode", "ExifIFD:Flash",     "ExifIFD:ExposureProgram",
    "ExifIFD:FocalLengthIn35mmFormat", "ExifIFD:SerialNumber", "GPS:GPSLatitude",
    "GPS:GPSLongitudeRef", "GPS:GPSAltitude",    "ExifIFD:MaxApertureValue",
};

// One exiftool run over all samples: file name -> tag -> value as exiftool prints it with -n.
std::map<std::string, std::map<std::string, std::string>> exiftoolValues(
    const std::vector<fs::path>& files) {
    // Each line is the file name followed by one tab-separated value per tag. -f prints "-" for a
    // missing tag, -n prints numbers without conversion to text, and -q -q silences messages.
    std::string format = "$FileName";
    for (const char* tag : kExiftoolTags)
        format += std::string("\t${") + tag + "}";
    std::string command = "exiftool -n -f -q -q -p '" + format + "'";
    for (const auto& file : files)
        command += " '" + file.string() + "'";
    command += " 2>/dev/null";
    std::map<std::string, std::map<std::string, std::string>> values;
    std::istringstream lines(runCommand(command));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '\t'))
            fields.push_back(part);
        // A line with the wrong number of fields is skipped, for example one where a value itself
        // holds a tab. That file then fails the test with "exiftool gave no line".
        if (fields.size() != 1 + std::size(kExiftoolTags))
            continue;
        for (std::size_t i = 0; i < std::size(kExiftoolTags); ++i)
            values[fields[0]][kExiftoolTags[i]] = fields[i + 1];
    }
    return values;
}

// strtod reads the leading number and ignores the rest. Text that does not start with a number
// gives 0.
double firstNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// "-" means exiftool found no such tag, so our field must be unset too. The tolerance is relative
// above 1 and absolute below, so ISO 6400 may differ by 0.0064 and an exposure of 0.0025 by 1e-6.
void expectNumber(const std::string& expected, bool present, double ours, const char* what,
                  double tolerance = 1e-6) {
    if (expected == "-") {
        EXPECT_FALSE(present) << what << " is set but exiftool has none";
        return;
    }
    ASSERT_TRUE(present) << what << " missing; exiftool: " << expected;
    const double theirs = firstNumber(expected);
    EXPECT_NEAR(ours, theirs, tolerance * std::max(1.0, std::fabs(theirs)))
        << what << "; exiftool: " << expected;
}

// A missing tag ("-") must match an empty string, never the literal "-".
void expectText(const std::string& expected, const std::string& ours, const char* what) {
    EXPECT_EQ(ours, expected == "-" ? std::string() : expected) << what;
}

// Degrees plus minutes/60 plus seconds/3600. For example, 48°, 51' and 2400/100" gives 48 + 0.85 +
// 0.006667 ≈ 48.8567.
double dms(const std::array<dng_urational, 3>& v) {
    return v[0].As_real64() + v[1].As_real64() / 60 + v[2].As_real64() / 3600;
}

class RealSamples : public ::testing::Test {
protected:
    // The order matters: with no samples the quote and exiftool checks never run, and a quote in
    // the path is caught before any command is built with it.
    void SetUp() override {
        m_files = allSamples();
        if (m_files.empty())
            GTEST_SKIP() << "no samples in " << samplesDir();
        // Paths go to exiftool inside single quotes.
        if (samplesDir().find('\'') != std::string::npos)
            GTEST_SKIP() << "the samples path holds a quote: " << samplesDir();
        if (runCommand("exiftool -ver 2>/dev/null").empty())
            GTEST_SKIP() << "exiftool is not installed";
    }
    std::vector<fs::path> m_files;
};

// The files that must be refused, with the reason. exiftool also reports an error for each.
const std::map<std::string, std::string> kRefusedSamples = {
    {"cr2_canon_70d_truncated_trackerminers.cr2",
     "IFD0 entry 0x02BC (XMP, 8192 bytes at 72408) lies past the 40960-byte end"},
    {"raf_fujifilm_s5pro_stripped_exiftool.raf", "a RAF container, not TIFF"},
};

// Refused samples must throw. Every other sample must parse and match exiftool tag by tag. ASSERT
// stops at the first sample that throws or has no exiftool line.
TEST_F(RealSamples, ParseAgreesWithExiftool) {
    const auto reference = exiftoolValues(m_files);
    int compared = 0;
    for (const auto& file : m_files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const auto bytes = readFile(file);
        dng_stream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        dng_info info;
        const auto refused = kRefusedSamples.find(name);
        if (refused != kRefusedSamples.end()) {
            EXPECT_THROW(info.Parse(stream), dng_exception) << refused->second;
            continue;
        }
        ASSERT_NO_THROW(info.Parse(stream));
        // If exiftool printed no line for the file, there is nothing to compare against, so this
        // is a hard failure.
        ASSERT_TRUE(reference.count(name)) << "exiftool gave no line";
        const auto& want = reference.at(name);
        const dng_exif& x = *info.fExif;
        expectText(want.at("IFD0:Make"), x.fMake.str(), "Make");
        expectText(want.at("IFD0:Model"), x.fModel.str(), "Model");
        expectText(want.at("IFD0:Software"), x.fSoftware.str(), "Software");
        expectNumber(want.at("ExifIFD:ExposureTime"), x.fExposureTime.IsValid(),
                     x.fExposureTime.As_real64(), "ExposureTime");
        expectNumber(want.at("ExifIFD:FNumber"), x.fFNumber.IsValid(), x.fFNumber.As_real64(),
                     "FNumber");
        expectNumber(want.at("ExifIFD:ISO"), x.fISOSpeedRatings.has_value(),
                     x.fISOSpeedRatings.value_or(0), "ISO");
        expectText(want.at("ExifIFD:DateTimeOriginal"), x.fDateTimeOriginal.Encode_EXIF(),
                   "DateTimeOriginal");
        expectText(want.at("ExifIFD:SubSecTimeOriginal"), x.fDateTimeOriginal.Subseconds().str(),
                   "SubSecTimeOriginal");
        expectText(want.at("ExifIFD:OffsetTimeOriginal"), x.fDateTimeOriginal.OffsetTime(),
                   "OffsetTimeOriginal");
        expectNumber(want.at("ExifIFD:FocalLength"), x.fFocalLength.IsValid(),
                     x.fFocalLength.As_real64(), "FocalLength");
        expectText(want.at("ExifIFD:LensModel"), x.fLensModel.str(), "LensModel");
        expectNumber(want.at("ExifIFD:ExposureCompensation"), x.fExposureBiasValue.IsValid(),
                     x.fExposureBiasValue.As_real64(), "ExposureBiasValue");
        expectNumber(want.at("ExifIFD:MeteringMode"), x.fMeteringMode.has_value(),
                     x.fMeteringMode.value_or(0), "MeteringMode");
        expectNumber(want.at("ExifIFD:Flash"), x.fFlash.has_value(), x.fFlash.value_or(0),
                     "Flash");
        expectNumber(want.at("ExifIFD:ExposureProgram"), x.fExposureProgram.has_value(),
                     x.fExposureProgram.value_or(0), "ExposureProgram");
        expectNumber(want.at("ExifIFD:FocalLengthIn35mmFormat"),
                     x.fFocalLengthIn35mmFilm.has_value(), x.fFocalLengthIn35mmFilm.value_or(0),
                     "FocalLengthIn35mmFilm");
        expectText(want.at("ExifIFD:SerialNumber"), x.fBodySerialNumber.str(), "BodySerialNumber");
        // Latitude presence is judged by the degrees part alone, and its value is compared as
        // decimal degrees.
        expectNumber(want.at("GPS:GPSLatitude"), x.fGPSLatitude[0].IsValid(), dms(x.fGPSLatitude),
                     "GPSLatitude");
        expectText(want.at("GPS:GPSLongitudeRef"), x.fGPSLongitudeRef.str(), "GPSLongitudeRef");
        expectNumber(want.at("GPS:GPSAltitude"), x.fGPSAltitude.IsValid(),
                     x.fGPSAltitude.As_real64(), "GPSAltitude");
        // exiftool gives the maximum aperture as an f-number, 2^(Av/2).
        expectNumber(want.at("ExifIFD:MaxApertureValue"), x.fMaxApertureValue.IsValid(),
                     std::pow(2.0, x.fMaxApertureValue.As_real64() / 2), "MaxApertureValue",
                     1e-4);
        ++compared;
    }
    // At least 8 samples must be compared, so a folder where most files are refused or skipped
    // cannot pass unnoticed.
    EXPECT_GE(compared, 8) << "too few samples compared";
}

// -validate makes exiftool report structural problems, and -s prints short tag names padded to a
// fixed column. The FileType match below depends on that exact padding.
TEST_F(RealSamples, ExiftoolAlsoFindsTheRefusedFilesFaulty) {
    // One exiftool run over the refused files; its report of each starts with a "========" line.
    std::string command = "exiftool -s -FileType -validate -warning -error -a";
    for (const auto& entry : kRefusedSamples)
        command += " '" + (fs::path(samplesDir()) / entry.first).string() + "'";
    const std::string report = runCommand(command + " 2>&1");
    for (const auto& [name, reason] : kRefusedSamples) {
        // Samples missing from the folder were not named by any earlier check, so they are skipped
        // rather than failed.
        if (!fs::exists(fs::path(samplesDir()) / name))
            continue;
        const auto start = report.find(name);
        ASSERT_NE(start, std::string::npos) << name << "\n" << report;
        // A file's section runs from its name up to the next "========" line. For the last file
        // find returns npos, and substr then takes the rest of the report.
        const std::string section = report.substr(start, report.find("========", start) - start);
        const bool invalidOffset = section.find("Invalid offset") != std::string::npos;
        const bool notTiff = section.find("FileType                        : RAF") !=
                             std::string::npos;
        EXPECT_TRUE(invalidOffset || notTiff) << name << ": " << reason << "\n" << section;
    }
}

TEST_F(RealSamples, TiffInsideTheRafPreviewParses) {
    // A RAF keeps its EXIF in the embedded JPEG: the JPEG's offset and length are big-endian
    // 32-bit numbers at bytes 84 and 88; its EXIF segment's TIFF starts 12 bytes in.
    const fs::path file = fs::path(samplesDir()) / "raf_fujifilm_s5pro_stripped_exiftool.raf";
    if (!fs::exists(file))
        GTEST_SKIP() << "no RAF sample";
    const auto bytes = readFile(file);
    ASSERT_GE(bytes.size(), 92u);
    // Reads a 32-bit big-endian number at the given byte offset.
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
               std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const std::uint32_t jpegOffset = be32(84);
    // Needs at least the 12 bytes of JPEG and APP1 header before the TIFF. The check at +6 to +10
    // confirms that the first segment is the EXIF one.
    ASSERT_LT(std::uint64_t(jpegOffset) + 12, bytes.size());
    ASSERT_EQ(std::string(bytes.begin() + jpegOffset + 6, bytes.begin() + jpegOffset + 10), "Exif");
    const std::vector<std::uint8_t> tiff(bytes.begin() + jpegOffset + 12, bytes.end());
    const auto exif = parseBytes(tiff);
    // The comparison is by exact text, so our line must follow the same field order and end with
    // the newline exiftool prints. The doubles are printed with the default six significant digits
    // of operator<<.
    const std::string want = runCommand("exiftool -n -s3 -f -p '${ExposureTime}|${FNumber}|${ISO}|"
                                        "${DateTimeOriginal}|${Model}' '" + file.string() + "'");
    std::ostringstream ours;
    ours << exif->fExposureTime.As_real64() << "|" << exif->fFNumber.As_real64() << "|"
         << exif->fISOSpeedRatings.value_or(0) << "|" << exif->fDateTimeOriginal.Encode_EXIF()
         << "|" << exif->fModel.str() << "\n";
    EXPECT_EQ(ours.str(), want);
}

// ---------------------------------------------------------------------------------------------
// Truncated and mutated samples

// Parses bytes[0, size). Returns false when it threw dng_exception; anything else that escapes
// fails the test through gtest's handler.
bool tryParse(const std::uint8_t* data, std::size_t size, std::unique_ptr<dng_exif>& exif) {
    // The stream covers exactly size bytes, so any read past the end has to go through the
    // stream's bounds check.
    dng_stream stream(data, static_cast<std::uint32_t>(size));
    dng_info info;
    try {
        info.Parse(stream);
    } catch (const dng_exception&) {
        return false;
    }
    exif = std::move(info.fExif);
    return true;
}

// Compares a set of fields that spans IFD0, the Exif IFD and the GPS IFD, enough to show that a
// different read path reached the same values.
bool sameExif(const dng_exif& a, const dng_exif& b) {
    return a.fMake == b.fMake && a.fModel == b.fModel && a.fExposureTime == b.fExposureTime &&
           a.fFNumber == b.fFNumber && a.fISOSpeedRatings == b.fISOSpeedRatings &&
           a.fDateTimeOriginal == b.fDateTimeOriginal && a.fGPSLatitude == b.fGPSLatitude &&
           a.fLensModel == b.fLensModel && a.fSoftware == b.fSoftware;
}

// When the memory parse throws, the file-stream parse must throw as well. When it succeeds, the
// two results must agree.
TEST_F(RealSamples, BufferedFileStreamGivesTheSameExifAsMemory) {
    // The conversion reads the source through an 8 KiB-buffered file stream: its seeks back and
    // forth between IFDs and values must give what a parse of the bytes in memory gives.
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.filename().string());
        const auto bytes = readFile(file);
        std::unique_ptr<dng_exif> fromMemory;
        const bool memoryParses = tryParse(bytes.data(), bytes.size(), fromMemory);
        // 8192 is the stream's buffer size, so tags more than 8 KiB apart force the buffer to
        // refill on each seek.
        dng_file_stream stream(file.string().c_str(), false, 8192);
        dng_info info;
        if (!memoryParses) {
            EXPECT_THROW(info.Parse(stream), dng_exception);
            continue;
        }
        ASSERT_NO_THROW(info.Parse(stream));
        EXPECT_TRUE(sameExif(*info.fExif, *fromMemory));
    }
}

// For a 1000-byte file the lengths are every value from 0 to 64, then 80, 120, 180, 270, 405, 607
// and 911, and finally 999, the cut just before the end.
std::vector<std::size_t> truncationLengths(std::size_t size) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64 && n < size; ++n)
        lengths.push_back(n);
    for (double n = 80; n < double(size); n *= 1.5)
        lengths.push_back(static_cast<std::size_t>(n));
    if (size > 0)
        lengths.push_back(size - 1);
    return lengths;
}

// Every cut copy must either throw or give exactly the values of the whole file. A cut that parses
// while the whole file does not would mean bytes past the cut were never needed, yet the whole
// file was refused.
TEST_F(RealSamples, TruncatedCopiesThrowOrGiveTheWholeFilesValues) {
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.filename().string());
        const auto bytes = readFile(file);
        std::unique_ptr<dng_exif> whole;
        const bool wholeParses = tryParse(bytes.data(), bytes.size(), whole);
        int refused = 0;
        for (std::size_t length : truncationLengths(bytes.size())) {
            // A copy of exactly the kept bytes, so ASan sees any read past the cut.
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
            std::unique_ptr<dng_exif> part;
            if (!tryParse(cut.data(), cut.size(), part)) {
                ++refused;
                continue;
            }
            // Parsing reads only checked bytes, so success means every byte it used was there.
            ASSERT_TRUE(wholeParses) << "a cut at " << length << " parses, the whole file not";
            EXPECT_TRUE(sameExif(*part, *whole)) << "cut at " << length;
        }
        // Cuts of 0 to 8 bytes cannot hold the 8-byte header plus an entry count. For any file of
        // at least 9 bytes those nine lengths are always in the list, so at least 9 refusals are
        // expected.
        EXPECT_GE(refused, 9) << "headers cut within their first bytes must be refused";
    }
}

// The seed is fixed, so a failing round repeats on every run. The result of each parse is ignored:
// only a crash, a sanitizer report or an exception other than dng_exception counts.
TEST_F(RealSamples, MutatedCopiesNeverCrash) {
    std::mt19937 random(20240611);
    for (const auto& file : m_files) {
        SCOPED_TRACE(file.filename().string());
        auto bytes = readFile(file);
        // Files under 16 bytes are skipped.
        if (bytes.size() < 16)
            continue;
        // Mutate where the IFDs usually are (the first 64 KiB) and, less often, anywhere.
        const std::size_t hot = std::min<std::size_t>(bytes.size(), 64 * 1024);
        for (int round = 0; round < 160; ++round) {
            std::vector<std::pair<std::size_t, std::uint8_t>> saved;
            // Each round changes 1 to 8 bytes. Every fourth round picks positions anywhere in the
            // file instead of the first 64 KiB.
            const int changes = 1 + int(random() % 8);
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = (round % 4 == 3) ? random() % bytes.size() : random() % hot;
                saved.emplace_back(at, bytes[at]);
                // Three kinds of change: a random byte, a single flipped bit, or 0x00 or 0xFF. The
                // last tends to turn counts and offsets into extremes.
                switch (random() % 3) {
                case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
                case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                default: bytes[at] = (random() % 2) ? 0xFF : 0x00; break;
                }
            }
            std::unique_ptr<dng_exif> exif;
            tryParse(bytes.data(), bytes.size(), exif);
            // Restoring in reverse order matters when one position was hit twice. Its first saved
            // entry holds the original byte and is written last.
            for (auto it = saved.rbegin(); it != saved.rend(); ++it)
                bytes[it->first] = it->second;
        }
    }
}

} // namespace
