// Converts a batch of real camera files (default options without the monochrome check, which
// refuses colour samples; lossless) with 1 and with 4 pool workers, and decodes the same files
// with `dcraw -D -4 -T` in the same run; prints megapixels per second and the ratios.
//   convert_bench [FILE...]   (default: the decodable samples)

#include "processing_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Each file is converted and decoded this many times, and main multiplies its megapixel total by
// the same count so that the rates match the work done.
constexpr int kRepeats = 4;

double batchSeconds(const QStringList& files, int workers, const QString& outputDir) {
    Orvane_ProcessingController controller(workers + 1);
    controller.setRuningThreads(workers);
    ORV_job_list jobs;
    // The running row number names each output, so files from different repeats never collide;
    // JobOverwriteExisting lets the second batch write over the first batch's files in the same
    // directory.
    int row = 0;
    for (int repeat = 0; repeat < kRepeats; ++repeat)
        for (const QString& file : files) {
            ORV_job_item job(file, row);
            job.flags = JobCompressLossless | JobSubtractBlack | JobOverwriteExisting | JobCopyMakernotes;
            job.outputDir = outputDir;
            job.outputFileName = QStringLiteral("out-%1.dng").arg(row++);
            jobs.append(job);
        }
    QEventLoop loop;
    QObject::connect(&controller, &Orvane_ProcessingController::processingFinished, &loop,
                     &QEventLoop::quit);
    // The timer starts before submitQueue, so queueing time counts as well; loop.exec blocks until
    // processingFinished quits the loop.
    QElapsedTimer timer;
    timer.start();
    controller.submitQueue(jobs);
    controller.runQueue();
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

double dcrawSeconds(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    for (int repeat = 0; repeat < kRepeats; ++repeat)
        for (const QString& file : files) {
            QProcess dcraw;
            // The decoded image goes to stdout because of -c and is thrown away, so only process
            // start and decoding are timed.
            dcraw.setStandardOutputFile(QProcess::nullDevice());
            dcraw.start(QStringLiteral("dcraw"), {QStringLiteral("-D"), QStringLiteral("-4"),
                                                   QStringLiteral("-T"), QStringLiteral("-c"), file});
            // Each dcraw runs to completion before the next starts, with no timeout and no check
            // of its exit status.
            dcraw.waitForFinished(-1);
        }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList files = application.arguments().mid(1);
    if (files.isEmpty()) {
        const QString samples = QStringLiteral(ORVANE_SAMPLES_DIR);
        files = QStringList{samples + QStringLiteral("/cr2_canon_eos30d_rawtran.cr2"),
                 samples + QStringLiteral("/dng_blackmagic_pocket_twelvemonkeys.dng")};
    }
    // Frame sizes of the default samples, in megapixels.
    double megapixels = 0;
    // Frame size is picked by file-name prefix. The CR2 counts as 3596 x 2360 = 8.49 MP and any
    // other file as 1952 x 1112 = 2.17 MP, so the two defaults give 10.66 MP per pass and 42.6 MP
    // after the repeats.
    for (const QString& file : files)
        megapixels += QFileInfo(file).fileName().startsWith(QLatin1String("cr2_canon_eos30d"))
                          ? 3596.0 * 2360.0 / 1e6
                          : 1952.0 * 1112.0 / 1e6;
    megapixels *= kRepeats;

    // Both batches write into this directory, which is removed when it goes out of scope.
    QTemporaryDir output;
    const double one = batchSeconds(files, 1, output.path());
    const double four = batchSeconds(files, 4, output.path());
    const double dcraw = dcrawSeconds(files);
    std::printf("convert, 1 worker : %7.1f MP/s\n", megapixels / one);
    std::printf("convert, 4 workers: %7.1f MP/s\n", megapixels / four);
    std::printf("dcraw -D -4 -T    : %7.1f MP/s\n", megapixels / dcraw);
    // Both sides process the same megapixels, so dcraw's seconds over ours is our speed over
    // dcraw's; a value above 1 means the converter is faster.
    std::printf("ratios: 1 worker / dcraw %.2f, 4 workers / dcraw %.2f\n", dcraw / one, dcraw / four);
    return 0;
}
