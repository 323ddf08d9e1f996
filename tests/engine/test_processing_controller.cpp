// The controller with real worker threads. Jobs name files that do not exist, so each one ends
// quickly with "Could not decode" and the worker's finish report; that is all the dispatch needs.

#include "processing_controller.h"
#include "progress_codes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ORV_job_list missingFileJobs(const QString& folder, int count) {
    ORV_job_list jobs;
    for (int i = 0; i < count; ++i) {
        ORV_job_item job(QStringLiteral("%1/missing-%2.cr2").arg(folder).arg(i), i);
        job.outputDir = folder;
        job.outputFileName = QStringLiteral("missing-%1.dng").arg(i);
        job.flags = JobCompressLossless | JobSkipExisting;
        jobs.append(job);
    }
    return jobs;
}

QList<ORV_data_item> missingFileItems(int count) {
    QList<ORV_data_item> items;
    for (int i = 0; i < count; ++i) {
        ORV_data_item item;
        item.index = i;
        item.fullPath = QStringLiteral("/nonexistent/folder/file-%1.nef").arg(i);
        items.append(item);
    }
    return items;
}

// Worker ids that reported "Processing started".
QSet<int> startedWorkers(const QSignalSpy& progress) {
    QSet<int> workers;
    for (const QList<QVariant>& report : progress)
        if (report.at(0).toInt() == 1)
            workers.insert(report.at(1).toInt());
    return workers;
}

} // namespace

class TestProcessingController : public QObject {
    Q_OBJECT
private slots:
    void runningLimitClamp_data() {
        QTest::addColumn<int>("pool");
        QTest::addColumn<int>("threadCount");
        QTest::addColumn<int>("limit");
        QTest::newRow("8 workers, 2 threads") << 8 << 2 << 2;
        QTest::newRow("8 workers, 8 threads") << 8 << 8 << 7;
        QTest::newRow("8 workers, 0 threads") << 8 << 0 << 1;
        QTest::newRow("1 worker") << 1 << 4 << 1;
        QTest::newRow("2 workers, 2 threads") << 2 << 2 << 1;
    }
    void runningLimitClamp() {
        QFETCH(int, pool);
        QFETCH(int, threadCount);
        QFETCH(int, limit);
        Orvane_ProcessingController controller(pool);
        QCOMPARE(controller.runningLimit, pool);
        controller.setRuningThreads(threadCount);
        QCOMPARE(controller.runningLimit, limit);
        // The workers that run at once decode on no more threads than the machine has.
        const unsigned cores = unsigned(std::max(1, QThread::idealThreadCount()));
        for (int i = 0; i < pool; ++i) {
            const unsigned threads = controller.decodeThreadsOf(i);
            QVERIFY(threads >= 1);
            QVERIFY(threads * unsigned(limit) <= std::max(cores, unsigned(limit)));
        }
    }

    // Three jobs on two of eight workers: only workers 0 and 1 work, and the batch ends once.
    void threeJobsOnTwoWorkers() {
        QTemporaryDir folder;
        Orvane_ProcessingController controller(8);
        controller.setRuningThreads(2);
        QSignalSpy progress(&controller, &Orvane_ProcessingController::itemProgress);
        QSignalSpy finished(&controller, &Orvane_ProcessingController::processingFinished);
        controller.submitQueue(missingFileJobs(folder.path(), 3));
        controller.runQueue();
        QTRY_COMPARE(finished.count(), 1);
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(controller.busyWorkerCount(), 0);
        QCOMPARE(startedWorkers(progress), (QSet<int>{0, 1}));
        // Every report arrives with the code first, then the worker id, row and text; a missing
        // source is one that cannot be opened.
        int openFailures = 0;
        for (const QList<QVariant>& report : progress)
            if (report.at(0).toInt() == 19) {
                ++openFailures;
                QVERIFY(report.at(3).toString().startsWith(QStringLiteral("missing-")));
            }
        QCOMPARE(openFailures, 3);
    }

    void oneWorkerTakesEverything() {
        QTemporaryDir folder;
        Orvane_ProcessingController controller(1);
        QSignalSpy progress(&controller, &Orvane_ProcessingController::itemProgress);
        QSignalSpy finished(&controller, &Orvane_ProcessingController::processingFinished);
        QSignalSpy metadataDone(&controller, &Orvane_ProcessingController::metadataFinished);
        QSignalSpy classified(&controller, &Orvane_ProcessingController::metadataProcessed);
        controller.submitMetadataQueue(missingFileItems(3));
        controller.runMetadataQueue();
        QTRY_COMPARE(metadataDone.count(), 1);
        QCOMPARE(classified.count(), 3);
        controller.submitQueue(missingFileJobs(folder.path(), 2));
        controller.runQueue();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(startedWorkers(progress), (QSet<int>{0}));
    }

    // Paused while two jobs run and five wait: both finish, then one processingPaused(5);
    // resuming hands out two jobs again and the batch ends once.
    void pauseAndResume() {
        QTemporaryDir folder;
        Orvane_ProcessingController controller(4);
        controller.setRuningThreads(2);
        QSignalSpy paused(&controller, &Orvane_ProcessingController::processingPaused);
        QSignalSpy resumed(&controller, &Orvane_ProcessingController::processingResumed);
        QSignalSpy finished(&controller, &Orvane_ProcessingController::processingFinished);
        controller.submitQueue(missingFileJobs(folder.path(), 7));
        controller.runQueue();
        controller.pause();
        QTRY_COMPARE(paused.count(), 1);
        QCOMPARE(paused.at(0).at(0).toInt(), 5);
        QCOMPARE(controller.busyWorkerCount(), 0);
        QCOMPARE(finished.count(), 0);

        controller.resume();
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(controller.paused, 0);
        controller.runQueue();
        QCOMPARE(controller.busyWorkerCount(), 2);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(paused.count(), 1);
    }

    // Paused before the jobs are queued (as when Pause is pressed while a batch's names are
    // settled): runQueue hands out none and reports the pause with all jobs waiting; resuming
    // runs every one of them and the batch ends once.
    void pausedBeforeTheJobsAreQueued() {
        QTemporaryDir folder;
        Orvane_ProcessingController controller(4);
        controller.setRuningThreads(3);
        QSignalSpy progress(&controller, &Orvane_ProcessingController::itemProgress);
        QSignalSpy paused(&controller, &Orvane_ProcessingController::processingPaused);
        QSignalSpy finished(&controller, &Orvane_ProcessingController::processingFinished);
        controller.pause();
        controller.submitQueue(missingFileJobs(folder.path(), 5));
        controller.runQueue();
        QCOMPARE(controller.busyWorkerCount(), 0);
        QCOMPARE(paused.count(), 1);
        QCOMPARE(paused.at(0).at(0).toInt(), 5);
        // Asked again while paused, it still starts nothing.
        controller.runQueue();
        QCOMPARE(controller.busyWorkerCount(), 0);
        QCOMPARE(controller.jobQueue.size(), 5);

        controller.resume();
        controller.runQueue();
        QTRY_COMPARE(finished.count(), 1);
        int starts = 0;
        for (const QList<QVariant>& report : progress)
            starts += report.at(0).toInt() == ProgressStarted ? 1 : 0;
        QCOMPARE(starts, 5);
        QVERIFY(controller.jobQueue.isEmpty());
    }

    // Classified items in the workers' hands still come back after the queue is cleared, and
    // the end of the pass is reported once.
    void clearDuringAnalysis() {
        Orvane_ProcessingController controller(3);
        controller.setRuningThreads(2);
        QSignalSpy classified(&controller, &Orvane_ProcessingController::metadataProcessed);
        QSignalSpy metadataDone(&controller, &Orvane_ProcessingController::metadataFinished);
        controller.submitMetadataQueue(missingFileItems(6));
        controller.runMetadataQueue();
        controller.clearMetadataQueue();
        QTRY_COMPARE(metadataDone.count(), 1);
        QCOMPARE(classified.count(), 2);
        for (const QList<QVariant>& result : classified)
            QCOMPARE(result.at(0).value<ORV_data_item>().status, int(StatusError));
        QTest::qWait(50);
        QCOMPARE(metadataDone.count(), 1);
    }

    // A long pass hands files out several at a time: every file comes back exactly once, and
    // the end of the pass is reported once, after the last file.
    void longPassReturnsEveryFileOnce() {
        Orvane_ProcessingController controller(3);
        controller.setRuningThreads(2);
        QSignalSpy classified(&controller, &Orvane_ProcessingController::metadataProcessed);
        QSignalSpy metadataDone(&controller, &Orvane_ProcessingController::metadataFinished);
        int classifiedAtEnd = -1;
        connect(&controller, &Orvane_ProcessingController::metadataFinished, this,
                [&] { classifiedAtEnd = classified.count(); });
        const int count = 300;
        controller.submitMetadataQueue(missingFileItems(count));
        controller.runMetadataQueue();
        QTRY_COMPARE(metadataDone.count(), 1);
        QCOMPARE(classifiedAtEnd, count);
        QSet<int> rows;
        for (const QList<QVariant>& result : classified)
            rows.insert(result.at(0).value<ORV_data_item>().index);
        QCOMPARE(rows.size(), count);
        QCOMPARE(controller.busyWorkerCount(), 0);
        QTest::qWait(50);
        QCOMPARE(metadataDone.count(), 1);
        QCOMPARE(classified.count(), count);
    }

    // Reports carry only row numbers: results and progress of items and jobs of another list
    // generation are dropped, while the pool's bookkeeping and end reports go on as usual.
    void reportsOfAnotherListDropped() {
        QTemporaryDir folder;
        Orvane_ProcessingController controller(3);
        controller.setRuningThreads(2);
        controller.listGeneration = 2;
        QSignalSpy classified(&controller, &Orvane_ProcessingController::metadataProcessed);
        QSignalSpy metadataDone(&controller, &Orvane_ProcessingController::metadataFinished);
        QList<ORV_data_item> items = missingFileItems(5);
        for (int i = 0; i < items.size(); ++i)
            items[i].generation = i < 3 ? 1 : 2;
        controller.submitMetadataQueue(items);
        controller.runMetadataQueue();
        QTRY_COMPARE(metadataDone.count(), 1);
        QCOMPARE(classified.count(), 2);
        for (const QList<QVariant>& result : classified)
            QCOMPARE(result.at(0).value<ORV_data_item>().generation, 2);

        QSignalSpy progress(&controller, &Orvane_ProcessingController::itemProgress);
        QSignalSpy finished(&controller, &Orvane_ProcessingController::processingFinished);
        ORV_job_list jobs = missingFileJobs(folder.path(), 4);
        for (int i = 0; i < jobs.size(); ++i)
            jobs[i].generation = i % 2 == 0 ? 1 : 2;
        controller.submitQueue(jobs);
        controller.runQueue();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(controller.busyWorkerCount(), 0);
        QSet<int> rows;
        for (const QList<QVariant>& report : progress)
            rows.insert(report.at(2).toInt());
        QCOMPARE(rows, (QSet<int>{1, 3}));
    }

    // Lowering the limit stops every busy worker at or past it after its job: with a limit of 2,
    // workers 2 and 3 each run the one job they had, and no more than 2 run from then on.
    void limitLoweredDuringBatch() {
        QTemporaryDir folder;
        Orvane_ProcessingController controller(6);
        controller.setRuningThreads(4);
        QSignalSpy progress(&controller, &Orvane_ProcessingController::itemProgress);
        QSignalSpy finished(&controller, &Orvane_ProcessingController::processingFinished);
        controller.submitQueue(missingFileJobs(folder.path(), 12));
        controller.runQueue();
        controller.setRuningThreads(2);
        QTRY_COMPARE(finished.count(), 1);
        int startsByWorker[4] = {};
        for (const QList<QVariant>& report : progress) {
            const int worker = report.at(1).toInt();
            if (report.at(0).toInt() == 1 && worker >= 2 && worker <= 3)
                ++startsByWorker[worker];
        }
        QCOMPARE(startsByWorker[2], 1);
        QCOMPARE(startsByWorker[3], 1);
    }

    // Destroying the controller in the middle of a batch waits for the running jobs and drops
    // the rest.
    void destructionDuringBatch() {
        QTemporaryDir folder;
        auto* controller = new Orvane_ProcessingController(4);
        controller->setRuningThreads(3);
        controller->submitQueue(missingFileJobs(folder.path(), 40));
        controller->runQueue();
        delete controller;
    }
};

QTEST_GUILESS_MAIN(TestProcessingController)
#include "test_processing_controller.moc"
