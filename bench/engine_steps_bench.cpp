// Speed of the per-file steps that touch every sample of a 24-megapixel frame: the channel
// histogram, the zone statistics and the stage fill (16-bit with global gains, 16-bit with gain
// surfaces, float with black subtraction). Reported in megapixels per second ("MP" as a rate)
// on one thread.

#include "gain_surface.h"
#include "levels.h"
#include "records.h"
#include "stage_image.h"
#include "zone_statistics.h"

#include "dng_host.h"
#include "dng_simple_image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 4024;
constexpr int kColumns = 6048;
constexpr int kTop = 12;
constexpr int kLeft = 24;
constexpr int kVisibleRows = 4000;
constexpr int kVisibleColumns = 6000; // 24 megapixels

// A 14-bit Bayer frame: a smooth scene, slightly different channel sensitivities, sensor noise.
struct BenchFrame {
    std::vector<std::uint16_t> samples;
    RawFrameView view;
    LevelTable table;

    BenchFrame() : samples(std::size_t(kRows) * kColumns) {
        view.frameSamples = samples.data();
        view.frameRowBytes = kColumns * 2;
        view.frameRows = kRows;
        view.frameColumns = kColumns;
        view.visibleTop = kTop;
        view.visibleLeft = kLeft;
        view.visibleRows = kVisibleRows;
        view.visibleColumns = kVisibleColumns;
        view.mosaicCode = 1000;
        view.sampleMaximum = 16383;
        for (int c = 0; c < 4; ++c)
            view.blackPattern[std::size_t(c)] = 512;
        for (int n = 0; n < 36; ++n) {
            const int r = n / 6, c = n % 6;
            view.patternColor[std::size_t(n)] = r % 2 == 0 ? (c % 2 == 0 ? 0 : 1) : (c % 2 == 0 ? 3 : 2);
        }
        const double sensitivity[4] = {1.00, 0.93, 1.08, 0.97};
        std::mt19937 random(24);
        std::normal_distribution<double> noise(0.0, 25.0);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const double scene = 1500.0 + 6000.0 * (double(c) / kColumns) * (double(r) / kRows);
                const int channel = view.patternColor[std::size_t((r % 6) * 6 + c % 6)];
                const double v = 512.0 + scene * sensitivity[channel] + noise(random);
                samples[std::size_t(r) * kColumns + std::size_t(c)] =
                    std::uint16_t(v < 0 ? 0 : (v > 16383 ? 16383 : v));
            }
        }
        setupLevels(table, view, -1);
    }
};

BenchFrame& frame() {
    static BenchFrame instance;
    return instance;
}

void reportMegapixels(benchmark::State& state, double pixels) {
    state.counters["MP"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_channelHistogram(benchmark::State& state) {
    BenchFrame& f = frame();
    ChannelHistogram histogram;
    for (auto _ : state) {
        channelHistogram(histogram, f.view, f.table);
        benchmark::DoNotOptimize(histogram.data());
    }
    reportMegapixels(state, double(kVisibleRows) * kVisibleColumns);
}
BENCHMARK(BM_channelHistogram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_zoneStatistics(benchmark::State& state) {
    BenchFrame& f = frame();
    auto zones = std::make_unique<ZoneStatistics>();
    for (auto _ : state) {
        zoneStatistics(f.view, f.table, 16000, 12000, 16, *zones);
        benchmark::DoNotOptimize(zones->data());
    }
    reportMegapixels(state, double(kVisibleRows) * kVisibleColumns);
}
BENCHMARK(BM_zoneStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

// flags of the fill; range(0): 0 16-bit global gains, 1 16-bit surfaces, 2 float subtract,
// 3 float with global gains.
void BM_fillDngImage(benchmark::State& state) {
    BenchFrame& f = frame();
    static const int kFlags[4] = {
        JobSubtractBlack | JobSuppressMosaic,
        JobSubtractBlack | JobSuppressMosaic | JobEqualize,
        JobSubtractBlack | JobFloatData,
        JobSubtractBlack | JobSuppressMosaic | JobFloatData,
    };
    static const char* const kNames[4] = {"16-bit, global gains", "16-bit, gain surfaces",
                                          "float, black subtracted", "float, global gains"};
    const int flags = kFlags[state.range(0)];
    dng_host host;
    std::unique_ptr<dng_simple_image> image;
    if (!allocateImage(image, f.view, (flags & JobFloatData) != 0, host)) {
        state.SkipWithError("no memory for the stage image");
        return;
    }
    const std::array<double, 4> gains{1.08, 1.16, 1.0, 1.11};
    GainSurfaces surfaces{};
    for (int c = 0; c < 4; ++c)
        surfaces[std::size_t(c)] = GainSurface{{1e-9, 2e-6, 1e-10, -3e-6, 2e-9, gains[std::size_t(c)]}};
    // The first fill also maps the image's fresh pages; timed runs measure the fill alone.
    fillDngImage(*image, f.view, f.table, flags, gains, surfaces);
    for (auto _ : state) {
        fillDngImage(*image, f.view, f.table, flags, gains, surfaces);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kNames[state.range(0)]);
    reportMegapixels(state, double(kRows) * kColumns);
}
BENCHMARK(BM_fillDngImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
