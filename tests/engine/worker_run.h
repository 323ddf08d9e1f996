#pragma once
// Runs one conversion job on a worker in the calling thread and collects what it reports: each
// progress code with its text and reason, and how often the worker said it had finished.
// Test helper.

#include "processing_thread.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

struct WorkerRun {
    QList<int> codes;
    QStringList texts;
    QStringList reasons; // one per code, empty where the report gave none
    int finished = 0;
};

// onCode runs on each progress code as it is reported (the worker reports 3 just before it
// unpacks).
inline WorkerRun runJob(Orvane_ProcessingThread& worker, const ORV_job_item& job,
                        const std::function<void(int)>& onCode = {}) {
    WorkerRun run;
    QObject context;
    QObject::connect(&worker, &Orvane_ProcessingThread::itemProgress, &context,
                     [&](int, int code, int, QString text, QString reason) {
                         run.codes.append(code);
                         run.texts.append(text);
                         run.reasons.append(reason);
                         if (onCode)
                             onCode(code);
                     });
    QObject::connect(&worker, &Orvane_ProcessingThread::processingFinished, &context,
                     [&](int) { ++run.finished; });
    worker.runOnce(job);
    return run;
}
