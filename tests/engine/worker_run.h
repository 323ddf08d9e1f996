#pragma once
// Runs one conversion job on a worker in the calling thread and collects what it reports: each
// progress code with its text and reason, and how often the worker said it had finished. Every
// DNG a job writes has its level tags checked (a failure of the running test when they are
// impossible).
// Test helper.

#include "dng_file_check.h"
#include "processing_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtTest>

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
    // The DNG that "Done" names, in the output folder (the source's folder when none is set).
    const int done = run.codes.indexOf(8);
    if (done >= 0) {
        const QString folder = job.outputDir.isEmpty() ? QFileInfo(job.inputPath).absolutePath()
                                                        : job.outputDir;
        const QString written = QDir(folder).filePath(run.texts[done]);
        const std::string fault = dng_test::rawLevelFault(QFile::encodeName(written).toStdString());
        QTest::qVerify(fault.empty(), "rawLevelFault(written).empty()", fault.c_str(), __FILE__,
                       __LINE__);
    }
    return run;
}
