// The main window's side of an analysis (checks, listing, classification on the worker pool,
// summary) and of a conversion batch (jobs with their options, folders and names, the pool or
// the GUI thread's own worker, progress rows, pause, resume, stop and the result line).

#include "main_window.h"

#include "analyze_window.h"
#include "file_filter.h"
#include "input_collection.h"
#include "job_options.h"
#include "output_collisions.h"
#include "output_naming.h"
#include "processing_column.h"
#include "processing_controller.h"
#include "processing_thread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Shows or hides the processing-status column, fits the columns and, for a batch, the window.
void showProcessingColumn(Orvane_AnalyzeWindow* window, bool on) {
    window->showProcessingColumn(on);
}

// The names a row's status text may start with: its source's, its output's, and the numbered
// name the output took when its own was taken at the moment it was published. Only a status
// starting with none of the first two is looked at for a numbered name.
QStringList statusNames(const QString& source, const QString& output, const QString& argument) {
    QStringList names{source};
    if (output.isEmpty())
        return names;
    names << output;
    if (argument.startsWith(source) || argument.startsWith(output))
        return names;
    for (int i = 1; i <= kMaxNumberedName; ++i) {
        const QString numbered = numberedName(output, i);
        if (argument.startsWith(numbered))
            names << numbered;
    }
    return names;
}

} // namespace

// ---- analysis ----

bool Orvane_MainWindow::workRunning() {
    return m_analysisRunning || m_poolBatchRunning || m_singleBatchRunning ||
           controller->busyWorkerCount() > 0;
}

void Orvane_MainWindow::refreshStartButtons() {
    const bool idle = !m_walkRunning && !workRunning();
    analyzeButton->setEnabled(idle);
    analyzeConvertButton->setEnabled(idle);
}

void Orvane_MainWindow::workEnded() {
    refreshStartButtons();
    if (m_updateState.hasKeptAnswer())
        QTimer::singleShot(0, this, [this] { deliverDeferredUpdate(); });
}

// Both start nothing while earlier work runs or a walk is listing files: a pass started inside
// a walk, or beside jobs that still report by row number, would mix two lists. The previous
// press's convertAfterAnalyze is left alone then.
void Orvane_MainWindow::startAnalyze() {
    if (m_walkRunning || workRunning())
        return;
    convertAfterAnalyze = false;
    startChecks();
}

void Orvane_MainWindow::startAnalyzeAndProcessAll() {
    if (m_walkRunning || workRunning())
        return;
    convertAfterAnalyze = true;
    if (!startChecks())
        convertAfterAnalyze = false;
}

bool Orvane_MainWindow::startChecks() {
    if (m_walkRunning || workRunning())
        return false;
    analyzeWindow->clearResult();
    if (inputFolder.isEmpty() && inputFiles.isEmpty()) {
        warn(QStringLiteral("Nothing to process"),
             QStringLiteral("No input folder specified, nothing to do"));
        return false;
    }
    if (!checkOutputFolder())
        return false;
    const QStringList masks =
        splitExtensionList(prefs.stringValue(QStringLiteral("ExtensionsList")));
    if (masks.isEmpty()) {
        warn(QStringLiteral("Input files extension list empty"),
             QStringLiteral("Empty extensions list set in Preferences.<br/>Please set to Extensions "
                            "list to your files types<br>(e.g. *.CR2 *.NEF)"));
        return false;
    }
    bool cancelled = false;
    const QStringList files = collectInputFiles(cancelled);
    if (cancelled)
        return false;
    if (files.isEmpty()) {
        warn(QStringLiteral("No input files files"),
             QStringLiteral("No RAW files found in specified folder %1<p>Your files type list set in "
                            "Preferences is<br/><b>%2</b><br/>you may want to modify it.")
                 .arg(recurseBox->isChecked() ? QStringLiteral("(and subfolders)") : QString(),
                      masks.join(QLatin1Char(' '))));
        return false;
    }

    filesList.setFileList(files);
    controller->listGeneration = filesList.generation();
    m_renameNotes.clear();
    m_outputNames.clear();
    m_analysisRunning = true;
    refreshStartButtons();
    analyzeWindow->setConvertEnabled(false);
    showProcessingColumn(analyzeWindow, false);
    if (analyzeWindowRect.width() > 20)
        analyzeWindow->setGeometry(analyzeWindowRect);
    analyzeWindow->show();
    analyzeWindow->setupTable(prefs.intValue(QStringLiteral("StandardFontSize")));
    analyzeWindow->markStartTime();
    analyzeWindow->beginPassRefresh();
    if (filterBox->isChecked() && !filterEdit->text().isEmpty())
        controller->setFilter(filterEdit->text());
    else
        controller->clearFilter();
    controller->clearMetadataQueue();
    controller->submitMetadataQueue(filesList.itemList());
    controller->runMetadataQueue();
    return true;
}

void Orvane_MainWindow::analyzeProgress(ORV_data_item item) {
    // A result of an earlier list: its row number means nothing in this one.
    if (item.generation != filesList.generation())
        return;
    // The user closed the window: hand out no further files; those in the workers' hands still
    // come back and are applied.
    if (!analyzeWindow->isVisible())
        controller->clearMetadataQueue();
    if (item.status == StatusError)
        qWarning() << "Analysis could not read" << item.fullPath << "reason:" << item.failureReason;
    filesList.updateItem(item);
    analyzeWindow->showMetadataProgress(item.index, filesList.rowCount());
    analyzeWindow->scrollToSourceRow(item.index);
}

void Orvane_MainWindow::analyzePhase2() {
    m_analysisRunning = false;
    analyzeWindow->endPassRefresh();
    analyzeWindow->stopMode = prefs.intValue(QStringLiteral("ThreadMode")) == 0;
    analyzeWindow->resetScroll();
    filesList.updateSelectable();
    analyzeWindow->showMetadataSummary(filesList.rowCount(), filesList.selectableCount());
    analyzeWindow->setConvertEnabled(filesList.selectableCount() > 0);
    // A window that the user closed during the pass starts no conversion.
    if (convertAfterAnalyze && analyzeWindow->isVisible() &&
        analyzeWindow->convertAllButton()->isEnabled())
        analyzeWindow->runProcessAll();
    workEnded();
}

// ---- conversion batch ----

void Orvane_MainWindow::processAll() { processFiles(false); }

void Orvane_MainWindow::processSelected() { processFiles(true); }

// rows is taken by value: a caller that hands over its list has it filled in place, without a
// copy of every job.
QList<ORV_job_item> Orvane_MainWindow::buildJobs(QList<ORV_job_item> rows, int& sequence,
                                                 QString& longest) {
    const QDir rootDir(inputFolder);
    const bool newLocation = destinationCombo->currentIndex() != 0;
    const QDir outDir(destinationCombo->currentIndex() == 1 && !outputFolder.isEmpty() ? outputFolder
                                                                                       : QString());
    const bool mirror = newLocation && recurseBox->isChecked() && preserveStructureBox->isChecked() &&
                        !inputFolder.isEmpty();
    const QString modelText = prefs.stringValue(QStringLiteral("cameraModelChangeString"));
    const QString makeText = prefs.stringValue(QStringLiteral("cameraMakerChangeString"));
    const OutputNameWidgets names = outputNameWidgets();

    // Per batch: source folder (canonical) -> mirror pair and absolute output folder.
    struct MirrorEntry {
        QPair<QString, QString> pair;
        QString absolute;
    };
    QMap<QString, MirrorEntry> mirrorCache;

    // The options every job of the batch shares, read once rather than once per job.
    const int flags = jobOptionFlags(prefs, existingFileCombo->currentIndex(),
                                     skipNonMonochromeBox->isChecked(), suppressMosaicBox->isChecked());
    const bool changeModel = prefs.intValue(QStringLiteral("cameraModelChange")) >= 1 && !modelText.isEmpty();
    const bool changeMake = prefs.intValue(QStringLiteral("cameraMakerChange")) == 1 && !makeText.isEmpty();
    const QPoint cropTopLeft(prefs.intValue(QStringLiteral("DefaultCropLeftMargin")),
                             prefs.intValue(QStringLiteral("DefaultCropTopMargin")));
    const QPoint cropBottomRight(prefs.intValue(QStringLiteral("DefaultCropRightMargin")),
                                 prefs.intValue(QStringLiteral("DefaultCropBottomMargin")));
    const int blackLevel = prefs.intValue(QStringLiteral("BlackLevelOverride")) != 0
                               ? prefs.intValue(QStringLiteral("BlackLevelOverrideValue"))
                               : -1;

    for (ORV_job_item& job : rows) {
        if (job.inputPath.isEmpty())
            continue;
        job.flags = flags;
        if (changeModel)
            job.modelString = modelText;
        if (changeMake)
            job.makerString = makeText;
        job.cropTopLeft = cropTopLeft;
        job.cropBottomRight = cropBottomRight;
        const QFileInfo source(job.inputPath);
        int sequenceParts = 0;
        job.outputFileName = composeOutputName(names, source.baseName(), filesList.shotDate(job.index),
                                               sequence, sequenceParts);
        job.blackLevel = blackLevel;
        if (!newLocation) {
            job.outputDir.clear();
        } else if (mirror) {
            const QString key = source.canonicalPath();
            auto cached = mirrorCache.constFind(key);
            if (cached == mirrorCache.constEnd()) {
                const QString relative =
                    relativeFolderParts(rootDir, source.dir()).join(QLatin1Char('/'));
                MirrorEntry entry{qMakePair(outputFolder, relative), outDir.absoluteFilePath(relative)};
                cached = mirrorCache.insert(key, entry);
            }
            job.mirrorFolder = cached->pair;
            job.outputDir = cached->absolute;
        } else {
            job.outputDir = outputFolder;
        }
        const QString name = fileNameOf(job.outputFileName);
        if (name.size() > longest.size())
            longest = name;
        if (sequenceParts != 0)
            ++sequence;
    }
    return rows;
}

// The rows' notes of the names taken within the batch, and the status column as wide as the
// longest text a row of this batch can end with.
void Orvane_MainWindow::applyBatchNames(const QList<ORV_job_item>& jobs,
                                        const QMap<int, OutputRename>& renames) {
    m_renameNotes.clear();
    for (auto rename = renames.cbegin(); rename != renames.cend(); ++rename) {
        qDebug() << "Output name taken within the batch, row" << rename.key() << rename->takenName;
        m_renameNotes.insert(rename.key(), rename->note);
    }
    QTableView* table = analyzeWindow->table();
    // The table's font comes from the style sheet once the table is polished.
    table->ensurePolished();
    const ProcessingColumnWidths widths = processingColumnWidths(
        QFont(QStringLiteral("Tahoma"), prefs.intValue(QStringLiteral("StandardFontSize")) + 2),
        table->font(), jobs, m_renameNotes);
    filesList.setProcessingColumnSizeHint(widths.hint, widths.done);
}

void Orvane_MainWindow::processFiles(bool selectedOnly) {
    // One batch at a time: while jobs of an earlier analysis or batch still run (on the pool,
    // or the GUI thread's worker inside a job from a nested event loop) nothing starts; the
    // buttons come back when the last of them has ended.
    if (m_walkRunning || workRunning())
        return;
    int sequence = startSeqSpin->value();
    QString longest;
    QList<ORV_job_item> jobs = buildJobs(
        selectedOnly ? filesList.checkedJobs() : filesList.selectableJobs(), sequence, longest);
    m_renameNotes.clear();
    m_outputNames.clear();
    analyzeWindow->clearResult();
    analyzeWindow->stopRequested = false;

    if (prefs.intValue(QStringLiteral("ThreadMode")) != 0) {
        m_poolBatchRunning = true;
        refreshStartButtons();
        controller->paused = 0;
        // Two rows must not write one file: later rows get numbered names and say so. For a
        // large batch this takes longer than the GUI thread may stand still, so it runs on a
        // pool thread; the batch starts when the names come back. Meanwhile the batch counts
        // as running, so nothing else starts, and closing its window ends it.
        const int preparation = ++m_batchPreparation;
        auto* watcher = new QFutureWatcher<PreparedBatch>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, preparation] {
            watcher->deleteLater();
            startPreparedBatch(preparation, watcher->result());
        });
        // The list moves into the task, so that the GUI thread neither copies nor frees it.
        watcher->setFuture(QtConcurrent::run([jobs = std::move(jobs)]() mutable {
            PreparedBatch prepared;
            prepared.renames = separateOutputPaths(jobs);
            prepared.jobs = std::move(jobs);
            return prepared;
        }));
    } else {
        // Two rows must not write one file: later rows get numbered names and say so.
        const QMap<int, OutputRename> renames = separateOutputPaths(jobs);
        applyBatchNames(jobs, renames);
        const int threads = std::max(1, std::min(prefs.intValue(QStringLiteral("HardThreadsLimit")),
                                                 prefs.intValue(QStringLiteral("DNGCompressThreadCount"))));
        if (!guiWorker)
            guiWorker = new Orvane_ProcessingThread(0, threads, true, this);
        else
            guiWorker->setHostThreads(threads);
        const auto progress = connect(guiWorker, &Orvane_ProcessingThread::itemProgress, this,
                                      &Orvane_MainWindow::itemProgressForwarder);
        const auto finished = connect(guiWorker, &Orvane_ProcessingThread::processingFinished, this,
                                      &Orvane_MainWindow::itemFinishedSlot);
        filesList.clearProcessingTexts();
        processingStats.clear();
        showProcessingColumn(analyzeWindow, true);
        analyzeWindow->startTime = QDateTime::currentDateTime();

        m_singleBatchRunning = true;
        refreshStartButtons();
        for (int i = 0; i < jobs.size(); ++i) {
            guiWorker->runOnce(jobs.at(i));
            // Stop pressed or the window closed: the job that ran finished; no other starts.
            if (analyzeWindow->stopRequested || !analyzeWindow->isVisible())
                break;
        }
        disconnect(progress);
        disconnect(finished);
        // The batch has ended: the worker lets go of the buffers it kept from file to file.
        guiWorker->releaseBuffers();
        processingFinished();
    }
    if (startSeqSpin->value() != sequence)
        startSeqSpin->setValue(sequence);
}

void Orvane_MainWindow::startPreparedBatch(int preparation, PreparedBatch prepared) {
    // The batch ended while its names were settled (its window was closed), or another batch
    // has started since: these jobs do not run.
    if (preparation != m_batchPreparation || !m_poolBatchRunning)
        return;
    applyBatchNames(prepared.jobs, prepared.renames);
    {
        QMutexLocker lock(&controller->queueMutex);
        controller->jobQueue.append(prepared.jobs);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    filesList.clearProcessingTexts();
    processingStats.clear();
    controller->runQueue();
    showProcessingColumn(analyzeWindow, true);
    analyzeWindow->startTime = QDateTime::currentDateTime();
    // No job, so no worker will report the end.
    if (prepared.jobs.isEmpty())
        processingFinished();
}

void Orvane_MainWindow::itemProgressForwarder(int threadid, int code, int groupid, QString s,
                                              QString reason) {
    processItemProgress(code, threadid, groupid, s, reason);
}

void Orvane_MainWindow::itemFinishedSlot(int threadid) {
    qDebug() << "itemFinishedSlot thread=" << threadid;
}

void Orvane_MainWindow::processItemProgress(int code, int tid, int group, QString file,
                                            QString reason) {
    Q_UNUSED(tid);
    const ORV_Processing_Stats category = statusCategory(code);
    // A failure is a warning, with its reason: the status text has no room for it.
    if (category == StatsErrors && !reason.isEmpty())
        qWarning() << "processItemDone got group/file" << group << file << code
                   << "reason:" << reason;
    else if (category == StatsErrors)
        qWarning() << "processItemDone got group/file" << group << file << code;
    else if (!reason.isEmpty())
        qDebug() << "processItemDone got group/file" << group << file << code
                 << "reason:" << reason;
    else
        qDebug() << "processItemDone got group/file" << group << file << code;
    if (code == ProgressOverwriting)
        filesList.noteReplacedOutput(group, file);
    // The output name the worker chose, which the row's later statuses start with.
    if (code == ProgressOutputTo)
        m_outputNames.insert(group, file);
    const QString message = processingMessages.value(code);
    if (!message.isEmpty()) {
        QString text = message;
        NameSpan name;
        if (text.contains(QLatin1Char('%'))) {
            text = text.arg(file);
            // A cell too narrow for the text cuts the file's name, not the words around it.
            const QModelIndex nameCell = filesList.index(group, Orvane_FilesList::ColumnFileName);
            name = nameSpanInMessage(
                message, file,
                statusNames(nameCell.data().toString(), m_outputNames.value(group), file));
        }
        if (carriesRenameNote(code))
            text += m_renameNotes.value(group);
        filesList.setProcessingText(group, text, reason, name);
        const QModelIndex source = filesList.index(group, 0);
        if (source.isValid()) {
            const QModelIndex shown = analyzeWindow->proxy()->mapFromSource(source);
            if (shown.row() > analyzeWindow->lastScrolledRow) {
                analyzeWindow->table()->scrollTo(shown, QAbstractItemView::EnsureVisible);
                analyzeWindow->lastScrolledRow = shown.row();
            }
        }
    }
    if (category < StatsNotCounted)
        processingStats[category] = processingStats.value(category, 0) + 1;
}

void Orvane_MainWindow::processingFinished() {
    // The end of a batch that already ended (a paused batch closed before its report came).
    if (!m_poolBatchRunning && !m_singleBatchRunning)
        return;
    m_poolBatchRunning = false;
    m_singleBatchRunning = false;
    qDebug() << "Processing finished";
    if (processingStats.value(StatsProcessed, 0) > 0)
        analyzeWindow->setResultMessage(processingStats);
    else
        analyzeWindow->clearResult();
    analyzeWindow->setPauseButtonState(false, true);
    analyzeWindow->setConvertEnabled(true);
    workEnded();
}

void Orvane_MainWindow::processingPausePressed() {
    qDebug() << "Processing pause pressed";
    controller->paused = 1;
}

void Orvane_MainWindow::processingPaused(int q) {
    qDebug() << "Processing paused qlen=" << q;
    if (!m_poolBatchRunning)
        return;
    if (q <= 0)
        processingFinished();
    else
        analyzeWindow->setPauseButtonState(true, false);
}

void Orvane_MainWindow::processingResumePressed() {
    qDebug() << "Processing Resume pressed";
    controller->paused = 0;
    emit controller->processingResumed();
}

void Orvane_MainWindow::processingResumed() {
    qDebug() << "Processing resumed";
    if (!m_poolBatchRunning)
        return;
    analyzeWindow->setPauseButtonState(true, true);
    controller->runQueue();
}

void Orvane_MainWindow::processingWindowClosed(QRect rect) {
    analyzeWindowRect = rect;
    qDebug() << "Processing Window closed, clearing queue";
    controller->clearQueue();
    // An analysis hands out no further file either; the files in the workers' hands come back.
    controller->clearMetadataQueue();
    // A paused batch has no running job left whose end would be reported: it ends here.
    if (m_poolBatchRunning && controller->busyWorkerCount() == 0)
        processingFinished();
}
