/*
 * Helpers for the DNG writer tests. One group runs shell commands, capturing their merged output,
 * and quotes paths for the shell. Another parses 16-bit binary PGM data and reads TIFF files:
 * readFile supplies the bytes to both readSingleStrip and the TiffReader that readRawLevels uses,
 * and rawLevelFault turns readRawLevels' result into a message. Both TIFF readers turn reads past
 * the end of a short file into 0 rather than failing. TempFolder removes its folder on
 * destruction, and testSamples16 builds repeatable sample images from a seed.
 */
#include "dng_file_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dng_test {

// stderr is merged into the captured text by the appended redirection. When popen fails, the
// default-constructed result is returned, and a command ended by a signal reports exit code -1.
CommandResult run(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// command -v exits with 0 only when the shell can find the name, so no program is run.
bool haveProgram(const char* name) {
    return run(std::string("command -v ") + name + " >/dev/null").exitCode == 0;
}

// Each single quote becomes '\'' (close the quote, add an escaped quote, reopen it), so it's turns
// into 'it'\''s'.
std::string quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Only P5 files with maxval 65535 are accepted. The get() skips the single whitespace byte after
// maxval, where the pixel data starts. Samples are big-endian pairs, so bytes 0x01 0x02 give 258.
// The function fails when fewer than width*height*2 bytes follow the header.
bool readPgm16(const std::string& bytes, std::uint32_t& width, std::uint32_t& height,
               std::vector<std::uint16_t>& samples) {
    std::istringstream in(bytes);
    std::string magic;
    unsigned maxval = 0;
    in >> magic >> width >> height >> maxval;
    if (magic != "P5" || maxval != 65535)
        return false;
    in.get();
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < start + count * 2)
        return false;
    samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[start + 2 * i]) << 8 |
                                                static_cast<std::uint8_t>(bytes[start + 2 * i + 1]));
    return true;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Walks only the first IFD, finding tag 273 (StripOffsets) and tag 279 (StripByteCounts), and
// succeeds only with exactly one strip offset. littleEndian is set only once the file has at least
// 8 bytes; an 'I' first byte means little-endian and anything else big-endian.
std::vector<std::uint8_t> readSingleStrip(const std::string& path, bool& littleEndian) {
    const std::vector<std::uint8_t> file = readFile(path);
    if (file.size() < 8)
        return {};
    littleEndian = file[0] == 'I';
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        if (at + 2 > file.size())
            return 0;
        return littleEndian ? (file[at] | file[at + 1] << 8) : (file[at] << 8 | file[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return littleEndian ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    const std::uint32_t ifd = u32(4);
    const std::uint32_t entries = u16(ifd);
    std::uint32_t offset = 0, count = 0, offsetsSeen = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        const std::uint32_t tag = u16(e);
        const std::uint32_t type = u16(e + 2);
        const std::uint32_t n = u32(e + 4);
        // A SHORT (type 3) value sits in the first two bytes of the 4-byte value field; other
        // types are read as a 32-bit value.
        const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 273) {
            offset = value;
            offsetsSeen = n;
        }
        if (tag == 279)
            count = value;
    }
    // The sum is taken in 64 bits so that a large offset plus count cannot wrap around and pass
    // the size check.
    if (offsetsSeen != 1 || offset + static_cast<std::uint64_t>(count) > file.size())
        return {};
    return std::vector<std::uint8_t>(file.begin() + offset, file.begin() + offset + count);
}

namespace {

// Tag and Photometric numbers as the TIFF and DNG specifications define them.
constexpr std::uint16_t kTagNewSubFileType = 254;
constexpr std::uint16_t kTagBitsPerSample = 258;
constexpr std::uint16_t kTagPhotometric = 262;
constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagSampleFormat = 339;
constexpr std::uint16_t kTagBlackLevel = 50714;
constexpr std::uint16_t kTagWhiteLevel = 50717;
constexpr std::uint32_t kPhotometricCfa = 32803;
constexpr std::uint32_t kPhotometricLinearRaw = 34892;

// Reads the entries of a classic TIFF file; every read outside the file gives 0.
class TiffReader {
public:
    // The byte order is taken from the first byte; 'I' means little-endian, and any other byte, or
    // a file shorter than two bytes, means big-endian.
    explicit TiffReader(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {
        m_little = m_bytes.size() >= 2 && m_bytes[0] == 'I';
    }
    bool isTiff() const {
        // Besides the byte-order byte, the 16-bit value 42 at offset 2 marks a classic TIFF file.
        return m_bytes.size() >= 8 && (m_bytes[0] == 'I' || m_bytes[0] == 'M') && u16(2) == 42;
    }
    // Offsets are 64-bit, so an offset read from the file plus 2 cannot wrap before the bounds
    // check.
    std::uint32_t u16(std::uint64_t at) const {
        if (at + 2 > m_bytes.size())
            return 0;
        return m_little ? (m_bytes[at] | m_bytes[at + 1] << 8) : (m_bytes[at] << 8 | m_bytes[at + 1]);
    }
    std::uint32_t u32(std::uint64_t at) const {
        // If only one half lies inside the file, the missing half counts as 0.
        return m_little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    }

    struct Entry {
        std::uint32_t type = 0;
        std::uint32_t count = 0;
        std::uint64_t valueAt = 0; // where the values start
    };
    // The entries of the directory at `offset`, by tag.
    std::vector<std::pair<std::uint16_t, Entry>> directory(std::uint32_t offset) const {
        std::vector<std::pair<std::uint16_t, Entry>> entries;
        const std::uint32_t count = u16(offset);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each directory has a 2-byte entry count followed by 12-byte entries holding tag,
            // type, count and value or offset.
            const std::uint64_t at = std::uint64_t{offset} + 2 + 12 * std::uint64_t{i};
            Entry entry;
            entry.type = u16(at + 2);
            entry.count = u32(at + 4);
            const std::uint64_t size = std::uint64_t{entry.count} * typeSize(entry.type);
            // Values that fit in 4 bytes sit inside the entry itself; larger ones are at the
            // offset the entry holds. For example, 3 SHORTs take 6 bytes and are therefore read
            // from the offset.
            entry.valueAt = size <= 4 ? at + 8 : u32(at + 8);
            entries.emplace_back(static_cast<std::uint16_t>(u16(at)), entry);
        }
        return entries;
    }
    // Value `index` of an entry as a number (BYTE, SHORT, LONG, IFD or RATIONAL).
    double value(const Entry& entry, std::uint32_t index) const {
        // Type codes are 1 BYTE, 3 SHORT, 4 LONG, 13 IFD and 5 RATIONAL; a RATIONAL is two LONGs,
        // and a zero denominator gives 0. Other types give 0.
        const std::uint64_t at = entry.valueAt + std::uint64_t{index} * typeSize(entry.type);
        switch (entry.type) {
        case 1: return at < m_bytes.size() ? m_bytes[at] : 0;
        case 3: return u16(at);
        case 4:
        case 13: return u32(at);
        case 5: {
            const std::uint32_t denominator = u32(at + 4);
            return denominator == 0 ? 0.0 : double(u32(at)) / denominator;
        }
        default: return 0;
        }
    }

private:
    // Unknown types count as one byte each, which also decides whether their values are taken as
    // inline.
    static std::uint64_t typeSize(std::uint32_t type) {
        switch (type) {
        case 3: return 2;
        case 4:
        case 13: return 4;
        case 5: return 8;
        default: return 1;
        }
    }
    std::vector<std::uint8_t> m_bytes;
    bool m_little = true;
};

} // namespace

// Looks through IFD0 and at most 16 of its SubIFDs in order. It returns the first directory that
// is full-resolution (NewSubFileType 0) with CFA or LinearRaw photometric, and gives a default
// RawLevels with found false when none matches or the file is not TIFF.
RawLevels readRawLevels(const std::string& path) {
    RawLevels levels;
    const TiffReader tiff(readFile(path));
    if (!tiff.isTiff())
        return levels;
    // IFD0 and the SubIFDs it names.
    std::vector<std::uint32_t> directories{tiff.u32(4)};
    for (const auto& [tag, entry] : tiff.directory(directories[0]))
        if (tag == kTagSubIfds)
            for (std::uint32_t i = 0; i < entry.count && i < 16; ++i)
                directories.push_back(static_cast<std::uint32_t>(tiff.value(entry, i)));
    for (std::uint32_t offset : directories) {
        double subFileType = 0, photometric = 0;
        RawLevels candidate;
        for (const auto& [tag, entry] : tiff.directory(offset)) {
            switch (tag) {
            case kTagNewSubFileType: subFileType = tiff.value(entry, 0); break;
            case kTagPhotometric: photometric = tiff.value(entry, 0); break;
            case kTagBitsPerSample:
                candidate.bitsPerSample = static_cast<std::uint32_t>(tiff.value(entry, 0));
                break;
            case kTagSampleFormat: candidate.floatSamples = tiff.value(entry, 0) == 3; break;
            case kTagWhiteLevel:
                candidate.whiteGiven = true;
                candidate.white = static_cast<std::uint64_t>(tiff.value(entry, 0));
                break;
            case kTagBlackLevel:
                // At most 64 black values are kept, one per entry value.
                for (std::uint32_t i = 0; i < entry.count && i < 64; ++i)
                    candidate.blacks.push_back(tiff.value(entry, i));
                break;
            default: break;
            }
        }
        if (subFileType != 0 ||
            (photometric != kPhotometricCfa && photometric != kPhotometricLinearRaw))
            continue;
        candidate.found = true;
        // Without a WhiteLevel tag, the white level is the largest sample value for the bit depth;
        // 16 bits give 65535. The shift is made only below 64 bits, and a missing BitsPerSample
        // (0) gives a white level of 0.
        if (!candidate.whiteGiven && candidate.bitsPerSample < 64)
            candidate.white = (std::uint64_t{1} << candidate.bitsPerSample) - 1;
        return candidate;
    }
    return levels;
}

// An empty string means no fault was found. Otherwise faults are joined with "; " after the path.
// A 12-bit integer image with WhiteLevel 4096 is reported, since its range ends at 4095.
std::string rawLevelFault(const std::string& path) {
    const RawLevels levels = readRawLevels(path);
    if (!levels.found)
        return "no raw image directory in " + path;
    std::ostringstream fault;
    if (levels.white == 0)
        fault << "WhiteLevel 0; ";
    if (!levels.floatSamples && levels.bitsPerSample < 64 &&
        levels.white > (std::uint64_t{1} << levels.bitsPerSample) - 1)
        fault << "WhiteLevel " << levels.white << " above the range of " << levels.bitsPerSample
              << "-bit samples; ";
    for (double black : levels.blacks)
        if (!(black < static_cast<double>(levels.white)))
            fault << "BlackLevel " << black << " not below WhiteLevel " << levels.white << "; ";
    const std::string text = fault.str();
    return text.empty() ? text : path + ": " + text;
}

// mkdtemp replaces the XXXXXX in place. If it fails, m_path stays empty and the destructor does
// nothing.
TempFolder::TempFolder() {
    char pattern[] = "/tmp/dng_writer_XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty())
        return;
    // Only entries directly inside the folder are removed, through file(), before rmdir removes
    // the folder itself.
    if (DIR* dir = opendir(m_path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                std::remove(file(entry->d_name).c_str());
        closedir(dir);
    }
    rmdir(m_path.c_str());
}

// The same width, height and seed always give the same samples. The seed is scrambled by a
// multiply, then a linear congruential step runs once per sample, even where the pattern ignores
// it. Blocks of 16 rows by 64 columns cycle through four patterns: row 20, column 130 gives (1 +
// 2) % 4 = 3, the dark pattern.
std::vector<std::uint16_t> testSamples16(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t col = 0; col < width; ++col) {
            state = state * 1664525u + 1013904223u;
            std::uint32_t value;
            switch ((row / 16 + col / 64) % 4) {
            // Bits 8 to 23 of the state give a value from 0 to 65535.
            case 0: value = (state >> 8) & 0xFFFF; break;                  // noise over the whole range
            case 1: value = (col & 1) ? 0xFFFF : 0; break;                 // jumps of 65535
            // This yields values from 2048 to 2303.
            case 2: value = 2048 + ((row * 3 + col) & 255); break;         // smooth ramp
            // This yields values from 600 to 615.
            default: value = 600 + ((state >> 20) & 15); break;            // dark, low noise
            }
            samples[static_cast<std::size_t>(row) * width + col] = static_cast<std::uint16_t>(value);
        }
    }
    return samples;
}

} // namespace dng_test
