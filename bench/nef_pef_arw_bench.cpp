// Decode speed of the Nikon, Pentax and Sony decoders on 24-megapixel files in the cameras'
// layouts (the real D7100 and SLT-A55V headers with generated payloads, a Pentax file with its
// maker-note table), side by side with `dcraw -D -4 -T -c` of the same file in the same run.
// Counters: "MP/s CPU" and "MP/s wall" at one thread and at all threads; after the runs a table
// gives each decoder's speed against dcraw's.
//   nef_pef_arw_bench [SAMPLES_DIR] [google benchmark flags]

#include "raw/kavorin.h"
#include "synth/synthetic_raw.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One generated file in the temporary folder; its megapixels come from width times height over a
// million, so 6000 x 4000 gives 24.0.
struct BenchFile {
    std::string name;
    std::string path;
    double megapixels = 0;
};

// The list is filled in full before any benchmark is registered and never grows afterwards, so the
// element addresses handed to RegisterBenchmark stay valid for the whole run.
std::vector<BenchFile>& files() {
    static std::vector<BenchFile> list;
    return list;
}

// Best wall-clock megapixels per second of each decoder, for the closing table.
std::map<std::string, double>& best() {
    static std::map<std::string, double> table;
    return table;
}

// std::map's operator[] starts a new key at 0, so the first positive rate always replaces it;
// later runs of the same key keep only the highest.
void record(const std::string& key, double mpPerSecond) {
    double& b = best()[key];
    if (mpPerSecond > b) b = mpPerSecond;
}

// A fresh decoder is built in each iteration, so both open_file and unpack are timed. std::clock
// counts processor time summed over all threads of the process, so with several threads the CPU
// rate drops below the wall rate.
void decodeOurs(benchmark::State& state, const BenchFile* file, unsigned threads) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        const auto w0 = std::chrono::steady_clock::now();
        Kavorin k;
        k.setMaxThreads(threads);
        // Returning here skips the counters and record, so the key keeps 0; if this is the
        // one-thread run, the file's row is left out of the closing table.
        if (k.open_file(file->path.c_str()) != 0 || k.unpack() != 0) {
            state.SkipWithError(k.lastError());
            return;
        }
        benchmark::DoNotOptimize(k.frameSamples);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    }
    // Rates are total megapixels over total time: 24 MP decoded 10 times in 2.0 s of wall time
    // gives 120 MP/s.
    const double n = static_cast<double>(state.iterations());
    state.counters["MP/s CPU"] = file->megapixels * n / cpu;
    state.counters["MP/s wall"] = file->megapixels * n / wall;
    record(file->name + (threads == 1 ? " ours 1 thread" : " ours all threads"), file->megapixels * n / wall);
}

void decodeDcraw(benchmark::State& state, const BenchFile* file) {
    double wall = 0;
    // The path is quoted for the shell, and dcraw's output and messages are discarded, so only its
    // elapsed time counts.
    const std::string cmd = "dcraw -D -4 -T -c '" + file->path + "' > /dev/null 2>&1";
    for (auto _ : state) {
        const auto w0 = std::chrono::steady_clock::now();
        // A nonzero exit status stops this benchmark before record, which leaves dcraw's entry at
        // 0; the table then shows "(cannot read)".
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("dcraw failed");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["MP/s wall"] = file->megapixels * static_cast<double>(state.iterations()) / wall;
    record(file->name + " dcraw", file->megapixels * static_cast<double>(state.iterations()) / wall);
}

} // namespace

int main(int argc, char** argv) {
    std::string samples = synth::samplesDir(ORVANE_SAMPLES_DIR);
    // A first argument that does not start with '-' replaces the samples folder and is removed, so
    // Google Benchmark never sees it.
    if (argc > 1 && argv[1][0] != '-') {
        samples = argv[1];
        --argc;
        ++argv;
    }
    // The process id in the folder name keeps parallel runs from writing over each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvane_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    try {
        const auto d7100 = synth::readBinaryFile(samples + "/nef_nikon_d7100_truncated_imagemeta.nef");
        const auto a55 = synth::readBinaryFile(samples + "/arw_sony_slt-a55v_truncated_imagemeta.arw");
        const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
        std::vector<synth::SyntheticRaw> made = {
            synth::makeNef(d7100, synth::NefKind::Lossless14, 1),
            synth::makeNef(d7100, synth::NefKind::Lossy14Split, 2),
            synth::makePef(synth::PefKind::Huffman14MakerTable, 6000, 4000, 3, jpeg),
            synth::makeArwCompressed(a55, 4, {6016, 4000}),
            synth::makeArwUncompressed(a55, 14, 5, {6016, 4000}),
            synth::makeArwLosslessTiles(6000, 4000, 14, 6, jpeg),
        };
        for (synth::SyntheticRaw& m : made) {
            BenchFile f;
            f.name = m.name;
            f.path = (dir / (m.name + ".raw")).string();
            f.megapixels = static_cast<double>(m.width) * m.height / 1e6;
            synth::writeBinaryFile(f.path, m.bytes);
            files().push_back(std::move(f));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot build the benchmark files: %s\n", e.what());
        return 1;
    }
    for (const BenchFile& f : files()) {
        // A thread count of 1 means one thread and 0 means all threads. Each decoder run lasts at
        // least one second; dcraw is held to two iterations.
        benchmark::RegisterBenchmark((f.name + "/ours/1thread").c_str(), decodeOurs, &f, 1u)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
        benchmark::RegisterBenchmark((f.name + "/ours/allthreads").c_str(), decodeOurs, &f, 0u)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
        benchmark::RegisterBenchmark((f.name + "/dcraw").c_str(), decodeDcraw, &f)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    }
    // Initialize must follow registration; it takes its own flags out of argc and argv, including
    // any filter.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-34s %14s %14s %14s %10s\n", "file", "1 thread MP/s", "all MP/s", "dcraw MP/s", "ratio");
    for (const BenchFile& f : files()) {
        const double one = best()[f.name + " ours 1 thread"];
        const double all = best()[f.name + " ours all threads"];
        const double dcraw = best()[f.name + " dcraw"];
        // Lookups with operator[] give 0 for keys that were never recorded.
        if (one <= 0)
            continue; // filtered out of this run
        // The ratio is the one-thread speed over dcraw's: 90 against 30 MP/s prints 3.0x.
        if (dcraw > 0)
            std::printf("%-34s %14.1f %14.1f %14.1f %9.1fx\n", f.name.c_str(), one, all, dcraw, one / dcraw);
        else
            std::printf("%-34s %14.1f %14.1f %14s %10s\n", f.name.c_str(), one, all, "(cannot read)", "-");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
