// Runs a fuzz target without libFuzzer: over every file named on the command line (folders are
// walked, one level), over cuts of each file at a spread of lengths, and over fixed-seed byte
// mutations of each file's first 64 KiB. Each input is a fresh copy of exactly its bytes, so the
// sanitizers see any read past its end. Exit 0 when all ran, 77 (skipped) when no input exists.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

void runOne(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    // A heap copy of exactly size bytes (a null pointer for 0, as libFuzzer never passes one).
    std::vector<std::uint8_t> input(bytes.begin(), bytes.begin() + static_cast<long>(size));
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
}

void replay(const fs::path& file, std::mt19937& random) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t size = bytes.size();
    runOne(bytes, size);
    for (std::size_t n = 0; n < std::min<std::size_t>(size, 48); ++n)
        runOne(bytes, n);
    for (double n = 64; n < double(size); n *= 1.5)
        runOne(bytes, static_cast<std::size_t>(n));
    if (size == 0)
        return;
    const std::size_t hot = std::min<std::size_t>(size, 64 * 1024);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> mutated(bytes.begin(), bytes.begin() + static_cast<long>(hot));
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < changes; ++k)
            mutated[random() % hot] = static_cast<std::uint8_t>(random());
        // Cut some of them too, so mutated offsets meet the end of the input.
        const std::size_t keep = (round % 3 == 0) ? 1 + random() % hot : hot;
        runOne(mutated, keep);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::path path(argv[i]);
        if (fs::is_directory(path, error)) {
            for (const auto& item : fs::directory_iterator(path, error))
                if (item.is_regular_file())
                    files.push_back(item.path());
        } else if (fs::is_regular_file(path, error)) {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        std::printf("no inputs found; skipped\n");
        return 77;
    }
    std::sort(files.begin(), files.end());
    std::mt19937 random(7);
    for (const auto& file : files) {
        replay(file, random);
        std::printf("replayed %s\n", file.filename().string().c_str());
    }
    return 0;
}
