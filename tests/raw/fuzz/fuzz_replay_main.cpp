// Runs a fuzz target (LLVMFuzzerTestOneInput) without libFuzzer: over every seed file, over
// truncations and fixed-seed mutations of each, over seeded random inputs, and optionally over the
// first bytes of each real camera sample. A crash, sanitizer report or hang fails the ctest test.
//
//   fuzz_replay [--samples BYTES] [--mutations N (48)] SEED_DIR_OR_FILE...
//
// --mutations lowers the mutations per seed for targets whose every input runs long (a whole
// conversion).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> readPrefix(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    while (in && bytes.size() < limit) {
        in.read(buffer, static_cast<std::streamsize>(std::min<std::size_t>(sizeof buffer, limit - bytes.size())));
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    return bytes;
}

std::vector<std::string> filesIn(const std::string& path) {
    std::vector<std::string> out;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return out;
    if (!S_ISDIR(info.st_mode)) {
        out.push_back(path);
        return out;
    }
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                out.push_back(path + "/" + entry->d_name);
        ::closedir(dir);
    }
    return out;
}

void run(const std::vector<std::uint8_t>& bytes) {
    // A copy of exactly the input's size, so that a read past its end is caught by ASan.
    std::vector<std::uint8_t> copy(bytes);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

std::size_t g_inputs = 0;

// The input itself, cuts at every length up to 64 and at a spread beyond, and mutations.
void variations(const std::vector<std::uint8_t>& bytes, std::uint32_t seed, int mutations) {
    run(bytes);
    const std::size_t size = bytes.size();
    for (std::size_t n = 0; n < size && n <= 64; ++n)
        run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    for (int k = 1; k < 16 && size > 64; ++k)
        run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size * static_cast<std::size_t>(k) / 16)));
    std::mt19937 rng(seed);
    for (int m = 0; m < mutations && size > 0; ++m) {
        std::vector<std::uint8_t> copy = bytes;
        const int changes = 1 + static_cast<int>(rng() % 8);
        for (int c = 0; c < changes; ++c)
            copy[rng() % size] = static_cast<std::uint8_t>(rng());
        run(copy);
    }
    g_inputs += 1 + std::min<std::size_t>(size, 65) + 15 + static_cast<std::size_t>(mutations);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t sampleBytes = 0;
    int mutations = 48;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            sampleBytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc)
            mutations = std::atoi(argv[++i]);
        else
            seeds.push_back(argv[i]);
    }
    std::uint32_t seed = 1;
    for (const std::string& place : seeds)
        for (const std::string& file : filesIn(place))
            variations(readPrefix(file, 1u << 24), seed++, mutations);
    if (sampleBytes != 0) {
        const char* samples = std::getenv("ORVANE_SAMPLES_DIR");
        if (samples != nullptr)
            for (const std::string& file : filesIn(samples))
                if (file.find(".md") == std::string::npos && file.find("SHA256SUMS") == std::string::npos)
                    variations(readPrefix(file, sampleBytes), seed++, 16);
    }
    // Seeded random inputs, so that every target runs even without seeds.
    std::mt19937 rng(12345);
    for (int i = 0; i < 64; ++i) {
        std::vector<std::uint8_t> bytes(16 + rng() % 4096);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        run(bytes);
        ++g_inputs;
    }
    std::printf("%zu inputs run\n", g_inputs);
    return 0;
}
