#include "dng_file_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dng_test {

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

bool haveProgram(const char* name) {
    return run(std::string("command -v ") + name + " >/dev/null").exitCode == 0;
}

std::string quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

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
        const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 273) {
            offset = value;
            offsetsSeen = n;
        }
        if (tag == 279)
            count = value;
    }
    if (offsetsSeen != 1 || offset + static_cast<std::uint64_t>(count) > file.size())
        return {};
    return std::vector<std::uint8_t>(file.begin() + offset, file.begin() + offset + count);
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/dng_writer_XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty())
        return;
    if (DIR* dir = opendir(m_path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                std::remove(file(entry->d_name).c_str());
        closedir(dir);
    }
    rmdir(m_path.c_str());
}

std::vector<std::uint16_t> testSamples16(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t col = 0; col < width; ++col) {
            state = state * 1664525u + 1013904223u;
            std::uint32_t value;
            switch ((row / 16 + col / 64) % 4) {
            case 0: value = (state >> 8) & 0xFFFF; break;                  // noise over the whole range
            case 1: value = (col & 1) ? 0xFFFF : 0; break;                 // jumps of 65535
            case 2: value = 2048 + ((row * 3 + col) & 255); break;         // smooth ramp
            default: value = 600 + ((state >> 20) & 15); break;            // dark, low noise
            }
            samples[static_cast<std::size_t>(row) * width + col] = static_cast<std::uint16_t>(value);
        }
    }
    return samples;
}

} // namespace dng_test
