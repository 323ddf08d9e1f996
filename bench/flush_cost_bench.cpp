// What making each DNG durable costs: the flush of the temporary's data before it takes its name
// and the flush of the folder after, on the disk of the output folder (this machine's disk
// unless --folder says otherwise). Converts a 24-megapixel NEF (the real D7100 header with a
// generated lossless payload):
//   - one worker, one file after another: the time of the two flushes per file, and the
//     conversion's wall time with the flushes and with them left out, in turn (medians);
//   - the pool of 4 and of 8 workers over batches of 16 files, with and without the flushes in
//     turn (the fastest batch of each).
// "Without" replaces the two flushes by no-ops through the file-call table; nothing else changes.
// The page cache is written out (syncfs) before each measured phase, so that no phase pays for
// another's data.
//   flush_cost_bench [--folder DIR] [--repeats N]

#include "processing_controller.h"
#include "processing_thread.h"
#include "records.h"

#include "platform/file_calls.h"
#include "synth/synthetic_raw.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFlags = JobCompressLossless | JobSubtractBlack | JobOverwriteExisting |
                       JobCopyMakernotes | JobSuppressMosaic;
constexpr int kBatchFiles = 16;

std::atomic<long long> gFileSyncNanos{0};
std::atomic<long long> gFolderSyncNanos{0};
std::atomic<int> gFileSyncs{0};

long long nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int timedSyncFile(int fd) {
    const long long start = nowNanos();
    const int result = platform::systemFileCalls().syncFile(fd);
    gFileSyncNanos += nowNanos() - start;
    ++gFileSyncs;
    return result;
}

int timedSyncFolder(int fd) {
    const long long start = nowNanos();
    const int result = platform::systemFileCalls().syncFolder(fd);
    gFolderSyncNanos += nowNanos() - start;
    return result;
}

int skippedSync(int) { return 0; }

void useFlushes(bool flush) {
    platform::FileCalls& calls = platform::fileCalls();
    calls.syncFile = flush ? timedSyncFile : skippedSync;
    calls.syncFolder = flush ? timedSyncFolder : skippedSync;
    gFileSyncNanos = gFolderSyncNanos = 0;
    gFileSyncs = 0;
}

// Writes out everything the page cache holds for the folder's file system, and empties the
// folder.
void settle(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

ORV_job_item makeJob(const QString& file, int row, const QString& outputDir, int round) {
    ORV_job_item job(file, row);
    job.flags = kFlags;
    job.outputDir = outputDir;
    job.outputFileName = QStringLiteral("out-%1-%2.dng").arg(round).arg(row);
    return job;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct SingleFigures {
    double withSeconds = 0;    // median wall time of one conversion with the flushes
    double withoutSeconds = 0; // and without them
    double fileSyncMs = 0;     // median time of the data flush of one file
    double folderSyncMs = 0;   // median time of the folder flush after its rename
    qint64 dngBytes = 0;
};

// One worker converts the file 2 x runs times, with and without the flushes in turn, so that a
// change of the machine's load weighs on both alike.
SingleFigures single(const QString& file, const QString& out, int runs) {
    Orvane_ProcessingThread worker(0, 1, false);
    worker.runOnce(makeJob(file, 0, out, 0)); // warm-up
    settle(out);
    std::vector<double> with, without, fileSyncs, folderSyncs;
    for (int i = 1; i <= 2 * runs; ++i) {
        const bool flush = i % 2 == 1;
        useFlushes(flush);
        QElapsedTimer timer;
        timer.start();
        worker.runOnce(makeJob(file, 0, out, i));
        (flush ? with : without).push_back(timer.nsecsElapsed() / 1e9);
        if (flush) {
            fileSyncs.push_back(gFileSyncNanos / 1e6);
            folderSyncs.push_back(gFolderSyncNanos / 1e6);
        }
    }
    SingleFigures figures;
    figures.withSeconds = median(with);
    figures.withoutSeconds = median(without);
    figures.fileSyncMs = median(fileSyncs);
    figures.folderSyncMs = median(folderSyncs);
    figures.dngBytes = QFileInfo(out + QStringLiteral("/out-1-0.dng")).size();
    return figures;
}

double runBatch(Orvane_ProcessingController& controller, const ORV_job_list& jobs) {
    QEventLoop loop;
    QObject::connect(&controller, &Orvane_ProcessingController::processingFinished, &loop,
                     &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    controller.submitQueue(jobs);
    controller.runQueue();
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

// The fastest of `repeats` batches of 16 files on a pool of `workers`, with and without the
// flushes in turn.
std::pair<double, double> pool(const QString& file, const QString& out, int workers, int repeats) {
    Orvane_ProcessingController controller(workers + 1);
    controller.setRuningThreads(workers);
    ORV_job_list warmUp;
    for (int i = 0; i < workers; ++i)
        warmUp.append(makeJob(file, i, out, 0));
    runBatch(controller, warmUp);
    double best[2] = {1e9, 1e9};
    for (int r = 1; r <= 2 * repeats; ++r) {
        const bool flush = r % 2 == 1;
        settle(out);
        useFlushes(flush);
        ORV_job_list jobs;
        for (int i = 0; i < kBatchFiles; ++i)
            jobs.append(makeJob(file, i, out, r));
        best[flush ? 0 : 1] = std::min(best[flush ? 0 : 1], runBatch(controller, jobs));
    }
    return {best[0], best[1]};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QString folder = QDir::currentPath();
    int repeats = 3;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--folder"))
            folder = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--repeats"))
            repeats = std::max(1, arguments[i + 1].toInt());
    }
    QTemporaryDir work(folder + QStringLiteral("/flush-cost-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(folder));
        return 1;
    }
    const std::string samples = synth::samplesDir(ORVANE_SAMPLES_DIR);
    const synth::SyntheticRaw nef =
        synth::makeNef(synth::readBinaryFile(samples + "/nef_nikon_d7100_truncated_imagemeta.nef"),
                       synth::NefKind::Lossless14, 1);
    const QString nefPath = work.path() + QStringLiteral("/d7100-24mp.nef");
    synth::writeBinaryFile(nefPath.toStdString(), nef.bytes);
    const QString out = work.path() + QStringLiteral("/out");

    std::printf("flush_cost_bench: output in %s, %d logical processors\n", qPrintable(work.path()),
                QThread::idealThreadCount());
    const int singleRuns = 4 * repeats;
    const SingleFigures one = single(nefPath, out, singleRuns);
    std::printf("\n== one worker, 24 MP NEF to a %.1f MiB DNG, median of %d files each way\n",
                one.dngBytes / 1048576.0, singleRuns);
    std::printf("%-40s %9.1f ms\n", "flush of the file's data", one.fileSyncMs);
    std::printf("%-40s %9.1f ms\n", "flush of the folder", one.folderSyncMs);
    std::printf("%-40s %9.3f s\n", "conversion with the flushes", one.withSeconds);
    std::printf("%-40s %9.3f s\n", "conversion without them", one.withoutSeconds);
    std::printf("%-40s %9.1f %%\n", "cost of the flushes",
                100.0 * (one.withSeconds - one.withoutSeconds) / one.withoutSeconds);

    std::printf("\n== pool, %d files, fastest of %d batches each way\n", kBatchFiles, repeats);
    for (int workers : {4, 8}) {
        const auto [flushed, skipped] = pool(nefPath, out, workers, repeats);
        std::printf("%d workers: %.3f s with the flushes, %.3f s without: %+.1f %% "
                    "(%+.1f ms per file)\n",
                    workers, flushed, skipped, 100.0 * (flushed - skipped) / skipped,
                    1000.0 * (flushed - skipped) / kBatchFiles);
    }
    platform::fileCalls() = platform::systemFileCalls();
    return 0;
}
