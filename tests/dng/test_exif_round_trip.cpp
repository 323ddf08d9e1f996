// The camera's EXIF survives a conversion: each TIFF-based sample's EXIF, as dng_info::Parse
// reads it, is written into a small DNG by dng_image_writer; reading that DNG back gives every
// field unchanged, and exiftool reports the same values in the DNG as in the camera file.

#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_file_stream.h"
#include "dng/dng_host.h"
#include "dng/dng_image_writer.h"
#include "dng/dng_info.h"
#include "dng/dng_metadata.h"
#include "dng/dng_negative.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"
#include "dng_file_check.h"
#include "tiff_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dng_test::quoted;
using dng_test::run;

namespace {

std::string samplesDir() {
    const char* env = std::getenv("ORVANE_SAMPLES_DIR");
    return env != nullptr && *env != '\0' ? env : ORVANE_SAMPLES_DIR;
}

// Every field of dng_exif, compared one by one so a failure names the field.
void expectSameExif(const dng_exif& a, const dng_exif& b) {
#define SAME(field) EXPECT_TRUE(a.field == b.field) << #field
    SAME(fImageDescription);
    SAME(fMake);
    SAME(fModel);
    SAME(fSoftware);
    SAME(fArtist);
    SAME(fCopyright);
    SAME(fDateTime);
    SAME(fDateTimeOriginal);
    SAME(fDateTimeDigitized);
    SAME(fExposureTime);
    SAME(fFNumber);
    SAME(fExposureProgram);
    SAME(fISOSpeedRatings);
    SAME(fSensitivityType);
    SAME(fRecommendedExposureIndex);
    SAME(fISOSpeed);
    SAME(fShutterSpeedValue);
    SAME(fApertureValue);
    SAME(fExposureBiasValue);
    SAME(fMaxApertureValue);
    SAME(fMeteringMode);
    SAME(fFlash);
    SAME(fFocalLength);
    SAME(fExposureMode);
    SAME(fWhiteBalance);
    SAME(fFocalLengthIn35mmFilm);
    SAME(fBodySerialNumber);
    SAME(fLensSpecification);
    SAME(fLensMake);
    SAME(fLensModel);
    SAME(fLensSerialNumber);
    SAME(fGPSLatitudeRef);
    SAME(fGPSLatitude);
    SAME(fGPSLongitudeRef);
    SAME(fGPSLongitude);
    SAME(fGPSAltitudeRef);
    SAME(fGPSAltitude);
    SAME(fGPSTimeStamp);
    SAME(fGPSImgDirectionRef);
    SAME(fGPSImgDirection);
    SAME(fGPSMapDatum);
    SAME(fGPSDateStamp);
#undef SAME
    // A GPS IFD written without a version gets one; a version given is kept.
    if (a.fGPSVersionID != std::array<std::uint8_t, 4>{}) {
        EXPECT_EQ(a.fGPSVersionID, b.fGPSVersionID);
    }
}

// Writes a 64 x 64 16-bit DNG carrying exif to path, as the conversion builds it.
void writeDngWithExif(const dng_exif& exif, const std::string& path) {
    dng_host host;
    auto negative = host.Make_dng_negative();
    negative->SetDefaultScale(dng_urational(1, 1), dng_urational(1, 1));
    negative->SetActiveArea(dng_rect(64, 64));
    negative->SetColorChannels(1);
    negative->SetDefaultCropOrigin(dng_urational(0, 1), dng_urational(0, 1));
    negative->SetDefaultCropSize(dng_urational(64, 1), dng_urational(64, 1));
    negative->SetWhiteLevel(16383);
    negative->SetModelName((exif.fMake.str() + " " + exif.fModel.str()).c_str());
    auto image = std::make_unique<dng_simple_image>(dng_rect(64, 64), 1, ttShort, host.Allocator());
    negative->SetStage1Image(std::move(image));
    auto metadata = negative->Metadata().Clone(host.Allocator());
    metadata->ResetExif(std::make_unique<dng_exif>(exif));
    dng_file_stream stream(path.c_str(), true, 8192);
    dng_image_writer writer;
    writer.WriteDNG(host, stream, *negative, *metadata, nullptr, dngVersion_1_4_0_0, true);
    stream.Close();
}

using TagValues = std::map<std::string, std::string>;

// exiftool's output of one run over several files, cut at its "======== path" lines.
std::map<std::string, std::string> outputPerFile(const std::string& arguments,
                                                 const std::vector<std::string>& paths) {
    std::string command = "exiftool " + arguments;
    for (const auto& path : paths)
        command += " " + quoted(path);
    std::map<std::string, std::string> sections;
    std::istringstream lines(run(command + " 2>/dev/null").output);
    std::string line;
    std::string current = paths.size() == 1 ? paths[0] : std::string();
    while (std::getline(lines, line)) {
        if (line.rfind("======== ", 0) == 0)
            current = line.substr(9);
        else
            sections[current] += line + "\n";
    }
    return sections;
}

// The EXIF and GPS values of each file, group-qualified ("ExifIFD:ExposureTime"), -n form.
std::map<std::string, TagValues> exiftoolExif(const std::vector<std::string>& paths) {
    std::map<std::string, TagValues> result;
    const auto sections = outputPerFile(
        "-s -n -a -G1 -ExifIFD:all -GPS:all -IFD0:Make -IFD0:Model -IFD0:Software -IFD0:Artist "
        "-IFD0:Copyright -IFD0:ModifyDate -IFD0:ImageDescription",
        paths);
    for (const auto& [path, text] : sections) {
        // Lines read "[ExifIFD]       ExposureTime                    : 0.0025".
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const auto close = line.find(']');
            const auto colon = line.find(" : ");
            if (line.empty() || line[0] != '[' || close == std::string::npos ||
                colon == std::string::npos || colon < close)
                continue;
            std::istringstream name(line.substr(close + 1, colon - close - 1));
            std::string tag;
            name >> tag;
            // An empty text (a camera's blank Artist) is a tag without a value: not carried.
            if (colon + 3 < line.size())
                result[path][line.substr(1, close - 1) + ":" + tag] = line.substr(colon + 3);
        }
    }
    return result;
}

TEST(ExifRoundTrip, CameraExifSurvivesTheDngWriter) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(samplesDir(), error))
        if (item.is_regular_file())
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    if (files.empty())
        GTEST_SKIP() << "no samples in " << samplesDir();
    const bool exiftool = dng_test::haveProgram("exiftool");
    // The photographer's values, compared between the camera file and the DNG.
    const char* const kCompared[] = {
        "IFD0:Make", "IFD0:Model", "IFD0:Software", "IFD0:Artist", "IFD0:Copyright",
        "ExifIFD:ExposureTime", "ExifIFD:FNumber", "ExifIFD:ISO", "ExifIFD:DateTimeOriginal",
        "ExifIFD:CreateDate", "ExifIFD:SubSecTimeOriginal", "ExifIFD:OffsetTimeOriginal",
        "ExifIFD:ExposureCompensation", "ExifIFD:MaxApertureValue", "ExifIFD:MeteringMode",
        "ExifIFD:Flash", "ExifIFD:FocalLength", "ExifIFD:FocalLengthIn35mmFormat",
        "ExifIFD:ExposureProgram", "ExifIFD:ExposureMode", "ExifIFD:WhiteBalance",
        "ExifIFD:SerialNumber", "ExifIFD:LensInfo", "ExifIFD:LensMake", "ExifIFD:LensModel",
        "ExifIFD:LensSerialNumber", "GPS:GPSLatitudeRef", "GPS:GPSLatitude",
        "GPS:GPSLongitudeRef", "GPS:GPSLongitude", "GPS:GPSAltitudeRef", "GPS:GPSAltitude",
        "GPS:GPSTimeStamp", "GPS:GPSDateStamp", "GPS:GPSMapDatum",
    };
    dng_test::TempFolder folder;
    int carried = 0;
    std::vector<std::pair<std::string, std::string>> pairs; // camera file, written DNG
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        dng_file_stream source(file.string().c_str(), false, 8192);
        dng_host host;
        dng_info info;
        try {
            info.Parse(host, source);
        } catch (const dng_exception&) {
            continue; // not TIFF-based or damaged: the conversion takes its EXIF elsewhere
        }
        const std::string out = folder.file(file.stem().string() + ".dng");
        ASSERT_NO_THROW(writeDngWithExif(*info.fExif, out));

        dng_file_stream written(out.c_str(), false, 8192);
        dng_info back;
        ASSERT_NO_THROW(back.Parse(host, written));
        expectSameExif(*info.fExif, *back.fExif);
        ++carried;

        pairs.emplace_back(file.string(), out);
    }
    EXPECT_GE(carried, 8);
    if (!exiftool)
        return;

    // Three exiftool runs in all: the camera files, the DNGs, and a validation of the DNGs.
    std::vector<std::string> sources;
    std::vector<std::string> outputs;
    for (const auto& [source, out] : pairs) {
        sources.push_back(source);
        outputs.push_back(out);
    }
    const auto validation = outputPerFile("-validate -warning -error -a", outputs);
    const auto before = exiftoolExif(sources);
    const auto after = exiftoolExif(outputs);
    int comparedValues = 0;
    for (const auto& [source, out] : pairs) {
        SCOPED_TRACE(source);
        // The camera's values must not make the DNG invalid (over-long or odd texts, counts).
        const auto check = validation.find(out);
        ASSERT_NE(check, validation.end());
        EXPECT_NE(check->second.find("Validate                        : OK"), std::string::npos)
            << check->second;
        EXPECT_EQ(dng_test::rawLevelFault(out), "");
        const TagValues& was = before.count(source) ? before.at(source) : TagValues();
        const TagValues& now = after.count(out) ? after.at(out) : TagValues();
        for (const char* tag : kCompared) {
            const auto wasValue = was.find(tag);
            const auto nowValue = now.find(tag);
            if (wasValue == was.end()) {
                EXPECT_EQ(nowValue, now.end()) << tag << " appeared: " << nowValue->second;
                continue;
            }
            ASSERT_NE(nowValue, now.end()) << tag << " lost; the camera file has "
                                           << wasValue->second;
            EXPECT_EQ(nowValue->second, wasValue->second) << tag;
            ++comparedValues;
        }
    }
    EXPECT_GE(comparedValues, 100) << "exiftool's output was not understood";
}

// A camera file whose GPS and EXIF entries do not have the forms or codes of their tags, and
// whose Model holds a terminal command, a bell, a line break and a byte that is no UTF-8: the DNG
// carries none of those entries, and its Model and UniqueCameraModel hold printable ASCII with
// the characters shown as escapes.
TEST(ExifRoundTrip, UnfitEntriesAndControlBytesStayOutOfTheDng) {
    if (!dng_test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    std::vector<std::uint8_t> latitudeRef16(16, 0);
    latitudeRef16[0] = 'N';
    TiffBuilder b;
    b.ascii(TiffBuilder::IFD0, 271, "Canon")
        .ascii(TiffBuilder::IFD0, 272, "EOS\x1b[2J\x07\n\xff")
        .ascii(TiffBuilder::IFD0, 305, "Firmware\t1.0")
        .rationals(TiffBuilder::Exif, 33434, {1, 400})
        .shorts(TiffBuilder::Exif, 41987, {7})
        .shorts(TiffBuilder::Exif, 37383, {9})
        .shorts(TiffBuilder::Exif, 41986, {0, 1})
        .bytes(TiffBuilder::GPS, 0, {2, 3, 0, 0})
        .add(TiffBuilder::GPS, 1, 2, 16, latitudeRef16)
        .rationals(TiffBuilder::GPS, 2, {48, 1, 51, 1, 24, 1})
        .ascii(TiffBuilder::GPS, 3, "Q")
        .rationals(TiffBuilder::GPS, 4, {2, 1, 21, 1, 0, 1})
        .add(TiffBuilder::GPS, 29, 2, 2, {'2', 0});
    const std::vector<std::uint8_t> bytes = b.build();
    dng_stream source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    dng_info info;
    ASSERT_NO_THROW(info.Parse(source));

    dng_test::TempFolder folder;
    const std::string out = folder.file("unfit.dng");
    ASSERT_NO_THROW(writeDngWithExif(*info.fExif, out));

    const std::string validation =
        run("exiftool -validate -warning -error -a " + quoted(out) + " 2>&1").output;
    EXPECT_EQ(validation.find("Non-standard"), std::string::npos) << validation;
    const TagValues tags = exiftoolExif({out})[out];
    EXPECT_EQ(tags.at("IFD0:Model"), "EOS\\x1b[2J\\x07\\n\\u00ff");
    EXPECT_EQ(tags.at("IFD0:Software"), "Firmware\\t1.0");
    EXPECT_EQ(tags.at("ExifIFD:ExposureTime"), "0.0025");
    EXPECT_EQ(tags.at("GPS:GPSLatitude"), "48.8566666666667");
    EXPECT_EQ(tags.at("GPS:GPSVersionID"), "2 3 0 0");
    for (const char* leftOut : {"ExifIFD:WhiteBalance", "ExifIFD:MeteringMode",
                                "ExifIFD:ExposureMode", "GPS:GPSLatitudeRef",
                                "GPS:GPSLongitudeRef", "GPS:GPSDateStamp"})
        EXPECT_EQ(tags.count(leftOut), 0u) << leftOut;
    const std::string unique =
        run("exiftool -s -s -s -UniqueCameraModel " + quoted(out)).output;
    EXPECT_EQ(unique, "Canon EOS\\x1b[2J\\x07\\n\\u00ff\n");
}

} // namespace
