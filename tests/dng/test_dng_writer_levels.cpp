// The writer's level tags: a WhiteLevel above the largest 16-bit sample is written as 65535,
// float images keep the negative's level, and a black level at or above the white level that
// would be written fails the write before any byte of the file is written. Read back with the
// test's own tag reader.

#include "dng_file_check.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_host.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_negative.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

using namespace dng_test;

namespace {

// In each case, blacks holds none, one or four values, refused says the write must throw, and
// writtenWhite is the WhiteLevel expected in the file when the write succeeds.
struct LevelCase {
    const char* name;
    std::uint32_t pixelType;
    std::uint32_t white;
    std::vector<double> blacks; // none, one, or a 2 x 2 pattern
    bool refused;
    std::uint64_t writtenWhite;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class WriterLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(WriterLevels, WhiteLevelStaysInRangeAndAboveTheBlacks) {
    const LevelCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("levels.dng");
    dng_host host;
    auto negative = host.Make_dng_negative();
    negative->SetColorChannels(1);
    negative->SetActiveArea(dng_rect(16, 32));
    // Values above 65535 are accepted at this point, and the 16-bit cases expect them to be
    // written as 65535.
    negative->SetWhiteLevel(c.white);
    if (c.blacks.size() == 1)
        negative->SetBlackLevel(c.blacks[0]);
    else if (c.blacks.size() == 4)
        negative->SetQuadBlacks(c.blacks[0], c.blacks[1], c.blacks[2], c.blacks[3]);
    // The image is never filled, since only the level tags are checked.
    negative->SetStage1Image(
        std::make_unique<dng_simple_image>(dng_rect(16, 32), 1, c.pixelType, host.Allocator()));

    bool threw = false;
    {
        dng_file_stream out(path.c_str(), true, 8192);
        dng_image_writer writer;
        try {
            writer.WriteDNG(host, out, *negative, negative->Metadata(), nullptr,
                            dngVersion_1_4_0_0, true);
        } catch (const dng_exception&) {
            threw = true;
        }
    }
    EXPECT_EQ(threw, c.refused);
    if (c.refused) {
        // A refusal must leave the created file with no bytes at all.
        EXPECT_TRUE(readFile(path).empty());
        return;
    }
    const RawLevels levels = readRawLevels(path);
    ASSERT_TRUE(levels.found);
    EXPECT_EQ(levels.white, c.writtenWhite);
    // The blacks must come back unchanged and in their original order.
    EXPECT_EQ(levels.blacks, c.blacks);
    EXPECT_EQ(rawLevelFault(path), "");
}

// Refusals compare the blacks with the white level as it would be written. For example, 70000 is
// held at 65535, so a black of 65535 equals it and the write fails. 4294960948 is 2^32 - 6348,
// which is still far above 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterLevels,
    ::testing::Values(
        LevelCase{"16-bit 16383 over 512", ttShort, 16383, {512}, false, 16383},
        LevelCase{"16-bit 65535", ttShort, 65535, {}, false, 65535},
        LevelCase{"16-bit 65536 held at 65535", ttShort, 65536, {1024}, false, 65535},
        LevelCase{"16-bit 2^32 - 1 held at 65535", ttShort, 0xFFFFFFFFu, {}, false, 65535},
        LevelCase{"16-bit wrapped subtraction held at 65535", ttShort, 4294960948u, {}, false,
                  65535},
        LevelCase{"float 4095 over 256", ttFloat, 4095, {256}, false, 4095},
        LevelCase{"black above white", ttShort, 16383, {20000}, true, 0},
        LevelCase{"black at white", ttShort, 4095, {4095}, true, 0},
        LevelCase{"black at white held at 65535", ttShort, 70000, {65535}, true, 0},
        LevelCase{"one of four blacks at white", ttShort, 4095, {128, 4095, 128, 128}, true, 0},
        LevelCase{"float black at white", ttFloat, 4095, {4095}, true, 0}),
    [](const ::testing::TestParamInfo<LevelCase>& row) {
        // gtest names may hold only letters, digits and underscores, so every other character
        // becomes '_', turning "16-bit 65535" into "16_bit_65535".
        std::string name;
        for (const char* p = row.param.name; *p != 0; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
