// Decoding Fujifilm RAF files of an X-Trans body's full size (6160 x 4032, 24.8 MP, 14 bits):
// uncompressed 16-bit words and the lossless compressed stream (9 blocks), through open_file
// and unpack on 1 thread and on all threads, in megapixels per second of CPU and wall time. In
// the same run dcraw -D -4 -T -c decodes the uncompressed file; dcraw cannot read the
// compressed one, so it has no comparison.

#include "raw/kavorin.h"

#include "support/fuji_compressed_encoder.h"
#include "support/raf_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::uint16_t kColumns = 6160;
constexpr std::uint16_t kRows = 4032;

// Smooth gradients with noise that grows with the signal, as in a real exposure.
std::vector<std::uint16_t> makeFrame() {
    std::vector<std::uint16_t> frame(std::size_t(kColumns) * kRows);
    std::uint32_t state = 2024;
    for (std::uint32_t row = 0; row < kRows; ++row)
        for (std::uint32_t col = 0; col < kColumns; ++col) {
            state = state * 1664525u + 1013904223u;
            const double x = col / double(kColumns), y = row / double(kRows);
            const double signal = 1024 + 9000 * (0.5 + 0.5 * std::sin(6 * x + 3 * y));
            const double noise = std::sqrt(signal) * ((((state >> 8) & 0xFFFF) / 65535.0) - 0.5) * 3.4;
            frame[std::size_t(row) * kColumns + col] =
                static_cast<std::uint16_t>(std::min(16383.0, std::max(0.0, signal + noise)));
        }
    return frame;
}

std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = "/tmp/orvane-bench-" + std::to_string(::getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Files {
    std::string uncompressed, compressed;
    Files() {
        const auto frame = makeFrame();
        rawtest::RafBody body = rawtest::xt2Body(kColumns, kRows);
        uncompressed = writeTemp("xt2.raf", rawtest::buildRaf(body, frame));
        std::array<std::uint8_t, 36> tile{};
        for (unsigned i = 0; i < 36; ++i)
            tile[i] = static_cast<std::uint8_t>(rawtest::bodyColor(body, i / 6, i % 6));
        body.samples = rawtest::RafSamples::Compressed;
        compressed = writeTemp("xt2-compressed.raf",
                               rawtest::buildRafWithPayload(
                                   body, rawtest::encodeFujiCompressed(frame, kColumns, kRows,
                                                                       true, tile, 14)));
    }
    ~Files() {
        std::remove(uncompressed.c_str());
        std::remove(compressed.c_str());
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// MP/s wall: megapixels per second of elapsed time; MP/s CPU: per second of processor time
// summed over all threads of the process.
void decode(benchmark::State& state, const std::string& path, unsigned threads) {
    const double megapixels = kColumns * double(kRows) / 1e6;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        Kavorin raw;
        raw.setMaxThreads(threads);
        if (raw.open_file(path.c_str()) != 0 || raw.unpack() != 0) {
            state.SkipWithError(raw.lastError());
            return;
        }
        benchmark::DoNotOptimize(raw.frameSamples);
        cpu += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double total = megapixels * double(state.iterations());
    state.counters["MP/s wall"] = total / wall;
    state.counters["MP/s CPU"] = total / cpu;
}

void uncompressedOneThread(benchmark::State& s) { decode(s, files().uncompressed, 1); }
void uncompressedAllThreads(benchmark::State& s) { decode(s, files().uncompressed, 0); }
void compressedOneThread(benchmark::State& s) { decode(s, files().compressed, 1); }
void compressedAllThreads(benchmark::State& s) { decode(s, files().compressed, 0); }

// dcraw's raw dump of the uncompressed file, timed by wall clock.
void dcrawUncompressed(benchmark::State& state) {
    const std::string command = "dcraw -D -4 -T -c '" + files().uncompressed + "' >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("dcraw failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MP/s wall"] =
        benchmark::Counter(kColumns * double(kRows) / 1e6 * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(uncompressedOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uncompressedAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(compressedOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(compressedAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dcrawUncompressed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
