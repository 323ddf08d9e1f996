#pragma once
// Helpers for checking written DNG files with outside programs (exiftool, tiffinfo, dcraw,
// tiffcp) and by reading the raw image's level tags, and for building negatives the way the
// conversion does.

#include "dng/dng_host.h"
#include "dng/dng_negative.h"
#include "dng/dng_preview.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dng_test {

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line (arguments must be quoted by the caller).
CommandResult run(const std::string& commandLine);
bool haveProgram(const char* name);
std::string quoted(const std::string& path);

// 16-bit samples of a P5 PGM as dcraw -D -4 -c writes it (big-endian maxval 65535).
bool readPgm16(const std::string& bytes, std::uint32_t& width, std::uint32_t& height,
               std::vector<std::uint16_t>& samples);
// The single uncompressed strip of IFD0 of a little- or big-endian TIFF file (as tiffcp -c none
// -s writes it), as raw bytes in the file's order; empty when the file is not laid out so.
std::vector<std::uint8_t> readSingleStrip(const std::string& path, bool& littleEndian);

// A temporary folder removed with its files when the object dies.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<std::uint8_t> readFile(const std::string& path);

// The level tags of a DNG's raw image: the directory (IFD0 or one of its SubIFDs) whose
// NewSubFileType is 0 and whose photometric interpretation is CFA or LinearRaw.
struct RawLevels {
    bool found = false;         // false: no such directory, or the file is not a TIFF
    std::uint32_t bitsPerSample = 0;
    bool floatSamples = false;  // SampleFormat 3
    bool whiteGiven = false;    // false: the WhiteLevel tag is absent
    std::uint64_t white = 0;    // WhiteLevel, or (2^bits) - 1 when absent
    std::vector<double> blacks; // BlackLevel values (SHORT, LONG or RATIONAL); empty when absent
};
RawLevels readRawLevels(const std::string& path);

// What is wrong with the levels of a DNG's raw image, or empty when nothing is: a missing raw
// image, a white level of 0, an integer white level above (2^BitsPerSample) - 1, or a black
// level at or above the white level. Every test that validates a written DNG calls it.
std::string rawLevelFault(const std::string& path);

// Deterministic samples covering the whole 16-bit range, large jumps and flat runs.
std::vector<std::uint16_t> testSamples16(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

} // namespace dng_test
