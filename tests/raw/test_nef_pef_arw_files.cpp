// Whole NEF, PEF and ARW files in the cameras' own layouts (real D7100, D70 and SLT-A55V headers
// with generated payloads of the full strip length; PEFs with a real body's make, model and
// Pentax maker note), decoded through Kavorin and compared bit for bit with dcraw's raw dump of
// the same file, and with what the test-side encoder put in. Identification of the header
// fixtures and of a synthetic PEF is checked against exiftool. Sony's lossless JPEG tiles, which
// dcraw cannot read, are checked against the encoder only.

#include "raw/kavorin.h"
#include "synth/dcraw_reference.h"
#include "synth/synthetic_raw.h"
#include "synth/tiff_edit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace {

namespace fs = std::filesystem;

std::string samples() { return synth::samplesDir(ORVANE_SAMPLES_DIR); }

bool haveSamples() {
    return fs::exists(samples() + "/nef_nikon_d7100_truncated_imagemeta.nef");
}

const std::vector<uint8_t>& sampleBytes(const std::string& name) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, synth::readBinaryFile(samples() + "/" + name)).first;
    return it->second;
}

const std::vector<uint8_t>& previewJpeg() {
    // The A55's own preview (IFD0 tags 0x0201 / 0x0202) stands in as the PEF's and tiled ARW's.
    static const std::vector<uint8_t> jpeg = [] {
        const std::vector<uint8_t>& a55 = sampleBytes("arw_sony_slt-a55v_truncated_imagemeta.arw");
        return std::vector<uint8_t>(a55.begin() + 163891, a55.begin() + 163891 + 1129868);
    }();
    return jpeg;
}

// One folder per test process, removed with what it holds when the process ends.
fs::path scratchDir() {
    struct Scratch {
        fs::path dir;
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    };
    static const Scratch scratch{fs::temp_directory_path() /
                                 ("orvane_nefpefarw_" + std::to_string(getpid()))};
    fs::create_directories(scratch.dir);
    return scratch.dir;
}

struct FileCase {
    const char* name;
    std::function<synth::SyntheticRaw()> make;
    bool dcrawReads;  // false: dcraw cannot decode this compression
    bool light;       // also run under the sanitizers (the full set is slow there)
};

const std::vector<uint8_t>& d7100() { return sampleBytes("nef_nikon_d7100_truncated_imagemeta.nef"); }
const std::vector<uint8_t>& d70() { return sampleBytes("nef_nikon_d70_stripped_exiftool.nef"); }
const std::vector<uint8_t>& a55() { return sampleBytes("arw_sony_slt-a55v_truncated_imagemeta.arw"); }

std::vector<FileCase> fileCases() {
    using N = synth::NefKind;
    using P = synth::PefKind;
    // Full-size frames for one file per compression; the other layouts on shrunk frames (the
    // header's raw IFD says the smaller size), which also run under the sanitizers.
    const synth::FrameSize small{1024, 680};
    return {
        {"nef_d7100_lossless14", [] { return synth::makeNef(d7100(), N::Lossless14, 7); }, true, false},
        {"nef_d7100_lossy14_split", [] { return synth::makeNef(d7100(), N::Lossy14Split, 9); }, true, false},
        {"nef_d7100_lossy14", [=] { return synth::makeNef(d7100(), N::Lossy14, 8, small); }, true, true},
        {"nef_d7100_lossless12", [=] { return synth::makeNef(d7100(), N::Lossless12, 10, small); }, true, true},
        {"nef_d7100_unpacked12", [=] { return synth::makeNef(d7100(), N::Unpacked12, 11, small); }, true, true},
        {"nef_d7100_unpacked14", [=] { return synth::makeNef(d7100(), N::Unpacked14, 12, small); }, true, true},
        {"nef_d7100_packed12", [=] { return synth::makeNef(d7100(), N::Packed12, 13, small); }, true, true},
        {"nef_d70_lossy12", [] { return synth::makeNef(d70(), N::Lossy12, 70); }, true, false},
        {"nef_d70_lossy12_split", [] { return synth::makeNef(d70(), N::Lossy12Split, 71); }, true, false},
        {"nef_d70_lossless12", [=] { return synth::makeNef(d70(), N::Lossless12, 72, small); }, true, true},
        {"pef_k10d_huffman12_maker_table", [] { return synth::makePef(P::Huffman12MakerTable, 3936, 2624, 1, previewJpeg()); }, true, false},
        {"pef_huffman14_maker_table", [] { return synth::makePef(P::Huffman14MakerTable, 1024, 680, 2, previewJpeg()); }, true, true},
        {"pef_packed12", [] { return synth::makePef(P::Packed12, 1024, 680, 3, previewJpeg()); }, true, true},
        {"pef_unpacked16", [] { return synth::makePef(P::Unpacked16, 1024, 680, 4, previewJpeg()); }, true, true},
        // dcraw 9.28 does not decode a PEF without tag 0x0220 (its output bears no relation to
        // the data), so only the encoder checks the fixed table.
        {"pef_huffman12_fixed_table", [] { return synth::makePef(P::Huffman12FixedTable, 1024, 680, 5, previewJpeg()); }, false, true},
        {"arw_a55_compressed_seed1", [] { return synth::makeArwCompressed(a55(), 1); }, true, false},
        {"arw_a55_compressed_seed2", [=] { return synth::makeArwCompressed(a55(), 2, small); }, true, true},
        {"arw_a55_uncompressed12", [=] { return synth::makeArwUncompressed(a55(), 12, 3, small); }, true, true},
        {"arw_a55_uncompressed14", [=] { return synth::makeArwUncompressed(a55(), 14, 4, small); }, true, true},
        // dcraw cannot read Sony's lossless JPEG tiles.
        {"arw_lossless_tiles14", [] { return synth::makeArwLosslessTiles(1500, 1100, 14, 5, previewJpeg()); }, false, true},
    };
}

struct Decoded {
    int openResult = 0, unpackResult = 0;
    std::string error;
    synth::Image16 frame;
    synth::Image16 visible;
};

Decoded decodeWithKavorin(const std::vector<uint8_t>& bytes, unsigned threads) {
    Decoded d;
    Kavorin k;
    k.setMaxThreads(threads);
    d.openResult = k.open_buffer(bytes.data(), bytes.size());
    if (d.openResult == 0) d.unpackResult = k.unpack();
    d.error = k.lastError();
    if (d.openResult != 0 || d.unpackResult != 0) return d;
    d.frame.width = k.frameColumns;
    d.frame.height = k.frameRows;
    const size_t pitch = k.frameRowBytes / 2;
    for (unsigned y = 0; y < d.frame.height; ++y)
        d.frame.samples.insert(d.frame.samples.end(), k.frameSamples + y * pitch, k.frameSamples + y * pitch + d.frame.width);
    d.visible.width = k.visibleColumns;
    d.visible.height = k.visibleRows;
    for (unsigned y = 0; y < d.visible.height; ++y) {
        const uint16_t* row = k.frameSamples + (y + k.visibleTop) * pitch + k.visibleLeft;
        d.visible.samples.insert(d.visible.samples.end(), row, row + d.visible.width);
    }
    return d;
}

class SyntheticFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SyntheticFile, MatchesDcrawAndTheEncoder) {
    const FileCase& c = GetParam();
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing: " << samples();
    if (kSanitized && !c.light) GTEST_SKIP() << "full-size comparison left to the plain build";
    const synth::SyntheticRaw file = c.make();
    const Decoded ours = decodeWithKavorin(file.bytes, 0);
    ASSERT_EQ(ours.openResult, 0) << ours.error;
    ASSERT_EQ(ours.unpackResult, 0) << ours.error;
    ASSERT_EQ(ours.frame.width, file.width);
    ASSERT_EQ(ours.frame.height, file.height);
    if (!file.expected.empty()) {
        // Whole frame equal to what the encoder wrote (reported at the first difference only).
        size_t firstBad = 0;
        while (firstBad < file.expected.size() && ours.frame.samples[firstBad] == file.expected[firstBad]) ++firstBad;
        EXPECT_EQ(firstBad, file.expected.size())
            << "first difference at row " << firstBad / file.width << " col " << firstBad % file.width;
    }
    if (!c.dcrawReads) return;
    if (!synth::dcrawAvailable()) GTEST_SKIP() << "dcraw not installed";
    const fs::path path = scratchDir() / (std::string(c.name) + ".raw");
    synth::writeBinaryFile(path.string(), file.bytes);
    const synth::Image16 reference = synth::dcrawRawDump(path.string());
    fs::remove(path);
    ASSERT_GT(reference.width, 0u) << "dcraw wrote nothing";
    // dcraw crops by its own table of margins; its image must sit inside our frame unchanged.
    const synth::Placement at = synth::findInside(ours.frame, reference, 64);
    EXPECT_TRUE(at.found) << reference.width << " x " << reference.height << ": " << at.mismatches
                          << " samples differ at the origin, first " << at.firstMismatch;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SyntheticFile, ::testing::ValuesIn(fileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SyntheticFile, Arw2RowsDoNotDependOnTheThreadCount) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    const synth::SyntheticRaw file = synth::makeArwCompressed(a55(), 3, {1024, 680});
    const Decoded one = decodeWithKavorin(file.bytes, 1);
    const Decoded many = decodeWithKavorin(file.bytes, 8);
    ASSERT_EQ(one.unpackResult, 0) << one.error;
    EXPECT_TRUE(one.frame.samples == many.frame.samples);
}

TEST(SyntheticFile, CompressedNefOfPackedLengthIsRefusedNotMisread) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    // Compression 34713 over a strip of 1.5 bytes per sample: packed samples, not Huffman codes.
    synth::SyntheticRaw file = synth::makeNef(d70(), synth::NefKind::Packed12, 6, {320, 200});
    synth::TiffEditor tiff(file.bytes);
    for (const synth::TiffEntryRef& e : tiff.entries())
        if (e.tag == 0x0103 && tiff.value(e) == 1 && tiff.has(e.ifd, 0x0111)) tiff.setValue(e, 34713);
    Kavorin k;
    ASSERT_EQ(k.open_buffer(tiff.bytes().data(), tiff.bytes().size()), 0) << k.lastError();
    EXPECT_EQ(k.unpack(), Kavorin::kErrorUnsupported) << k.lastError();
}

// ---- identification against exiftool ----------------------------------------------------------

std::map<std::string, std::string> exiftoolValues(const std::string& path, const std::string& tags) {
    std::map<std::string, std::string> out;
    const std::string cmd = "exiftool -n -s -G1 " + tags + " '" + path + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        const size_t colon = s.find(" : ");
        if (colon == std::string::npos) continue;
        std::string key = s.substr(0, colon);
        key.erase(key.find_last_not_of(' ') + 1);
        std::string value = s.substr(colon + 3);
        value.erase(value.find_last_not_of("\r\n ") + 1);
        out[key] = value;
    }
    pclose(pipe);
    return out;
}

// The value of "[Group] Tag", else of the first entry with that tag in any group.
std::string tagValue(const std::map<std::string, std::string>& tags, const std::string& key) {
    const auto exact = tags.find(key);
    if (exact != tags.end()) return exact->second;
    const std::string tag = key.substr(key.find("] ") == std::string::npos ? 0 : key.find("] ") + 2);
    for (const auto& [k, v] : tags)
        if (k.size() > tag.size() && k.compare(k.size() - tag.size() - 1, std::string::npos, " " + tag) == 0) return v;
    ADD_FAILURE() << "exiftool reported no " << key;
    return {};
}

struct IdentityCase {
    const char* name;
    std::string file;             // a sample, or empty for the synthetic PEF
    std::string serialTag;        // exiftool group:tag of the body serial
    std::string frameGroup;       // exiftool group of the raw IFD
    std::string previewStart, previewLength;  // exiftool group:tag of the largest JPEG
    std::string blackTag;         // exiftool tag of the black levels, empty when none
    uint32_t mosaicCode;
    uint32_t visibleLeft, visibleTop, visibleColumns, visibleRows;
    std::string cameraModel;      // the Model tag as exiftool reads it
    std::string model;            // the library's model text: without the maker's name
};

TEST(Identification, HeaderFixturesAndSyntheticPefAgreeWithExiftool) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool not installed";
    const std::vector<IdentityCase> cases = {
        {"D7100", "nef_nikon_d7100_truncated_imagemeta.nef", "[Nikon] SerialNumber", "[SubIFD1]",
         "[SubIFD] JpgFromRawStart", "[SubIFD] JpgFromRawLength", "", 1030, 0, 0, 6036, 4020,
         "NIKON D7100", "D7100"},
        {"D70", "nef_nikon_d70_stripped_exiftool.nef", "[Nikon] SerialNumber", "[SubIFD1]", "", "", "",
         1180, 0, 0, 3040, 2014, "NIKON D70", "D70"},
        {"SLT-A55V", "arw_sony_slt-a55v_truncated_imagemeta.arw", "", "[SubIFD]",
         "[IFD0] PreviewImageStart", "[IFD0] PreviewImageLength", "", 1030, 0, 0, 4928, 3280,
         "SLT-A55V", "SLT-A55V"},
        {"K10D", "", "[Pentax] SerialNumber", "[IFD0]", "[Pentax] PreviewImageStart",
         "[Pentax] PreviewImageLength", "[Pentax] BlackPoint", 1030, 0, 0, 1024, 680,
         "PENTAX K10D", "K10D"},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        std::string path;
        if (!c.file.empty()) {
            path = samples() + "/" + c.file;
            bytes = sampleBytes(c.file);
        } else {
            const synth::SyntheticRaw pef = synth::makePef(synth::PefKind::Huffman12MakerTable, 1024, 680, 1, previewJpeg());
            bytes = pef.bytes;
            path = (scratchDir() / "identity.pef").string();
            synth::writeBinaryFile(path, bytes);
        }
        const auto tags = exiftoolValues(path, "-Make -Model -SerialNumber -ImageWidth -ImageHeight "
                                                "-JpgFromRawStart -JpgFromRawLength -PreviewImageStart "
                                                "-PreviewImageLength -BlackPoint -CFAPattern2");
        Kavorin k;
        ASSERT_EQ(k.open_buffer(bytes.data(), bytes.size()), 0) << k.lastError();
        EXPECT_EQ(std::string(k.makeText), tagValue(tags, "[IFD0] Make"));
        EXPECT_EQ(tagValue(tags, "[IFD0] Model"), c.cameraModel);
        EXPECT_EQ(std::string(k.modelText), c.model);
        if (!c.serialTag.empty()) EXPECT_EQ(std::string(k.bodySerialText), tagValue(tags, c.serialTag));
        EXPECT_EQ(std::to_string(k.frameColumns), tagValue(tags, c.frameGroup + " ImageWidth"));
        EXPECT_EQ(std::to_string(k.frameRows), tagValue(tags, c.frameGroup + " ImageHeight"));
        EXPECT_EQ(k.mosaicCode, c.mosaicCode);
        EXPECT_EQ(k.visibleLeft, c.visibleLeft);
        EXPECT_EQ(k.visibleTop, c.visibleTop);
        EXPECT_EQ(k.visibleColumns, c.visibleColumns);
        EXPECT_EQ(k.visibleRows, c.visibleRows);
        if (!c.previewLength.empty()) {
            EXPECT_EQ(k.thumbKind, 1);
            EXPECT_EQ(std::to_string(k.thumbSize), tagValue(tags, c.previewLength));
            ASSERT_EQ(k.unpack_thumb(), 0) << k.lastError();
            const size_t start = std::stoul(tagValue(tags, c.previewStart));
            ASSERT_NE(k.thumbBytes, nullptr);
            EXPECT_TRUE(std::equal(k.thumbBytes, k.thumbBytes + k.thumbSize, bytes.begin() + static_cast<long>(start)));
        } else {
            EXPECT_EQ(k.thumbKind, 0);
        }
        if (!c.blackTag.empty()) {
            // BlackPoint lists red, green, green, blue; the base plus each colour's offset.
            std::istringstream in(tagValue(tags, c.blackTag));
            uint32_t red, green1, green2, blue;
            in >> red >> green1 >> green2 >> blue;
            EXPECT_EQ(k.blackBase + k.blackPattern[0], red);
            EXPECT_EQ(k.blackBase + k.blackPattern[1], green1);
            EXPECT_EQ(k.blackBase + k.blackPattern[2], blue);
            EXPECT_EQ(k.blackBase + k.blackPattern[3], green2);
        } else {
            EXPECT_EQ(k.blackBase, 0u);
        }
    }
}

TEST(Identification, TiledArwCropAndPreviewAgreeWithExiftool) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool not installed";
    // 1500 x 1100 samples in 512 x 512 tiles: the frame is padded to 1536 x 1536.
    const synth::SyntheticRaw arw = synth::makeArwLosslessTiles(1500, 1100, 14, 7, previewJpeg());
    const std::string path = (scratchDir() / "identity.arw").string();
    synth::writeBinaryFile(path, arw.bytes);
    const auto tags = exiftoolValues(path, "-Make -Model -ImageWidth -ImageHeight -SonyCropTopLeft "
                                           "-SonyCropSize -PreviewImageStart -PreviewImageLength");
    Kavorin k;
    ASSERT_EQ(k.open_buffer(arw.bytes.data(), arw.bytes.size()), 0) << k.lastError();
    EXPECT_EQ(std::string(k.modelText), tagValue(tags, "[IFD0] Model"));
    EXPECT_EQ(std::to_string(k.frameColumns), tagValue(tags, "[SubIFD] ImageWidth"));
    EXPECT_EQ(std::to_string(k.frameRows), tagValue(tags, "[SubIFD] ImageHeight"));
    EXPECT_EQ(std::to_string(k.visibleLeft) + " " + std::to_string(k.visibleTop),
              tagValue(tags, "[SubIFD] SonyCropTopLeft"));
    EXPECT_EQ(std::to_string(k.visibleColumns) + " " + std::to_string(k.visibleRows),
              tagValue(tags, "[SubIFD] SonyCropSize"));
    EXPECT_EQ(std::to_string(k.thumbSize), tagValue(tags, "[IFD0] PreviewImageLength"));
    // Black 512 for each colour from tag 0x7310, white 16383 from 0x787F.
    EXPECT_EQ(k.blackBase, 512u);
    EXPECT_EQ(k.sampleMaximum, 16383u);
    fs::remove(path);
}

TEST(Identification, NikonCropHiSpeedGivesTheVisibleArea) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool not installed";
    // The D7100 header with its crop record (tag 0x001B) set to a 1.3x crop.
    synth::TiffEditor tiff(d7100());
    const synth::TiffEntryRef crop = tiff.find("MakerNote", 0x001b);
    const uint32_t values[7] = {1, 6036, 4020, 4800, 3200, 618, 410};
    for (size_t i = 0; i < 7; ++i) tiff.setValue(crop, values[i], i);
    const std::string path = (scratchDir() / "crop.nef").string();
    synth::writeBinaryFile(path, tiff.bytes());
    const auto tags = exiftoolValues(path, "-CropHiSpeed");
    EXPECT_EQ(tagValue(tags, "[Nikon] CropHiSpeed"), "1 6036 4020 4800 3200 618 410");
    Kavorin k;
    ASSERT_EQ(k.open_buffer(tiff.bytes().data(), tiff.bytes().size()), 0) << k.lastError();
    EXPECT_EQ(k.visibleLeft, 618);
    EXPECT_EQ(k.visibleTop, 410);
    EXPECT_EQ(k.visibleColumns, 4800);
    EXPECT_EQ(k.visibleRows, 3200);
    fs::remove(path);
}

// ---- robustness ------------------------------------------------------------------------------

TEST(SyntheticFile, CutAndAlteredFilesNeverCrash) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    // Small frames keep this quick under the sanitizers; every codec is reached.
    std::vector<synth::SyntheticRaw> files = {
        synth::makePef(synth::PefKind::Huffman12MakerTable, 160, 96, 1, {0xFF, 0xD8, 0xFF, 0xD9}),
        synth::makePef(synth::PefKind::Huffman12FixedTable, 160, 96, 2, {0xFF, 0xD8, 0xFF, 0xD9}),
        synth::makeArwLosslessTiles(600, 520, 14, 3, {0xFF, 0xD8, 0xFF, 0xD9}),
        synth::makeNef(d70(), synth::NefKind::Lossy12Split, 4, {320, 200}),
        synth::makeArwCompressed(a55(), 5, {320, 200}),
    };
    std::mt19937 rng(2024);
    for (const synth::SyntheticRaw& f : files) {
        SCOPED_TRACE(f.name);
        for (unsigned i = 1; i <= 12; ++i) {
            const size_t cut = f.bytes.size() * i / 13;
            std::vector<uint8_t> bytes(f.bytes.begin(), f.bytes.begin() + static_cast<long>(cut));
            Kavorin k;
            if (k.open_buffer(bytes.data(), bytes.size()) == 0) {
                EXPECT_NE(k.unpack(), 0) << "cut at " << cut << " of " << f.bytes.size();
            }
        }
        for (unsigned round = 0; round < 12; ++round) {
            std::vector<uint8_t> bytes = f.bytes;
            for (unsigned n = 0; n < 20; ++n) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            Kavorin k;
            if (k.open_buffer(bytes.data(), bytes.size()) == 0) (void)k.unpack();
        }
    }
}

} // namespace

// Data too small for its codec to code the frame (at least one bit per sample for the Huffman
// and lossless JPEG codes), and tiles that share their bytes, are refused as corrupt when the
// file is unpacked, before a frame is allocated.
TEST(SyntheticFile, CompressedDataTooSmallOrSharedIsRefusedAsCorrupt) {
    if (!haveSamples()) GTEST_SKIP() << "samples folder missing";
    struct Case {
        const char* name;
        synth::SyntheticRaw file;
        uint16_t countsTag;  // byte counts to shrink, or 0
        uint16_t offsetsTag; // offsets to point at the first block, or 0
    };
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    std::vector<Case> cases = {
        {"nef_huffman_strip_of_a_bit_per_9_samples", synth::makeNef(d70(), synth::NefKind::Lossy12, 4, {320, 200}), 0x0117, 0},
        {"pef_huffman_strip_of_a_bit_per_9_samples", synth::makePef(synth::PefKind::Huffman12MakerTable, 320, 200, 1, jpeg), 0x0117, 0},
        {"arw_tiles_of_a_bit_per_9_samples", synth::makeArwLosslessTiles(1024, 512, 14, 3, jpeg), 0x0145, 0},
        {"arw_tiles_sharing_bytes", synth::makeArwLosslessTiles(1024, 512, 14, 3, jpeg), 0, 0x0144},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth::TiffEditor tiff(c.file.bytes);
        for (const synth::TiffEntryRef& e : tiff.entries()) {
            if (e.tag == c.countsTag && !tiff.has(e.ifd, 0x0201))
                for (uint32_t i = 0; i < e.count; ++i) {
                    const uint32_t samples = e.tag == 0x0145 ? 512u * 512u : 320u * 200u;
                    tiff.setValue(e, samples / 9 / 8, i);
                }
            if (e.tag == c.offsetsTag)
                for (uint32_t i = 1; i < e.count; ++i)
                    tiff.setValue(e, tiff.value(e, 0), i);
        }
        Kavorin k;
        ASSERT_EQ(k.open_buffer(tiff.bytes().data(), tiff.bytes().size()), 0) << k.lastError();
        EXPECT_EQ(k.unpack(), Kavorin::kErrorCorrupt) << k.lastError();
        EXPECT_EQ(k.frameSamples, nullptr);
    }
}
