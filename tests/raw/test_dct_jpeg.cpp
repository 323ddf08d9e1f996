// Sequential DCT JPEG tiles as Blackmagic cameras write them into CinemaDNG: a stream worked out
// by hand from the JPEG standard's definitions, header checks, damaged streams, round trips
// through the test-side encoder, and whole DNGs in the camera's own layout (the real Pocket
// Cinema Camera file with DCT tiles in place of its lossless ones) against dcraw's raw dump.

#include "raw/codec/dct_jpeg_decoder.h"
#include "raw/kavorin.h"
#include "synth/bit_writer.h"
#include "synth/dcraw_reference.h"
#include "synth/dct_jpeg_encoder.h"
#include "synth/synthetic_raw.h"
#include "synth/tiff_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
using raw::ByteView;
using raw::RawError;
using raw::RawErrorKind;

const char kBlackmagic[] = "dng_blackmagic_pocket_twelvemonkeys.dng";

std::string sampleFile(const char* name) { return synth::samplesDir(ORVANE_SAMPLES_DIR) + "/" + name; }

// ---- a stream written by hand ----------------------------------------------------------------
//
// A 32 x 8 image of four blocks, 12-bit, restart interval 2. Quantisation values: 8 for the DC
// coefficient, 5 at (v 4, u 0), 10 at (0, 4), 6 at (4, 4), 1 elsewhere. With C(0) = 1/sqrt(2),
// cos(4 pi (2x + 1) / 16) = +-sqrt(2)/2: a DC coefficient D adds D / 8 to every sample, a
// coefficient S at (0, 4) adds S / 8 * sx, at (4, 0) S / 8 * sy and at (4, 4) S / 8 * sx * sy,
// where sx is +1 for columns 0, 3, 4, 7 and -1 for 1, 2, 5, 6 (sy likewise for rows).
//   block 0: DC difference +8 (prediction 8, D = 64): 2048 + 8 everywhere.
//   block 1: DC difference -3 (prediction 5, D = 40); zig-zag 10 = (4, 0) holds -8 (S = -40),
//            zig-zag 14 = (0, 4) holds 8 (S = 80): 2048 + 5 + 10 sx - 5 sy.
//   restart: the DC prediction starts again from 0.
//   block 2: DC difference +2 (D = 16); two zero runs of 16, six zeros, zig-zag 39 = (4, 4)
//            holds 8 (S = 48): 2048 + 2 + 6 sx sy.
//   block 3: DC difference 0: 2048 + 2 everywhere.
// DC table: codes 00, 01, 10 for the sizes 0, 2, 4. AC table: 000 end of block, 001 run 3 size 4,
// 010 run 6 size 4, 011 run 9 size 4, 100 sixteen zeros.
void writeWorkedScan(synth::MsbBitWriter& w) {
    // block 0: DC size 4, bits 1000; end of block.
    w.put(0b10, 2); w.put(0b1000, 4); w.put(0b000, 3);
    // block 1: DC size 2, -3 -> 00; run 9 size 4, -8 -> 0111; run 3 size 4, 8 -> 1000; end.
    w.put(0b01, 2); w.put(0b00, 2);
    w.put(0b011, 3); w.put(0b0111, 4);
    w.put(0b001, 3); w.put(0b1000, 4);
    w.put(0b000, 3);
    w.flush(true);
    w.bytes().push_back(0xFF);
    w.bytes().push_back(0xD0);
    // block 2: DC size 2, +2 -> 10; sixteen zeros twice; run 6 size 4, 8 -> 1000; end.
    w.put(0b01, 2); w.put(0b10, 2);
    w.put(0b100, 3); w.put(0b100, 3);
    w.put(0b010, 3); w.put(0b1000, 4);
    w.put(0b000, 3);
    // block 3: DC size 0; end.
    w.put(0b00, 2); w.put(0b000, 3);
    w.flush(true);
}

// The tables and frame above around the entropy-coded data that `scan` writes.
template <class Scan>
std::vector<uint8_t> handWrittenStream(Scan scan) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    // DQT, 8-bit values in zig-zag order: natural 0 -> k 0, 32 -> k 10, 4 -> k 14, 36 -> k 39.
    std::vector<uint8_t> dqt = {0xFF, 0xDB, 0x00, 67, 0x00};
    for (unsigned k = 0; k < 64; ++k)
        dqt.push_back(k == 0 ? 8 : k == 10 ? 5 : k == 14 ? 10 : k == 39 ? 6 : 1);
    out.insert(out.end(), dqt.begin(), dqt.end());
    const std::vector<uint8_t> dht = {0xFF, 0xC4, 0x00, 2 + 17 + 3 + 17 + 5,
                                      0x00, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4,
                                      0x10, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0x00, 0x34, 0x64, 0x94, 0xF0};
    out.insert(out.end(), dht.begin(), dht.end());
    const std::vector<uint8_t> sof = {0xFF, 0xC1, 0, 11, 12, 0, 8, 0, 32, 1, 1, 0x11, 0};
    out.insert(out.end(), sof.begin(), sof.end());
    const std::vector<uint8_t> dri = {0xFF, 0xDD, 0, 4, 0, 2};
    out.insert(out.end(), dri.begin(), dri.end());
    const std::vector<uint8_t> sos = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0};
    out.insert(out.end(), sos.begin(), sos.end());
    synth::MsbBitWriter w(true);
    scan(w);
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

std::vector<uint8_t> handWrittenStream() { return handWrittenStream(writeWorkedScan); }

// Offset of the first marker FF code in a stream.
size_t markerAt(const std::vector<uint8_t>& jpeg, uint8_t code) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return jpeg.size();
}

int sign(unsigned i) { return (i % 8 == 0 || i % 8 == 3 || i % 8 == 4 || i % 8 == 7) ? 1 : -1; }

// The hand-worked samples of the stream above, as a 32 x 8 image.
std::vector<uint16_t> handWorkedImage() {
    std::vector<uint16_t> image(32 * 8);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            const int sx = sign(x), sy = sign(y);
            int value = 2048;
            switch (x / 8) {
            case 0: value += 8; break;
            case 1: value += 5 + 10 * sx - 5 * sy; break;
            case 2: value += 2 + 6 * sx * sy; break;
            default: value += 2; break;
            }
            image[y * 32 + x] = static_cast<uint16_t>(value);
        }
    return image;
}

TEST(DctJpegKnownAnswer, HandWrittenStreamDecodesToTheWorkedSamples) {
    const std::vector<uint8_t> jpeg = handWrittenStream();
    const raw::DctJpegDecoder decoder(ByteView(jpeg.data(), jpeg.size()));
    EXPECT_EQ(decoder.header().frameMarker, 0xC1);
    EXPECT_EQ(decoder.header().precision, 12u);
    EXPECT_EQ(decoder.header().restartInterval, 2u);
    std::vector<uint16_t> image(32 * 8, 0);
    decoder.decode(8, [&](uint32_t row, const uint16_t* samples) {
        std::copy(samples, samples + 32, image.begin() + row * 32);
    });
    EXPECT_EQ(image, handWorkedImage());
}

TEST(DctJpegKnownAnswer, TileRowsPairUpInEachJpegLine) {
    // The 32 x 8 JPEG is a 16 x 16 tile: tile row 2y is the left half of line y, 2y + 1 the right.
    const std::vector<uint8_t> jpeg = handWrittenStream();
    const std::vector<uint16_t> image = handWorkedImage();
    std::vector<uint16_t> tile(16 * 16, 0);
    raw::decodeDctJpegTile(ByteView(jpeg.data(), jpeg.size()), 16, 16,
                           raw::SampleWindow{tile.data(), 16, 16, 16});
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x)
            ASSERT_EQ(tile[y * 16 + x], image[(y / 2) * 32 + (y % 2) * 16 + x]) << "row " << y << " col " << x;
    // A window cut by the frame's edge keeps only its part.
    std::vector<uint16_t> window(11 * 5, 0xFFFF);
    raw::decodeDctJpegTile(ByteView(jpeg.data(), jpeg.size()), 16, 16,
                           raw::SampleWindow{window.data(), 11, 11, 5});
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 11; ++x) ASSERT_EQ(window[y * 11 + x], tile[y * 16 + x]);
}

TEST(DctJpegKnownAnswer, FrameMarkerTellsDctFromLossless) {
    const std::vector<uint8_t> jpeg = handWrittenStream();
    EXPECT_EQ(raw::jpegFrameMarker(ByteView(jpeg.data(), jpeg.size())), 0xC1);
    std::vector<uint8_t> lossless = jpeg;
    lossless[markerAt(lossless, 0xC1) + 1] = 0xC3;
    EXPECT_EQ(raw::jpegFrameMarker(ByteView(lossless.data(), lossless.size())), 0xC3);
    const uint8_t notJpeg[] = {0x00, 0x01, 0x02};
    EXPECT_EQ(raw::jpegFrameMarker(ByteView(notJpeg, sizeof notJpeg)), 0);
}

// ---- header checks and damaged streams ---------------------------------------------------------

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    RawErrorKind kind;
};

std::vector<uint8_t> withByte(uint8_t marker, size_t offset, uint8_t value) {
    std::vector<uint8_t> jpeg = handWrittenStream();
    jpeg[markerAt(jpeg, marker) + offset] = value;
    return jpeg;
}

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class DctJpegHeaderCheck : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DctJpegHeaderCheck, RefusedWithTheReason) {
    const std::vector<uint8_t> jpeg = GetParam().make();
    try {
        raw::DctJpegDecoder decoder(ByteView(jpeg.data(), jpeg.size()));
        FAIL() << "accepted";
    } catch (const RawError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
        EXPECT_NE(std::string(e.what()).find("DCT JPEG"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DctJpegHeaderCheck,
    ::testing::Values(
        HeaderCase{"progressive_frame", [] { return withByte(0xC1, 1, 0xC2); }, RawErrorKind::Unsupported},
        HeaderCase{"lossless_frame", [] { return withByte(0xC1, 1, 0xC3); }, RawErrorKind::Unsupported},
        HeaderCase{"arithmetic_coding", [] { return withByte(0xC1, 1, 0xC9); }, RawErrorKind::Unsupported},
        HeaderCase{"precision_16", [] { return withByte(0xC1, 4, 16); }, RawErrorKind::Corrupt},
        HeaderCase{"empty_frame", [] { return withByte(0xC1, 8, 0); }, RawErrorKind::Corrupt},
        HeaderCase{"three_components", [] {
            std::vector<uint8_t> jpeg = handWrittenStream();
            const size_t at = markerAt(jpeg, 0xC1);
            const std::vector<uint8_t> sof = {0xFF, 0xC1, 0, 17, 12, 0, 8, 0, 32, 3,
                                              1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
            jpeg.erase(jpeg.begin() + long(at), jpeg.begin() + long(at) + 13);
            jpeg.insert(jpeg.begin() + long(at), sof.begin(), sof.end());
            return jpeg;
        }, RawErrorKind::Unsupported},
        HeaderCase{"no_quantisation_table", [] {
            std::vector<uint8_t> jpeg = handWrittenStream();
            const size_t at = markerAt(jpeg, 0xDB);
            jpeg.erase(jpeg.begin() + long(at), jpeg.begin() + long(at) + 69);
            return jpeg;
        }, RawErrorKind::Corrupt},
        HeaderCase{"quantisation_value_zero", [] { return withByte(0xDB, 5, 0); }, RawErrorKind::Corrupt},
        HeaderCase{"huffman_class_2", [] { return withByte(0xC4, 4, 0x20); }, RawErrorKind::Corrupt},
        HeaderCase{"missing_ac_table", [] { return withByte(0xDA, 6, 0x01); }, RawErrorKind::Corrupt},
        HeaderCase{"missing_dc_table", [] { return withByte(0xDA, 6, 0x20); }, RawErrorKind::Corrupt},
        HeaderCase{"scan_of_other_component", [] { return withByte(0xDA, 5, 7); }, RawErrorKind::Corrupt},
        HeaderCase{"spectral_selection", [] { return withByte(0xDA, 8, 5); }, RawErrorKind::Unsupported},
        HeaderCase{"no_scan", [] {
            std::vector<uint8_t> jpeg = handWrittenStream();
            jpeg.resize(markerAt(jpeg, 0xDA));
            jpeg.push_back(0xFF);
            jpeg.push_back(0xD9);
            return jpeg;
        }, RawErrorKind::Corrupt},
        HeaderCase{"not_a_jpeg", [] { return std::vector<uint8_t>{0x49, 0x49, 0x2A, 0x00}; }, RawErrorKind::Corrupt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScanCase {
    const char* name;
    void (*scan)(synth::MsbBitWriter&);
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class DctJpegDamagedScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DctJpegDamagedScan, FailsWithRawError) {
    const std::vector<uint8_t> jpeg = handWrittenStream(GetParam().scan);
    const raw::DctJpegDecoder decoder(ByteView(jpeg.data(), jpeg.size()));
    EXPECT_THROW(decoder.decode(8, [](uint32_t, const uint16_t*) {}), RawError);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, DctJpegDamagedScan,
    ::testing::Values(
        // Seven coefficients after runs of 9 reach zig-zag 70.
        ScanCase{"run_past_the_block", [](synth::MsbBitWriter& w) {
            w.put(0b00, 2);
            for (int i = 0; i < 7; ++i) { w.put(0b011, 3); w.put(0b1000, 4); }
            w.flush(true);
        }},
        // Four zero runs of 16 pass zig-zag 63.
        ScanCase{"zero_runs_past_the_block", [](synth::MsbBitWriter& w) {
            w.put(0b00, 2);
            for (int i = 0; i < 4; ++i) w.put(0b100, 3);
            w.flush(true);
        }},
        // 11 is no DC code of the table.
        ScanCase{"invalid_code", [](synth::MsbBitWriter& w) {
            for (int i = 0; i < 8; ++i) w.put(0xFF, 8);
        }},
        // The first interval's blocks, then the end of the image where a restart belongs.
        ScanCase{"restart_marker_missing", [](synth::MsbBitWriter& w) {
            w.put(0b10, 2); w.put(0b1000, 4); w.put(0b000, 3);
            w.put(0b00, 2); w.put(0b000, 3);
            w.flush(true);
        }},
        ScanCase{"no_data", [](synth::MsbBitWriter&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DctJpegDamagedScan, EveryCutFailsOrDecodesWithinTheImage) {
    const std::vector<uint8_t> jpeg = handWrittenStream();
    for (size_t cut = 0; cut < jpeg.size(); ++cut) {
        const std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + long(cut));
        std::vector<uint16_t> tile(16 * 16);
        try {
            raw::decodeDctJpegTile(ByteView(part.data(), part.size()), 16, 16,
                                   raw::SampleWindow{tile.data(), 16, 16, 16});
        } catch (const RawError&) {
        }
    }
}

TEST(DctJpegDamagedScan, TileLargerThanTheJpegIsRefused) {
    const std::vector<uint8_t> jpeg = handWrittenStream();
    std::vector<uint16_t> tile(16 * 18);
    EXPECT_THROW(raw::decodeDctJpegTile(ByteView(jpeg.data(), jpeg.size()), 16, 18,
                                        raw::SampleWindow{tile.data(), 16, 16, 18}),
                 RawError);
}

// ---- round trips through the test-side encoder -------------------------------------------------

struct RoundTripCase {
    const char* name;
    unsigned width, height;
    synth::DctJpegOptions options;
    unsigned low, high;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

synth::DctJpegOptions options(unsigned precision, bool extended, unsigned quantStep, bool wide,
                              unsigned restart) {
    synth::DctJpegOptions o;
    o.precision = precision;
    o.extended = extended;
    o.quant = synth::rampQuant(quantStep);
    o.wideQuant = wide;
    o.restartInterval = restart;
    return o;
}

class DctJpegRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The decoder's samples equal the encoder's exact reconstruction, or differ by one where a sum
// lies within rounding distance of a half.
TEST_P(DctJpegRoundTrip, MatchesTheExactReconstruction) {
    const RoundTripCase& c = GetParam();
    const std::vector<uint16_t> scene = synth::testScene(c.width, c.height, c.low, c.high, 5);
    const std::vector<uint8_t> jpeg = synth::encodeDctJpeg(scene, c.width, c.height, c.options);
    const std::vector<uint16_t> expected = synth::dctJpegReconstruction(scene, c.width, c.height, c.options);
    const raw::DctJpegDecoder decoder(ByteView(jpeg.data(), jpeg.size()));
    std::vector<uint16_t> image(size_t(c.width) * c.height, 0);
    decoder.decode(c.height, [&](uint32_t row, const uint16_t* samples) {
        std::copy(samples, samples + c.width, image.begin() + long(row) * c.width);
    });
    size_t offByOne = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        const int diff = int(image[i]) - int(expected[i]);
        ASSERT_LE(std::abs(diff), 1) << "row " << i / c.width << " col " << i % c.width;
        offByOne += diff != 0;
    }
    EXPECT_LT(offByOne, image.size() / 1000 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DctJpegRoundTrip,
    ::testing::Values(
        RoundTripCase{"sof1_12bit_fine", 64, 32, options(12, true, 0, true, 0), 300, 3800},
        RoundTripCase{"sof1_12bit_coarse_8bit_table", 64, 32, options(12, true, 3, false, 0), 300, 3800},
        RoundTripCase{"sof1_12bit_restarts_every_3", 72, 40, options(12, true, 1, true, 3), 300, 3800},
        RoundTripCase{"sof1_12bit_full_range_clamps", 64, 64, options(12, true, 6, true, 0), 0, 4095},
        RoundTripCase{"sof0_8bit", 48, 24, options(8, false, 1, false, 0), 0, 255},
        RoundTripCase{"partial_blocks", 37, 21, options(12, true, 2, true, 4), 300, 3800}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- whole DNGs in the camera's layout, against dcraw ------------------------------------------

struct Frame {
    int result = 0;
    std::string error;
    synth::Image16 image;
};

Frame decodeFile(const std::vector<uint8_t>& bytes, unsigned threads) {
    Frame f;
    Kavorin k;
    k.setMaxThreads(threads);
    f.result = k.open_buffer(bytes.data(), bytes.size());
    if (f.result == 0) f.result = k.unpack();
    f.error = k.lastError();
    if (f.result != 0) return f;
    f.image.width = k.frameColumns;
    f.image.height = k.frameRows;
    const size_t pitch = k.frameRowBytes / 2;
    for (unsigned y = 0; y < f.image.height; ++y)
        f.image.samples.insert(f.image.samples.end(), k.frameSamples + y * pitch,
                               k.frameSamples + y * pitch + f.image.width);
    return f;
}

// Codes whose linearized value is v: the table rises, so they form one range.
std::pair<size_t, size_t> codesOf(const std::vector<uint16_t>& table, uint16_t v) {
    const auto low = std::lower_bound(table.begin(), table.end(), v);
    const auto high = std::upper_bound(table.begin(), table.end(), v);
    return {size_t(low - table.begin()), size_t(high - table.begin())};
}

// True when a and b are the linearized values of codes at most one apart.
bool withinOneCode(const std::vector<uint16_t>& table, uint16_t a, uint16_t b) {
    if (a == b) return true;
    const auto ra = codesOf(table, a), rb = codesOf(table, b);
    if (ra.first == ra.second || rb.first == rb.second) return false;
    return ra.second >= rb.first && rb.second >= ra.first; // the ranges touch: adjacent codes
}

std::vector<uint16_t> linearizationOf(const std::vector<uint8_t>& file) {
    std::vector<uint16_t> table;
    synth::TiffEditor tiff(file);
    const synth::TiffEntryRef& e = tiff.find("IFD0", 0xC618);
    for (size_t i = 0; i < e.count; ++i) table.push_back(static_cast<uint16_t>(tiff.value(e, i)));
    return table;
}

// dcraw reads quantisation tables of 16-bit values only, so these files carry such tables; the
// hand-written stream and the round trips cover 8-bit ones.
struct FileCase {
    const char* name;
    synth::DctJpegOptions options;
    unsigned low, high;
    unsigned width; // 0: the real camera file, else a square-tiled frame built from scratch
    bool light;     // also under the sanitizers
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

synth::SyntheticRaw makeFile(const FileCase& c) {
    if (c.width == 0)
        return synth::makeBlackmagicDct(synth::readBinaryFile(sampleFile(kBlackmagic)), c.options, 9, c.low, c.high);
    return synth::makeDctDng(c.width, c.width / 2, 64, 64, c.options, 9);
}

class BlackmagicDctFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(BlackmagicDctFile, MatchesDcrawWithinOneCode) {
    const FileCase& c = GetParam();
    if (!fs::exists(sampleFile(kBlackmagic))) GTEST_SKIP() << "samples folder missing";
    if (kSanitized && !c.light) GTEST_SKIP() << "left to the plain build";
    const synth::SyntheticRaw file = makeFile(c);
    const Frame ours = decodeFile(file.bytes, 0);
    ASSERT_EQ(ours.result, 0) << ours.error;
    ASSERT_EQ(ours.image.width, file.width);
    ASSERT_EQ(ours.image.height, file.height);
    const std::vector<uint16_t> table = linearizationOf(file.bytes);
    for (size_t i = 0; i < file.expected.size(); ++i)
        ASSERT_TRUE(withinOneCode(table, ours.image.samples[i], file.expected[i]))
            << "row " << i / file.width << " col " << i % file.width << ": ours "
            << ours.image.samples[i] << ", encoder " << file.expected[i];
    if (!synth::dcrawAvailable()) GTEST_SKIP() << "dcraw not installed";
    const fs::path path = fs::temp_directory_path() / ("orvane_dct_" + std::to_string(getpid()) + ".dng");
    synth::writeBinaryFile(path.string(), file.bytes);
    const synth::Image16 reference = synth::dcrawRawDump(path.string());
    fs::remove(path);
    ASSERT_EQ(reference.width, file.width) << "dcraw wrote nothing";
    ASSERT_EQ(reference.height, file.height);
    // The camera's tiles are as high as the frame: 556 JPEG lines, the last 4 in a partial block
    // row, which dcraw leaves unfilled (it decodes whole blocks only). The rows above it must
    // agree. The square tiles hold whole blocks only.
    const size_t wholeRows = c.width == 0 ? size_t(file.height) / 2 / 8 * 8 * 2 : file.height;
    size_t different = 0;
    for (size_t i = 0; i < wholeRows * file.width; ++i) {
        ASSERT_TRUE(withinOneCode(table, ours.image.samples[i], reference.samples[i]))
            << "row " << i / file.width << " col " << i % file.width << ": ours "
            << ours.image.samples[i] << ", dcraw " << reference.samples[i];
        different += ours.image.samples[i] != reference.samples[i];
    }
    // Rounding differs only where a sum lies next to a half.
    EXPECT_LE(different, wholeRows * file.width / 1000) << different << " samples differ by one code";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BlackmagicDctFile,
    ::testing::Values(FileCase{"camera_file_fine_quantisation", options(12, true, 0, true, 0), 300, 3800, 0, false},
                      FileCase{"camera_file_coarse_quantisation", options(12, true, 4, true, 0), 300, 3800, 0, false},
                      FileCase{"camera_file_full_range_clamps", options(12, true, 2, true, 0), 0, 4095, 0, false},
                      FileCase{"square_tiles", options(12, true, 2, true, 0), 300, 3800, 320, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlackmagicDctFile, TilesDecodeTheSameOnOneThreadAndOnMany) {
    const synth::SyntheticRaw file = synth::makeDctDng(1024, 512, 64, 64, options(12, true, 1, true, 0), 4);
    const Frame one = decodeFile(file.bytes, 1);
    const Frame many = decodeFile(file.bytes, 8);
    ASSERT_EQ(one.result, 0) << one.error;
    EXPECT_TRUE(one.image.samples == many.image.samples);
}

} // namespace
