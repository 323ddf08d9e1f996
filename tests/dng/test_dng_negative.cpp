// The negative's setters as the construction uses them, and the writer's refusals: a missing or
// empty image, a version above the allowed one, and a stream that cannot be written.

#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_host.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_negative.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A negative made by the host starts with a zero crop origin, an unset crop size, no black levels,
// an EXIF object already attached and no stage 1 image.
TEST(Negative, DefaultsOfANewNegative) {
    dng_host host;
    auto negative = host.Make_dng_negative();
    EXPECT_EQ(negative->DefaultCropOriginH(), dng_urational(0, 1));
    EXPECT_EQ(negative->DefaultCropOriginV(), dng_urational(0, 1));
    EXPECT_TRUE(negative->DefaultCropSizeH().NotValid());
    EXPECT_TRUE(negative->DefaultCropSizeV().NotValid());
    EXPECT_EQ(negative->BlackLevelCount(), 0u);
    EXPECT_NE(negative->Metadata().GetExif(), nullptr);
    EXPECT_EQ(negative->Stage1Image(), nullptr);
}

// The double setters store rationals over 100: 0.6 reads back as 60/100 and 1.33 as 133/100, while
// exposure is the signed rational 0/100.
TEST(Negative, RenderingHintsAreRationalsInHundredths) {
    dng_negative negative;
    negative.SetBaselineNoise(0.6);
    negative.SetBaselineSharpness(1.33);
    negative.SetBaselineExposure(0);
    EXPECT_EQ(negative.BaselineNoiseR(), dng_urational(60, 100));
    EXPECT_EQ(negative.BaselineSharpnessR(), dng_urational(133, 100));
    EXPECT_EQ(negative.BaselineExposureR(), dng_srational(0, 100));
}

// A single black gives a count of 1, and the quad call replaces it with four levels kept in
// argument order rather than sorted.
TEST(Negative, QuadBlacksKeepTheirOrderAndReplaceASingleBlack) {
    dng_negative negative;
    negative.SetBlackLevel(1024);
    EXPECT_EQ(negative.BlackLevelCount(), 1u);
    negative.SetQuadBlacks(512, 514, 513, 511);
    ASSERT_EQ(negative.BlackLevelCount(), 4u);
    EXPECT_EQ(negative.BlackLevel(0), 512);
    EXPECT_EQ(negative.BlackLevel(1), 514);
    EXPECT_EQ(negative.BlackLevel(2), 513);
    EXPECT_EQ(negative.BlackLevel(3), 511);
    // A white level for plane index 2 is refused with an exception rather than stored.
    EXPECT_THROW(negative.SetWhiteLevel(100, 2), dng_exception);
}

TEST(Negative, StageImageIsGivenBackUntouched) {
    dng_host host;
    dng_negative negative;
    // The negative takes ownership of the image, so the raw pointer is kept only to compare
    // identity after the release.
    auto image = std::make_unique<dng_simple_image>(dng_rect(4, 4), 1, ttShort, host.Allocator());
    dng_image* raw = image.get();
    negative.SetStage1Image(std::move(image));
    auto back = negative.ReleaseStage1Image();
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(negative.Stage1Image(), nullptr);
}

TEST(Metadata, CopyIsDeepAndResetExifTakesOver) {
    dng_host host;
    dng_negative negative;
    negative.Metadata().GetExif()->fModel.Set("A");
    // Clone copies the EXIF as well, so renaming the model in the copy leaves the original's model
    // as "A".
    auto copy = negative.Metadata().Clone(host.Allocator());
    copy->GetExif()->fModel.Set("B");
    EXPECT_STREQ(negative.Metadata().GetExif()->fModel.Get(), "A");
    auto exif = host.Make_dng_exif();
    exif->fMake.Set("Pentax");
    // ResetExif takes a plain pointer, so ownership leaves the unique pointer first, and the copy
    // then holds that very object.
    dng_exif* raw = exif.release();
    copy->ResetExif(raw);
    EXPECT_EQ(copy->GetExif(), raw);
}

// Each test starts from a one-channel negative with no image. writeTo turns a thrown dng_exception
// into its code and a finished write into dng_error_none, so the tests compare codes.
class WriterRefuses : public ::testing::Test {
protected:
    void SetUp() override {
        m_negative = m_host.Make_dng_negative();
        m_negative->SetColorChannels(1);
    }
    void setImage(std::uint32_t pixelType, std::uint32_t height = 64, std::uint32_t width = 64) {
        m_negative->SetStage1Image(std::make_unique<dng_simple_image>(
            dng_rect(height, width), 1, pixelType, m_host.Allocator()));
    }
    dng_error_code writeTo(dng_stream& stream, std::uint32_t maxVersion = dngVersion_1_4_0_0) {
        try {
            dng_image_writer writer;
            // No previews are passed, and the final false asks for compressed rather than
            // uncompressed data.
            writer.WriteDNG(m_host, stream, *m_negative, m_negative->Metadata(), nullptr, maxVersion, false);
        } catch (const dng_exception& e) {
            return e.ErrorCode();
        }
        return dng_error_none;
    }
    dng_host m_host;
    std::unique_ptr<dng_negative> m_negative;
};

TEST_F(WriterRefuses, NegativeWithoutImage) {
    dng_memory_stream stream(m_host.Allocator());
    // The test checks only that the write fails and does not pin the exact code.
    EXPECT_NE(writeTo(stream), dng_error_none);
}

TEST_F(WriterRefuses, ImageTrimmedToNothing) {
    auto image = std::make_unique<dng_simple_image>(dng_rect(64, 64), 1, ttShort, m_host.Allocator());
    // The trim rectangle lies wholly outside the 64 x 64 bounds, which leaves an empty image.
    image->Trim(dng_rect(100, 100, 110, 110));
    m_negative->SetStage1Image(std::move(image));
    dng_memory_stream stream(m_host.Allocator());
    EXPECT_EQ(writeTo(stream), dng_error_bad_format);
}

TEST_F(WriterRefuses, FloatDataWhenOnlyVersion11IsAllowed) {
    setImage(ttFloat);
    dng_memory_stream stream(m_host.Allocator());
    EXPECT_EQ(writeTo(stream, dngVersion_1_1_0_0), dng_error_unsupported_dng);
    // The refusal comes before anything reaches the stream, which stays empty, and the following
    // 16-bit write on the same stream succeeds under the same version limit.
    EXPECT_EQ(stream.Length(), 0u);
    setImage(ttShort);
    EXPECT_EQ(writeTo(stream, dngVersion_1_1_0_0), dng_error_none);
}

TEST_F(WriterRefuses, FullDiskFailsTheWrite) {
    // Every write to /dev/full fails for lack of space, and hosts without that device skip the
    // test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full not available";
    // 600 x 600 16-bit samples come to 720000 bytes, far more than the 8192 passed to the stream.
    setImage(ttShort, 600, 600);
    dng_file_stream stream("/dev/full", true, 8192);
    EXPECT_EQ(writeTo(stream), dng_error_write_file);
}

} // namespace
