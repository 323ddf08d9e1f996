// Whole conversions of a 24-megapixel NEF (the real D7100 header with a generated lossless
// payload) and of the EOS 30D sample, in one run:
//   - one file on one thread, Method A and Method B, beside `dcraw -D -4 -T` of the same file;
//   - single-worker mode (one file, the worker's threaded host) on 1, 2, 4 and 8 threads;
//   - the pool on 1, 2, 4 and 8 workers over a batch of 16 files, with its efficiency;
//   - 16 files through 1 and 8 dcraw processes at once, for the pool's throughput against dcraw's;
//   - peak memory per worker, from the high-water mark (VmHWM) of child processes, less that of
//     a child that converts nothing;
//   - beside each figure, the minor page faults per file and the system time (getrusage deltas
//     around the timed conversions), which count the cost of faulting fresh memory in: steady
//     on a busy machine, unlike the times.
// Each configuration runs in a child process of this program, so that every figure of memory
// is that configuration's own. Prints a table with the targets beside the figures.
//   conversion_scaling_bench [--repeats N]

#include "processing_controller.h"
#include "processing_thread.h"
#include "records.h"
#include "synth/synthetic_raw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kMethodA = JobCompressLossless | JobSubtractBlack | JobOverwriteExisting |
                         JobCopyMakernotes | JobSuppressMosaic;
constexpr int kMethodB = kMethodA | JobEqualize;
constexpr int kBatchFiles = 16;

// The process's own high-water mark of resident memory, in KiB. VmHWM belongs to the address
// space that exec made, whereas ru_maxrss also keeps the parent's size at the fork.
long peakKilobytes() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kilobytes = -1;
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "VmHWM: %ld", &kilobytes) == 1)
                break;
        std::fclose(status);
        if (kilobytes >= 0)
            return kilobytes;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Processor time (user and system) of this process, or of its ended children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Minor page faults and system time of this process (every thread) since `start`.
struct FaultCount {
    rusage start{};
    FaultCount() { getrusage(RUSAGE_SELF, &start); }
    long minorFaults() const {
        rusage now{};
        getrusage(RUSAGE_SELF, &now);
        return now.ru_minflt - start.ru_minflt;
    }
    double systemSeconds() const {
        rusage now{};
        getrusage(RUSAGE_SELF, &now);
        return seconds(now.ru_stime) - seconds(start.ru_stime);
    }
};

ORV_job_item makeJob(const QString& file, int row, int flags, const QString& outputDir) {
    ORV_job_item job(file, row);
    job.flags = flags;
    job.outputDir = outputDir;
    job.outputFileName = QStringLiteral("out-%1.dng").arg(row);
    return job;
}

// Child: one worker converts the file `repeats` times after one warm-up conversion; prints the
// fastest conversion in seconds, the process's peak memory, the processor time of the fastest
// conversion, and the minor page faults and system seconds per conversion over the repeats.
int childSingle(const QString& file, int threads, int flags, int repeats, const QString& out) {
    Orvane_ProcessingThread worker(0, threads, false);
    bool written = false;
    QObject::connect(&worker, &Orvane_ProcessingThread::itemProgress,
                     [&](int, int code, int, const QString&) { written |= code == 8; });
    worker.runOnce(makeJob(file, 0, flags, out));
    if (!written) {
        std::fprintf(stderr, "conversion of %s failed\n", qPrintable(file));
        return 1;
    }
    double best = 1e9;
    double bestCpu = 1e9;
    const FaultCount faults;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds(RUSAGE_SELF);
        worker.runOnce(makeJob(file, 0, flags, out));
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        bestCpu = std::min(bestCpu, cpuSeconds(RUSAGE_SELF) - cpu);
    }
    std::printf("%.6f %ld %.6f %.1f %.6f\n", best, peakKilobytes(), bestCpu,
                double(faults.minorFaults()) / repeats, faults.systemSeconds() / repeats);
    return 0;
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

// Child: a pool of `workers` converts the file 16 times (after a warm-up batch that gives every
// worker one job); prints the fastest batch in seconds, the process's peak memory, 0, and the
// minor page faults and system seconds per file over the timed batches. The workers give their
// buffers back at the end of every batch, as in the program, so each batch faults them in again.
int childPool(const QString& file, int workers, int flags, int repeats, const QString& out) {
    Orvane_ProcessingController controller(workers + 1);
    controller.setRuningThreads(workers);
    ORV_job_list warmUp;
    for (int i = 0; i < workers; ++i)
        warmUp.append(makeJob(file, i, flags, out));
    runBatch(controller, warmUp);
    double best = 1e9;
    const FaultCount faults;
    for (int r = 0; r < repeats; ++r) {
        ORV_job_list jobs;
        for (int i = 0; i < kBatchFiles; ++i)
            jobs.append(makeJob(file, i, flags, out));
        best = std::min(best, runBatch(controller, jobs));
    }
    const double files = double(kBatchFiles) * repeats;
    std::printf("%.6f %ld 0 %.1f %.6f\n", best, peakKilobytes(), faults.minorFaults() / files,
                faults.systemSeconds() / files);
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double peakMiB = 0;
    double cpuSeconds = 0; // processor time of the fastest conversion (single worker only)
    double faultsPerFile = 0; // minor page faults per converted file
    double systemPerFile = 0; // system seconds per converted file
};

// "faults/file N, system S s": the cost of memory faulted in, per converted file.
std::string faultText(const ChildResult& r) {
    char text[96];
    std::snprintf(text, sizeof text, "faults/file %.0f, system %.3f s/file", r.faultsPerFile,
                  r.systemPerFile);
    return text;
}

ChildResult runChild(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    const QStringList fields =
        QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    ChildResult result;
    if (child.exitCode() != 0 || fields.size() < 2) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return result;
    }
    result.seconds = fields[0].toDouble();
    result.peakMiB = fields[1].toDouble() / 1024.0;
    if (fields.size() > 2)
        result.cpuSeconds = fields[2].toDouble();
    if (fields.size() > 4) {
        result.faultsPerFile = fields[3].toDouble();
        result.systemPerFile = fields[4].toDouble();
    }
    return result;
}

// Fastest of the runs after the first: wall time and processor time.
std::pair<double, double> dcrawSeconds(const QString& file, int repeats) {
    double best = 1e9;
    double bestCpu = 1e9;
    for (int i = 0; i < repeats + 1; ++i) {
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        QProcess dcraw;
        dcraw.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        dcraw.start(QStringLiteral("dcraw"), {QStringLiteral("-D"), QStringLiteral("-4"),
                                               QStringLiteral("-T"), QStringLiteral("-c"), file});
        dcraw.waitForFinished(-1);
        if (i > 0) {
            best = std::min(best, timer.nsecsElapsed() / 1e9);
            bestCpu = std::min(bestCpu, cpuSeconds(RUSAGE_CHILDREN) - cpu);
        }
    }
    return {best, bestCpu};
}

// Wall time of `files` runs of `dcraw -D -4 -T` of the file with `processes` of them at once.
double dcrawBatchSeconds(const QString& file, int files, int processes) {
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer timer;
    timer.start();
    int started = 0;
    while (started < files || !running.empty()) {
        while (started < files && int(running.size()) < processes) {
            auto dcraw = std::make_unique<QProcess>();
            dcraw->setStandardOutputFile(QProcess::nullDevice());
            dcraw->start(QStringLiteral("dcraw"), {QStringLiteral("-D"), QStringLiteral("-4"),
                                                    QStringLiteral("-T"), QStringLiteral("-c"),
                                                    file});
            running.push_back(std::move(dcraw));
            ++started;
        }
        // A freed slot is taken at once, whichever process ends first.
        for (auto it = running.begin(); it != running.end();) {
            if ((*it)->waitForFinished(2) || (*it)->state() == QProcess::NotRunning)
                it = running.erase(it);
            else
                ++it;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

struct Subject {
    QString name;
    QString path;
    double frameMiB; // the 16-bit frame
};

void benchSubject(const Subject& subject, int repeats, const QString& out) {
    const QString reps = QString::number(repeats);
    auto single = [&](int threads, int flags) {
        return runChild({QStringLiteral("--child-single"), subject.path, QString::number(threads),
                         QString::number(flags), reps, out});
    };
    auto pool = [&](int workers) {
        // One timed batch of 16 files per pool size keeps the run short.
        return runChild({QStringLiteral("--child-pool"), subject.path, QString::number(workers),
                         QString::number(kMethodA), QStringLiteral("1"), out});
    };

    std::printf("\n== %s (16-bit frame %.1f MiB)\n", qPrintable(subject.name), subject.frameMiB);
    std::printf("%-44s %10s   %s\n", "measure", "figure", "target");
    const ChildResult a = single(1, kMethodA);
    const ChildResult b = single(1, kMethodB);
    const auto [dcraw, dcrawCpu] = dcrawSeconds(subject.path, repeats);
    std::printf("%-44s %8.3f s   <= 0.200 s (24 MP); processor time %.3f s; %s\n",
                "1 thread, Method A", a.seconds, a.cpuSeconds, faultText(a).c_str());
    std::printf("%-44s %8.3f s   <= 0.200 s (24 MP); processor time %.3f s; %s\n",
                "1 thread, Method B", b.seconds, b.cpuSeconds, faultText(b).c_str());
    std::printf("%-44s %8.3f s   processor time %.3f s\n", "dcraw -D -4 -T", dcraw, dcrawCpu);
    std::printf("%-44s %8.2f x   >= 2.5 (by processor time %.2f x)\n",
                "dcraw time / Method A time", dcraw / a.seconds, dcrawCpu / a.cpuSeconds);
    std::printf("%-44s %8.2f x   >= 2.5 (by processor time %.2f x)\n",
                "dcraw time / Method B time", dcraw / b.seconds, dcrawCpu / b.cpuSeconds);

    const ChildResult one = a;
    for (int threads : {2, 4, 8}) {
        const ChildResult r = single(threads, kMethodA);
        char label[64];
        std::snprintf(label, sizeof label, "single worker, %d threads (%.3f s)", threads, r.seconds);
        std::printf("%-44s %8.2f x   %s; %s\n", label, one.seconds / r.seconds,
                    threads == 8 ? ">= 4 x one thread" : "", faultText(r).c_str());
    }

    const ChildResult idle = runChild({QStringLiteral("--child-idle")});
    ChildResult onePool;
    double previous = 0; // the batch time of half as many workers
    double eightWorkers = 0;
    for (int workers : {1, 2, 4, 8}) {
        const ChildResult r = pool(workers);
        if (workers == 1)
            onePool = r;
        if (workers == 8)
            eightWorkers = r.seconds;
        const double speedup = onePool.seconds / r.seconds;
        char label[64];
        std::snprintf(label, sizeof label, "pool, %d workers, 16 files (%.3f s)", workers, r.seconds);
        std::printf("%-44s %8.2f x   efficiency %.2f %s; %s\n", label, speedup, speedup / workers,
                    workers > 1 ? "(target >= 0.6, quiet machine)" : "", faultText(r).c_str());
        if (workers > 1)
            std::printf("%-44s %8.2f x   >= 1 (never slower than half the workers)\n",
                        "  against half as many workers", previous / r.seconds);
        previous = r.seconds;
        const double perWorker = (r.peakMiB - idle.peakMiB) / workers;
        std::snprintf(label, sizeof label, "  peak memory per worker (%d)", workers);
        std::printf("%-44s %8.1f MiB = %.2f x frame   <= 3 x frame\n", label, perWorker,
                    perWorker / subject.frameMiB);
    }
    std::printf("%-44s %10s   target <= 4000 faults per file on 8 workers\n",
                "  (faults counted, steady under load)", "");

    // dcraw over the same 16 files, one process at a time and 8 at once, in the same run.
    const double dcrawOne = dcrawBatchSeconds(subject.path, kBatchFiles, 1);
    const double dcrawEight = dcrawBatchSeconds(subject.path, kBatchFiles, 8);
    char label[64];
    std::snprintf(label, sizeof label, "dcraw, 8 processes, 16 files (%.3f s)", dcrawEight);
    std::printf("%-44s %8.2f x   efficiency %.2f (1 process: %.3f s)\n", label,
                dcrawOne / dcrawEight, dcrawOne / dcrawEight / 8, dcrawOne);
    std::printf("%-44s %8.2f x   >= 2.8\n", "pool of 8 / 8 dcraw processes, throughput",
                dcrawEight / eightWorkers);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 7 && arguments[1] == QLatin1String("--child-single"))
        return childSingle(arguments[2], arguments[3].toInt(), arguments[4].toInt(),
                           arguments[5].toInt(), arguments[6]);
    if (arguments.size() >= 7 && arguments[1] == QLatin1String("--child-pool"))
        return childPool(arguments[2], arguments[3].toInt(), arguments[4].toInt(),
                         arguments[5].toInt(), arguments[6]);
    if (arguments.size() >= 2 && arguments[1] == QLatin1String("--child-idle")) {
        // The process as a child starts it, with a worker that converts nothing.
        Orvane_ProcessingThread worker(0, 1, false);
        std::printf("0 %ld\n", peakKilobytes());
        return 0;
    }
    int repeats = 3;
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--repeats"))
        repeats = std::max(1, arguments[2].toInt());

    QTemporaryDir work;
    const std::string samples = synth::samplesDir(ORVANE_SAMPLES_DIR);
    const std::vector<uint8_t> d7100 =
        synth::readBinaryFile(samples + "/nef_nikon_d7100_truncated_imagemeta.nef");
    const synth::SyntheticRaw nef = synth::makeNef(d7100, synth::NefKind::Lossless14, 1);
    const QString nefPath = work.path() + QStringLiteral("/d7100-24mp.nef");
    synth::writeBinaryFile(nefPath.toStdString(), nef.bytes);
    const QString out = work.path() + QStringLiteral("/out");
    QDir().mkpath(out);

    const std::vector<Subject> subjects = {
        {QStringLiteral("24 MP NEF (D7100 header, lossless payload)"), nefPath,
         nef.width * double(nef.height) * 2 / 1048576.0},
        {QStringLiteral("EOS 30D CR2 (8.5 MP)"),
         QString::fromStdString(samples + "/cr2_canon_eos30d_rawtran.cr2"),
         3596.0 * 2360.0 * 2 / 1048576.0},
    };
    std::printf("conversion_scaling_bench: best of %d runs per figure, %d logical processors\n",
                repeats, QThread::idealThreadCount());
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at the start: %.1f (wall-clock figures move with it)\n", load[0]);
    for (const Subject& subject : subjects)
        benchSubject(subject, repeats, out);
    return 0;
}
