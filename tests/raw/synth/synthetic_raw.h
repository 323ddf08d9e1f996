#pragma once
// Builders of synthetic camera files for decoder tests: the real NEF and ARW headers from the
// samples folder with generated payloads of the full strip length, PEFs built from scratch with
// a real body's make, model and Pentax maker note, and tiled lossless ARWs. Stateless; the
// returned bytes are the caller's.

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct SyntheticRaw {
    std::string name;
    std::vector<uint8_t> bytes;
    unsigned width = 0;              // the stored frame
    unsigned height = 0;
    std::vector<uint16_t> expected;  // the samples the file holds by construction; empty when
                                     // only an outside decoder can tell (random payloads)
};

std::vector<uint8_t> readBinaryFile(const std::string& path);
void writeBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The shared samples folder: $ORVANE_SAMPLES_DIR, else the given fallback.
std::string samplesDir(const std::string& fallback);

// A smooth scene with noise and rare large jumps, every sample in [low, high]; seeded.
std::vector<uint16_t> testScene(unsigned width, unsigned height, unsigned low, unsigned high,
                                uint32_t seed);

enum class NefKind {
    Lossless14,     // tree for 14-bit lossless, no curve (the D7100's own block)
    Lossy14,        // 14-bit lossy with a full curve
    Lossy14Split,   // 14-bit lossy, curve from sample points, second tree from the split row
    Lossless12,
    Lossy12,
    Lossy12Split,
    Unpacked12,     // marked compressed, but one big-endian word per sample, 12 bits at the top
    Unpacked14,     // uncompressed, one 16-bit word per sample in the file's byte order
    Packed12,       // uncompressed, 12-bit samples packed big-endian, 3 bytes per 2 samples
};
const char* nefKindName(NefKind kind);
// `header`: a real NEF whose raw strip is compressed (D7100 or D70). A non-zero `frame` shrinks
// the raw IFD's frame to that size (width, height) to keep a test quick; the payload then has
// the length the smaller frame needs.
struct FrameSize {
    unsigned width = 0, height = 0;
};
SyntheticRaw makeNef(const std::vector<uint8_t>& header, NefKind kind, uint32_t seed,
                     FrameSize frame = {});

enum class PefKind {
    Huffman12MakerTable,   // table in maker-note tag 0x0220
    Huffman14MakerTable,
    Huffman12FixedTable,   // no table tag
    Packed12,              // uncompressed, 12-bit big-endian packed (compression 32773)
    Unpacked16,            // uncompressed, 16-bit big-endian words (compression 1)
};
const char* pefKindName(PefKind kind);
SyntheticRaw makePef(PefKind kind, unsigned width, unsigned height, uint32_t seed,
                     const std::vector<uint8_t>& previewJpeg);

// The real ARW header with a seeded random payload of the full strip length.
SyntheticRaw makeArwCompressed(const std::vector<uint8_t>& header, uint32_t seed,
                               FrameSize frame = {});
// The real ARW header turned into an uncompressed 12- or 14-bit file (16-bit words).
SyntheticRaw makeArwUncompressed(const std::vector<uint8_t>& header, unsigned bits, uint32_t seed,
                                 FrameSize frame = {});
// A tiled lossless-JPEG ARW (512 x 512 tiles, frame padded to whole tiles) built from scratch.
SyntheticRaw makeArwLosslessTiles(unsigned width, unsigned height, unsigned bits, uint32_t seed,
                                  const std::vector<uint8_t>& previewJpeg);

} // namespace synth
