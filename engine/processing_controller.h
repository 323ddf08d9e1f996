#pragma once
// Orvane_ProcessingController: the worker pool and the two work queues (files waiting for
// classification, conversion jobs). Lives in the GUI thread; hands queued items to idle workers
// as queued slot invocations and forwards their reports over queued connections. One mutex
// guards both queues and the workers' idle or busy states.

#include "records.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

class Orvane_ProcessingThread;
class QThread;

class Orvane_ProcessingController : public QObject {
    Q_OBJECT
public:
    enum WorkerState { WorkerIdle = 1, WorkerBusy = 2 };

    // Makes workerCount workers (at least one), each on a thread of its own, started at once.
    explicit Orvane_ProcessingController(int workerCount, QObject* parent = nullptr);
    // Asks every worker thread to quit and waits for it: a job in progress completes, work not
    // yet started is dropped.
    ~Orvane_ProcessingController() override;

    // Sends the camera filter to every worker, or clears it, as queued invocations.
    void setFilter(QString s);
    void clearFilter();
    // Workers busy with either pass.
    int busyWorkerCount();

    // min(tmax, N - 1), never below 1: with two or more workers one always stays out of the
    // conversion batch.
    int clampedRunningLimit(int tmax) const;
    int workerCount() const { return workers.size(); }
    // Threads the raw decoder of worker i may use: the processors shared among the workers
    // that run at once.
    unsigned decodeThreadsOf(int i) const;

    // Written directly by the main window, in the GUI thread, always through the clamp.
    int runningLimit;
    // 1 while the conversion batch is paused.
    int paused;
    // Generation of the files list whose results and progress reports are passed on. Reports
    // carry only a row number, so a report of an item or job of another generation is dropped
    // here rather than written into a row of the current list. Written by the GUI thread.
    int listGeneration = 0;
    QList<ORV_data_item> metadataQueue;
    QMutex queueMutex;
    ORV_job_list jobQueue;

signals:
    void metadataProcessed(ORV_data_item);
    void metadataFinished();
    void itemProgress(int code, int th, int groupid, QString argument, QString reason);
    void processingFinished();
    void processingPaused(int qlen);
    void processingResumed();

public slots:
    void clearQueue();
    void clearMetadataQueue();
    void submitQueue(ORV_job_list list);
    void submitMetadataQueue(QList<ORV_data_item> list);
    void pause();
    void resume();
    // Hands queued jobs to idle workers within the running limit; while paused it hands out
    // none and, when no worker is busy, reports the pause with the number of jobs waiting.
    void runQueue();
    void runMetadataQueue();
    void setRuningThreads(int tmax);

private slots:
    void metadataProgressHandler(int tid, ORV_data_item d);
    void itemProgressForwarder(int threadid, int code, int groupid, QString argument,
                               QString reason);
    void itemFinishedSlot(int threadid);

private:
    int clampedWorkerId(int id) const;
    int busyWorkersLocked() const;
    void startJobLocked(int worker);
    void startMetadataLocked(int worker);
    // Gives every worker's raw decoder its share of the processors for the running limit.
    unsigned decodeShare() const;
    void shareDecodeThreads();
    void releaseWorkerBuffersLocked();

    // Hands a worker as many files as its share of the metadata queue allows, so that it works
    // through several without waiting for the GUI thread to take each result.
    void topUpMetadataLocked(int worker);

    QVector<Orvane_ProcessingThread*> workers;
    QVector<QThread*> workerThreads;
    QVector<int> workerState;
    // Files handed to each worker for classification whose results have not come back yet.
    QVector<int> metadataInFlight;
    // Per worker: the generation of the item or job it was last handed.
    QVector<int> workerGeneration;
};
