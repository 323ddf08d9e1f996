// Time of the output-name checks of a batch of 10,000 jobs into a folder that holds 10,000
// files: the batch pass that settles names before the batch starts (GUI thread), and the
// worker's output-path step with its folder listings, beside the same step reading the folder
// for each job. Prints the times and how many times the folder was read.

#include "output_collisions.h"
#include "output_path.h"

#include "platform/folder_entries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kJobs = 10000;
constexpr int kFilesOnDisk = 10000;
// The per-job reading is timed on this many jobs and scaled up: at 10,000 it takes minutes.
constexpr int kPerJobSample = 500;

ORV_job_item makeJob(const QString& root, int row) {
    ORV_job_item job(QStringLiteral("%1/in/IMG_%2.CR2").arg(root).arg(row, 5, 10, QLatin1Char('0')),
                     row);
    job.flags = JobCompressLossless | JobNumberedName;
    job.outputDir = root + "/out";
    job.outputFileName = QStringLiteral("IMG_%1.dng").arg(row, 5, 10, QLatin1Char('0'));
    return job;
}

void report(const char* what, qint64 nanoseconds, int jobs, std::size_t listings) {
    std::printf("%-44s %9.1f ms  %7.2f us/job  %zu folder listings\n", what, nanoseconds / 1e6,
                nanoseconds / 1e3 / jobs, listings);
}

} // namespace

int main() {
    QTemporaryDir root;
    if (!root.isValid() || !QDir().mkpath(root.filePath("in")) ||
        !QDir().mkpath(root.filePath("out")))
        return 1;
    // Half the jobs find their name taken by a file already there.
    for (int i = 0; i < kFilesOnDisk; ++i) {
        QFile file(QStringLiteral("%1/out/IMG_%2.dng")
                       .arg(root.path())
                       .arg(2 * i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    QList<ORV_job_item> jobs;
    for (int row = 0; row < kJobs; ++row)
        jobs << makeJob(root.path(), row);

    QElapsedTimer timer;
    std::size_t before = platform::folderListingsRead();
    timer.start();
    separateOutputPaths(jobs);
    report("batch pass, 10,000 jobs", timer.nsecsElapsed(), kJobs,
           platform::folderListingsRead() - before);

    OutputFolderCache cache;
    OutputFolderListings listings(true);
    before = platform::folderListingsRead();
    timer.start();
    for (const ORV_job_item& job : jobs)
        makeOutputFilename(job, job.outputFileName, cache, listings);
    report("worker step, listings kept, 10,000 jobs", timer.nsecsElapsed(), kJobs,
           platform::folderListingsRead() - before);

    before = platform::folderListingsRead();
    timer.start();
    for (int row = 0; row < kPerJobSample; ++row)
        makeOutputFilename(jobs[row], jobs[row].outputFileName, cache);
    const qint64 sample = timer.nsecsElapsed();
    report("worker step, folder read per job, 500 jobs", sample, kPerJobSample,
           platform::folderListingsRead() - before);
    std::printf("  (scaled to 10,000 jobs: %.1f s)\n", sample / 1e9 * kJobs / kPerJobSample);
    return 0;
}
