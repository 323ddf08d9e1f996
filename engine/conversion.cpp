// Orvane_ProcessingThread::runOnce: one raw file into one single-channel DNG, step by step,
// with a progress code for every step and outcome.

#include "dng_output.h"
#include "failure_reasons.h"
#include "frame_stage_image.h"
#include "jpeg_exif_info.h"
#include "kavorin_exif.h"
#include "kavorin_source_stream.h"
#include "processing_thread.h"
#include "progress_codes.h"
#include "zone_statistics.h"

#include "dng/dng_date_time.h"
#include "dng/dng_exceptions.h"
#include "dng/dng_exif.h"
#include "dng/dng_host.h"
#include "dng/dng_info.h"
#include "dng/dng_memory_stream.h"
#include "dng/dng_simple_image.h"
#include "platform/file_attributes.h"
#include "platform/file_publish.h"
#include "platform/temporary_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

const char kProductName[] = "Orvane";
const char kProgramVersion[] = "1.1.3 Release";

// Maker-note keys of the preview's EXIF that carry the lens model and serial number.
constexpr uint kLensModelKey = 0x980051;
constexpr uint kLensSerialKey = 0x980052;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The frame as the level, equalisation and fill steps read it.
RawFrameView frameView(Kavorin_EXIF& raw) {
    RawFrameView frame;
    frame.frameSamples = raw.frameSamples;
    frame.frameRowBytes = raw.frameRowBytes;
    frame.frameRows = raw.frameRows;
    frame.frameColumns = raw.frameColumns;
    frame.visibleTop = raw.visibleTop;
    frame.visibleLeft = raw.visibleLeft;
    frame.visibleRows = raw.visibleRows;
    frame.visibleColumns = raw.visibleColumns;
    frame.mosaicCode = raw.mosaicCode;
    for (int i = 0; i < 42; ++i)
        frame.blackPattern[static_cast<size_t>(i)] = raw.blackPattern[i];
    frame.blackBase = raw.blackBase;
    frame.sampleMaximum = raw.sampleMaximum;
    frame.linearMaximum = raw.linearMaximum;
    frame.zeroMeansDefective = raw.zeroMeansDefective;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column)
            frame.patternColor[static_cast<size_t>(row * 6 + column)] = raw.COLOR(row, column);
    clipVisibleArea(frame);
    return frame;
}

bool frameLargeEnough(const Kavorin& raw) {
    return raw.frameColumns >= kMinFrameColumns && raw.frameRows >= kMinFrameRows;
}

// DNG orientation code of the raw library's EXIF orientation: 0 normal, 1 rotated 90 degrees
// clockwise, 2 rotated 180 degrees, 3 rotated 90 degrees counter-clockwise.
int dngOrientation(int orientationCode) {
    switch (orientationCode) {
    case 3:
        return 2;
    case 5:
        return 3;
    case 6:
        return 1;
    default:
        return 0;
    }
}

// The EXIF of a TIFF-based source, parsed from the input the raw library has open, or null when
// the file is not TIFF-based, is damaged or changed since it was opened.
std::unique_ptr<dng_exif> exifFromSource(Kavorin& raw, dng_host& host) {
    try {
        KavorinSourceStream stream(raw, 8192);
        dng_info info;
        info.Parse(host, stream);
        return std::move(info.fExif);
    } catch (...) {
        return nullptr;
    }
}

// The times of the opened source as its descriptor gave them when it was opened.
platform::FileTimes sourceTimes(const Kavorin& raw) {
    platform::FileTimes times;
    times.valid = raw.source_times(times.lastWrite, times.creation);
    return times;
}

// The embedded preview begins with an EXIF segment directly after the JPEG start marker.
bool previewCarriesExif(const QByteArray& thumbnail) {
    return thumbnail.size() > 8192 && thumbnail.mid(6, 4) == "Exif" && thumbnail.at(10) == 0 &&
           thumbnail.at(11) == 0;
}

// Replaces exif by the one of the preview's EXIF segment and adds the lens model and serial
// number of the preview's maker notes. Failures keep what was already replaced.
void exifFromPreview(const QByteArray& thumbnail, dng_host& host,
                     std::unique_ptr<dng_exif>& exif) {
    try {
        dng_memory_stream stream(host.Allocator());
        stream.Put(thumbnail.constData() + 12, static_cast<std::uint32_t>(thumbnail.size() - 12));
        stream.SetReadPosition(0);
        dng_info info;
        info.Parse(host, stream);
        if (info.fExif)
            exif = std::move(info.fExif);

        JpegExifInfo jpeg;
        jpeg.parseJpeg(reinterpret_cast<const uchar*>(thumbnail.constData()),
                       static_cast<quint32>(thumbnail.size()));
        if (exif && tagValueKind(jpeg.tags, kLensModelKey) == TagKindText)
            exif->fLensModel.Set_SystemEncoding(
                tagText(jpeg.tags, kLensModelKey).toLocal8Bit().constData());
        if (exif && tagValueKind(jpeg.tags, kLensSerialKey) == TagKindText)
            exif->fLensSerialNumber.Set_SystemEncoding(
                tagText(jpeg.tags, kLensSerialKey).toLocal8Bit().constData());
    } catch (...) {
    }
}

// The EXIF from what the raw library read: date, exposure, aperture, make and model only. A file
// without a shot date (time 0) gets no date tags. The model is the camera's own text of the Model
// tag when the file has one, since the library's model text drops a leading maker's name.
std::unique_ptr<dng_exif> exifFromRawLibrary(Kavorin_EXIF& raw, dng_host& host) {
    constexpr uint kModelKey = 0x0110;
    std::unique_ptr<dng_exif> exif = host.Make_dng_exif();
    if (raw.shotTimeSeconds != 0)
        exif->UpdateDateTime(dng_date_time_info(
            DecodeUnixTime(static_cast<std::uint32_t>(raw.shotTimeSeconds & 0xFFFFFFFF))));
    exif->SetExposureTime(raw.exposureSeconds, true);
    exif->SetFNumber(raw.apertureFNumber);
    const QString cameraModel = tagText(raw.exifStore.tags, kModelKey);
    if (cameraModel.isEmpty())
        exif->fModel.Set_SystemEncoding(raw.modelText);
    else
        exif->fModel.Set_SystemEncoding(cameraModel.toLatin1().constData());
    exif->fMake.Set_SystemEncoding(raw.makeText);
    return exif;
}

// Where the finished temporary file went: its final path, or empty with the refusal code when
// the job's policy keeps a file that another writer created under the name meanwhile. A non-zero
// unconfirmedError: the file has its final name, but the folder flush that makes the name last
// failed with this errno, so the name may not survive a power cut.
struct PublishOutcome {
    QString path;
    int refusalCode = 0;
    int unconfirmedError = 0;
};

// Moves the finished temporary file to its output name. Under the overwrite policy it replaces
// whatever has that name; under the skip and numbered-name policies it never replaces a file,
// and a name taken since the path was chosen is handled as if that file had been there from the
// start: skip refuses (ProgressAlreadyExists), the numbered-name policy takes the next free
// number of the same name, IMG-(2).dng after IMG-(1).dng, within the same nine numbers
// (ProgressNoNumberedName when none is free).
PublishOutcome publishOutput(const ORV_job_item& job, const QString& path,
                             platform::TemporaryFile& temporary,
                             OutputFolderListings& listings) {
    const bool replace = (job.flags & JobOverwriteExisting) != 0;
    QString target = path;
    for (int attempt = 0; attempt < 10; ++attempt) {
        switch (temporary.publish(localPath(target), replace)) {
        case platform::PublishResult::Published:
            listings.notePresent(target);
            return {target, 0};
        case platform::PublishResult::NameUnconfirmed:
            listings.notePresent(target);
            return {target, 0, temporary.error()};
        case platform::PublishResult::Failed:
            if (temporary.nameReplaced())
                throw std::runtime_error(
                    "Another file took the temporary file's name before it was published");
            // EXDEV: the folder's path no longer names the folder the file was written in.
            if (temporary.error() == EXDEV)
                throw std::runtime_error(
                    "The output folder was replaced while the file was written");
            // The errno of the failed flush or move says why (e.g. a refused name).
            throw std::system_error(temporary.error(), std::generic_category(),
                                    "the finished file could not be moved to its name");
        case platform::PublishResult::NameTaken:
            listings.notePresent(target);
            break;
        }
        if (!(job.flags & JobNumberedName))
            return {QString(), ProgressAlreadyExists};
        const OutputPathResult next = nextNumberedPath(job, QFileInfo(target).path(), listings);
        target = next.path;
        if (target.isEmpty())
            return {QString(), next.reports.isEmpty() ? int(ProgressNoNumberedName)
                                                      : next.reports.first().code};
    }
    return {QString(), ProgressNoNumberedName};
}

} // namespace

void Orvane_ProcessingThread::runOnce(ORV_job_item job) {
    const int row = job.index;
    std::unique_ptr<dng_exif> exif;

    auto finish = [&]() {
        // The image reads the frame: it goes before the frame.
        stageImage.reset();
        rawDecoder->recycle();
        exif.reset();
        emit processingFinished(workerId);
        pumpEvents();
    };

    report(ProgressStarted, row, QString());

    const OutputPathResult chosen = chooseOutputPath(job, job.outputFileName);
    const QString path = chosen.path;
    // The name of the existing file this job would replace; reported (ProgressOverwriting) only
    // once the new file has actually taken its place, so a failed write never claims to have
    // overwritten it.
    QString replacedName;
    for (const ProgressReport& progress : chosen.reports)
        if (progress.code == ProgressOverwriting)
            replacedName = progress.text;
    if (path.isEmpty()) {
        // Without the skip or numbered-name policy, whose codes end such a job, this one ends
        // it. So does a job whose path was refused without any code (one without exactly one
        // existing-file policy that meets an existing output): every job ends with a code.
        const bool refused = std::any_of(
            chosen.reports.cbegin(), chosen.reports.cend(),
            [](const ProgressReport& progress) { return progress.code != ProgressOverwriting; });
        if ((job.flags & (JobSkipExisting | JobNumberedName)) == 0 || !refused)
            emit itemProgress(workerId, ProgressNoOutputPath, row, QString(), QString());
        pumpEvents();
        finish();
        return;
    }
    const QString outputName = QFileInfo(path).fileName();
    const QString sourceName = QFileInfo(job.inputPath).fileName();
    report(ProgressOutputTo, row, outputName);
    // The argument of a decode failure: the source's name, and why when it changed meanwhile or
    // is larger than the library reads into memory (with the file's size and the limit).
    auto decodeFailure = [&](int result = Kavorin::kOk) {
        if (rawDecoder->source_changed())
            return sourceChangedArgument(sourceName);
        std::uint64_t size = 0, limit = 0;
        if (result == Kavorin::kErrorTooLarge && rawDecoder->source_over_limit(size, limit))
            return sourceTooLargeArgument(sourceName, size, limit);
        return sourceName;
    };
    // Why the decode failed, for the tooltip and the log: the file is empty or ends early, the
    // frame's size when it is too small to convert, else the library's own text (a frame over
    // the size limits: "... exceeds the limits"). A source that changed or is over the buffer
    // limit says so in the argument already, and the reason does not say it again.
    auto decodeReason = [&](int result) {
        if (rawDecoder->source_changed())
            return QString();
        const QString sourceReason = sourceFaultReason(rawDecoder->source_fault());
        if (!sourceReason.isEmpty())
            return sourceReason;
        std::uint64_t size = 0, limit = 0;
        if (result == Kavorin::kErrorTooLarge && rawDecoder->source_over_limit(size, limit))
            return QString();
        if (result == Kavorin::kOk && !frameLargeEnough(*rawDecoder))
            return smallFrameReason(rawDecoder->frameColumns, rawDecoder->frameRows);
        if (result == Kavorin::kOk && rawDecoder->frameSamples == nullptr)
            return QStringLiteral("the frame holds no samples");
        return reasonFromMessage(QString::fromUtf8(rawDecoder->lastError()));
    };

    // The source is opened once: its times, its EXIF, its embedded JPEG and its frame all come
    // from this open, so a file put in its place later is never read. A file the system does
    // not let us open (missing, no permission) is ProgressCouldNotOpen; one that opens but is no
    // raw image, ProgressCouldNotDecode.
    rawDecoder->imageIndex = 0;
    rawDecoder->recycle();
    const int opened =
        rawDecoder->open_file(localPath(job.inputPath).c_str(), Kavorin::kDefaultBufferLimit);
    if (opened == Kavorin::kErrorOpen) {
        reportFailure(ProgressCouldNotOpen, row, sourceName, openFailureReason(*rawDecoder));
        finish();
        return;
    }
    if (opened != 0 || !frameLargeEnough(*rawDecoder)) {
        reportFailure(ProgressCouldNotDecode, row, decodeFailure(opened), decodeReason(opened));
        finish();
        return;
    }
    reachStep(ConversionStep::Opened);
    const platform::FileTimes times = sourceTimes(*rawDecoder);

    exif = exifFromSource(*rawDecoder, *dngHost);
    reachStep(ConversionStep::ExifRead);

    const int orientation = dngOrientation(rawDecoder->orientationCode);
    QString model = QString::fromUtf8(rawDecoder->modelText);
    const QString make =
        job.makerString.isEmpty() ? QString::fromUtf8(rawDecoder->makeText) : job.makerString;
    rawDecoder->unpack_thumb();
    // The embedded JPEG is read where the raw library keeps it, until finish() recycles it.
    QByteArray thumbnail;
    if (rawDecoder->thumbKind == 1 && rawDecoder->thumbSize != 0 && rawDecoder->thumbBytes)
        thumbnail = QByteArray::fromRawData(reinterpret_cast<const char*>(rawDecoder->thumbBytes),
                                            static_cast<int>(rawDecoder->thumbSize));
    reachStep(ConversionStep::ThumbnailRead);

    if ((job.flags & (JobModelPrepend | JobModelAppend | JobModelReplace)) != 0 &&
        !job.modelString.isEmpty()) {
        if (job.flags & JobModelPrepend)
            model = job.modelString + model;
        else if (job.flags & JobModelAppend)
            model = model + job.modelString;
        else
            model = job.modelString;
    }

    if ((!exif || rawDecoder->exifStore.flags == 3) && previewCarriesExif(thumbnail))
        exifFromPreview(thumbnail, *dngHost, exif);

    const ExifTagStore makerNoteBundle = rawDecoder->exifStore;

    if (!exif)
        exif = exifFromRawLibrary(*rawDecoder, *dngHost);

    report(ProgressDecoding, row, sourceName);
    rawDecoder->setMaxThreads(decodeThreads.load());
    const int unpacked = rawDecoder->unpack();
    if (unpacked != 0 || !frameLargeEnough(*rawDecoder) || rawDecoder->frameSamples == nullptr) {
        reportFailure(ProgressCouldNotDecode, row, decodeFailure(unpacked), decodeReason(unpacked));
        finish();
        return;
    }
    report(ProgressDecoded, row, sourceName);
    reachStep(ConversionStep::Unpacked);

    RawFrameView frame = frameView(*rawDecoder);
    removeZeroPixels(frame);

    setupLevels(levelTable, frame, job.blackLevel);
    channelHistogram(histogram, frame, levelTable, dngHost);
    // A white level of 0 or below the samples would clip the picture: it counts as none given.
    frame.sampleMaximum = usableSampleMaximum(histogram, frame.sampleMaximum);
    const LevelMaxima levels = levelMaxima(histogram, static_cast<std::int32_t>(frame.sampleMaximum >> 1), 1);
    std::uint32_t white = whiteLevel(frame, levels);
    // A black at or above the white level leaves no picture, and its DNG would carry impossible
    // levels: the file fails as undecodable, with both levels named, before anything is written.
    const bool subtractBlack = (job.flags & JobSubtractBlack) != 0;
    auto levelsRefused = [&](std::uint32_t writtenWhite) {
        const LevelConflict conflict = levelConflict(frame, levelTable, writtenWhite, subtractBlack);
        if (conflict.found)
            report(ProgressCouldNotDecode, row,
                   levelConflictArgument(sourceName, conflict.black, conflict.white));
        return conflict.found;
    };
    if (levelsRefused(white)) {
        finish();
        return;
    }

    if ((job.flags & JobSkipNonMonochrome) && !brightnessCheck(frame, levelTable, histogram, levels)) {
        report(ProgressMonochromeUnknown, row, sourceName);
        finish();
        return;
    }

    auto zones = std::make_unique<ZoneStatistics>();
    GainSurfaces gainSurfaces{};
    std::array<double, 4> gains{1.0, 1.0, 1.0, 1.0};
    if (job.flags & (JobSkipNonMonochrome | JobSuppressMosaic)) {
        const ZoneThresholds thresholds = zoneThresholds(levels, white, frame.linearMaximum);
        zoneStatistics(frame, levelTable, thresholds.hi, thresholds.lo, 16, *zones, dngHost);
        int referenceChannel = -1;
        if (!globalChannelGains((*zones)[0], referenceChannel)) {
            report(ProgressMonochromeUnknown, row, sourceName);
            finish();
            return;
        }
        gains = (*zones)[0].gain;
        if (job.flags & JobEqualize) {
            zoneCoefficients(*zones, referenceChannel);
            fitAllChannels(*zones, gainSurfaces);
        }
    }

    if ((job.flags & JobSkipNonMonochrome) && !gainDeviationCheck(gains)) {
        report(ProgressNotMonochrome, row, sourceName);
        finish();
        return;
    }

    // The written samples are worked out from the frame tile by tile as the writer stores them,
    // so the frame is read once while it is written and no frame-sized image is filled first.
    stageImage = std::make_unique<FrameStageImage>(frame, levelTable, job.flags, gains,
                                                   gainSurfaces, (job.flags & JobFloatData) != 0);
    reachStep(ConversionStep::ImageFilled);

    if (job.flags & JobSuppressMosaic) {
        white = gainScaledWhiteLevel(frame, levelTable, levels, gains);
        if (levelsRefused(white)) {
            finish();
            return;
        }
    }

    report(ProgressWriting, row, outputName);
    reachStep(ConversionStep::Writing);

    // The DNG is written to a temporary file beside the final one and published under the
    // final name only once it is complete and on the disk, so no partly written DNG ever
    // carries that name, not even after a power cut.
    QString publishedPath;
    platform::TemporaryFile temporary;
    try {
        exif->fSoftware.Set_SystemEncoding(
            QStringLiteral("%1 v%2").arg(kProductName, kProgramVersion).toUtf8().constData());
        if (!model.isEmpty() && (job.flags & (JobModelPrepend | JobModelAppend | JobModelReplace)))
            exif->fModel.Set_SystemEncoding(model.toLocal8Bit().constData());
        if (!job.makerString.isEmpty())
            exif->fMake.Set_SystemEncoding(make.toLocal8Bit().constData());

        dng_rect activeArea(frame.visibleTop, frame.visibleLeft,
                            frame.visibleTop + frame.visibleRows,
                            frame.visibleLeft + frame.visibleColumns);
        QPoint cropTopLeft = job.cropTopLeft;
        QPoint cropBottomRight = job.cropBottomRight;
        // The black levels by position, anchored at the written image's first sample.
        LevelTable writtenLevels = levelTable;
        if (job.flags & JobCropArea) {
            const dng_rect crop = cropRectangle(activeArea, cropTopLeft, cropBottomRight);
            // Margins that meet or cross leave nothing to write: the write fails before its
            // temporary file exists, with the frame and the margins named.
            if ((crop & stageImage->Bounds()).IsEmpty())
                throw std::runtime_error(
                    emptyCropReason(activeArea.W(), activeArea.H(), cropTopLeft.x(),
                                    cropTopLeft.y(), cropBottomRight.x(), cropBottomRight.y())
                        .toStdString());
            cropTopLeft = QPoint(0, 0);
            cropBottomRight = QPoint(0, 0);
            activeArea = dng_rect(0, 0, static_cast<std::int32_t>(crop.H()),
                                  static_cast<std::int32_t>(crop.W()));
            stageImage->Trim(crop);
            writtenLevels = levelTableAnchoredAt(levelTable, std::max(crop.t, 0), std::max(crop.l, 0));
        }

        const QString uniqueCameraModel = QStringLiteral("%1 %2").arg(make, model);
        const ExifTagStore bundle =
            (job.flags & JobCopyMakernotes) ? makerNoteBundle : ExifTagStore();

        // The temporary is created new under a name nobody uses (a file or link planted at
        // a predictable name is skipped, never opened) and written only through its
        // descriptor. Its lock tells the sweep of any process that it has a live writer, until
        // the file has its output name or is removed.
        if (!temporary.create(localPath(path))) {
            if (temporary.error() == EEXIST)
                throw std::runtime_error(
                    QStringLiteral("No free name for the temporary file (%1 names taken)")
                        .arg(platform::TemporaryFile::kNameTries)
                        .toStdString());
            throw std::system_error(temporary.error(), std::generic_category(),
                                    "the temporary file could not be created");
        }
        writeDng(temporary.descriptor(), sourceName, job.flags, writtenLevels,
                 static_cast<int>(white), activeArea, cropTopLeft, cropBottomRight, orientation,
                 uniqueCameraModel, thumbnail, bundle, stageImage, exif, *dngHost);
        // Times and write protection go on the finished temporary file, so the output takes
        // its name complete with them, and nothing at the output name is ever changed in place.
        if (job.flags & JobCopyFileTimes)
            temporary.setTimes(times);
        if (job.flags & JobReadOnly)
            temporary.setReadOnly();

        reachStep(ConversionStep::Publishing);
        // Every byte of the source has been read by now. A source that changed since it was
        // opened may have given bytes of two versions of the file, so its DNG never takes the
        // output name: the conversion fails as a decode failure that says why.
        if (rawDecoder->source_changed()) {
            temporary.remove();
            report(ProgressCouldNotDecode, row, sourceChangedArgument(sourceName));
        } else {
            const PublishOutcome published =
                publishOutput(job, path, temporary, folderListings);
            publishedPath = published.path;
            if (publishedPath.isEmpty()) {
                temporary.remove();
                report(published.refusalCode, row, outputName);
            } else {
                const QString publishedName = QFileInfo(publishedPath).fileName();
                if (!replacedName.isEmpty())
                    report(ProgressOverwriting, row, replacedName);
                // A name the disk did not confirm is no finished output: the file stays, but
                // the job fails. Its text says that a power cut may take the file back, and its
                // reason is the disk's error, so neither says what the other does.
                if (published.unconfirmedError != 0)
                    reportFailure(ProgressCouldNotWrite, row,
                                  unconfirmedNameArgument(publishedName),
                                  systemErrorReason(published.unconfirmedError));
                else
                    report(ProgressDone, row, publishedName);
            }
        }
    } catch (...) {
        // The reason is taken before anything else runs: the clean-up below may change errno.
        const QString reason = writeFailureReason(std::current_exception());
        temporary.remove();
        stageImage.reset();
        reportFailure(ProgressCouldNotWrite, row, outputName, reason);
    }
    pumpEvents();
    emit itemProgress(workerId, ProgressWriteEnded, row, outputName, QString());
    finish();
}
