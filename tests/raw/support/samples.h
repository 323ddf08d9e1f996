/*
 * Locates the shared sample directory, reads sample files whole, checks for programs through the
 * shell, and runs dcraw to turn its 16-bit raw dump into a width, a height and a sample vector for
 * comparison.
 */
#pragma once
// Helpers for tests that read the shared real camera files in place and compare with dcraw.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace rawtest {

inline std::string samplesDir() {
    // A non-empty ORVANE_SAMPLES_DIR in the environment wins over the compile-time define, which
    // wins over the relative default.
    if (const char* env = std::getenv("ORVANE_SAMPLES_DIR"); env != nullptr && *env != '\0')
        return env;
#ifdef ORVANE_SAMPLES_DIR
    return ORVANE_SAMPLES_DIR;
#else
    return "../shared/samples";
#endif
}

inline std::string samplePath(const std::string& name) { return samplesDir() + "/" + name; }

// True whenever stat succeeds, directories included.
inline bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool haveProgram(const char* name) {
    // Asks the shell for name on its search path; system returns 0 only when command -v found it.
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A 16-bit image as dcraw writes it with -D -4 (P5, big-endian samples).
struct Pgm {
    unsigned width = 0, height = 0;
    std::vector<std::uint16_t> samples;
};

// Runs `dcraw -D -4 -t 0 -c path` and reads its PGM; empty when dcraw fails.
inline Pgm dcrawRawDump(const std::string& path) {
    Pgm pgm;
    const std::string command = "dcraw -D -4 -t 0 -c '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return pgm;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    ::pclose(pipe);
    unsigned maxValue = 0;
    int consumed = 0;
    // The header is parsed from at most the first 64 bytes; %n stores how many bytes the width,
    // height and maximum took.
    std::string head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 64)));
    if (std::sscanf(head.c_str(), "P5 %u %u %u%n", &pgm.width, &pgm.height, &maxValue, &consumed) != 3)
        return Pgm();
    // Skips the single whitespace byte PGM puts between the maximum and the samples.
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    const std::size_t count = std::size_t(pgm.width) * pgm.height;
    // Output too short for all samples gives an empty Pgm rather than a partial one.
    if (bytes.size() < start + 2 * count)
        return Pgm();
    pgm.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        pgm.samples[i] = static_cast<std::uint16_t>(bytes[start + 2 * i] << 8 | bytes[start + 2 * i + 1]);
    return pgm;
}

} // namespace rawtest
