// What the second read of a source costs: the whole-file read is compared with the file read
// again through the same descriptor (from the page cache), so that a write during the read shows
// on any file system. On the 24-megapixel NEF (the real D7100 header with a generated 14-bit
// lossless payload) it times the library's whole-file read step with its checks, the first read
// inside it (through the reader's file-call hook), and a worker's whole conversion of the file
// (default options without the monochrome check, lossless, one DNG thread); it prints the second
// read and the checks as milliseconds and as a share of the conversion.
//   source_reread_bench [SAMPLES_DIR]

#include "processing_thread.h"
#include "raw/io/read_buffer.h"
#include "raw/io/source_reader.h"
#include "synth/synthetic_raw.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRuns = 7;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::string samples = synth::samplesDir(ORVANE_SAMPLES_DIR);
    if (argc > 1)
        samples = argv[1];
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string nef = QDir(dir.path()).filePath(QStringLiteral("d7100.nef")).toStdString();
    std::uint64_t fileBytes = 0;
    double megapixels = 0;
    try {
        const auto header = synth::readBinaryFile(samples + "/nef_nikon_d7100_truncated_imagemeta.nef");
        const synth::SyntheticRaw made = synth::makeNef(header, synth::NefKind::Lossless14, 1);
        synth::writeBinaryFile(nef, made.bytes);
        fileBytes = made.bytes.size();
        megapixels = double(made.width) * made.height / 1e6;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot build the NEF: %s\n", e.what());
        return 1;
    }

    // The first read of the whole file, timed inside the step through the file-call hook.
    double firstReadSeconds = 0;
    raw::SourceReader::FileCalls calls;
    calls.pread = [&](int fd, void* out, std::size_t count, off_t offset) -> ssize_t {
        if (offset != 0 || count != fileBytes)
            return ::pread(fd, out, count, offset);
        QElapsedTimer timer;
        timer.start();
        const ssize_t got = ::pread(fd, out, count, offset);
        firstReadSeconds += timer.nsecsElapsed() / 1e9;
        return got;
    };
    std::vector<double> step, first, reread;
    raw::ReadBuffer buffer;
    raw::SourceReader::setFileCallsForTesting(&calls);
    for (int run = 0; run < kRuns + 1; ++run) {
        raw::SourceReader source;
        source.openFile(nef);
        firstReadSeconds = 0;
        QElapsedTimer timer;
        timer.start();
        source.loadWhole(buffer, UINT64_MAX);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (run == 0)
            continue; // fills the page cache
        step.push_back(seconds);
        first.push_back(firstReadSeconds);
        reread.push_back(seconds - firstReadSeconds);
    }
    raw::SourceReader::setFileCallsForTesting(nullptr);

    std::vector<double> conversion;
    Orvane_ProcessingThread worker(0, 1, false);
    for (int run = 0; run < kRuns + 1; ++run) {
        ORV_job_item job(QString::fromStdString(nef), run);
        job.flags = JobCompressLossless | JobSubtractBlack | JobOverwriteExisting;
        job.outputDir = dir.path();
        job.outputFileName = QStringLiteral("out.dng");
        QElapsedTimer timer;
        timer.start();
        worker.runOnce(job);
        if (run > 0)
            conversion.push_back(timer.nsecsElapsed() / 1e9);
    }
    if (!QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("out.dng")))) {
        std::fprintf(stderr, "the conversion wrote no DNG\n");
        return 1;
    }

    const double second = median(reread), whole = median(conversion);
    std::printf("file: D7100 NEF, %.1f MP, %llu bytes; medians of %d runs, page cache warm\n",
                megapixels, static_cast<unsigned long long>(fileBytes), kRuns);
    std::printf("whole-file read step      %8.2f ms\n", median(step) * 1e3);
    std::printf("  first read              %8.2f ms\n", median(first) * 1e3);
    std::printf("  second read and checks  %8.2f ms\n", second * 1e3);
    std::printf("conversion (one worker)   %8.2f ms\n", whole * 1e3);
    std::printf("second read / conversion  %8.2f %%\n", 100.0 * second / whole);
    return 0;
}
