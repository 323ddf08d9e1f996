// Fuzz target for a whole conversion: the input is written as a source file into a scratch
// folder, classified by a worker as the analysis pass does, then converted to a DNG in that
// folder twice, as plain 16-bit samples and as float samples with black subtraction, channel
// equalisation, a crop, the maker notes and a grey preview. The smallest frame a conversion
// takes is 1024 x 512, so the seeds are compressed DNGs of that size. Every DNG written must
// carry possible levels (a white level within its samples' range, every black below it); one
// that does not stops the run.

#include "dng_file_check.h"
#include "processing_thread.h"
#include "records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Scratch {
    QTemporaryDir folder;
    Orvane_ProcessingThread worker{1, 1, false};
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

constexpr int kFlagSets[2] = {
    JobCompressLossless | JobOverwriteExisting,
    JobOverwriteExisting | JobFloatData | JobSubtractBlack | JobSuppressMosaic | JobEqualize |
        JobCropArea | JobCopyMakernotes | JobConvertPreview | JobMonochromePreview,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Scratch& s = scratch();
    const QString source = s.folder.path() + QStringLiteral("/source.dng");
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ORV_data_item item;
    item.fullPath = source;
    s.worker.runMetadataOnce(item);
    for (const int flags : kFlagSets) {
        ORV_job_item job(source, 1);
        job.flags = flags;
        job.outputDir = s.folder.path();
        job.outputFileName = QStringLiteral("converted");
        job.cropTopLeft = QPoint(8, 6);
        job.cropBottomRight = QPoint(10, 4);
        s.worker.runOnce(job);
        const QString written = s.folder.path() + QStringLiteral("/converted.dng");
        if (QFile::exists(written)) {
            const std::string fault =
                dng_test::rawLevelFault(QFile::encodeName(written).toStdString());
            if (!fault.empty()) {
                std::fprintf(stderr, "impossible levels written: %s\n", fault.c_str());
                std::abort();
            }
            QFile::remove(written);
        }
    }
    for (const QString& name : QDir(s.folder.path()).entryList(QDir::Files))
        QFile::remove(s.folder.path() + QLatin1Char('/') + name);
    return 0;
}
