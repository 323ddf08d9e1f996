// Writes the generated fuzz inputs: the seeds of fuji_compressed_fuzz, made with the test-side
// Fujifilm encoder (frames of X-Trans and Bayer layouts, 12 and 14 bits, one and two blocks),
// and the reproducers of files that once broke the library (support/hostile_files.h, plus a DNG
// cut short inside its data). Run through the build target fuzz_inputs:
//
//   cmake --build build --target fuzz_inputs
//
//   make_fuzz_inputs FUJI_SEEDS_DIR REPRODUCERS_DIR

#include "support/fuji_compressed_encoder.h"
#include "support/hostile_files.h"
#include "support/synthetic_dng.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The colour tiles fuji_compressed_fuzz decodes with (0 R, 1 G, 2 B, 3 the green of blue rows).
constexpr std::array<std::uint8_t, 36> kXTrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0,
                                                  2, 0, 1, 0, 2, 1, 1, 1, 2, 1, 1, 0,
                                                  1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};

std::array<std::uint8_t, 36> bayerTile() {
    std::array<std::uint8_t, 36> tile{};
    for (unsigned i = 0; i < 36; ++i)
        tile[i] = static_cast<std::uint8_t>((i / 6) % 2 == 0 ? (i % 2 == 0 ? 0 : 1) : (i % 2 == 0 ? 3 : 2));
    return tile;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

struct FujiSeed {
    const char* name;
    bool xtrans;
    int bits;
    unsigned columns, rows;
    bool edges; // hard edges and noise (long codes, escapes) rather than a smooth gradient
};

// The fuzz target's input: columns - 1 and rows - 1 as big-endian 16-bit values, the layout flag
// (bit 0: X-Trans), padding to 16 bytes, then the strip.
std::vector<std::uint8_t> fujiSeed(const FujiSeed& s) {
    std::mt19937 random(s.columns * 31 + s.rows);
    const int top = (1 << s.bits) - 1;
    std::vector<std::uint16_t> frame(std::size_t(s.columns) * s.rows);
    for (unsigned y = 0; y < s.rows; ++y)
        for (unsigned x = 0; x < s.columns; ++x) {
            int v = s.edges ? ((x / 37 + y / 5) % 2 ? top - 200 : 100) + int(random() % 512)
                            : 256 + int(x * 3 + y * 11) + int(random() % 16);
            frame[std::size_t(y) * s.columns + x] = static_cast<std::uint16_t>(std::min(std::max(v, 0), top));
        }
    const std::vector<std::uint8_t> strip = rawtest::encodeFujiCompressed(
        frame, s.columns, s.rows, s.xtrans, s.xtrans ? kXTrans : bayerTile(), s.bits);
    std::vector<std::uint8_t> input(16, 0);
    input[0] = static_cast<std::uint8_t>((s.columns - 1) >> 8);
    input[1] = static_cast<std::uint8_t>(s.columns - 1);
    input[2] = static_cast<std::uint8_t>((s.rows - 1) >> 8);
    input[3] = static_cast<std::uint8_t>(s.rows - 1);
    input[4] = s.xtrans ? 1 : 0;
    input.insert(input.end(), strip.begin(), strip.end());
    return input;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_inputs FUJI_SEEDS_DIR REPRODUCERS_DIR\n");
        return 2;
    }
    const std::string seeds = argv[1], reproducers = argv[2];
    bool ok = true;
    for (const FujiSeed& s : {FujiSeed{"xtrans_14bit_one_block", true, 14, 768, 12, false},
                              FujiSeed{"xtrans_14bit_partial_second_block", true, 14, 800, 6, true},
                              FujiSeed{"xtrans_12bit_one_block", true, 12, 384, 12, true},
                              FujiSeed{"bayer_14bit_one_block", false, 14, 768, 12, false},
                              FujiSeed{"bayer_12bit_partial_second_block", false, 12, 1000, 6, true}})
        ok = write(seeds + "/" + s.name + ".bin", fujiSeed(s)) && ok;

    for (const rawtest::HostileFile& file : rawtest::hostileFiles())
        ok = write(reproducers + "/" + file.name, file.bytes) && ok;
    // A source cut short inside its data, as a file that shrinks while it is read leaves it.
    rawtest::DngSpec spec;
    spec.width = 64;
    spec.height = 48;
    std::vector<std::uint8_t> cut = rawtest::buildDng(spec).bytes;
    cut.resize(cut.size() - 2000);
    ok = write(reproducers + "/dng_cut_inside_its_data.dng", cut) && ok;
    return ok ? 0 : 1;
}
