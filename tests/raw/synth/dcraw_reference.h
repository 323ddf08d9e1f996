#pragma once
// Runs the dcraw binary as an outside reference decoder and reads its 16-bit PGM raw dump
// (`dcraw -D -4 -c`), and finds such an image inside a decoded frame. Stateless.

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct Image16 {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint16_t> samples;  // row-major
};

// Parses a binary PGM (8- or 16-bit, big-endian samples). Throws on a malformed header.
Image16 parsePgm(const std::vector<uint8_t>& bytes);

bool dcrawAvailable();
// dcraw's raw dump of `path`; an empty image when dcraw fails or writes nothing.
Image16 dcrawRawDump(const std::string& path);

struct Placement {
    bool found = false;
    unsigned left = 0;
    unsigned top = 0;
    size_t mismatches = 0;           // at the best placement tried (0, 0) when not found
    std::string firstMismatch;       // "row r col c: ours x, reference y"
};

// Looks for `inner` inside `outer` at offsets up to maxShift in each direction (dcraw crops
// by its own table of margins) and reports the first placement where every sample agrees.
Placement findInside(const Image16& outer, const Image16& inner, unsigned maxShift = 64);

} // namespace synth
