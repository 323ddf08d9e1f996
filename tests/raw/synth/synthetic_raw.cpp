/*
 * Builds test raw files whose samples are known by construction. The header-based builders load a
 * real camera file into a TiffEditor and find its raw IFD by compression value. applyFrame may
 * then shrink that IFD, and the builder writes a generated payload and rewrites the strip offset
 * and byte count to match. makePef and makeArwLosslessTiles instead assemble a new TIFF with
 * TiffBuilder, adding IFDs, blobs and tags before build(). Sample values come from testScene, a
 * seeded pattern, so a seed reproduces the scene, and expected holds what a decoder should return.
 * makeArwCompressed writes random bytes instead and leaves expected empty.
 */
#include "synthetic_raw.h"

#include "nikon_encoder.h"
#include "pentax_encoder.h"
#include "sony_encoder.h"
#include "tiff_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace synth {
namespace {

// The raw IFD: the SubIFD (or IFD0) whose compression is one of `compressions`.
std::string rawIfdName(const TiffEditor& tiff, std::initializer_list<uint32_t> compressions) {
    // Entries are scanned in file order, and the first Compression tag (0x0103) that matches any
    // listed value wins, provided its IFD also has StripOffsets (0x0111). A thumbnail IFD with the
    // same compression but no strip offsets is therefore skipped.
    for (const TiffEntryRef& e : tiff.entries()) {
        if (e.tag != 0x0103) continue;
        for (uint32_t c : compressions)
            if (tiff.value(e) == c && tiff.has(e.ifd, 0x0111)) return e.ifd;
    }
    throw std::invalid_argument("synthetic: no raw IFD in header");
}

// Low byte first: 0x0abc becomes bytes bc 0a. The output is always exactly two bytes per sample.
std::vector<uint8_t> wordsLittle(const std::vector<uint16_t>& v) {
    std::vector<uint8_t> out(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(v[i]);
        out[2 * i + 1] = static_cast<uint8_t>(v[i] >> 8);
    }
    return out;
}

// High byte first: 0x0abc becomes bytes 0a bc.
std::vector<uint8_t> wordsBig(const std::vector<uint16_t>& v) {
    std::vector<uint8_t> out(v.size() * 2);
    for (size_t i = 0; i < v.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(v[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(v[i]);
    }
    return out;
}

// 12-bit samples, two per three bytes, most significant bits first.
std::vector<uint8_t> packed12Big(const std::vector<uint16_t>& v) {
    // The reserve of two spare bytes covers the three-byte group an odd-length input still
    // produces.
    std::vector<uint8_t> out;
    out.reserve(v.size() * 3 / 2 + 2);
    for (size_t i = 0; i < v.size(); i += 2) {
        // An odd count pairs the last sample with a zero. For example, a = 0xabc and b = 0x123
        // give bytes ab c1 23. Values must fit in 12 bits, or their high bits spill into the
        // neighbouring field.
        const unsigned a = v[i], b = i + 1 < v.size() ? v[i + 1] : 0;
        out.push_back(static_cast<uint8_t>(a >> 4));
        out.push_back(static_cast<uint8_t>((a & 15u) << 4 | b >> 8));
        out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}

// Shrinks the raw IFD's frame when `frame` asks for it.
void applyFrame(TiffEditor& tiff, const std::string& raw, FrameSize frame) {
    // A zero width means keep the header's own frame; height is not checked on its own.
    if (frame.width == 0) return;
    tiff.setValue(tiff.find(raw, 0x0100), frame.width);
    tiff.setValue(tiff.find(raw, 0x0101), frame.height);
    // One strip still holds the whole frame.
    if (tiff.has(raw, 0x0116) && tiff.value(tiff.find(raw, 0x0116)) < frame.height)
        tiff.setValue(tiff.find(raw, 0x0116), frame.height);
}

// A rising curve from `points` entries onto [0, top].
std::vector<uint16_t> risingCurve(unsigned points, unsigned top) {
    // Maps x in [0, 1] through 0.35x + 0.65x², so the first entry is 0 and the last is top, with
    // slopes growing along the curve.
    std::vector<uint16_t> curve(points);
    for (unsigned i = 0; i < points; ++i) {
        const double x = static_cast<double>(i) / (points - 1);
        curve[i] = static_cast<uint16_t>(std::lround(top * (0.35 * x + 0.65 * x * x)) + (i > 0 ? 0 : 0));
    }
    // Forces a strict rise: a value equal to its predecessor becomes predecessor + 1. With many
    // ties at a small top, the tail can then end above top.
    for (unsigned i = 1; i < points; ++i)
        if (curve[i] <= curve[i - 1]) curve[i] = static_cast<uint16_t>(curve[i - 1] + 1);
    return curve;
}

} // namespace

std::vector<uint8_t> readBinaryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads the whole file into memory; an open failure throws, and an empty file gives an empty
    // vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so either a failed open or a short write throws.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string samplesDir(const std::string& fallback) {
    const char* env = std::getenv("ORVANE_SAMPLES_DIR");
    // An empty variable counts as unset and falls back.
    return env && *env ? std::string(env) : fallback;
}

std::vector<uint16_t> testScene(unsigned width, unsigned height, unsigned low, unsigned high,
                                uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> out(static_cast<size_t>(width) * height);
    // With low = 0 and high = 4095, span is 4095, and the base value 0.5 + 0.3·sin·cos stays in
    // [0.2, 0.8] of it before scaling.
    const double span = high - low;
    // A smooth separable pattern, so that most differences are small.
    std::vector<double> across(width), down(height);
    for (unsigned x = 0; x < width; ++x) across[x] = std::sin(x * 0.003 + seed);
    for (unsigned y = 0; y < height; ++y) down[y] = std::cos(y * 0.005);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // One draw per sample feeds both the noise and the jump test from different bits, so
            // the sequence depends only on seed and frame size.
            const uint32_t r = static_cast<uint32_t>(rng());
            double v = low + span * (0.5 + 0.3 * across[x] * down[y]);
            // Colour sites differ, as behind a Bayer filter.
            v *= ((x & 1) + (y & 1) == 1) ? 1.0 : 0.8;
            // Adds noise in [-8, 7].
            v += static_cast<double>(r % 16) - 8.0;
            // About one sample in 997 is replaced by a uniform value in [low, high], giving the
            // rare large differences.
            if ((r >> 8) % 997 == 0) v = low + static_cast<double>((r >> 12) % (high - low + 1));
            // The clamp keeps every sample in [low, high] whatever the noise or scaling did.
            if (v < low) v = low;
            if (v > high) v = high;
            out[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(v);
        }
    }
    return out;
}

// Gives the suffix used in SyntheticRaw::name.
const char* nefKindName(NefKind kind) {
    switch (kind) {
    case NefKind::Lossless14: return "lossless14";
    case NefKind::Lossy14: return "lossy14";
    case NefKind::Lossy14Split: return "lossy14split";
    case NefKind::Lossless12: return "lossless12";
    case NefKind::Lossy12: return "lossy12";
    case NefKind::Lossy12Split: return "lossy12split";
    case NefKind::Unpacked12: return "unpacked12";
    case NefKind::Unpacked14: return "unpacked14";
    case NefKind::Packed12: return "packed12";
    }
    return "?";
}

SyntheticRaw makeNef(const std::vector<uint8_t>& header, NefKind kind, uint32_t seed,
                     FrameSize frame) {
    TiffEditor tiff(header);
    const std::string raw = rawIfdName(tiff, {34713});
    // The frame is applied before width and height are read back, so the scene and payload size
    // follow the shrunk frame.
    applyFrame(tiff, raw, frame);
    const unsigned width = tiff.value(tiff.find(raw, 0x0100));
    const unsigned height = tiff.value(tiff.find(raw, 0x0101));
    const TiffEntryRef& offsets = tiff.find(raw, 0x0111);
    const TiffEntryRef& counts = tiff.find(raw, 0x0117);
    const size_t stripAt = tiff.value(offsets);
    const size_t stripLength = tiff.value(counts);
    // A header whose strip was cut to a few bytes inside the file (the D70's) gets its payload
    // at the end instead; a header cut before its strip gets it in place, at full length.
    const bool stripAtEnd = stripAt + stripLength <= header.size();

    SyntheticRaw out;
    out.width = width;
    out.height = height;
    const bool twelve = kind == NefKind::Lossless12 || kind == NefKind::Lossy12 ||
                        kind == NefKind::Lossy12Split || kind == NefKind::Unpacked12 ||
                        kind == NefKind::Packed12;
    // The five 12-bit kinds get 12 bits and the rest 14, and BitsPerSample is rewritten to match.
    const unsigned bits = twelve ? 12 : 14;
    tiff.setValue(tiff.find(raw, 0x0102), bits);

    std::vector<uint8_t> payload;
    std::vector<uint8_t> block;
    const bool compressed = kind != NefKind::Unpacked12 && kind != NefKind::Unpacked14 &&
                            kind != NefKind::Packed12;
    // Only the three uncompressed kinds skip the curve block. Every other kind reads the
    // maker-note block at tag 0x0096 and rebuilds it.
    if (compressed) {
        const TiffEntryRef& blockEntry = tiff.find("MakerNote", 0x0096);
        NikonCurveBlock curve;
        const std::vector<uint8_t>& b = tiff.bytes();
        // Reads a 16-bit word in the block entry's own byte order.
        auto rd = [&](size_t at) {
            return static_cast<uint16_t>(blockEntry.little ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1]);
        };
        // The four start predictors follow the block's first two bytes, the first of which is
        // tested below as the block's marker.
        curve.startPredictor[0][0] = rd(blockEntry.valuePos + 2);
        curve.startPredictor[0][1] = rd(blockEntry.valuePos + 4);
        curve.startPredictor[1][0] = rd(blockEntry.valuePos + 6);
        curve.startPredictor[1][1] = rd(blockEntry.valuePos + 8);
        unsigned splitRow = 0;
        int tree;
        // The lossless kinds carry no curve. The lossy kinds carry a 683-point (12-bit) or
        // 2730-point (14-bit) curve, and the split kinds a 257-point curve plus a split row.
        if (kind == NefKind::Lossless14 || kind == NefKind::Lossless12) {
            curve.version0 = 0x46;
            curve.version1 = 0x30;
            tree = kNikon12Lossless;
        } else if (kind == NefKind::Lossy14 || kind == NefKind::Lossy12) {
            curve.version0 = 0x44;
            curve.version1 = 0x10;
            curve.curve = risingCurve(twelve ? 683 : 2730, (1u << bits) - 1);
            tree = kNikon12Lossy;
        } else {
            curve.version0 = 0x44;
            curve.version1 = 0x20;
            curve.curve = risingCurve(257, (1u << bits) - 1);
            // For example, height 2000 gives 2000 / 4 * 3 + 1 = 1501, so the rows from 1501 on use
            // the second tree.
            splitRow = height / 4 * 3 + 1;
            curve.splitRow = static_cast<uint16_t>(splitRow);
            tree = kNikon12Lossy;
        }
        // The 14-bit trees follow their 12-bit counterparts three places on in the tree numbering.
        if (!twelve) tree += 3;
        const unsigned range = nikonValueRange(curve, bits);
        // A block that is not the camera's own (exiftool leaves a text stub in its sample)
        // gets start predictors in the middle of the value range.
        const uint8_t genuine = b[blockEntry.valuePos];
        if (genuine != 0x44 && genuine != 0x46)
            for (auto& row : curve.startPredictor)
                for (uint16_t& p : row) p = static_cast<uint16_t>(range / 2);
        // Split scenes stay in [40, range - 41], and the noise added past the split row is clamped
        // back into that same band.
        const unsigned margin = splitRow ? 40 : 0;
        std::vector<uint16_t> scene = testScene(width, height, margin, range - 1 - margin, seed);
        if (splitRow != 0) {
            // Past the split row the codes favour large differences: give them noisy rows.
            std::mt19937 rng(seed ^ 0x5a5aU);
            for (size_t i = static_cast<size_t>(splitRow) * width; i < scene.size(); ++i) {
                // Adds noise in [-512, 511] to each sample from the split row to the end.
                const int v = scene[i] + static_cast<int>(static_cast<uint32_t>(rng()) % 1024) - 512;
                scene[i] = static_cast<uint16_t>(std::max<int>(static_cast<int>(margin),
                                                               std::min<int>(v, static_cast<int>(range - 1 - margin))));
            }
        }
        // The expected output is the curve table applied to each encoded value, with indices
        // capped at 0x3fff.
        NikonEncoded enc = encodeNikon(scene, width, height, tree, splitRow, curve.startPredictor);
        const std::vector<uint16_t> table = nikonCurveTable(curve, bits);
        out.expected.resize(enc.values.size());
        for (size_t i = 0; i < enc.values.size(); ++i)
            out.expected[i] = table[std::min<unsigned>(enc.values[i], 0x3fff)];
        payload = std::move(enc.stream);
        block = nikonCurveBlockBytes(curve, blockEntry.little);
        // A payload written in place under the header's own frame must fit the header's strip
        // length and is zero-padded to exactly that length. Any other placement gets 16 spare zero
        // bytes after the stream.
        if (!stripAtEnd && frame.width == 0) {
            if (payload.size() > stripLength)
                throw std::runtime_error("makeNef: payload of " + std::to_string(payload.size()) + " bytes exceeds the strip");
            payload.resize(stripLength, 0);
        } else {
            payload.resize(payload.size() + 16, 0);
        }
    } else {
        const std::vector<uint16_t> scene = testScene(width, height, 0, (1u << bits) - 1, seed);
        out.expected = scene;
        // For example, 0x0abc is shifted to 0xabc0 and stored as bytes ab c0, so the strip is
        // twice the sample count in bytes.
        if (kind == NefKind::Unpacked12) {
            // Kept as compression 34713, but the strip holds one big-endian word per sample
            // with the 12 bits at the top; the strip length tells it apart.
            std::vector<uint16_t> shifted(scene.size());
            for (size_t i = 0; i < scene.size(); ++i) shifted[i] = static_cast<uint16_t>(scene[i] << 4);
            payload = wordsBig(shifted);
        } else {
            // Compression becomes 1 (uncompressed). Unpacked14 takes the byte order from the
            // header's first byte, where 'I' marks a little-endian TIFF, while Packed12 is always
            // big-endian.
            tiff.setValue(tiff.find(raw, 0x0103), 1);
            payload = kind == NefKind::Packed12 ? packed12Big(scene)
                      : (header[0] == 'I' ? wordsLittle(scene) : wordsBig(scene));
        }
    }

    size_t payloadAt = stripAt;
    // In the at-end case the curve block is appended first and clearing it stops a second copy
    // below. The payload then starts at the offset tiff.append returns for a position 256 bytes
    // past the current end.
    if (stripAtEnd) {
        if (!block.empty()) {
            const TiffEntryRef blockEntry = tiff.find("MakerNote", 0x0096);
            const size_t at = tiff.append(block);
            tiff.relocate(blockEntry, static_cast<uint32_t>(block.size()), at);
            block.clear();
        }
        payloadAt = tiff.append({}, tiff.bytes().size() + 256);
    }
    // The strip offset and byte count are set before the payload is appended, so they describe the
    // final layout.
    tiff.setValue(tiff.find(raw, 0x0111), static_cast<uint32_t>(payloadAt));
    tiff.setValue(tiff.find(raw, 0x0117), static_cast<uint32_t>(payload.size()));
    tiff.append(payload, payloadAt);
    // Only in the in-place case is the block still pending, so there it is placed after the
    // payload.
    if (!block.empty()) {
        const TiffEntryRef blockEntry = tiff.find("MakerNote", 0x0096);
        const size_t at = tiff.append(block);
        tiff.relocate(blockEntry, static_cast<uint32_t>(block.size()), at);
    }
    out.bytes = std::move(tiff.bytes());
    // Widths above 4000 take the first name prefix and all others the second; this affects only
    // the name.
    out.name = std::string("nef_") + (width > 4000 ? "d7100_" : "d70_") + nefKindName(kind);
    return out;
}

const char* pefKindName(PefKind kind) {
    switch (kind) {
    case PefKind::Huffman12MakerTable: return "huffman12_table";
    case PefKind::Huffman14MakerTable: return "huffman14_table";
    case PefKind::Huffman12FixedTable: return "huffman12_fixed";
    case PefKind::Packed12: return "packed12";
    case PefKind::Unpacked16: return "unpacked16";
    }
    return "?";
}

SyntheticRaw makePef(PefKind kind, unsigned width, unsigned height, uint32_t seed,
                     const std::vector<uint8_t>& previewJpeg) {
    const bool fourteen = kind == PefKind::Huffman14MakerTable;
    const unsigned bits = fourteen ? 14 : 12;
    SyntheticRaw out;
    out.width = width;
    out.height = height;
    out.expected = testScene(width, height, 0, (1u << bits) - 1, seed);
    std::vector<uint8_t> payload;
    // The Huffman kinds keep 65535, and the two uncompressed kinds override it in the switch.
    uint16_t compression = 65535;
    // The table is built for every kind, but only the Huffman kinds encode with it.
    PentaxTable table = kind == PefKind::Huffman12FixedTable ? pentaxFixedTable()
                                                             : pentaxVariedTable(fourteen ? 15 : 13);
    switch (kind) {
    case PefKind::Packed12:
        compression = 32773;
        payload = packed12Big(out.expected);
        break;
    case PefKind::Unpacked16:
        compression = 1;
        payload = wordsBig(out.expected);
        break;
    default:
        payload = encodePentax(out.expected, width, height, table);
        break;
    }

    TiffBuilder tiff(false);
    const int ifd0 = tiff.addIfd();
    const int exif = tiff.addIfd();
    const int maker = tiff.addIfd();
    // addBlobs later turns these blob ids into the offset and byte-count tags.
    const int rawBlob = tiff.addBlob(payload);
    const int previewBlob = tiff.addBlob(previewJpeg);
    tiff.addLongs(ifd0, 0x00fe, {0});
    tiff.addLongs(ifd0, 0x0100, {width});
    tiff.addLongs(ifd0, 0x0101, {height});
    // Unpacked16 declares 16 bits per sample although its scene holds 12-bit values.
    tiff.addShorts(ifd0, 0x0102, {static_cast<uint16_t>(kind == PefKind::Unpacked16 ? 16 : bits)});
    tiff.addShorts(ifd0, 0x0103, {compression});
    tiff.addShorts(ifd0, 0x0106, {32803});
    tiff.addAscii(ifd0, 0x010f, "PENTAX Corporation");
    tiff.addAscii(ifd0, 0x0110, fourteen ? "PENTAX K-5" : "PENTAX K10D");
    tiff.addBlobs(ifd0, 0x0111, 0x0117, {rawBlob});
    tiff.addShorts(ifd0, 0x0112, {1});
    tiff.addShorts(ifd0, 0x0115, {1});
    tiff.addLongs(ifd0, 0x0116, {height});
    tiff.addRational(ifd0, 0x011a, 72, 1);
    tiff.addRational(ifd0, 0x011b, 72, 1);
    tiff.addShorts(ifd0, 0x011c, {1});
    tiff.addShorts(ifd0, 0x0128, {2});
    tiff.addAscii(ifd0, 0x0131, fourteen ? "K-5 Ver 1.16" : "K10D Ver 1.30");
    tiff.addAscii(ifd0, 0x0132, "2011:05:14 10:21:33");
    tiff.addShorts(ifd0, 0x828d, {2, 2});
    // A 2 x 2 repeat of TIFF/EP colour codes 0, 1, 1, 2, that is red, green, green, blue.
    tiff.addBytes(ifd0, 0x828e, kByte, {0, 1, 1, 2});
    tiff.addIfdPointers(ifd0, 0x8769, {exif});

    tiff.addRational(exif, 0x829a, 1, 125);
    tiff.addRational(exif, 0x829d, 56, 10);
    tiff.addShorts(exif, 0x8827, {200});
    tiff.addAscii(exif, 0x9003, "2011:05:14 10:21:33");
    tiff.addAscii(exif, 0x9004, "2011:05:14 10:21:33");

    tiff.addShorts(maker, 0x0000, {3, 0}); // maker-note version bytes as two shorts
    tiff.addBlobs(maker, 0x0004, 0x0003, {previewBlob});
    tiff.addShorts(maker, 0x0200, {64, 65, 66, 67});
    tiff.addShorts(maker, 0x0201, {4000, 4001, 4002, 4003});
    // Only the maker-table kinds write the table tag; the fixed-table kind leaves it out, so the
    // decoder must fall back to its built-in table.
    if (kind == PefKind::Huffman12MakerTable || kind == PefKind::Huffman14MakerTable)
        tiff.addBytes(maker, 0x0220, kUndefined, pentaxTableTagBytes(table, false));
    tiff.addAscii(maker, 0x0229, "4109273");
    // The maker note wraps the maker IFD behind a six-byte prefix and is attached to the Exif IFD.
    tiff.addMakerNote(exif, 0x927c, {'A', 'O', 'C', 0, 'M', 'M'}, maker, false);

    out.bytes = tiff.build();
    out.name = std::string("pef_") + pefKindName(kind);
    return out;
}

SyntheticRaw makeArwCompressed(const std::vector<uint8_t>& header, uint32_t seed, FrameSize frame) {
    TiffEditor tiff(header);
    const std::string raw = rawIfdName(tiff, {32767});
    applyFrame(tiff, raw, frame);
    SyntheticRaw out;
    out.width = tiff.value(tiff.find(raw, 0x0100));
    out.height = tiff.value(tiff.find(raw, 0x0101));
    const size_t at = tiff.value(tiff.find(raw, 0x0111));
    // One byte per sample: each 16-byte group holds 16 samples, so the strip is width x height
    // bytes.
    const size_t length = static_cast<size_t>(out.width) * out.height;
    tiff.setValue(tiff.find(raw, 0x0117), static_cast<uint32_t>(length));
    std::vector<uint8_t> payload(length);
    std::mt19937 rng(seed);
    // Each 32-bit draw fills four bytes, lowest byte first; a short tail takes only the bytes it
    // needs.
    for (size_t i = 0; i < length; i += 4) {
        const uint32_t r = static_cast<uint32_t>(rng());
        for (size_t k = 0; k < 4 && i + k < length; ++k) payload[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // A group whose two indices coincide has a fifteenth delta in the byte after it. For the
    // last group of a row that byte lies past the row, where the format says nothing (we read
    // zero, dcraw gives other values); such groups get distinct indices here so that the
    // reference is defined everywhere.
    const size_t width = out.width;
    // Only the last 16-byte group of each row is touched, so width must be a multiple of 16 and at
    // least 16.
    for (size_t row = 0; row + 1 <= length / width; ++row) {
        uint8_t* group = &payload[row * width + width - 16];
        // imax takes the top two bits of byte 2 and the low two bits of byte 3, while imin takes
        // bits 2 to 5 of byte 3.
        const unsigned imax = (group[2] >> 6 | group[3] << 2) & 15u;
        const unsigned imin = (group[3] >> 2) & 15u;
        // On a tie imin is moved up by one modulo 16. For example, imax = imin = 15 makes imin 0,
        // and the other bits of byte 3 are kept.
        if (imax == imin) group[3] = static_cast<uint8_t>((group[3] & ~0x3cu) | (((imin + 1) & 15u) << 2));
    }
    tiff.append(payload, at);
    // The payload must end the file exactly, which holds only when the strip offset lies at the
    // header's end.
    if (tiff.bytes().size() != at + length) throw std::runtime_error("makeArwCompressed: layout");
    out.bytes = std::move(tiff.bytes());
    out.name = "arw_a55_compressed_seed" + std::to_string(seed);
    return out;
}

SyntheticRaw makeArwUncompressed(const std::vector<uint8_t>& header, unsigned bits, uint32_t seed,
                                 FrameSize frame) {
    TiffEditor tiff(header);
    const std::string raw = rawIfdName(tiff, {32767});
    applyFrame(tiff, raw, frame);
    SyntheticRaw out;
    out.width = tiff.value(tiff.find(raw, 0x0100));
    out.height = tiff.value(tiff.find(raw, 0x0101));
    const size_t at = tiff.value(tiff.find(raw, 0x0111));
    // expected is the scene itself, since the strip stores each sample unchanged as a
    // little-endian word.
    out.expected = testScene(out.width, out.height, 0, (1u << bits) - 1, seed);
    const std::vector<uint8_t> payload = wordsLittle(out.expected);
    tiff.setValue(tiff.find(raw, 0x0102), bits);
    tiff.setValue(tiff.find(raw, 0x0103), 1);
    tiff.setValue(tiff.find(raw, 0x0117), static_cast<uint32_t>(payload.size()));
    tiff.append(payload, at);
    out.bytes = std::move(tiff.bytes());
    out.name = "arw_a55_uncompressed" + std::to_string(bits);
    return out;
}

SyntheticRaw makeArwLosslessTiles(unsigned width, unsigned height, unsigned bits, uint32_t seed,
                                  const std::vector<uint8_t>& previewJpeg) {
    const unsigned tile = 512;
    // Rounds up to whole tiles: for example, width 6000 becomes 12 × 512 = 6144, and the padding
    // is filled by the scene like the rest of the frame.
    const unsigned framew = (width + tile - 1) / tile * tile;
    const unsigned frameh = (height + tile - 1) / tile * tile;
    SyntheticRaw out;
    out.width = framew;
    out.height = frameh;
    out.expected = testScene(framew, frameh, 0, (1u << bits) - 1, seed);
    TiffBuilder tiff(true);
    const int ifd0 = tiff.addIfd();
    const int rawIfd = tiff.addIfd();
    const int exif = tiff.addIfd();
    std::vector<int> tiles;
    // Tiles are added left to right and then top to bottom, and the tile offset and byte-count
    // tags list them in that order.
    for (unsigned ty = 0; ty < frameh; ty += tile) {
        for (unsigned tx = 0; tx < framew; tx += tile) {
            std::vector<uint16_t> t(static_cast<size_t>(tile) * tile);
            for (unsigned y = 0; y < tile; ++y)
                for (unsigned x = 0; x < tile; ++x)
                    t[static_cast<size_t>(y) * tile + x] = out.expected[static_cast<size_t>(ty + y) * framew + tx + x];
            tiles.push_back(tiff.addBlob(encodeSonyTile(t, tile, tile, bits)));
        }
    }
    const int previewBlob = tiff.addBlob(previewJpeg);
    tiff.addLongs(ifd0, 0x00fe, {1});
    tiff.addShorts(ifd0, 0x0103, {6});
    tiff.addAscii(ifd0, 0x010f, "SONY");
    tiff.addAscii(ifd0, 0x0110, "ILCE-7M4");
    tiff.addShorts(ifd0, 0x0112, {1});
    tiff.addAscii(ifd0, 0x0131, "ILCE-7M4 v1.00");
    tiff.addAscii(ifd0, 0x0132, "2022:03:01 12:00:00");
    tiff.addIfdPointers(ifd0, 0x014a, {rawIfd});
    tiff.addBlobs(ifd0, 0x0201, 0x0202, {previewBlob});
    tiff.addIfdPointers(ifd0, 0x8769, {exif});
    tiff.addLongs(rawIfd, 0x00fe, {0});
    tiff.addLongs(rawIfd, 0x0100, {framew});
    tiff.addLongs(rawIfd, 0x0101, {frameh});
    tiff.addShorts(rawIfd, 0x0102, {static_cast<uint16_t>(bits)});
    tiff.addShorts(rawIfd, 0x0103, {7});
    tiff.addShorts(rawIfd, 0x0106, {32803});
    tiff.addShorts(rawIfd, 0x0115, {1});
    tiff.addShorts(rawIfd, 0x011c, {1});
    tiff.addLongs(rawIfd, 0x0142, {tile});
    tiff.addLongs(rawIfd, 0x0143, {tile});
    tiff.addBlobs(rawIfd, 0x0144, 0x0145, tiles);
    tiff.addShorts(rawIfd, 0x828d, {2, 2});
    tiff.addBytes(rawIfd, 0x828e, kByte, {0, 1, 1, 2});
    tiff.addShorts(rawIfd, 0x7000, {3});
    // Holds the requested size before padding, cast to 16 bits.
    tiff.addShorts(rawIfd, 0x7038, {static_cast<uint16_t>(width), static_cast<uint16_t>(height)});
    tiff.addShorts(rawIfd, 0x7310, {512, 512, 512, 512});
    tiff.addShorts(rawIfd, 0x787f, {16383, 16383, 16383});
    tiff.addShorts(rawIfd, 0x74c7, {12, 8});
    // Holds width - 24 and height - 16, twice the pair in 0x74c7, so the same margin is left on
    // both sides.
    tiff.addShorts(rawIfd, 0x74c8, {static_cast<uint16_t>(width - 24), static_cast<uint16_t>(height - 16)});
    tiff.addRational(exif, 0x829a, 1, 250);
    tiff.addRational(exif, 0x829d, 80, 10);
    tiff.addShorts(exif, 0x8827, {100});
    tiff.addAscii(exif, 0x9003, "2022:03:01 12:00:00");
    out.bytes = tiff.build();
    out.name = "arw_lossless_tiles" + std::to_string(bits);
    return out;
}

} // namespace synth
