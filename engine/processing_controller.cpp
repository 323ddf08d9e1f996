#include "processing_controller.h"

#include "processing_thread.h"

#include "platform/os_thread.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {
// The list types are registered under the names the slots' signatures use, so that queued
// invocations by name can carry them.
[[maybe_unused]] const int kJobListTypeId = qRegisterMetaType<ORV_job_list>("ORV_job_list");
[[maybe_unused]] const int kDataListTypeId =
    qRegisterMetaType<QList<ORV_data_item>>("QList<ORV_data_item>");
} // namespace

Orvane_ProcessingController::Orvane_ProcessingController(int workerCount, QObject* parent)
    : QObject(parent), runningLimit(std::max(1, workerCount)), paused(0) {
    const int count = std::max(1, workerCount);
    workers.reserve(count);
    workerThreads.reserve(count);
    workerState.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* worker = new Orvane_ProcessingThread(i, 1, false, nullptr);
        workers.append(worker);
        auto* thread = new QThread();
        workerThreads.append(thread);
        worker->moveToThread(thread);
        thread->start(QThread::InheritPriority);
        workerState.append(WorkerIdle);
        metadataInFlight.append(0);
        workerGeneration.append(0);
        connect(worker, &Orvane_ProcessingThread::itemProgress, this,
                &Orvane_ProcessingController::itemProgressForwarder, Qt::QueuedConnection);
        connect(worker, &Orvane_ProcessingThread::processingFinished, this,
                &Orvane_ProcessingController::itemFinishedSlot, Qt::QueuedConnection);
        connect(worker, &Orvane_ProcessingThread::metadataProcessed, this,
                &Orvane_ProcessingController::metadataProgressHandler, Qt::QueuedConnection);
    }
    shareDecodeThreads();
}

unsigned Orvane_ProcessingController::decodeShare() const {
    // Workers that run at once together decode on no more threads than the machine has.
    return std::max(1u, platform::logicalProcessorCount() /
                            static_cast<unsigned>(std::max(1, runningLimit)));
}

void Orvane_ProcessingController::shareDecodeThreads() {
    const unsigned share = decodeShare();
    for (Orvane_ProcessingThread* worker : workers)
        worker->decodeThreads = share;
}

unsigned Orvane_ProcessingController::decodeThreadsOf(int i) const {
    return workers[clampedWorkerId(i)]->decodeThreads.load();
}

void Orvane_ProcessingController::releaseWorkerBuffersLocked() {
    for (Orvane_ProcessingThread* worker : workers)
        QMetaObject::invokeMethod(worker, "releaseBuffers", Qt::QueuedConnection);
}

Orvane_ProcessingController::~Orvane_ProcessingController() {
    for (QThread* thread : workerThreads)
        thread->quit();
    for (QThread* thread : workerThreads)
        thread->wait();
    // The threads have ended, so each worker can be deleted from here.
    qDeleteAll(workers);
    qDeleteAll(workerThreads);
}

int Orvane_ProcessingController::clampedRunningLimit(int tmax) const {
    return std::max(1, std::min(tmax, workers.size() - 1));
}

int Orvane_ProcessingController::clampedWorkerId(int id) const {
    return std::max(0, std::min(id, workers.size() - 1));
}

void Orvane_ProcessingController::setRuningThreads(int tmax) {
    runningLimit = clampedRunningLimit(tmax);
    shareDecodeThreads();
}

int Orvane_ProcessingController::busyWorkersLocked() const {
    return static_cast<int>(std::count(workerState.begin(), workerState.end(), int(WorkerBusy)));
}

int Orvane_ProcessingController::busyWorkerCount() {
    QMutexLocker locker(&queueMutex);
    return busyWorkersLocked();
}

void Orvane_ProcessingController::startJobLocked(int worker) {
    const ORV_job_item job = jobQueue.takeFirst();
    workerGeneration[worker] = job.generation;
    // runningLimit may have been written directly since the last share was given out.
    workers[worker]->decodeThreads = decodeShare();
    QMetaObject::invokeMethod(workers[worker], "runOnce", Qt::QueuedConnection,
                              Q_ARG(ORV_job_item, job));
}

void Orvane_ProcessingController::startMetadataLocked(int worker) {
    const ORV_data_item item = metadataQueue.takeFirst();
    ++metadataInFlight[worker];
    workerGeneration[worker] = item.generation;
    QMetaObject::invokeMethod(workers[worker], "runMetadataOnce", Qt::QueuedConnection,
                              Q_ARG(ORV_data_item, item));
}

void Orvane_ProcessingController::topUpMetadataLocked(int worker) {
    // Classifying one file takes well under a millisecond once it is cached, far less than a
    // round trip through the GUI thread's event loop; a few files in hand keep the worker busy
    // while the GUI thread takes results in bulk. The share shrinks as the queue drains so that
    // the last files spread over all workers.
    constexpr int kMaxInHand = 16;
    const int sharing = std::max(1, std::min(runningLimit, workers.size()));
    const int share = std::max(1, std::min(kMaxInHand, metadataQueue.size() / (2 * sharing)));
    while (!metadataQueue.isEmpty() && metadataInFlight[worker] < share)
        startMetadataLocked(worker);
}

void Orvane_ProcessingController::runQueue() {
    QMutexLocker locker(&queueMutex);
    // A paused batch starts nothing, whenever its jobs were queued. With no job of the batch
    // running, no worker will report the rest, so the pause is reported here.
    if (paused == 1) {
        if (!jobQueue.isEmpty() && busyWorkersLocked() == 0)
            emit processingPaused(jobQueue.size());
        return;
    }
    for (int i = 0; i < workers.size() && i < runningLimit; ++i) {
        if (!jobQueue.isEmpty() && workerState[i] == WorkerIdle) {
            workerState[i] = WorkerBusy;
            startJobLocked(i);
        }
        if (jobQueue.isEmpty())
            break;
    }
}

void Orvane_ProcessingController::runMetadataQueue() {
    QMutexLocker locker(&queueMutex);
    for (int i = 0; i < workers.size() && i < runningLimit; ++i) {
        if (!metadataQueue.isEmpty() && workerState[i] == WorkerIdle) {
            workerState[i] = WorkerBusy;
            topUpMetadataLocked(i);
        }
        if (metadataQueue.isEmpty())
            break;
    }
}

void Orvane_ProcessingController::itemFinishedSlot(int threadid) {
    const int i = clampedWorkerId(threadid);
    QMutexLocker locker(&queueMutex);
    if (jobQueue.isEmpty()) {
        workerState[i] = WorkerIdle;
        if (busyWorkersLocked() == 0) {
            // The batch has ended: the workers let go of their large buffers.
            releaseWorkerBuffersLocked();
            emit processingFinished();
        }
    } else if (paused == 1) {
        workerState[i] = WorkerIdle;
        if (busyWorkersLocked() == 0)
            emit processingPaused(jobQueue.size());
    } else if (i >= runningLimit) {
        // Workers 0 .. runningLimit - 1 run: one at or past a lowered limit stops here.
        workerState[i] = WorkerIdle;
    } else {
        startJobLocked(i);
    }
}

void Orvane_ProcessingController::metadataProgressHandler(int tid, ORV_data_item d) {
    if (d.generation == listGeneration)
        emit metadataProcessed(d);
    const int i = clampedWorkerId(tid);
    QMutexLocker locker(&queueMutex);
    if (metadataInFlight[i] > 0)
        --metadataInFlight[i];
    if (!metadataQueue.isEmpty() && i < runningLimit)
        topUpMetadataLocked(i);
    // A worker is idle again once every file it was handed has come back.
    if (metadataInFlight[i] == 0 && workerState[i] == WorkerBusy) {
        workerState[i] = WorkerIdle;
        if (busyWorkersLocked() == 0) {
            // The pass has ended: the workers give back the memory they read files into.
            releaseWorkerBuffersLocked();
            emit metadataFinished();
        }
    }
}

void Orvane_ProcessingController::itemProgressForwarder(int threadid, int code, int groupid,
                                                        QString text, QString reason) {
    // A worker reports only on the job it was handed last, so its generation is the report's.
    if (threadid >= 0 && threadid < workers.size() && workerGeneration[threadid] == listGeneration)
        emit itemProgress(code, threadid, groupid, text, reason);
}

void Orvane_ProcessingController::clearQueue() {
    QMutexLocker locker(&queueMutex);
    jobQueue = ORV_job_list();
}

void Orvane_ProcessingController::clearMetadataQueue() {
    QMutexLocker locker(&queueMutex);
    metadataQueue = QList<ORV_data_item>();
}

void Orvane_ProcessingController::submitQueue(ORV_job_list list) {
    QMutexLocker locker(&queueMutex);
    jobQueue.append(list);
}

void Orvane_ProcessingController::submitMetadataQueue(QList<ORV_data_item> list) {
    QMutexLocker locker(&queueMutex);
    metadataQueue.append(list);
}

void Orvane_ProcessingController::pause() { paused = 1; }

void Orvane_ProcessingController::resume() {
    paused = 0;
    emit processingResumed();
}

void Orvane_ProcessingController::setFilter(QString s) {
    for (Orvane_ProcessingThread* worker : workers)
        QMetaObject::invokeMethod(worker, "setFilter", Qt::QueuedConnection, Q_ARG(QString, s));
}

void Orvane_ProcessingController::clearFilter() {
    for (Orvane_ProcessingThread* worker : workers)
        QMetaObject::invokeMethod(worker, "clearFilter", Qt::QueuedConnection);
}
