// Identification and decoding of the real camera files, checked against values read with
// exiftool and dcraw (-i -v) and, for the decodable files, against dcraw's raw dump run here.
// The model text drops a leading copy of the maker's name ("Canon EOS 30D" reads "EOS 30D"); the
// orientation is the library's code of the Exif value (Pixel 7: Exif 8, turned counter-clockwise).

#include "raw/kavorin.h"

#include "support/samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

namespace {

using rawtest::samplePath;

// Expected identification of one real file, with values taken from exiftool and dcraw; decodes
// decides whether the file also joins the DecodableSample suite.
struct SampleCase {
    const char* file;
    const char* make;
    const char* model;
    const char* bodySerial;
    const char* internalSerial;
    // The frame is the whole stored mosaic; the visible rectangle lies inside it, given by its
    // left and top offsets and its size.
    unsigned frameColumns, frameRows;
    unsigned visibleLeft, visibleTop, visibleColumns, visibleRows;
    std::uint32_t mosaicCode;
    // Built as '0' plus COLOR at each position: "0132" reads red, green, green of the second row,
    // blue; "0000" marks files with no plain mosaic.
    const char* colors; // COLOR at (0,0) (0,1) (1,0) (1,1)
    int colorCount;
    // Byte offset and length of the embedded JPEG in the file; a size of 0 means the file has none
    // and unpack_thumb must fail.
    std::size_t thumbOffset, thumbSize;
    const char* shotTime; // UTC rendering of shotTimeSeconds, "" for none
    // Exposure is matched within a relative 1e-5 and the f-number within 1e-4, so entries with 0
    // for both must read exactly 0 exposure.
    double exposure, fNumber;
    // False means unpack must fail, leave an error text and keep frameSamples null.
    bool decodes;
    int orientationCode; // the library's code of the file's Exif Orientation
};

// Lets gtest print a failing case by its file name.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

const SampleCase kSamples[] = {
    {"cr2_canon_eos30d_rawtran.cr2", "Canon", "EOS 30D", "1530910263", "F0423075", 3596, 2360,
     84, 19, 3504, 2336, 1030, "0132", 3, 83355, 373174, "2009-07-21 13:03:20", 0.0025, 22, true, 0},
    {"cr2_canon_1dsmk3_truncated_imagemeta.cr2", "Canon", "EOS-1Ds Mark III", "600005", "I01328",
     5712, 3774, 72, 25, 5616, 3744, 1030, "0132", 3, 42308, 296899, "2007-10-18 13:44:32", 0.025, 1.2, false, 0},
    {"cr2_canon_350d_stripped_exiftool.cr2", "Canon", "EOS 350D DIGITAL", "123456789", "", 3516,
     2328, 52, 19, 3456, 2304, 1030, "0132", 3, 0, 0, "2005-08-03 18:59:18", 1.0 / 15, 8, false, 0},
    {"dng_blackmagic_pocket_twelvemonkeys.dng", "Blackmagic", "Pocket Cinema Camera",
     "57A5D76634D44A61B88E1A9F48E74648", "", 1952, 1112, 0, 0, 1952, 1112, 1225, "3201", 3, 0, 0, "", 0, 0,
     true, 0},
    {"dng_google_pixel7_small_pigallery2.dng", "Google", "Pixel 7", "", "", 510, 382, 0, 0, 510, 382, 1030,
     "0132", 3, 3303790, 6910, "2024-07-04 21:45:43", 0.06061007455, 1.9, true, 5},
    {"dng_apple_iphone12pro_linearraw_stripped_exiv2.dng", "Apple", "iPhone 12 Pro", "", "", 4032, 3024, 0,
     0, 4032, 3024, 0, "0000", 3, 0, 0, "2020-12-29 14:24:45", 0.0001799856012, 1.6, false, 6},
    {"gpr_gopro_hero6_vc5_gpr.gpr", "GoPro", "HERO6 Black", "C32213DVT14025", "", 4000, 3000, 0, 0, 4000,
     3000, 1030, "0132", 3, 0, 0, "2016-01-01 23:07:27", 0.002197802198, 2.8, false, 0},
    {"nef_nikon_d70_stripped_exiftool.nef", "NIKON CORPORATION", "D70", "12345678", "", 3040, 2014, 0,
     0, 3040, 2014, 1180, "2310", 3, 0, 0, "2004-06-09 16:02:35", 0.05, 3.5, false, 0},
    {"nef_nikon_d7100_truncated_imagemeta.nef", "NIKON CORPORATION", "D7100", "7302381", "", 6036,
     4020, 0, 0, 6036, 4020, 1030, "0132", 3, 1189376, 2287892, "2013-09-03 09:45:16", 1.0 / 30, 8, false, 0},
    {"arw_sony_slt-a55v_truncated_imagemeta.arw", "SONY", "SLT-A55V", "", "", 4928, 3280, 0, 0, 4928, 3280,
     1030, "0132", 3, 163891, 1129868, "2017-10-22 11:54:20", 0.01, 13, false, 0},
    {"raf_fujifilm_s5pro_stripped_exiftool.raf", "FUJIFILM", "FinePix S5Pro", "",
     // A SuperCCD sensor: its frame is stored in diagonal rows, so it has no plain mosaic.
     "FPX20582698 592D313134360702198C0020100A84", 4352, 1444, 48, 10, 4256, 1424, 0, "0000", 3, 148,
     12167, "2007-05-22 13:58:30", 0.004, 8, false, 0},
};

// Renders seconds as UTC text; 0 gives "", which matches entries that carry no shot time.
std::string utcText(std::int64_t seconds) {
    if (seconds == 0)
        return "";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r keeps the text independent of the machine's time zone.
    gmtime_r(&t, &parts);
    // The format yields 19 characters, so 32 bytes hold it with the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Gathers every tag key the library reports while parsing, for the key-space checks.
struct KeyLog {
    std::set<int> keys;
    // The signature matches the exif parser handler; the context is the KeyLog passed with it.
    static void callback(void* context, int tag, int, int, unsigned, Kavorin_abstract_datastream*, std::int64_t) {
        static_cast<KeyLog*>(context)->keys.insert(tag);
    }
};

class RealSample : public ::testing::TestWithParam<SampleCase> {
protected:
    // Skips instead of failing when the samples folder is absent.
    void SetUp() override {
        if (!rawtest::fileExists(samplePath(GetParam().file)))
            GTEST_SKIP() << "sample folder missing: " << rawtest::samplesDir();
    }
};

TEST_P(RealSample, IdentifiesLikeExiftoolAndDcraw) {
    const SampleCase& c = GetParam();
    Kavorin raw;
    KeyLog log;
    // Installed before open_file, since the keys are reported while the file is parsed.
    raw.set_exifparser_handler(&KeyLog::callback, &log);
    ASSERT_EQ(raw.open_file(samplePath(c.file).c_str()), 0) << raw.lastError();
    EXPECT_STREQ(raw.makeText, c.make);
    EXPECT_STREQ(raw.modelText, c.model);
    EXPECT_EQ(raw.orientationCode, c.orientationCode);
    EXPECT_STREQ(raw.bodySerialText, c.bodySerial);
    EXPECT_STREQ(raw.internalSerialText, c.internalSerial);
    EXPECT_EQ(raw.frameColumns, c.frameColumns);
    EXPECT_EQ(raw.frameRows, c.frameRows);
    EXPECT_EQ(raw.visibleLeft, c.visibleLeft);
    EXPECT_EQ(raw.visibleTop, c.visibleTop);
    EXPECT_EQ(raw.visibleColumns, c.visibleColumns);
    EXPECT_EQ(raw.visibleRows, c.visibleRows);
    EXPECT_EQ(raw.mosaicCode, c.mosaicCode);
    EXPECT_EQ(raw.colorCount, c.colorCount);
    // Reads COLOR over the top-left 2 x 2 block in row order.
    std::string colors;
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col)
            colors += static_cast<char>('0' + raw.COLOR(r, col));
    EXPECT_EQ(colors, c.colors);
    EXPECT_EQ(utcText(raw.shotTimeSeconds), c.shotTime);
    EXPECT_NEAR(raw.exposureSeconds, c.exposure, c.exposure * 1e-5);
    EXPECT_NEAR(raw.apertureFNumber, c.fNumber, 1e-4);

    // The embedded JPEG is the one exiftool locates, byte for byte.
    EXPECT_EQ(raw.thumbSize, c.thumbSize);
    if (c.thumbSize != 0) {
        ASSERT_EQ(raw.unpack_thumb(), 0) << raw.lastError();
        const auto file = rawtest::readFile(samplePath(c.file));
        // Keeps the memcmp below inside the bytes read back from the file.
        ASSERT_LE(c.thumbOffset + c.thumbSize, file.size());
        EXPECT_EQ(std::memcmp(raw.thumbBytes, file.data() + c.thumbOffset, c.thumbSize), 0);
    } else {
        EXPECT_NE(raw.unpack_thumb(), 0);
    }

    // Key space: only a RAF file reports its header version (0x100001) and 0x30000-family keys.
    const bool raf = std::string(c.file).rfind("raf_", 0) == 0;
    bool rafFamily = false;
    // A key counts only when both bits of 0x30000 are set; 0x100001 has neither, so the two checks
    // below are separate.
    for (int key : log.keys)
        rafFamily = rafFamily || (key & 0x30000) == 0x30000;
    EXPECT_EQ(rafFamily, raf);
    // The header version must be reported for a RAF file and for no other.
    EXPECT_EQ(log.keys.count(0x100001) == 1, raf);

    // Decodable files are checked in full by DecodableSample instead.
    if (!c.decodes) {
        EXPECT_NE(raw.unpack(), 0);
        EXPECT_NE(std::strlen(raw.lastError()), 0u);
        EXPECT_EQ(raw.frameSamples, nullptr);
    }
}

// Keeps the table's order; the three entries marked true are the EOS 30D, Blackmagic and Pixel 7
// files.
std::vector<SampleCase> decodableSamples() {
    std::vector<SampleCase> out;
    for (const SampleCase& c : kSamples)
        if (c.decodes)
            out.push_back(c);
    return out;
}

// Replaces every character other than a letter or digit with '_', since gtest takes only those in
// test names: "cr2_canon_eos30d_rawtran.cr2" becomes "cr2_canon_eos30d_rawtran_cr2".
std::string sampleName(const ::testing::TestParamInfo<SampleCase>& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, RealSample, ::testing::ValuesIn(kSamples), sampleName);

// Inherits the skip on a missing samples folder.
class DecodableSample : public RealSample {};

// dcraw's raw dump lies bit for bit inside our frame (dcraw crops CR2 by its own margins).
TEST_P(DecodableSample, DecodesLikeDcraw) {
    const SampleCase& c = GetParam();
    if (!rawtest::haveProgram("dcraw"))
        GTEST_SKIP() << "dcraw not installed";
    const rawtest::Pgm reference = rawtest::dcrawRawDump(samplePath(c.file));
    ASSERT_FALSE(reference.samples.empty());
    Kavorin raw;
    ASSERT_EQ(raw.open_file(samplePath(c.file).c_str()), 0);
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    ASSERT_NE(raw.frameSamples, nullptr);
    // The row indexing below uses frameColumns as the stride, which holds only for tightly packed
    // rows.
    ASSERT_EQ(raw.frameRowBytes, raw.frameColumns * 2u);
    // dcraw keeps the right and bottom edges of the CR2 frame and drops the left and top margins.
    const unsigned offsetX = raw.frameColumns - reference.width;
    const unsigned offsetY = raw.frameRows - reference.height;
    for (unsigned y = 0; y < reference.height; ++y) {
        const std::uint16_t* ours = raw.frameSamples + std::size_t(y + offsetY) * raw.frameColumns + offsetX;
        const std::uint16_t* theirs = reference.samples.data() + std::size_t(y) * reference.width;
        // Compares width times 2 bytes, since each sample is 16 bits.
        ASSERT_EQ(std::memcmp(ours, theirs, reference.width * 2), 0) << "row " << y;
    }
}

// The decoded frame does not depend on the thread count.
TEST_P(DecodableSample, OneAndEightThreadsAgree) {
    const SampleCase& c = GetParam();
    Kavorin one, eight;
    one.setMaxThreads(1);
    eight.setMaxThreads(8);
    ASSERT_EQ(one.open_file(samplePath(c.file).c_str()), 0);
    ASSERT_EQ(eight.open_file(samplePath(c.file).c_str()), 0);
    ASSERT_EQ(one.unpack(), 0);
    ASSERT_EQ(eight.unpack(), 0);
    // Both frames have the same geometry, so the first instance's rows times row bytes covers each
    // whole frame.
    EXPECT_EQ(std::memcmp(one.frameSamples, eight.frameSamples, std::size_t(one.frameRows) * one.frameRowBytes), 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, DecodableSample, ::testing::ValuesIn(decodableSamples()), sampleName);

TEST(RealSampleLevels, Eos30dBlackComesFromTheMaskedBorder) {
    if (!rawtest::fileExists(samplePath("cr2_canon_eos30d_rawtran.cr2")))
        GTEST_SKIP() << "sample folder missing";
    Kavorin raw;
    ASSERT_EQ(raw.open_file(samplePath("cr2_canon_eos30d_rawtran.cr2").c_str()), 0);
    ASSERT_EQ(raw.unpack(), 0);
    // exiftool reads the per-channel black 127 128 127 128 from the maker notes' colour data.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(double(raw.blackBase + raw.blackPattern[c]), 127.5, 1.0) << "colour " << c;
    // The full 12-bit range.
    EXPECT_EQ(raw.sampleMaximum, 4095u);
}

TEST(RealSampleLevels, DngBlackAndWhite) {
    if (!rawtest::fileExists(samplePath("dng_google_pixel7_small_pigallery2.dng")))
        GTEST_SKIP() << "sample folder missing";
    Kavorin raw;
    ASSERT_EQ(raw.open_file(samplePath("dng_google_pixel7_small_pigallery2.dng").c_str()), 0);
    // BlackLevel 1024.55 1024.73 1023.78 1023.93 in a 2 x 2 repeat over RGGB.
    EXPECT_EQ(raw.blackBase, 1024u);
    EXPECT_EQ(raw.blackPattern[0], 1u); // red
    EXPECT_EQ(raw.blackPattern[1], 1u); // green in red's rows
    EXPECT_EQ(raw.blackPattern[3], 0u); // green in blue's rows
    EXPECT_EQ(raw.blackPattern[2], 0u); // blue
    // Entries 4 and 5 hold the size of the repeat, 2 x 2 here.
    EXPECT_EQ(raw.blackPattern[4], 2u);
    EXPECT_EQ(raw.blackPattern[5], 2u);
    EXPECT_EQ(raw.sampleMaximum, 16368u);

    // A second file, read with its own instance.
    Kavorin bmd;
    ASSERT_EQ(bmd.open_file(samplePath("dng_blackmagic_pocket_twelvemonkeys.dng").c_str()), 0);
    EXPECT_EQ(bmd.blackBase, 256u);
    EXPECT_EQ(bmd.sampleMaximum, 51080u);
}

// This cut file is not in kSamples; open_file itself must fail and leave an error text.
TEST(RealSampleOpen, AFileCutBeforeItsRawDescriptionDoesNotOpen) {
    if (!rawtest::fileExists(samplePath("cr2_canon_70d_truncated_trackerminers.cr2")))
        GTEST_SKIP() << "sample folder missing";
    Kavorin raw;
    EXPECT_NE(raw.open_file(samplePath("cr2_canon_70d_truncated_trackerminers.cr2").c_str()), 0);
    EXPECT_NE(std::strlen(raw.lastError()), 0u);
}

} // namespace
