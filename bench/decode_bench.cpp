// Decoding speed: open and unpack of each decodable sample, of a synthetic 24-megapixel
// lossless-JPEG DNG (6000 x 4000, 14 bits, 256 x 256 tiles) and of the Blackmagic sample with
// DCT-compressed tiles in place of its lossless ones, at one thread and at all threads,
// reported as "MP/s CPU" and "MP/s wall"; in the same run dcraw -D -4 -T -c of the same files,
// and at the end the ratio of our single-thread and all-thread speed to dcraw's.
//
//   decode_bench [benchmark options]   (ORVANE_SAMPLES_DIR points at the samples)

#include "raw/kavorin.h"

#include "support/synthetic_dng.h"
#ifdef ORVANE_BENCH_DCT_DNG
#include "synth/dct_jpeg_encoder.h"
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Input {
    std::string name;
    std::string path;
};

std::vector<Input> g_inputs;
std::map<std::string, double> g_ours1, g_oursAll, g_dcraw; // best MP/s wall per input

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string samplesDir() {
    const char* env = std::getenv("ORVANE_SAMPLES_DIR");
    return env != nullptr && *env ? env : ORVANE_SAMPLES_DIR;
}

std::string makeSyntheticDng() {
    rawtest::DngSpec spec;
    spec.name = "synthetic_24mp";
    spec.width = 6000;
    spec.height = 4000;
    spec.bits = 14;
    spec.lossless = true;
    spec.tileWidth = 256;
    spec.tileHeight = 256;
    // Smooth data with some noise compresses like a real frame, unlike uniform random samples.
    spec.smooth = true;
    rawtest::DngFile dng = rawtest::buildDng(spec);
    const std::string path = "/tmp/orvane-decode-bench-" + std::to_string(::getpid()) + ".dng";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(dng.bytes.data()), static_cast<std::streamsize>(dng.bytes.size()));
    return path;
}

#ifdef ORVANE_BENCH_DCT_DNG
// The Blackmagic Pocket Cinema Camera's DNG with its two tiles DCT-coded (the camera's
// compressed setting), or an empty path without the sample.
std::string makeBlackmagicDctDng() {
    const std::string sample = samplesDir() + "/dng_blackmagic_pocket_twelvemonkeys.dng";
    if (::access(sample.c_str(), R_OK) != 0)
        return {};
    synth::DctJpegOptions options;
    options.quant = synth::rampQuant(2);
    const synth::SyntheticRaw file = synth::makeBlackmagicDct(synth::readBinaryFile(sample), options, 1);
    const std::string path = "/tmp/orvane-decode-bench-" + std::to_string(::getpid()) + "-dct.dng";
    synth::writeBinaryFile(path, file.bytes);
    return path;
}
#endif

void decodeOurs(benchmark::State& state, const Input& input, unsigned threads) {
    double pixels = 0, cpu = 0, wall = 0;
    for (auto _ : state) {
        Kavorin raw;
        raw.setMaxThreads(threads);
        const double c0 = cpuSeconds(), w0 = wallSeconds();
        if (raw.open_file(input.path.c_str()) != 0 || raw.unpack() != 0) {
            state.SkipWithError(raw.lastError());
            return;
        }
        cpu += cpuSeconds() - c0;
        wall += wallSeconds() - w0;
        pixels += double(raw.frameRows) * raw.frameColumns;
        benchmark::DoNotOptimize(raw.frameSamples);
    }
    state.counters["MP/s CPU"] = pixels / cpu / 1e6;
    state.counters["MP/s wall"] = pixels / wall / 1e6;
    auto& best = threads == 1 ? g_ours1[input.name] : g_oursAll[input.name];
    best = std::max(best, pixels / wall / 1e6);
}

void decodeDcraw(benchmark::State& state, const Input& input) {
    Kavorin raw;
    if (raw.open_file(input.path.c_str()) != 0) {
        state.SkipWithError(raw.lastError());
        return;
    }
    const double frame = double(raw.frameRows) * raw.frameColumns;
    const std::string command = "dcraw -D -4 -T -c '" + input.path + "' > /dev/null 2>&1";
    double pixels = 0, wall = 0;
    for (auto _ : state) {
        const double w0 = wallSeconds();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("dcraw failed");
            return;
        }
        wall += wallSeconds() - w0;
        pixels += frame;
    }
    state.counters["MP/s wall"] = pixels / wall / 1e6;
    g_dcraw[input.name] = std::max(g_dcraw[input.name], pixels / wall / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    for (const char* name : {"cr2_canon_eos30d_rawtran.cr2", "dng_blackmagic_pocket_twelvemonkeys.dng",
                             "dng_google_pixel7_small_pigallery2.dng"}) {
        const std::string path = samplesDir() + "/" + name;
        if (::access(path.c_str(), R_OK) == 0)
            g_inputs.push_back({name, path});
    }
    const std::string synthetic = makeSyntheticDng();
    g_inputs.push_back({"synthetic_24mp_ljpeg.dng", synthetic});
#ifdef ORVANE_BENCH_DCT_DNG
    const std::string dct = makeBlackmagicDctDng();
    if (!dct.empty())
        g_inputs.push_back({"blackmagic_dct_tiles.dng", dct});
#endif

    for (const Input& input : g_inputs) {
        benchmark::RegisterBenchmark(("ours/1_thread/" + input.name).c_str(),
                                     [input](benchmark::State& s) { decodeOurs(s, input, 1); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
        benchmark::RegisterBenchmark(("ours/all_threads/" + input.name).c_str(),
                                     [input](benchmark::State& s) { decodeOurs(s, input, 0); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
        benchmark::RegisterBenchmark(("dcraw/" + input.name).c_str(),
                                     [input](benchmark::State& s) { decodeDcraw(s, input); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(synthetic.c_str());
#ifdef ORVANE_BENCH_DCT_DNG
    if (!dct.empty())
        std::remove(dct.c_str());
#endif

    std::printf("\n%-42s %12s %12s %12s %10s %10s\n", "file", "ours 1 thr", "ours all", "dcraw", "x (1 thr)", "x (all)");
    for (const Input& input : g_inputs) {
        const double dcraw = g_dcraw[input.name];
        std::printf("%-42s %9.1f MP/s %7.1f MP/s %7.1f MP/s %9.1fx %9.1fx\n", input.name.c_str(),
                    g_ours1[input.name], g_oursAll[input.name], dcraw,
                    dcraw > 0 ? g_ours1[input.name] / dcraw : 0.0, dcraw > 0 ? g_oursAll[input.name] / dcraw : 0.0);
    }
    return 0;
}
