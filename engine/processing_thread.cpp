/*
 * Classifies raw files and chooses conversion output paths for one worker, reporting through
 * signals tagged with its workerId. runMetadataOnce opens a file with the raw decoder, sorts it
 * into a status by its own texts, mosaic and the camera filter set earlier by setFilter, and emits
 * the item back. chooseOutputPath hands output-path decisions to the free makeOutputFilename,
 * passing folderCache and folderListings, which persist from job to job until releaseBuffers
 * clears the listings. When the worker runs in the GUI thread, its reports pump the event loop so
 * the window keeps responding.
 */
#include "processing_thread.h"

#include "dng_threaded_host.h"
#include "failure_reasons.h"
#include "dng/dng_image.h"
#include "kavorin_exif.h"
#include "progress_codes.h"

#include "dng/dng_host.h"
#include "platform/file_size_signal.h"
#include "raw/declared_text.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <utility>

// hostThreads decides which DNG host is built; decodeThreads starts at the same count but never
// below one.
Orvane_ProcessingThread::Orvane_ProcessingThread(int id, int threads, bool guiWorker,
                                                 QObject* parent)
    : QObject(parent), workerId(id), rawDecoder(nullptr), dngHost(nullptr), cameraFilterMode(0),
      guiThreadWorker(guiWorker), hostThreads(threads),
      decodeThreads(static_cast<unsigned>(std::max(1, threads))) {
    // A file-size limit (ulimit -f) then fails the one file that passes it, with a write error,
    // instead of ending the program or tool that runs the worker.
    platform::ignoreFileSizeSignal();
    rawDecoder = new Kavorin_EXIF();
    dngHost = makeHost(hostThreads);
}

Orvane_ProcessingThread::~Orvane_ProcessingThread() {
    delete dngHost;
    delete rawDecoder;
}

// One thread, or any count below two, gets the plain host; for example 4 gives a dng_threaded_host
// of four threads.
dng_host* Orvane_ProcessingThread::makeHost(int threads) {
    if (threads < 2)
        return new dng_host();
    return new dng_threaded_host(threads);
}

// Only the GUI-thread worker rebuilds its host, and an unchanged count does nothing; the old host
// is deleted before the new one is made, and decodeThreads follows the new count, at least one.
void Orvane_ProcessingThread::setHostThreads(int count) {
    if (!guiThreadWorker || count == hostThreads)
        return;
    delete dngHost;
    dngHost = makeHost(count);
    hostThreads = count;
    decodeThreads = static_cast<unsigned>(std::max(1, count));
}

void Orvane_ProcessingThread::releaseBuffers() {
    stageImage.reset();
    histogram.releasePartials();
    rawDecoder->releaseReadBuffer();
    // The next batch reads its folders again and looks again for temporaries that a process
    // which ended left behind.
    folderListings.clear();
}

// Runs pending GUI events for up to 20 ms, and only when this worker shares the GUI thread.
void Orvane_ProcessingThread::pumpEvents() {
    if (guiThreadWorker)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Reports without a reason; pump is left to the caller because some reports are frequent.
void Orvane_ProcessingThread::report(int code, int row, const QString& text, bool pump) {
    emit itemProgress(workerId, code, row, text, QString());
    if (pump)
        pumpEvents();
}

// A failure always pumps, unlike report, which pumps only when asked.
void Orvane_ProcessingThread::reportFailure(int code, int row, const QString& text,
                                            const QString& reason) {
    emit itemProgress(workerId, code, row, text, reason);
    pumpEvents();
}

void Orvane_ProcessingThread::setStepHook(std::function<void(ConversionStep)> hook) {
    m_stepHook = std::move(hook);
}

void Orvane_ProcessingThread::reachStep(ConversionStep step) {
    if (m_stepHook)
        m_stepHook(step);
}

// A leading slash makes the rest a regular expression (mode 2), so "/^Sony" matches with "^Sony";
// any other text is a plain substring (mode 1); empty text clears the filter.
void Orvane_ProcessingThread::setFilter(QString s) {
    if (s.isEmpty()) {
        clearFilter();
    } else if (s.startsWith(QLatin1Char('/'))) {
        cameraFilterText.clear();
        cameraFilterMode = 2;
        cameraFilterRegex = QRegularExpression(s.mid(1));
    } else {
        cameraFilterRegex = QRegularExpression();
        cameraFilterMode = 1;
        cameraFilterText = s;
    }
}

void Orvane_ProcessingThread::clearFilter() {
    cameraFilterMode = 0;
    cameraFilterText.clear();
    cameraFilterRegex = QRegularExpression();
}

// The pattern or text is tried against "make model" and, separately, against the serial; the
// substring test is case-sensitive.
bool Orvane_ProcessingThread::passesCameraFilter(const QString& make, const QString& model,
                                                 const QString& serial) const {
    const QString subject = QStringLiteral("%1 %2").arg(make, model);
    switch (cameraFilterMode) {
    case 2:
        // An invalid pattern matches nothing.
        return cameraFilterRegex.match(subject).hasMatch() ||
               cameraFilterRegex.match(serial).hasMatch();
    case 1:
        return cameraFilterText.isEmpty() || subject.contains(cameraFilterText) ||
               serial.contains(cameraFilterText);
    default:
        return true;
    }
}

// The item arrives by value, and its old failure reason is cleared so that a reclassified file
// carries only this attempt's reason.
void Orvane_ProcessingThread::runMetadataOnce(ORV_data_item item) {
    const QFileInfo info(item.fullPath);
    bool opened = false;
    item.failureReason.clear();
    if (!info.exists()) {
        item.failureReason = QStringLiteral("the file does not exist");
    } else if (!info.isReadable()) {
        item.failureReason = QStringLiteral("the file cannot be read (permission denied)");
    } else {
        rawDecoder->recycle();
        opened = rawDecoder->open_file(QFile::encodeName(item.fullPath).constData(),
                                       Kavorin::kDefaultBufferLimit) == 0;
        // The library's text is read before recycle, which may clear it.
        if (!opened)
            item.failureReason = openFailureReason(*rawDecoder);
    }
    // Every failed case, including the missing or unreadable file that never reached open_file,
    // recycles the decoder and comes back with StatusError.
    if (!opened) {
        rawDecoder->recycle();
        item.status = StatusError;
        emit metadataProcessed(workerId, item);
        return;
    }

    rawDecoder->recycle_datastream();
    item.status = StatusOpened;
    // The file's own texts, shown in the files list on one line whatever the file holds:
    // control characters and bytes that are no UTF-8 become escapes.
    auto shown = [](const char* text) {
        return QString::fromUtf8(raw::declaredText(text, 0).c_str());
    };
    item.make = shown(rawDecoder->makeText);
    item.model = shown(rawDecoder->modelText);
    // The body serial is preferred; a serial whose first byte is zero counts as absent, so the
    // internal one is tried next.
    if (rawDecoder->bodySerialText[0] != 0)
        item.serial = shown(rawDecoder->bodySerialText);
    else if (rawDecoder->internalSerialText[0] != 0)
        item.serial = shown(rawDecoder->internalSerialText);

    const bool bayer = rawDecoder->mosaicCode >= 1000;
    const bool xtrans = rawDecoder->mosaicCode == 9;
    // The checks run in this order and the first that holds sets the status, so only a file
    // passing every check gets its capture date and raw size.
    if (QByteArray(rawDecoder->softwareText).contains("Orvane")) {
        item.status = StatusAlreadyConverted;
    } else if (rawDecoder->colorCount == 1) {
        item.status = StatusAlreadyMonochrome;
    } else if (!bayer && !xtrans) {
        item.status = StatusNoMosaic;
    } else if (!passesCameraFilter(item.make, item.model, item.serial)) {
        item.status = StatusFilterNotPassed;
    } else {
        item.status = bayer ? StatusBayer : StatusXTrans;
        item.shotDate = captureDateFromExif(rawDecoder->exifStore.tags);
        item.rawWidth = rawDecoder->frameColumns;
        item.rawHeight = rawDecoder->frameRows;
    }
    rawDecoder->recycle();
    emit metadataProcessed(workerId, item);
}

OutputPathResult Orvane_ProcessingThread::chooseOutputPath(const ORV_job_item& job,
                                                          const QString& base) {
    // Passing the worker's own caches means a mirrored folder is created once and each folder is
    // listed once per batch.
    OutputPathResult result = ::makeOutputFilename(job, base, folderCache, folderListings);
    for (const ProgressReport& progress : result.reports) {
        // "Overwriting" is the conversion's to report, once the file was replaced.
        if (progress.code == ProgressOverwriting)
            continue;
        // Existing-output and numbering reports leave the GUI alone; refusals let it breathe.
        const bool pump = progress.code == ProgressBadOutputFolder ||
                          progress.code == ProgressAlreadyExists ||
                          progress.code == ProgressCouldNotCreate;
        if (!progress.reason.isEmpty())
            reportFailure(progress.code, job.index, progress.text, progress.reason);
        else
            report(progress.code, job.index, progress.text, pump);
    }
    return result;
}

// Only the path is returned; an empty one means the job must not be written, and the reasons have
// already been reported.
QString Orvane_ProcessingThread::makeOutputFilename(ORV_job_item job, QString base) {
    return chooseOutputPath(job, base).path;
}
