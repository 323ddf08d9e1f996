// The main window's input and output choices: folder dialogs, drops, the setters that the
// command line and file-open events also use, the labels that show the choices, and the walk
// that turns the input choice into file paths.

#include "main_window.h"

#include "failure_reasons.h"
#include "input_collection.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "platform/file_attributes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

// Shows "Fetching files from subfolder(s)" once a walk has run for more than a second, keeps its
// detail line on the current path and lets the user cancel. Events are processed (at most 1 ms
// per entry) only while the window is shown, so a short walk never yields to the event loop.
class WalkProgress : public FolderWalkObserver {
public:
    WalkProgress(QWidget* parent, std::function<qint64()> clock)
        : m_parent(parent), m_clock(std::move(clock)), m_start(m_clock()) {}
    ~WalkProgress() override {
        if (m_dialog)
            m_dialog->hide();
    }

    bool visited(const QString& path) override {
        if (m_dialog) {
            m_dialog->setDetailTextElided(QDir::toNativeSeparators(path));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            return !m_dialog->cancelled;
        }
        if (m_clock() > m_start + 1000) {
            m_dialog.reset(new Orvane_MessageDialog(QStringLiteral("Fetching files from subfolder(s)"),
                                                    QStringLiteral("Scanning folders"), m_parent));
            m_dialog->show();
        }
        return true;
    }

private:
    QWidget* m_parent;
    std::function<qint64()> m_clock;
    qint64 m_start;
    std::unique_ptr<Orvane_MessageDialog> m_dialog;
};

} // namespace

bool Orvane_MainWindow::checkOutputFolder() {
    if (destinationCombo->currentIndex() != 1)
        return true;
    if (outputFolder.isEmpty()) {
        warn(QStringLiteral("Output folder not specified"),
             QStringLiteral("Output folder not set"));
        return false;
    }
    const int error =
        folderWriteError ? folderWriteError(outputFolder)
                         : platform::folderWriteError(QFile::encodeName(outputFolder).toStdString());
    if (error == 0)
        return true;
    // An analysis writes nothing, so it runs, also when the folder is missing; only the
    // conversion that would follow it is left out, as every one of its files would fail.
    const QString then = convertAfterAnalyze
                             ? QStringLiteral("The files are analyzed but not converted: choose "
                                              "another output folder before converting.")
                             : QStringLiteral("The files are analyzed; choose another output "
                                              "folder before converting.");
    convertAfterAnalyze = false;
    warn(QStringLiteral("Output folder cannot be written to"),
         QStringLiteral("Output folder %1 cannot be written to: %2.<br>%3")
             .arg(QDir::toNativeSeparators(outputFolder).toHtmlEscaped(),
                  outputFolderReason(error).toHtmlEscaped(), then));
    return true;
}

// While the walk runs (and, after its first second, processes events) nothing may start a
// second walk or analysis, change the input, or open a modal dialog inside it.
QStringList Orvane_MainWindow::collectInputFiles(bool& cancelled) {
    m_walkRunning = true;
    refreshStartButtons();
    QStringList files;
    {
        WalkProgress progress(this, walkClock);
        files = ::collectInputFiles(
            inputFolder, inputFiles,
            splitExtensionList(prefs.stringValue(QStringLiteral("ExtensionsList"))),
            recurseBox->isChecked(), &progress, cancelled);
    }
    m_walkRunning = false;
    workEnded();
    return files;
}

void Orvane_MainWindow::setInputFolder(QString folder) {
    if (folder.isEmpty())
        return;
    inputFolder = folder;
    inputFiles.clear();
    recurseBox->setEnabled(true);
    updateInputSummary();
}

void Orvane_MainWindow::setInputFiles(QStringList files) {
    if (files.isEmpty())
        return;
    inputFolder.clear();
    inputFiles = files;
    recurseBox->setEnabled(false);
    preserveStructureBox->setEnabled(false);
    updateInputSummary();
}

void Orvane_MainWindow::selectInputFolder() {
    if (m_walkRunning)
        return;
    const QString answer = folderChooser(this, QStringLiteral("Select Input folder"), inputFolder);
    if (answer.isEmpty() || !QFileInfo(answer).isDir())
        return;
    inputFiles.clear();
    inputFolder = answer;
    recurseBox->setEnabled(true);
    updateInputSummary();
}

void Orvane_MainWindow::selectOutputFolder() {
    if (m_walkRunning)
        return;
    const QString start = outputFolder.isEmpty() ? inputFolder : outputFolder;
    const QString answer = folderChooser(this, QStringLiteral("Select Output folder"), start);
    if (!answer.isEmpty() && QFileInfo(answer).isDir())
        outputFolder = answer;
    refreshOutputLabel();
    enableMirrorFolders();
}

void Orvane_MainWindow::updateInputSummary() {
    if (!inputFiles.isEmpty()) {
        const QString first = QDir::toNativeSeparators(inputFiles.first());
        showElided(inputLabel, inputFiles.size() == 1
                                   ? first
                                   : QStringLiteral("%1 and %2 other file(s)")
                                         .arg(first)
                                         .arg(inputFiles.size() - 1));
    } else {
        showElided(inputLabel, QDir::toNativeSeparators(inputFolder));
    }
    refreshOutputLabel();
}

void Orvane_MainWindow::outputModeChanged() {
    const int index = destinationCombo->currentIndex();
    outputFolderButton->setEnabled(index != 0);
    refreshOutputLabel(OutputPlaceholder::InputNotChosen);
    if (index != 0 && outputFolder.isEmpty())
        emit ev_DestFolderSelector();
    enableMirrorFolders();
}

void Orvane_MainWindow::enableMirrorFolders() {
    preserveStructureBox->setEnabled(recurseBox->isChecked() &&
                                     destinationCombo->currentIndex() > 0 && !outputFolder.isEmpty());
}

void Orvane_MainWindow::filterEnableChanged() {
    filterLabel->setEnabled(filterBox->isChecked());
    filterEdit->setEnabled(filterBox->isChecked());
}

// During a folder walk drops are refused: the walk lists the input that was chosen before.
void Orvane_MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_walkRunning && event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void Orvane_MainWindow::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

// A drop never starts an analysis; it only changes the input.
void Orvane_MainWindow::dropEvent(QDropEvent* event) {
    if (m_walkRunning) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const DroppedInput dropped = classifyDroppedUrls(event->mimeData()->urls());
    if (!dropped.folder.isEmpty())
        emit ev_FolderDropped(dropped.folder);
    else if (!dropped.files.isEmpty())
        emit ev_FilesDropped(dropped.files);
}
