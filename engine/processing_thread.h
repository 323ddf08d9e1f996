#pragma once
// Orvane_ProcessingThread: the worker. Owns everything one file needs (a raw-library object
// with its tag store and the frame memory it keeps, a DNG host, the level statistics) and offers
// the work as slots. Pool workers live on a thread of their own and take work only as queued
// invocations; the single-worker mode's worker lives in the GUI thread and lets the GUI breathe
// after its progress reports. A worker touches only its own members and takes no lock.

#include "levels.h"
#include "output_path.h"
#include "records.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Kavorin_EXIF;
class dng_host;
class dng_image;

// The points between the steps of a conversion at which a step hook is called, in this order:
// after the source was opened, after its EXIF was read, after its embedded JPEG was read, after
// the frame was unpacked, after the output image was filled, before the DNG is written, and
// after it was written to its temporary file, before that file takes the output name.
enum class ConversionStep {
    Opened,
    ExifRead,
    ThumbnailRead,
    Unpacked,
    ImageFilled,
    Writing,
    Publishing
};

class Orvane_ProcessingThread : public QObject {
    Q_OBJECT
public:
    Orvane_ProcessingThread(int id, int hostThreads, bool guiThreadWorker,
                            QObject* parent = nullptr);
    ~Orvane_ProcessingThread() override;

    // Replaces the DNG host when this is the GUI thread's worker and the count changed:
    // a plain host below 2 threads, a threaded host from 2 on.
    void setHostThreads(int count);

    int workerId;
    Kavorin_EXIF* rawDecoder;
    dng_host* dngHost;
    // The image of the file being written, which works its samples out from the decoded frame;
    // null between files and after a failed write.
    std::unique_ptr<dng_image> stageImage;
    OutputFolderCache folderCache;
    // The names in this worker's output folders, each folder read once per batch (the first
    // time one of its jobs is given an output path there, when it is also cleared of temporaries
    // left by a killed writer) and kept current as the worker publishes.
    OutputFolderListings folderListings{true};
    int cameraFilterMode;
    QRegularExpression cameraFilterRegex;
    QString cameraFilterText;
    ChannelHistogram histogram;
    LevelTable levelTable;
    bool guiThreadWorker;
    int hostThreads;
    // Threads the raw decoder may use for one file: the host's thread count, or the share of
    // the machine's processors that the controller gives each pool worker. Set from any thread.
    std::atomic<unsigned> decodeThreads;

signals:
    // A progress code of the job in row groupid with its "%1" argument, and for a failure the
    // reason when one is known (e.g. "no space left on the disk"); the reason is empty otherwise.
    void itemProgress(int tid, int code, int groupid, QString argument, QString reason);
    void processingFinished(int);
    void metadataProcessed(int tid, ORV_data_item);

public slots:
    void runOnce(ORV_job_item job);
    void runMetadataOnce(ORV_data_item item);
    void setFilter(QString s);
    void clearFilter();
    // Frees the buffers kept from one file to the next (the frame, per-thread histogram
    // counts, the memory files are read into) and forgets the output folders' listings, so the
    // next batch reads (and sweeps) them again; called when a batch or an analysis pass has ended.
    void releaseBuffers();
    // The job's output path ("" when it must not be written), with its reports made; an
    // existing file that the job would replace is not reported here (see runOnce).
    QString makeOutputFilename(ORV_job_item job, QString base);

public:
    // Called on the worker's thread at each step of runOnce that the conversion reaches; empty
    // (nothing is called) unless set. Lets a caller act between the steps, e.g. change the source.
    void setStepHook(std::function<void(ConversionStep)> hook);

private:
    void reachStep(ConversionStep step);
    // Chooses the output path and reports its outcome, all but ProgressOverwriting (an existing
    // file that will be replaced), which runOnce reports once the replacement has happened.
    OutputPathResult chooseOutputPath(const ORV_job_item& job, const QString& base);

    // The GUI thread's worker lets Qt process pending events for up to 20 ms.
    void pumpEvents();
    void report(int code, int row, const QString& text, bool pump = true);
    // A failure's report with its reason (may be empty); lets the GUI breathe.
    void reportFailure(int code, int row, const QString& text, const QString& reason);
    bool passesCameraFilter(const QString& make, const QString& model,
                            const QString& serial) const;
    static dng_host* makeHost(int threads);

    std::function<void(ConversionStep)> m_stepHook;
};
