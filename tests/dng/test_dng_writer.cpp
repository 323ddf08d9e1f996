// The DNG writer checked by outside readers: exiftool validates every variant, tiffinfo reads
// it, dcraw decodes 16-bit files (lossless and uncompressed) to exactly the written samples and
// libtiff decodes the deflate float files; the tags the construction sets come back as written.

#include "dng_file_check.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>

#include <jpeglib.h>

using namespace dng_test;

namespace {

// This picks which previews go with the raw image. The choice also decides whether the raw image
// is found in IFD0 or in a SubIFD, which the tag checks below depend on.
enum class Previews { None, Jpeg, JpegAndThumbnail, GreyJpegAndThumbnail };
// The three options are no BlackLevel tag, one level, or four levels in a 2 x 2 pattern.
enum class Blacks { None, Single, Quad };

// Each value describes one writer variant. The four crop values are margins in pixels cut from the
// left, top, right and bottom of the active area, and fullExif adds the long EXIF and GPS set.
struct WriterCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pixelType;
    bool uncompressed;
    Previews previews;
    Blacks blacks;
    bool makerNote;
    std::int32_t cropLeft, cropTop, cropRight, cropBottom;
    bool fullExif;
};

// This makes gtest print a failing parameter by its name instead of as a byte dump.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// Compresses a width x height ramp with libjpeg into memory and returns the bytes. grey gives one
// channel; otherwise the image has three RGB channels.
std::vector<std::uint8_t> encodeJpeg(std::uint32_t width, std::uint32_t height, bool grey) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size when compression finishes. The bytes are
    // copied into a vector before the buffer is released with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(width * static_cast<std::uint32_t>(cinfo.input_components));
    while (cinfo.next_scanline < height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>((i + cinfo.next_scanline) & 255);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Every case gets a short set of fields; full adds exposure, lens, author, sub-second, time-offset
// and GPS fields.
void fillExif(dng_exif& exif, bool full) {
    exif.fMake.Set("Canon");
    exif.fModel.Set("Canon EOS 5D Mark IV");
    exif.fSoftware.Set("Orvane v1.1.3 Release");
    // This is 1/250 s, which exiftool prints as 0.004 in numeric mode.
    exif.SetExposureTime(1.0 / 250.0);
    exif.SetFNumber(5.6);
    exif.UpdateDateTime(dng_date_time_info(dng_date_time(2024, 5, 6, 7, 8, 9)));
    if (!full)
        return;
    exif.fISOSpeedRatings = 400;
    exif.fExposureProgram = 3;
    exif.fExposureBiasValue = dng_srational(-2, 3);
    exif.fMaxApertureValue = dng_urational(3, 1);
    exif.fMeteringMode = 5;
    exif.fFlash = 16;
    exif.fFocalLength = dng_urational(50, 1);
    exif.fFocalLengthIn35mmFilm = 50;
    exif.fExposureMode = 0;
    exif.fWhiteBalance = 0;
    exif.fBodySerialNumber.Set("012345678901");
    exif.fLensSpecification = {dng_urational(24, 1), dng_urational(70, 1), dng_urational(28, 10),
                               dng_urational(28, 10)};
    exif.fLensMake.Set("Canon");
    exif.fLensModel.Set("EF24-70mm f/2.8L II USM");
    exif.fLensSerialNumber.Set("0000123456");
    exif.fArtist.Set("Ana Mar\xC3\xAD" "a");
    exif.fCopyright.Set("(c) 2024");
    exif.fImageDescription.Set("Test scene");
    dng_date_time_info original(dng_date_time(2024, 5, 6, 7, 8, 9));
    // These reach exiftool as SubSecTimeOriginal 25 and, with a zone of 120 minutes, as
    // OffsetTimeOriginal +02:00.
    original.SetSubseconds("25");
    original.SetZone(120);
    exif.fDateTimeOriginal = original;
    exif.fGPSVersionID = {2, 3, 0, 0};
    exif.fGPSLatitudeRef.Set("N");
    exif.fGPSLatitude = {dng_urational(48, 1), dng_urational(8, 1), dng_urational(2345, 100)};
    exif.fGPSLongitudeRef.Set("E");
    exif.fGPSLongitude = {dng_urational(11, 1), dng_urational(34, 1), dng_urational(5, 1)};
    exif.fGPSAltitudeRef = 0;
    exif.fGPSAltitude = dng_urational(519, 1);
    exif.fGPSTimeStamp = {dng_urational(5, 1), dng_urational(8, 1), dng_urational(9, 1)};
    exif.fGPSMapDatum.Set("WGS-84");
    exif.fGPSDateStamp.Set("2024:05:06");
}

// Holds what the checks need after writing: the 16-bit samples for every pixel, the float samples
// in row order when the image is float, and the active area.
struct Written {
    std::vector<std::uint16_t> samples16;
    std::vector<float> samplesFloat;
    dng_rect activeArea;
};

// Builds the negative with the construction's fixed values and writes it to `path`.
Written writeCase(dng_host& host, const WriterCase& c, const std::string& path) {
    Written written;
    auto negative = host.Make_dng_negative();
    // Square pixels, with no horizontal or vertical rescale.
    negative->SetDefaultScale(dng_urational(1, 1), dng_urational(1, 1));
    // Two margin rows and columns outside the active area, as raw frames have.
    written.activeArea = dng_rect(2, 4, static_cast<std::int32_t>(c.height),
                                  static_cast<std::int32_t>(c.width) - 2);
    negative->SetActiveArea(written.activeArea);
    negative->SetColorChannels(1);
    // Example for 1001 x 667: the active area runs from row 2 to 667 and from column 4 to 999.
    // That makes w 995 and h 665, and margins 8, 4, 12, 16 leave cw 975 and ch 645.
    const std::uint32_t w = written.activeArea.W();
    const std::uint32_t h = written.activeArea.H();
    // With 700 x 500 and margins of 400 on left and right, w is 694 and cw is 694 - 800 = -106, so
    // no crop is set.
    const std::int32_t cw = static_cast<std::int32_t>(w) - c.cropLeft - c.cropRight;
    const std::int32_t ch = static_cast<std::int32_t>(h) - c.cropTop - c.cropBottom;
    // Margins that leave no width or height set no crop at all (as the conversion does).
    if (cw > 0 && ch > 0) {
        negative->SetDefaultCropOrigin(dng_urational(static_cast<std::uint32_t>(c.cropLeft), 1),
                                       dng_urational(static_cast<std::uint32_t>(c.cropTop), 1));
        negative->SetDefaultCropSize(dng_urational(static_cast<std::uint32_t>(cw), 1),
                                     dng_urational(static_cast<std::uint32_t>(ch), 1));
        negative->SetOriginalDefaultCropSize(dng_urational(static_cast<std::uint32_t>(cw), 1),
                                             dng_urational(static_cast<std::uint32_t>(ch), 1));
        // dng_point takes the vertical value first, so the height comes before the width.
        negative->SetOriginalDefaultFinalSize(dng_point(ch, cw));
        negative->SetOriginalBestQualityFinalSize(dng_point(ch, cw));
    } else {
        // The final sizes are zero, and the test then expects no OriginalDefaultFinalSize tag in
        // the file.
        negative->SetOriginalDefaultFinalSize(dng_point(0, 0));
        negative->SetOriginalBestQualityFinalSize(dng_point(0, 0));
    }
    // This is a 14-bit white level; blacks are added only for the Single and Quad cases.
    negative->SetWhiteLevel(16383);
    if (c.blacks == Blacks::Single)
        negative->SetBlackLevel(512);
    else if (c.blacks == Blacks::Quad)
        negative->SetQuadBlacks(512, 514, 512, 512);
    negative->SetOriginalRawFileName("_MG_0001 \xC3\xA9t\xC3\xA9.CR2");
    negative->SetNoiseReductionApplied(dng_urational(0, 1));
    negative->SetBaselineNoise(0.6);
    // The denominator is zero, and the check below expects no AntiAliasStrength tag in either
    // directory.
    negative->SetAntiAliasStrength(dng_urational(1, 0));
    negative->SetBaselineSharpness(1.33);
    // This reaches the file as orientation 6, which is checked below.
    negative->Metadata().SetBaseOrientation(dng_orientation::Rotate90CW());
    negative->SetBaselineExposure(0);
    negative->SetModelName("Canon EOS 5D Mark IV \xC3\x9F");

    // The image covers the whole frame, margins included; the active area and the crop only mark
    // parts of it.
    auto image = std::make_unique<dng_simple_image>(dng_rect(c.height, c.width), 1, c.pixelType,
                                                    host.Allocator());
    dng_pixel_buffer pixels;
    image->GetPixelBuffer(pixels);
    written.samples16 = testSamples16(c.width, c.height, c.width);
    for (std::uint32_t row = 0; row < c.height; ++row)
        for (std::uint32_t col = 0; col < c.width; ++col) {
            // The same row-major vector is later compared with dcraw's dump.
            const std::uint16_t v = written.samples16[static_cast<std::size_t>(row) * c.width + col];
            const auto r = static_cast<std::int32_t>(row);
            const auto k = static_cast<std::int32_t>(col);
            if (c.pixelType == ttFloat) {
                // Fractions and a sign change exercise every byte plane of the predictor.
                const float f = static_cast<float>(v) * 0.37f - 100.0f;
                // The floats are kept in row order so the float check can compare raw bytes with
                // memcmp.
                written.samplesFloat.push_back(f);
                *pixels.DirtyPixel_real32(r, k) = f;
            } else {
                *pixels.DirtyPixel_uint16(r, k) = v;
            }
        }
    negative->SetStage1Image(std::move(image));

    if (c.makerNote) {
        // "Adobe" 0 "MakN" count, byte order, offset, the maker-note bytes.
        dng_memory_stream block(host.Allocator(), nullptr, 65536);
        // The block's header fields are written big-endian.
        block.SetBigEndian();
        // A maker note as cameras write it: one IFD (here with one entry: tag 6, the image type "EOS").
        const std::uint8_t note[] = {1, 0, 6, 0, 2, 0, 4, 0, 0, 0, 'E', 'O', 'S', 0, 0, 0, 0, 0};
        block.Put("Adobe", 5);
        block.Put_uint8(0);
        block.Put("MakN", 4);
        // The count covers the two byte-order bytes and the four-byte offset as well as the note,
        // so it is 18 + 6 = 24.
        block.Put_uint32(sizeof note + 6);
        block.Put("II", 2);
        block.Put_uint32(1234);
        block.Put(note, sizeof note);
        negative->SetPrivateData(block.AsMemoryBlock(host.Allocator()));
    }

    dng_preview_list list;
    if (c.previews != Previews::None) {
        const bool grey = c.previews == Previews::GreyJpegAndThumbnail;
        // The JPEG is 320 x 240, and fPreviewSize gives that as height 240 and width 320.
        const auto bytes = encodeJpeg(320, 240, grey);
        auto jpeg = std::make_unique<dng_jpeg_preview>();
        jpeg->fPreviewSize = dng_point(240, 320);
        // A grey JPEG is declared BlackIsZero and a colour one YCbCr.
        jpeg->fPhotometricInterpretation = grey ? piBlackIsZero : piYCbCr;
        jpeg->fYCbCrSubSampling = dng_point(2, 2);
        jpeg->fCompressedData = host.Allocate(bytes.size());
        std::memcpy(jpeg->fCompressedData->Buffer(), bytes.data(), bytes.size());
        list.Append(std::move(jpeg));
        if (c.previews != Previews::Jpeg) {
            auto thumb = std::make_unique<dng_image_preview>();
            // The thumbnail is an 8-bit 256 x 192 image with one or three channels, matching the
            // JPEG. Its pixels are never filled.
            thumb->fImage = std::make_unique<dng_simple_image>(dng_rect(192, 256), grey ? 1u : 3u,
                                                               ttByte, host.Allocator());
            list.Append(std::move(thumb));
        }
    }

    // The writer gets a clone whose EXIF is replaced, so the negative's own metadata keeps its
    // default EXIF.
    auto metadata = negative->Metadata().Clone(host.Allocator());
    auto exif = host.Make_dng_exif();
    fillExif(*exif, c.fullExif);
    metadata->ResetExif(exif.release());

    dng_file_stream stream(path.c_str(), true, 8192);
    dng_image_writer writer;
    // An empty list is passed as null. 1.4 is the highest version allowed, and the last argument
    // selects uncompressed data.
    writer.WriteDNG(host, stream, *negative, *metadata, list.Count() > 0 ? &list : nullptr,
                    dngVersion_1_4_0_0, c.uncompressed);
    // The stream is closed before returning, so the external tools read a complete file.
    stream.Close();
    return written;
}

// Runs exiftool with short tag names, numeric values, duplicates kept and family-1 group names,
// and maps each "group:tag" key to its value. A later duplicate overwrites an earlier one.
std::map<std::string, std::string> exifValues(const std::string& path) {
    std::map<std::string, std::string> values;
    const auto result = run("exiftool -s -n -a -G1 " + quoted(path));
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(" : ");
        // Lines without the " : " separator carry no value and are skipped.
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(' ') + 1);
        // "[IFD0]         Make" -> "IFD0:Make"
        const auto close = key.find(']');
        if (close != std::string::npos) {
            std::string tag = key.substr(close + 1);
            tag.erase(0, tag.find_first_not_of(' '));
            key = key.substr(1, close - 1) + ":" + tag;
        }
        // colon + 3 skips the space, colon and space of the separator.
        values[key] = line.substr(colon + 3);
    }
    return values;
}

class DngWriter : public ::testing::TestWithParam<WriterCase> {
protected:
    // All three tools are external programs, and without any one of them the variant is skipped
    // rather than failed.
    void SetUp() override {
        if (!haveProgram("exiftool") || !haveProgram("tiffinfo") || !haveProgram("dcraw"))
            GTEST_SKIP() << "exiftool, tiffinfo and dcraw are needed";
    }
};

TEST_P(DngWriter, OutsideReadersAcceptAndDecodeIt) {
    const auto& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file(std::string(c.name) + ".dng");
    dng_host host;
    const Written written = writeCase(host, c, path);

    // To pass, exiftool must print its OK line, and its output must contain no warning or error
    // text anywhere.
    const auto validation = run("exiftool -validate -warning -error -a " + quoted(path));
    EXPECT_NE(validation.output.find("Validate                        : OK"), std::string::npos)
        << validation.output;
    EXPECT_EQ(validation.output.find("Warning"), std::string::npos) << validation.output;
    EXPECT_EQ(validation.output.find("Error"), std::string::npos) << validation.output;
    EXPECT_EQ(rawLevelFault(path), "");

    const auto info = run("tiffinfo " + quoted(path));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;

    auto tags = exifValues(path);
    const bool isFloat = c.pixelType == ttFloat;
    EXPECT_EQ(tags.at("IFD0:DNGVersion"), "1 4 0 0");
    // Float data raises the backward version to 1.4, while 16-bit files stay readable as 1.1.
    EXPECT_EQ(tags.at("IFD0:DNGBackwardVersion"), isFloat ? "1 4 0 0" : "1 1 0 0");
    // ASCII fields hold printable ASCII: a letter beyond ASCII is written as its escape, while the
    // BYTE-typed original file name keeps its UTF-8 letters.
    EXPECT_EQ(tags.at("IFD0:UniqueCameraModel"), "Canon EOS 5D Mark IV \\u00df");
    EXPECT_EQ(tags.at("IFD0:OriginalRawFileName"), "_MG_0001 \xC3\xA9t\xC3\xA9.CR2");
    EXPECT_EQ(tags.at("IFD0:Orientation"), "6");
    EXPECT_EQ(tags.at("IFD0:BaselineNoise"), "0.6");
    EXPECT_EQ(tags.at("IFD0:BaselineSharpness"), "1.33");
    EXPECT_EQ(tags.at("IFD0:NoiseReductionApplied"), "0");
    EXPECT_EQ(tags.count("IFD0:AntiAliasStrength") + tags.count("SubIFD:AntiAliasStrength"), 0u);
    EXPECT_EQ(tags.at("ExifIFD:ExposureTime"), "0.004");
    EXPECT_EQ(tags.at("ExifIFD:FNumber"), "5.6");
    EXPECT_EQ(tags.at("ExifIFD:DateTimeOriginal"), "2024:05:06 07:08:09");
    // exiftool reads the maker note back out of the private data block.
    if (c.makerNote)
        EXPECT_EQ(tags["Canon:CanonImageType"], "EOS");
    else
        EXPECT_EQ(tags.count("Canon:CanonImageType"), 0u);
    if (c.fullExif) {
        EXPECT_EQ(tags.at("ExifIFD:ISO"), "400");
        EXPECT_EQ(tags.at("ExifIFD:LensModel"), "EF24-70mm f/2.8L II USM");
        EXPECT_EQ(tags.at("ExifIFD:OffsetTimeOriginal"), "+02:00");
        EXPECT_EQ(tags.at("ExifIFD:SubSecTimeOriginal"), "25");
        EXPECT_EQ(tags.at("GPS:GPSLatitude"), "48.1398472222222");
        EXPECT_EQ(tags.at("IFD0:Artist"), "Ana Mar\\u00eda");
    }
    // The raw image's directory: IFD0 without a thumbnail, else the first SubIFD.
    const std::string raw = c.previews == Previews::JpegAndThumbnail ||
                                    c.previews == Previews::GreyJpegAndThumbnail
                                ? "SubIFD:"
                                : "IFD0:";
    // 34892 is the DNG LinearRaw photometric value.
    EXPECT_EQ(tags.at(raw + "PhotometricInterpretation"), "34892");
    // These are TIFF compression codes: 1 for none, 7 for lossless JPEG on 16-bit data, and 8 for
    // deflate on float data.
    EXPECT_EQ(tags.at(raw + "Compression"), c.uncompressed ? "1" : isFloat ? "8" : "7");
    if (c.blacks == Blacks::None) {
        EXPECT_EQ(tags.count(raw + "BlackLevel"), 0u);
    } else {
        EXPECT_EQ(tags.at(raw + "BlackLevel"), c.blacks == Blacks::Quad ? "512 514 512 512" : "512");
    }
    // This is the same test as in writeCase: a crop exists only when the margins leave a positive
    // width and height.
    const bool cropSet = static_cast<std::int32_t>(written.activeArea.W()) > c.cropLeft + c.cropRight &&
                         static_cast<std::int32_t>(written.activeArea.H()) > c.cropTop + c.cropBottom;
    if (cropSet) {
        EXPECT_EQ(tags.at(raw + "DefaultCropOrigin"), std::to_string(c.cropLeft) + " " + std::to_string(c.cropTop));
        EXPECT_EQ(tags.count(raw + "DefaultCropSize"), 1u);
    } else {
        EXPECT_EQ(tags.at(raw + "DefaultCropOrigin"), "0 0");
        EXPECT_EQ(tags.count(raw + "DefaultCropSize"), 0u);
        EXPECT_EQ(tags.count("IFD0:OriginalDefaultFinalSize"), 0u);
    }

    if (!isFloat) {
        // dcraw's raw dump is the active area of the stored samples.
        const auto dump = run("dcraw -D -4 -t 0 -c " + quoted(path) + " 2>/dev/null");
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint16_t> decoded;
        ASSERT_TRUE(readPgm16(dump.output, width, height, decoded)) << dump.output.substr(0, 200);
        ASSERT_EQ(width, written.activeArea.W());
        ASSERT_EQ(height, written.activeArea.H());
        for (std::uint32_t row = 0; row < height; ++row) {
            // Decoded row 0 is stored row 2 from column 4 on, which is the active area's top-left
            // corner.
            const std::uint16_t* expected = &written.samples16[(row + 2) * static_cast<std::size_t>(c.width) + 4];
            const std::uint16_t* got = &decoded[row * static_cast<std::size_t>(width)];
            const auto mismatch = std::mismatch(got, got + width, expected);
            ASSERT_EQ(mismatch.first, got + width)
                << "row " << row << " col " << (mismatch.first - got) << ": " << *mismatch.first
                << " instead of " << *mismatch.second;
        }
    } else if (c.previews == Previews::None) {
        // libtiff undoes deflate and the floating-point predictor on its own.
        const std::string plain = folder.file("plain.tif");
        // tiffcp rewrites the file uncompressed with one strip of c.height rows, so the whole
        // image ends up in one strip.
        const auto copy = run("tiffcp -c none -s -r " + std::to_string(c.height) + " " + quoted(path) +
                              " " + quoted(plain));
        ASSERT_EQ(copy.exitCode, 0) << copy.output;
        bool littleEndian = true;
        const auto strip = readSingleStrip(plain, littleEndian);
        ASSERT_EQ(strip.size(), written.samplesFloat.size() * 4);
        // The comparison is against the in-memory floats, so the strip must be little-endian.
        ASSERT_TRUE(littleEndian);
        EXPECT_EQ(std::memcmp(strip.data(), written.samplesFloat.data(), strip.size()), 0);
    }
}

// The variants cover lossless, uncompressed and deflate storage, odd frame sizes, every preview
// choice and black pattern, files with and without a maker note, and crops that are either set or
// collapse.
INSTANTIATE_TEST_SUITE_P(
    Variants, DngWriter,
    ::testing::Values(
        WriterCase{"lossless_16bit_previews_makernote_crop_quad_blacks", 1001, 667, ttShort, false,
                   Previews::JpegAndThumbnail, Blacks::Quad, true, 8, 4, 12, 16, true},
        WriterCase{"lossless_16bit_no_previews_single_black", 517, 300, ttShort, false,
                   Previews::None, Blacks::Single, false, 0, 0, 0, 0, false},
        WriterCase{"lossless_16bit_smaller_than_a_tile", 100, 50, ttShort, false, Previews::None,
                   Blacks::None, false, 0, 0, 0, 0, false},
        WriterCase{"lossless_16bit_margins_leave_no_crop", 700, 500, ttShort, false, Previews::None,
                   Blacks::Single, false, 400, 0, 400, 0, false},
        WriterCase{"lossless_16bit_jpeg_preview_only", 700, 500, ttShort, false, Previews::Jpeg,
                   Blacks::Single, false, 0, 0, 0, 0, false},
        WriterCase{"uncompressed_16bit_previews_makernote", 1001, 667, ttShort, true,
                   Previews::JpegAndThumbnail, Blacks::Quad, true, 8, 4, 12, 16, true},
        WriterCase{"uncompressed_16bit_no_previews", 777, 513, ttShort, true, Previews::None,
                   Blacks::Single, false, 0, 0, 0, 0, false},
        WriterCase{"deflate_float_no_previews", 515, 300, ttFloat, false, Previews::None,
                   Blacks::None, false, 0, 0, 0, 0, true},
        WriterCase{"deflate_float_grey_previews_makernote", 515, 300, ttFloat, false,
                   Previews::GreyJpegAndThumbnail, Blacks::Quad, true, 2, 2, 2, 2, true},
        WriterCase{"uncompressed_float_no_previews", 300, 257, ttFloat, true, Previews::None,
                   Blacks::Single, false, 0, 0, 0, 0, false}
#ifndef ORVANE_SANITIZE_BUILD
        // A full-size frame (24 MP, not a multiple of the tile size); too slow under sanitizers.
        , WriterCase{"lossless_16bit_6024x4020_frame", 6024, 4020, ttShort, false,
                     Previews::JpegAndThumbnail, Blacks::Quad, true, 8, 4, 12, 16, true},
        WriterCase{"uncompressed_16bit_6024x4020_frame", 6024, 4020, ttShort, true, Previews::None,
                   Blacks::Single, false, 0, 0, 0, 0, false}
#endif
        ),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
