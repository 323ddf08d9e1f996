#pragma once
// Orvane_MainWindow: the program's one main window and the hub of the interface: it owns the
// preference record, the input and output choices, the files list, the analyze, log and licence
// windows, the processing controller with its worker pool, the menus and the update schedule.
// GUI thread only; everything it holds by pointer is a Qt child, except the update time line.

#include "files_list.h"
#include "menu_table.h"
#include "orvane_updates.h"
#include "output_collisions.h"
#include "output_name.h"
#include "prefs_record.h"
#include "progress_codes.h"
#include "records.h"
#include "splash.h"
#include "update_schedule.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimeLine;
class QVBoxLayout;
class Orvane_AnalyzeWindow;
class Orvane_FilenamePart;
class Orvane_ProcessingController;
class Orvane_ProcessingThread;
class Orvane_ScrollDialog;
class QScrollArea;
struct WindowSettingsTarget;

// A label whose text is always set through setLabelTextElided.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, QWidget* parent);
    ~ElidedLabel() override;
};

class Orvane_MainWindow : public QMainWindow {
    Q_OBJECT
public:
    Orvane_MainWindow(bool showSplash, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Orvane_MainWindow() override;

    // Input choice: at most one of inputFolder and inputFiles is non-empty.
    void setInputFolder(QString folder);
    void setInputFiles(QStringList files);
    void updateInputSummary();
    // What the output label shows when no folder is known.
    enum class OutputPlaceholder {
        SameAsInput,    // "Same as input folder": before any destination change
        InputNotChosen, // "Same as input folder (not selected yet)": same location chosen
    };
    // Shows in the output label the folder a conversion would write to: the input's folder for
    // "Save in same location", the output folder otherwise. Without one: for the same location
    // the given placeholder, for a new location "Not set yet". Never a folder that is not used.
    void refreshOutputLabel(OutputPlaceholder placeholder = OutputPlaceholder::SameAsInput);
    // Sizes the window to its content, never beyond the available area of its screen, and moves
    // it back inside that area when it sticks out; the content scrolls when it does not fit.
    void fitToScreen();
    // Restyles the window for a new base font size and fits it to the content again, larger or
    // smaller.
    void applyBaseFontSize(int size);
    // The input choice as file paths; explicit files as they are, else a walk of the input folder.
    QStringList collectInputFiles(bool& cancelled);
    // Checks the choices, lists and shows the files and queues them for classification.
    bool startChecks();
    // The output folder of "Save in new location" before an analysis: an unset folder is named
    // and stops it (false); a folder that is missing or cannot be written to is named with the
    // reason, and the analysis goes on without the conversion that would follow it.
    bool checkOutputFolder();
    // Builds the batch's jobs from the ticked (selectedOnly) or the convertible rows and runs it.
    void processFiles(bool selectedOnly);
    void loadSettings();
    void saveSettings();

    // The jobs of a batch with options, texts, margins, folders and names; advances sequence.
    QList<ORV_job_item> buildJobs(QList<ORV_job_item> rows, int& sequence, QString& longest);

    // An analysis or a batch is under way, or the single worker is inside a job, or a pool
    // worker is still busy: Analyze, Analyze + Convert All, Convert All and Convert Selected
    // start nothing until the last job has ended.
    bool workRunning();
    // A folder walk is listing the input; it processes events once its progress window shows.
    bool isWalkRunning() const { return m_walkRunning; }

    Orvane_splash splash;
    PrefsRecord prefs;
    QStringList startupFiles;
    QStringList inputFiles;
    QString startupFolder;
    // A warning about the start-up input (command-line arguments that were ignored); programInit
    // shows it through warningShower once the window is up, then clears it.
    QString startupWarning;
    QString inputFolder;
    QString outputFolder;
    int initialized = 0;

    QWidget* centralArea = nullptr;
    QVBoxLayout* windowLayout = nullptr;  // the central widget's: the content, then the buttons
    QScrollArea* contentScroll = nullptr; // holds centralArea
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QLabel* logoLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* libraryLogoLabel = nullptr;
    QLabel* makerNoticeLabel = nullptr;
    QMap<int, QGroupBox*> groupBoxes;
    QMap<int, QGridLayout*> groupLayouts;
    Orvane_ScrollDialog* debugWindow = nullptr;
    Orvane_ScrollDialog* eulaWindow = nullptr;
    Orvane_AnalyzeWindow* analyzeWindow = nullptr;
    QRect analyzeWindowRect;
    QPushButton* inputFolderButton = nullptr;
    ElidedLabel* inputLabel = nullptr;
    QCheckBox* recurseBox = nullptr;
    QCheckBox* filterBox = nullptr;
    QLineEdit* filterEdit = nullptr;
    QLabel* filterLabel = nullptr;
    QComboBox* existingFileCombo = nullptr;
    QCheckBox* skipNonMonochromeBox = nullptr;
    QCheckBox* suppressMosaicBox = nullptr;
    QComboBox* destinationCombo = nullptr;
    QPushButton* outputFolderButton = nullptr;
    ElidedLabel* outputLabel = nullptr;
    QCheckBox* preserveStructureBox = nullptr;
    Orvane_FilenamePart* filenameParts[3] = {nullptr, nullptr, nullptr};
    QLabel* startSeqLabel = nullptr;
    QSpinBox* startSeqSpin = nullptr;
    QComboBox* extensionCombo = nullptr;
    QLabel* sampleNameLabel = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    QPushButton* analyzeButton = nullptr;
    QPushButton* analyzeConvertButton = nullptr;
    QPushButton* quitButton = nullptr;
    Orvane_FilesList filesList;
    Orvane_ProcessingController* controller = nullptr;
    QMap<QString, QAction*> actions;
    QList<QMenu*> menus;
    Orvane_updates updates;
    QTimeLine* updateTimeLine = nullptr;
    QMap<ORV_Processing_Stats, int> processingStats;
    bool convertAfterAnalyze = false;
    Orvane_ProcessingThread* guiWorker = nullptr;

    // Outside services, replaceable so that tests launch nothing and wait for nothing.
    UrlOpener urlOpener = systemUrlOpener();
    // Asks for a folder (parent, caption, start folder); empty when cancelled.
    std::function<QString(QWidget*, const QString&, const QString&)> folderChooser;
    // Shows a modal warning (parent, title, text).
    std::function<void(QWidget*, const QString&, const QString&)> warningShower;
    // Seconds since 1970 (UTC) for the update schedule.
    std::function<quint32()> updateClock;
    // Milliseconds since 1970 for the folder walk, which shows its progress after a second.
    std::function<qint64()> walkClock;
    // Why a folder cannot be written to: 0 when it can, else the system's error number (EACCES,
    // EROFS ...); unset: the system is asked (access).
    std::function<int(const QString&)> folderWriteError;
    // Runs a finished update notice modally (the version) and returns its result.
    std::function<int(const QString&)> notificationRunner;
    // The folder the manual lives in (the program's folder).
    QString programFolder;
    // The update query's address (the configured update server).
    QUrl updateQueryUrl;

signals:
    void ev_FolderDropped(QString folder);
    void ev_FilesDropped(QStringList files);
    void ev_fgUpdatesDownloaded(QByteArray body);
    // Why the manual check gave no usable answer, for the open update dialog; answered: the
    // server answered, but with nothing usable.
    void ev_fgUpdateFailed(QString error, bool answered);
    void ev_DestFolderSelector();

public slots:
    void programInit();
    void splashOff();
    void selectInputFolder();
    void selectOutputFolder();
    void outputModeChanged();
    void closeProgram();
    void showAbout();
    void showEULA();
    void technicalSupportForm();
    void openWebsite();
    void showDebug();
    void showHelp();
    // Opens a link of the about box (its product page).
    void openAboutLink(const QString& link);
    void startAnalyzeAndProcessAll();
    void filenameGenerationChanged();
    void itemProgressForwarder(int threadid, int code, int groupid, QString s, QString reason);
    void itemFinishedSlot(int threadid);
    void analyzePhase2();
    void analyzeProgress(ORV_data_item item);
    void startAnalyze();
    void processSelected();
    void processAll();
    // A progress report of row group: its code's text with file as "%1" goes into the row's
    // status column, a failure's reason into the row's tooltip; both into the debug log.
    void processItemProgress(int code, int tid, int group, QString file,
                             QString reason = QString());
    void processingPaused(int q);
    void processingResumed();
    void processingFinished();
    void processingPausePressed();
    void processingResumePressed();
    void processingWindowClosed(QRect rect);
    void showPreferences();
    void manualUpdateCheck();
    void runBgUpdateCheck();
    void backgroundCheckUpdates();
    void processBgUpdates(QByteArray body);
    void someDownloaded(QByteArray bytes, int tag);
    void someDownloadFailed(QString error, int tag, bool answered);
    void enableMirrorFolders();
    void filterEnableChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A pool batch's jobs with their output names settled, off the GUI thread.
    struct PreparedBatch {
        QList<ORV_job_item> jobs;
        QMap<int, OutputRename> renames;
    };
    // Starts the pool batch numbered preparation with its settled jobs, unless it has ended
    // (its window was closed) or another batch has started since.
    void startPreparedBatch(int preparation, PreparedBatch prepared);
    // The rows' rename notes and the status column's width for a batch's settled jobs.
    void applyBatchNames(const QList<ORV_job_item>& jobs, const QMap<int, OutputRename>& renames);
    void createMainWidgets();
    void createActions();
    void createMenus();
    void connectMainWidgets();
    void armUpdateSchedule();
    OutputNameWidgets outputNameWidgets() const;
    WindowSettingsTarget windowSettingsTarget();
    void warn(const QString& title, const QString& text);
    void showElided(QLabel* label, const QString& text);
    // A Help target or download page the system could not open: a warning naming it, and a
    // log line.
    void reportOpenFailure(const QString& title, const QString& target);
    // The opener's answer for target: a refusal is reported under failureTitle.
    UrlOpener::Answer openerAnswer(const QString& failureTitle, const QString& target);
    // Hands a web page to the opener; a refusal, at once or later, is reported.
    void openWebPage(const QUrl& page, const QString& failureTitle);
    // Hands an update's download page to the opener; a refusal is reported.
    void openDownloadPage(const QUrl& page);
    // Sets the maximum size to 5/4 of the current size, each dimension rounded.
    void limitMaximumSize();
    int baseFontSize() const;

    // Analyze buttons enabled exactly when nothing runs.
    void refreshStartButtons();
    // The end of a walk, an analysis or a batch: buttons, and an update answer that waited.
    void workEnded();
    void deliverDeferredUpdate();

    // Set while a single-worker batch runs its jobs; a second batch is refused meanwhile.
    bool m_singleBatchRunning = false;
    // From the start of an analysis until its end is handled.
    bool m_analysisRunning = false;
    // From the start of a multiple-worker batch until its end is handled; the end of the
    // batch arrives after every report of its jobs.
    bool m_poolBatchRunning = false;
    // Counts the pool batches whose names were handed to a pool thread; a batch whose number
    // is no longer the latest does not start when its names come back.
    int m_batchPreparation = 0;
    bool m_walkRunning = false;
    // Row -> what its progress texts add: the row's output name was taken within the batch.
    QMap<int, QString> m_renameNotes;
    // Row -> the output name its job reported ("Output to") in the current batch.
    QHash<int, QString> m_outputNames;
    // The background checks' retry wait after failures, and an answer that arrived while work
    // ran (shown when the work has ended); on the update clock.
    UpdateCheckState m_updateState{[this] { return updateClock(); }};
};
