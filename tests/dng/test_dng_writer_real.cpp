// A DNG written with a real camera's metadata: the EXIF read from the Canon EOS 30D sample, its
// embedded JPEG as the preview and its Canon maker note in the private data block. exiftool must
// validate the file, find the camera's values and maker note again, and extract the preview
// unchanged; dcraw must decode the raw samples exactly.

#include "dng_file_check.h"

#include "dng/dng_exif.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_info.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace dng_test;

namespace {

// This is the CR2 sample from the samples directory, and the test skips when it cannot be read.
const std::string kSample = std::string(ORVANE_SAMPLES_DIR) + "/cr2_canon_eos30d_rawtran.cr2";

// Holds the maker note's bytes, its offset in the source file and the source's byte order, all of
// which go into the private data block.
struct MakerNote {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;
    bool bigEndian = false;
};

// The MakerNote entry (37500) of the Exif IFD: its bytes and where they sit in the file.
MakerNote findMakerNote(const std::vector<std::uint8_t>& file) {
    MakerNote note;
    dng_stream stream(file.data(), static_cast<std::uint32_t>(file.size()));
    // TIFF files begin with MM for big-endian or II for little-endian, and only the first byte is
    // checked.
    note.bigEndian = file.at(0) == 'M';
    stream.SetBigEndian(note.bigEndian);
    // Bytes 4 to 7 hold the offset of IFD0, which is read as the argument of the first findTag
    // call.
    stream.SetReadPosition(4);
    // Scans one IFD's 12-byte entries (tag, type, count, value) and returns the value field of the
    // wanted tag, or 0 when the tag is absent. count is left at the count of the last entry read.
    auto findTag = [&](std::uint32_t ifd, std::uint16_t wanted, std::uint32_t& count) -> std::uint32_t {
        stream.SetReadPosition(ifd);
        const std::uint16_t entries = stream.Get_uint16();
        for (std::uint16_t i = 0; i < entries; ++i) {
            const std::uint16_t tag = stream.Get_uint16();
            stream.Get_uint16();
            count = stream.Get_uint32();
            const std::uint32_t value = stream.Get_uint32();
            if (tag == wanted)
                return value;
        }
        return 0;
    };
    std::uint32_t count = 0;
    // 34665 is the Exif IFD pointer in IFD0, and 37500 is the MakerNote tag inside the Exif IFD.
    const std::uint32_t exifIfd = findTag(stream.Get_uint32(), 34665, count);
    note.offset = findTag(exifIfd, 37500, count);
    // The bound is summed in 64 bits, so offset plus count cannot wrap. A missing or out-of-range
    // note leaves bytes empty, and the assertion below then fails.
    if (note.offset != 0 && note.offset + static_cast<std::uint64_t>(count) <= file.size())
        note.bytes.assign(file.begin() + note.offset, file.begin() + note.offset + count);
    return note;
}

TEST(DngWriterRealCamera, CanonMetadataPreviewAndMakerNoteSurvive) {
    if (readFile(kSample).empty())
        GTEST_SKIP() << "sample " << kSample << " missing";
    if (!haveProgram("exiftool") || !haveProgram("dcraw"))
        GTEST_SKIP() << "exiftool and dcraw are needed";
    TempFolder folder;
    const std::vector<std::uint8_t> source = readFile(kSample);

    dng_host host;
    dng_info info;
    {
        dng_file_stream in(kSample.c_str(), false, 8192);
        // dng_info parses the CR2's TIFF structure, and only its EXIF is used afterwards.
        info.Parse(host, in);
    }
    ASSERT_TRUE(info.fExif);

    const std::string previewPath = folder.file("preview.jpg");
    run("exiftool -b -PreviewImage " + quoted(kSample) + " > " + quoted(previewPath));
    const std::vector<std::uint8_t> preview = readFile(previewPath);
    // Over 100000 bytes shows that a real embedded JPEG was extracted rather than an empty file.
    ASSERT_GT(preview.size(), 100000u);

    const MakerNote note = findMakerNote(source);
    ASSERT_GT(note.bytes.size(), 2u);

    // The raw samples are synthetic; only the metadata, the preview and the maker note come from
    // the sample.
    const std::uint32_t width = 2400, height = 1600;
    auto negative = host.Make_dng_negative();
    negative->SetColorChannels(1);
    negative->SetActiveArea(dng_rect(height, width));
    negative->SetDefaultCropOrigin(dng_urational(0, 1), dng_urational(0, 1));
    negative->SetDefaultCropSize(dng_urational(width, 1), dng_urational(height, 1));
    negative->SetWhiteLevel(4095);
    negative->SetQuadBlacks(128, 129, 127, 128);
    negative->SetOriginalRawFileName("IMG_5952.CR2");
    negative->SetModelName("Canon EOS 30D");
    auto image = std::make_unique<dng_simple_image>(dng_rect(height, width), 1, ttShort, host.Allocator());
    const auto samples = testSamples16(width, height, 30);
    // The buffer points at the vector's samples, and Put copies them into the image.
    dng_pixel_buffer pixels(dng_rect(height, width), 0, 1, ttShort, pcInterleaved,
                            const_cast<std::uint16_t*>(samples.data()));
    image->Put(pixels);
    negative->SetStage1Image(std::move(image));

    // "Adobe" 0 "MakN", count, byte order, original offset, the maker note.
    dng_memory_stream block(host.Allocator(), nullptr, 65536);
    block.SetBigEndian();
    block.Put("Adobe", 5);
    block.Put_uint8(0);
    block.Put("MakN", 4);
    block.Put_uint32(static_cast<std::uint32_t>(note.bytes.size() + 6));
    block.Put(note.bigEndian ? "MM" : "II", 2);
    // The note's offset in the source file is stored ahead of the note bytes.
    block.Put_uint32(note.offset);
    block.Put(note.bytes.data(), static_cast<std::uint32_t>(note.bytes.size()));
    negative->SetPrivateData(block.AsMemoryBlock(host.Allocator()));

    dng_preview_list list;
    auto jpeg = std::make_unique<dng_jpeg_preview>();
    // The preview is 1728 wide and 1152 high, given with the vertical value first.
    jpeg->fPreviewSize = dng_point(1152, 1728);
    jpeg->fYCbCrSubSampling = dng_point(2, 2);
    jpeg->fCompressedData = host.Allocate(preview.size());
    std::memcpy(jpeg->fCompressedData->Buffer(), preview.data(), preview.size());
    list.Append(std::move(jpeg));
    auto thumbnail = std::make_unique<dng_image_preview>();
    thumbnail->fImage = std::make_unique<dng_simple_image>(dng_rect(171, 256), 3, ttByte, host.Allocator());
    list.Append(std::move(thumbnail));

    auto metadata = negative->Metadata().Clone(host.Allocator());
    // The parsed EXIF moves into the cloned metadata, so info no longer owns it.
    metadata->ResetExif(std::move(info.fExif));
    const std::string path = folder.file("IMG_5952.dng");
    {
        dng_file_stream out(path.c_str(), true, 8192);
        dng_image_writer writer;
        writer.WriteDNG(host, out, *negative, *metadata, &list, dngVersion_1_4_0_0, false);
        out.Close();
    }

    const auto validation = run("exiftool -validate -warning -error -a " + quoted(path));
    EXPECT_NE(validation.output.find("Validate                        : OK"), std::string::npos)
        << validation.output;
    EXPECT_EQ(rawLevelFault(path), "");

    // The same values as exiftool reads from the camera's own file.
    const std::string query = "exiftool -s -s -s -n -Model -ISO -ExposureTime -FNumber "
                              "-DateTimeOriginal -Canon:CanonModelID -Canon:LensModel ";
    const auto values = run(query + quoted(path));
    // The written file must give exiftool the same values as the source, maker-note fields
    // included, and both outputs must equal the fixed text.
    EXPECT_EQ(values.output, run(query + quoted(kSample)).output);
    EXPECT_EQ(values.output, "Canon EOS 30D\n640\n0.0025\n22\n2009:07:21 13:03:20\n2147484212\n"
                             "EF-S18-55mm f/3.5-5.6\n");

    const std::string extracted = folder.file("extracted.jpg");
    run("exiftool -b -PreviewImage " + quoted(path) + " > " + quoted(extracted));
    // The preview must come back out byte for byte as it went in.
    EXPECT_EQ(readFile(extracted), preview);

    const auto dump = run("dcraw -D -4 -t 0 -c " + quoted(path) + " 2>/dev/null");
    std::uint32_t w = 0, h = 0;
    std::vector<std::uint16_t> decoded;
    ASSERT_TRUE(readPgm16(dump.output, w, h, decoded));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    // The active area is the whole frame, so every decoded sample must match the written ones.
    EXPECT_TRUE(decoded == samples);
}

} // namespace
