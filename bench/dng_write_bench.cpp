// Writing a 24-megapixel 14-bit frame as a DNG: lossless JPEG (16-bit) and deflate (float), with
// a plain host (1 thread) and a threaded host (4 threads), in megapixels per second of wall
// time. Also the single-thread speed of the two tile encoders and the size and speed of deflate
// levels on float tiles, from which the writer's level was chosen.

#include "dng_threaded_host.h"

#include "dng/dng_image_writer.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_negative.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_tag_types.h"
#include "dng/writer/deflate_fp.h"
#include "dng/writer/ljpeg_encoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

// A 14-bit frame with the structure of a real exposure: smooth gradients, a 2 x 2 pattern of
// channel gains, and photon noise that grows with the signal.
std::vector<std::uint16_t> makeFrame() {
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    std::uint32_t state = 2024;
    for (std::uint32_t row = 0; row < kHeight; ++row)
        for (std::uint32_t col = 0; col < kWidth; ++col) {
            state = state * 1664525u + 1013904223u;
            const double x = col / double(kWidth), y = row / double(kHeight);
            const double signal = 800 + 9000 * (0.5 + 0.5 * std::sin(6 * x + 3 * y)) * (0.6 + 0.4 * ((row ^ col) & 1));
            const double noise = std::sqrt(signal) * ((((state >> 8) & 0xFFFF) / 65535.0) - 0.5) * 3.4;
            frame[static_cast<std::size_t>(row) * kWidth + col] =
                static_cast<std::uint16_t>(std::min(16383.0, std::max(0.0, signal + noise)));
        }
    return frame;
}

const std::vector<std::uint16_t>& frame() {
    static const std::vector<std::uint16_t> data = makeFrame();
    return data;
}

std::unique_ptr<dng_negative> makeNegative(dng_host& host, bool isFloat) {
    auto image = std::make_unique<dng_simple_image>(dng_rect(kHeight, kWidth), 1,
                                                    isFloat ? ttFloat : ttShort, host.Allocator());
    dng_pixel_buffer pixels;
    image->GetPixelBuffer(pixels);
    const auto& samples = frame();
    for (std::uint32_t row = 0; row < kHeight; ++row)
        for (std::uint32_t col = 0; col < kWidth; ++col) {
            const std::uint16_t v = samples[static_cast<std::size_t>(row) * kWidth + col];
            const auto r = static_cast<std::int32_t>(row);
            const auto c = static_cast<std::int32_t>(col);
            if (isFloat)
                *pixels.DirtyPixel_real32(r, c) = static_cast<float>(v);
            else
                *pixels.DirtyPixel_uint16(r, c) = v;
        }
    auto negative = host.Make_dng_negative();
    negative->SetColorChannels(1);
    negative->SetWhiteLevel(16383);
    negative->SetBlackLevel(512);
    negative->SetModelName("Benchmark camera");
    negative->SetStage1Image(std::move(image));
    return negative;
}

void setRate(benchmark::State& state, double bytes) {
    const double pixels = static_cast<double>(kWidth) * kHeight;
    state.counters["MP/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/pixel"] = bytes / pixels;
}

void BM_WriteDng(benchmark::State& state) {
    const bool isFloat = state.range(0) != 0;
    const auto threads = static_cast<std::int32_t>(state.range(1));
    std::unique_ptr<dng_host> host;
    if (threads > 1)
        host = std::make_unique<dng_threaded_host>(threads);
    else
        host = std::make_unique<dng_host>();
    auto negative = makeNegative(*host, isFloat);
    double bytes = 0;
    for (auto _ : state) {
        dng_memory_stream stream(host->Allocator(), nullptr, 1 << 20);
        dng_image_writer writer;
        writer.WriteDNG(*host, stream, *negative, negative->Metadata());
        bytes = static_cast<double>(stream.Length());
    }
    setRate(state, bytes);
}
BENCHMARK(BM_WriteDng)
    ->ArgNames({"float", "threads"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The lossless JPEG encoder alone, one thread, every 256 x 256 tile of the frame.
void BM_LjpegEncodeOneThread(benchmark::State& state) {
    const auto& samples = frame();
    dng_detail::LjpegEncoder encoder;
    std::vector<std::uint8_t> out;
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::uint32_t top = 0; top < kHeight; top += 256)
            for (std::uint32_t left = 0; left < kWidth; left += 256) {
                out.clear();
                const std::uint32_t w = std::min(256u, kWidth - left);
                const std::uint32_t h = std::min(256u, kHeight - top);
                encoder.encode(&samples[static_cast<std::size_t>(top) * kWidth + left], kWidth, w, h,
                               256, 256, 16, out);
                bytes += static_cast<double>(out.size());
            }
    }
    setRate(state, bytes);
}
BENCHMARK(BM_LjpegEncodeOneThread)->Unit(benchmark::kMillisecond);

// Deflate of float tiles at a zlib level, one thread: size against speed.
void BM_DeflateFloatLevel(benchmark::State& state) {
    const auto& samples = frame();
    std::vector<float> floats(samples.begin(), samples.end());
    dng_detail::DeflateFpEncoder encoder(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out;
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::uint32_t top = 0; top < kHeight; top += 256)
            for (std::uint32_t left = 0; left < kWidth; left += 256) {
                out.clear();
                const std::uint32_t w = std::min(256u, kWidth - left);
                const std::uint32_t h = std::min(256u, kHeight - top);
                encoder.encode(&floats[static_cast<std::size_t>(top) * kWidth + left], kWidth, w, h,
                               256, 256, out);
                bytes += static_cast<double>(out.size());
            }
    }
    setRate(state, bytes);
}
BENCHMARK(BM_DeflateFloatLevel)->ArgName("level")->Arg(1)->Arg(3)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
