#include "main_window.h"

#include "analyze_window.h"
#include "content_scroll_area.h"
#include "debug_log.h"
#include "filename_part.h"
#include "message_boxes.h"
#include "orvane_resources.h"
#include "orvane_settings.h"
#include "processing_controller.h"
#include "prefs_dialog.h"
#include "processing_thread.h"
#include "program_info.h"
#include "scroll_dialog.h"
#include "style_sheet.h"
#include "update_schedule.h"
#include "window_frame.h"
#include "window_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <memory>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTextStream>
#include <QThread>
#include <QTimeLine>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pixels between the header and the group boxes of the main window.
constexpr int kGroupSpacing = 4;

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
ElidedLabel::~ElidedLabel() = default;

Orvane_MainWindow::Orvane_MainWindow(bool showSplash, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), splash(12, this) {
    orvaneInitResources();
    folderChooser = [](QWidget* owner, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, caption, start, QFileDialog::ShowDirsOnly);
    };
    warningShower = [](QWidget* owner, const QString& title, const QString& text) {
        warningBox(owner, title, text);
    };
    updateClock = [] { return currentUpdateTime(); };
    // A monotonic clock, started once: reading the wall clock costs a time-zone lookup per entry.
    walkClock = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
    programFolder = QCoreApplication::applicationDirPath();

    // The debug log's handler is installed once, by main, before the application object exists;
    // until the log level is set below it drops every message.
    {
        Orvane_Settings store;
        prefs.load(store);
    }
    // Below 6 pt the size comes from the desktop; kept in memory only, so the preferences
    // dialog shows it while the store keeps 0.
    if (prefs.intValue(QStringLiteral("StandardFontSize")) < 6)
        prefs.intValues.insert(QStringLiteral("StandardFontSize"), defaultFontSize());
    setStyleSheet(buildStyleSheet(baseFontSize()));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    if (showSplash)
        splash.show();

    debugWindow = new Orvane_ScrollDialog(QStringLiteral("Debug log"), true, this);
    eulaWindow =
        new Orvane_ScrollDialog(QStringLiteral("Orvane End User License Agreement"), false, this);
    QFile eula(QStringLiteral(":/EULA.txt"));
    if (eula.open(QIODevice::ReadOnly)) {
        QTextStream text(&eula);
        eulaWindow->findChild<QTextEdit*>()->setText(text.readAll());
    }
    analyzeWindow = new Orvane_AnalyzeWindow(this);
    analyzeWindow->setFilesModel(&filesList);
    setLogWindow(debugWindow);
    setLogLevel(prefs.intValue(QStringLiteral("DebugLog")) | 0xF0);

    setWindowTitle(QStringLiteral("Orvane"));
    setAcceptDrops(true);
    // The content scrolls when the screen is smaller than it (a small screen or a large font);
    // the button row below it stays in view.
    auto* central = new QWidget(this);
    windowLayout = new QVBoxLayout(central);
    contentScroll = new ContentScrollArea(central);
    windowLayout->addWidget(contentScroll, 1);
    centralArea = new QWidget(contentScroll);
    setCentralWidget(central);
    createMainWidgets();
    contentScroll->setWidget(centralArea);
    createActions();
    createMenus();
    actions.value(QStringLiteral("DebugLog"))
        ->setVisible(prefs.intValue(QStringLiteral("DebugLog")) != 0);

    const int workers = std::max(
        1, std::min(prefs.intValue(QStringLiteral("HardThreadsLimit")), QThread::idealThreadCount()));
    controller = new Orvane_ProcessingController(workers, this);
    // No job exists before the event loop runs; the limit takes the controller's clamp
    // (at most one worker fewer than the pool, never below one).
    controller->setRuningThreads(prefs.intValue(QStringLiteral("ThreadCount")));

    connectMainWidgets();
    filenameGenerationChanged();
    armUpdateSchedule();
    fitToScreen();
    // Sized and placed again once the window manager has drawn the frame, so that the title bar
    // and every edge lie on the screen, and again on another screen; otherwise the size and
    // place the user gives it stay.
    refitWhenFramed(this, [this] {
        fitToScreen();
        limitMaximumSize();
    });
}

// The pool's threads are stopped by the controller's destructor (a Qt child); the time line
// has no parent.
Orvane_MainWindow::~Orvane_MainWindow() {
    delete updateTimeLine;
    updateTimeLine = nullptr;
}

int Orvane_MainWindow::baseFontSize() const {
    return std::max(6, prefs.intValue(QStringLiteral("StandardFontSize")));
}

void Orvane_MainWindow::createMainWidgets() {
    mainLayout = new QVBoxLayout(centralArea);
    headerLayout = new QHBoxLayout();

    logoLabel = new QLabel(this);
    logoLabel->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/logo/Quarlit-h90px.png"))));
    headerLayout->addWidget(logoLabel, 0);
    // A hair space keeps the superscript off the last letter: the interface font has no beta, and
    // the glyph that stands in for it reaches to the left of its place.
    titleLabel = new QLabel(
        QStringLiteral(
            "<h2>Orvane<sup>&#8202;&beta;eta</sup></h2><p>Monochrome-converted camera RAWs to DNG"),
        this);
    // Room at the sides only: the logos beside it set the header's height.
    titleLabel->setContentsMargins(20, 0, 20, 0);
    headerLayout->addWidget(titleLabel, 0, Qt::AlignLeft);
    headerLayout->addStretch(5);
    libraryLogoLabel = new QLabel(this);
    libraryLogoLabel->setPixmap(QPixmap(QStringLiteral(":/logo/Kavorin_Blue_w90px.png")));
    headerLayout->addWidget(libraryLogoLabel, 0);
    makerNoticeLabel = new QLabel(
        QStringLiteral("Copyright 2024-2026 Kavorin LLC<br/>All rights reserved."), this);
    makerNoticeLabel->setProperty("smallfont", true);
    headerLayout->addWidget(makerNoticeLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    mainLayout->addLayout(headerLayout, 0);

    const QString titles[4] = {QStringLiteral("Select images to process"),
                               QStringLiteral("Select processing type"),
                               QStringLiteral("Output DNG location"),
                               QStringLiteral("Output DNG filenames")};
    for (int i = 0; i < 4; ++i) {
        groupBoxes[i] = new QGroupBox(titles[i], this);
        groupLayouts[i] = new QGridLayout(groupBoxes[i]);
        mainLayout->addWidget(groupBoxes[i], 0);
    }

    QGridLayout* grid = groupLayouts[0];
    inputFolderButton = new QPushButton(QStringLiteral("Select input folder"), this);
    grid->addWidget(inputFolderButton, 0, 0, 1, 3);
    inputLabel = new ElidedLabel(
        QStringLiteral("<i>No folder selected.<br/>Select via the button, or just drop one here.</i>"),
        this);
    grid->addWidget(inputLabel, 0, 3, 1, 5);
    recurseBox = new QCheckBox(QStringLiteral("Recurse subfolders"), this);
    grid->addWidget(recurseBox, 1, 0, 1, 7);
    filterBox = new QCheckBox(QStringLiteral("Filter:"), this);
    grid->addWidget(filterBox, 2, 0, 1, 1);
    filterLabel = new QLabel(QStringLiteral("Camera/Serial:"), this);
    grid->addWidget(filterLabel, 2, 1, 1, 2, Qt::AlignRight);
    filterEdit = new QLineEdit(this);
    filterEdit->setPlaceholderText(QStringLiteral("Camera model or serial# substring"));
    grid->addWidget(filterEdit, 2, 3, 1, 5);

    grid = groupLayouts[1];
    skipNonMonochromeBox =
        new QCheckBox(QStringLiteral("Skip processing if non-monochrome data detected"), this);
    grid->addWidget(skipNonMonochromeBox, 0, 0, 1, 3);
    suppressMosaicBox = new QCheckBox(QStringLiteral("Suppress mosaic pattern"), this);
    grid->addWidget(suppressMosaicBox, 1, 0, 1, 3);

    grid = groupLayouts[2];
    destinationCombo = new QComboBox(this);
    destinationCombo->addItems(
        {QStringLiteral("Save in same location"), QStringLiteral("Save in new location")});
    grid->addWidget(destinationCombo, 0, 0, 1, 1);
    auto* existingLabel = new QLabel(QStringLiteral("If destination file already exists:"), this);
    existingLabel->setWordWrap(true);
    grid->addWidget(existingLabel, 0, 2, 1, 2);
    existingFileCombo = new QComboBox(this);
    existingFileCombo->addItems({QStringLiteral("Skip converting"), QStringLiteral("Overwrite"),
                                 QStringLiteral("Create -(1).dng file")});
    grid->addWidget(existingFileCombo, 0, 4, 1, 1, Qt::AlignLeft);
    outputFolderButton = new QPushButton(QStringLiteral("Select output folder"), this);
    outputFolderButton->setEnabled(false);
    grid->addWidget(outputFolderButton, 1, 0, 1, 1);
    outputLabel = new ElidedLabel(QStringLiteral("<i>Same as input folder</i>"), this);
    grid->addWidget(outputLabel, 1, 1, 1, 4);
    preserveStructureBox = new QCheckBox(QStringLiteral("Preserve subfolder structure"), this);
    grid->addWidget(preserveStructureBox, 2, 0, 1, 4);

    grid = groupLayouts[3];
    for (int i = 0; i < 3; ++i)
        filenameParts[i] = new Orvane_FilenamePart(this);
    filenameParts[0]->setCurrentIndex(kPartName);
    grid->addWidget(filenameParts[0], 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("+"), this), 0, 2, 1, 1);
    grid->addWidget(filenameParts[1], 0, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("+"), this), 0, 5, 1, 1);
    grid->addWidget(filenameParts[2], 1, 0, 1, 2);
    startSeqLabel = new QLabel(QStringLiteral("Start seq."), this);
    grid->addWidget(startSeqLabel, 1, 2, 1, 2, Qt::AlignRight);
    startSeqSpin = new QSpinBox(this);
    startSeqSpin->setRange(0, 9999);
    startSeqSpin->setValue(0);
    grid->addWidget(startSeqSpin, 1, 4, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("File extension:"), this), 2, 3, 1, 1, Qt::AlignRight);
    extensionCombo = new QComboBox(this);
    extensionCombo->addItems({QStringLiteral(".dng"), QStringLiteral(".DNG")});
    grid->addWidget(extensionCombo, 2, 4, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sample output name:"), this), 4, 0, 1, 1);
    sampleNameLabel = new QLabel(this);
    grid->addWidget(sampleNameLabel, 4, 1, 1, 6, Qt::AlignLeft);

    buttonsLayout = new QHBoxLayout();
    analyzeButton = new QPushButton(QStringLiteral("Analyze"), this);
    analyzeConvertButton = new QPushButton(QStringLiteral("Analyze + Convert All"), this);
    quitButton = new QPushButton(QStringLiteral("Quit"), this);
    buttonsLayout->addWidget(analyzeButton, 0);
    buttonsLayout->addWidget(analyzeConvertButton, 0);
    buttonsLayout->addStretch(10);
    buttonsLayout->addWidget(quitButton);
    mainLayout->addStretch(3);
    // The group boxes keep a margin above their frames and the buttons one around themselves, so
    // the layout adds no gap of its own below the content and the buttons; with the tighter
    // spacing between the groups the window fits a 768-pixel-high screen at the default font.
    mainLayout->setSpacing(std::min(mainLayout->spacing(), kGroupSpacing));
    QMargins margins = mainLayout->contentsMargins();
    margins.setBottom(0);
    mainLayout->setContentsMargins(margins);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    buttonsLayout->setContentsMargins(margins.left(), 0, margins.right(), 0);
    windowLayout->addLayout(buttonsLayout, 0);
}

void Orvane_MainWindow::createActions() { actions = createMenuActions(this); }

void Orvane_MainWindow::createMenus() { menus = createMenuBar(this, actions); }

void Orvane_MainWindow::connectMainWidgets() {
    connect(&updates, SIGNAL(ev_downloaded(QByteArray, int)), this,
            SLOT(someDownloaded(QByteArray, int)));
    connect(&updates, &Orvane_updates::ev_downloadFailed, this,
            &Orvane_MainWindow::someDownloadFailed);
    connect(this, &Orvane_MainWindow::ev_FilesDropped, this, &Orvane_MainWindow::setInputFiles);
    connect(this, &Orvane_MainWindow::ev_FolderDropped, this, &Orvane_MainWindow::setInputFolder);
    connect(inputFolderButton, &QAbstractButton::clicked, this, &Orvane_MainWindow::selectInputFolder);
    connect(outputFolderButton, &QAbstractButton::clicked, this,
            &Orvane_MainWindow::selectOutputFolder);
    connect(destinationCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(outputModeChanged()));
    connect(recurseBox, &QAbstractButton::toggled, this, &Orvane_MainWindow::enableMirrorFolders);
    // Queued: the folder dialog opens once the combo box has finished its change.
    connect(this, &Orvane_MainWindow::ev_DestFolderSelector, this,
            &Orvane_MainWindow::selectOutputFolder, Qt::QueuedConnection);
    connect(filterBox, &QAbstractButton::toggled, this, &Orvane_MainWindow::filterEnableChanged);
    for (Orvane_FilenamePart* part : filenameParts) {
        connect(part, SIGNAL(currentIndexChanged(const QString&)), this,
                SLOT(filenameGenerationChanged()));
        connect(part, SIGNAL(editTextChanged(const QString&)), this,
                SLOT(filenameGenerationChanged()));
    }
    connect(extensionCombo, SIGNAL(currentIndexChanged(int)), this,
            SLOT(filenameGenerationChanged()));
    connect(startSeqSpin, SIGNAL(valueChanged(int)), this, SLOT(filenameGenerationChanged()));
    connect(quitButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(analyzeButton, &QAbstractButton::clicked, this, &Orvane_MainWindow::startAnalyze);
    connect(analyzeConvertButton, &QAbstractButton::clicked, this,
            &Orvane_MainWindow::startAnalyzeAndProcessAll);
    connect(analyzeWindow, &Orvane_AnalyzeWindow::processAllPressed, this,
            &Orvane_MainWindow::processAll);
    connect(analyzeWindow, &Orvane_AnalyzeWindow::processSelectedPressed, this,
            &Orvane_MainWindow::processSelected);
    connect(analyzeWindow, &Orvane_AnalyzeWindow::signalPause, this,
            &Orvane_MainWindow::processingPausePressed);
    connect(analyzeWindow, &Orvane_AnalyzeWindow::signalResume, this,
            &Orvane_MainWindow::processingResumePressed);
    connect(analyzeWindow, &Orvane_AnalyzeWindow::signalClosed, this,
            &Orvane_MainWindow::processingWindowClosed);
    connect(&splash, &Orvane_splash::EULA_Clicked, this, &Orvane_MainWindow::showEULA);
    connect(&splash, &Orvane_splash::linkActivated, this, &Orvane_MainWindow::openAboutLink);
    // Queued although both live in the GUI thread: the controller emits some of these while it
    // holds its non-recursive queue mutex, and the slots may take that mutex again.
    connect(controller, &Orvane_ProcessingController::itemProgress, this,
            &Orvane_MainWindow::processItemProgress, Qt::QueuedConnection);
    connect(controller, &Orvane_ProcessingController::processingFinished, this,
            &Orvane_MainWindow::processingFinished, Qt::QueuedConnection);
    connect(controller, &Orvane_ProcessingController::processingPaused, this,
            &Orvane_MainWindow::processingPaused, Qt::QueuedConnection);
    connect(controller, &Orvane_ProcessingController::processingResumed, this,
            &Orvane_MainWindow::processingResumed, Qt::QueuedConnection);
    connect(controller, &Orvane_ProcessingController::metadataProcessed, this,
            &Orvane_MainWindow::analyzeProgress, Qt::QueuedConnection);
    connect(controller, &Orvane_ProcessingController::metadataFinished, this,
            &Orvane_MainWindow::analyzePhase2, Qt::QueuedConnection);
}

OutputNameWidgets Orvane_MainWindow::outputNameWidgets() const {
    OutputNameWidgets widgets;
    for (int i = 0; i < 3; ++i)
        widgets.filenameParts[i] = filenameParts[i];
    widgets.extensionCombo = extensionCombo;
    widgets.startSeqSpin = startSeqSpin;
    widgets.startSeqLabel = startSeqLabel;
    widgets.sampleNameLabel = sampleNameLabel;
    return widgets;
}

void Orvane_MainWindow::filenameGenerationChanged() { ::filenameGenerationChanged(outputNameWidgets()); }

void Orvane_MainWindow::warn(const QString& title, const QString& text) {
    if (warningShower)
        warningShower(this, title, text);
}

void Orvane_MainWindow::showElided(QLabel* label, const QString& text) {
    setLabelTextElided(label, true, text);
}

// The same choice as the batch's output folder: the source's own folder in the same location,
// else the chosen output folder, which a conversion refuses to run without. Placeholders carry
// markup, so they are set without eliding.
void Orvane_MainWindow::refreshOutputLabel(OutputPlaceholder placeholder) {
    const bool sameLocation = destinationCombo->currentIndex() == 0;
    QString folder;
    if (sameLocation)
        folder = !inputFiles.isEmpty() ? QFileInfo(inputFiles.first()).path() : inputFolder;
    else
        folder = outputFolder;
    if (!folder.isEmpty())
        showElided(outputLabel, QDir::toNativeSeparators(folder));
    else if (!sameLocation)
        setLabelTextElided(outputLabel, false, QStringLiteral("<i>Not set yet</i>"));
    else if (placeholder == OutputPlaceholder::InputNotChosen)
        setLabelTextElided(outputLabel, false,
                           QStringLiteral("<i>Same as input folder (not selected yet)"));
    else
        setLabelTextElided(outputLabel, false, QStringLiteral("<i>Same as input folder</i>"));
}

// ---- start-up and shut-down ----

void Orvane_MainWindow::programInit() {
    qDebug() << "Init";
    loadSettings();
    // The start-up input replaces the input folder the settings restored.
    if (!startupFolder.isEmpty())
        setInputFolder(startupFolder);
    else if (!startupFiles.isEmpty())
        setInputFiles(startupFiles);
    startupFiles.clear();
    startupFolder.clear();
    initialized = 1;
    // Queued, so that programInit returns and the window is drawn before a box waits on it.
    if (!startupWarning.isEmpty()) {
        const QString text = startupWarning;
        startupWarning.clear();
        QTimer::singleShot(0, this, [this, text] {
            warn(QStringLiteral("Command-line input ignored"), text);
        });
    }
    QTimer::singleShot(400, this, SLOT(splashOff()));
    fitToScreen();
    limitMaximumSize();
}

void Orvane_MainWindow::fitToScreen() {
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Before the window manager has framed the window its frame is estimated.
    const QMargins frame = frameMarginsOf(this);
    const QRect inner = geometry();
    const QRect outer = inner.marginsAdded(frame);
    const QSize room = windowRoom(available, frame);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSize wanted = sizeHint();
    // A scroll bar takes room of its own; without it the other direction would need one too.
    if (wanted.height() > room.height())
        wanted.rwidth() += contentScroll->verticalScrollBar()->sizeHint().width();
    if (wanted.width() > room.width())
        wanted.rheight() += contentScroll->horizontalScrollBar()->sizeHint().height();
    const QSize size = wanted.boundedTo(room);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size);
    const QSize frameSize(size.width() + frame.left() + frame.right(),
                          size.height() + frame.top() + frame.bottom());
    const QPoint place = keepInside(available, outer.topLeft(), frameSize);
    if (place != outer.topLeft())
        move(place);
}

void Orvane_MainWindow::applyBaseFontSize(int size) {
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setStyleSheet(buildStyleSheet(size));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    fitToScreen();
    limitMaximumSize();
}

void Orvane_MainWindow::limitMaximumSize() {
    const QSize current = size();
    setMaximumSize(qRound(qRound(current.width() * 5.0) * 0.25),
                   qRound(qRound(current.height() * 5.0) * 0.25));
}

void Orvane_MainWindow::splashOff() { splash.hide(); }

void Orvane_MainWindow::closeProgram() { close(); }

void Orvane_MainWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    QMainWindow::closeEvent(event);
}

WindowSettingsTarget Orvane_MainWindow::windowSettingsTarget() {
    WindowSettingsTarget t;
    t.mainWindow = this;
    t.debugWindow = debugWindow;
    t.debugWindowShown = debugWindow->wasShown;
    t.analyzeWindow = analyzeWindow;
    t.analyzeWindowRect = analyzeWindowRect;
    t.recurseBox = recurseBox;
    t.preserveStructureBox = preserveStructureBox;
    t.filterBox = filterBox;
    t.filterLabel = filterLabel;
    t.filterEdit = filterEdit;
    t.existingFileCombo = existingFileCombo;
    t.skipNonMonochromeBox = skipNonMonochromeBox;
    t.suppressMosaicBox = suppressMosaicBox;
    t.destinationCombo = destinationCombo;
    t.outputFolderButton = outputFolderButton;
    t.names = outputNameWidgets();
    t.inputFolder = &inputFolder;
    t.inputFiles = &inputFiles;
    t.outputFolder = &outputFolder;
    t.updateInputSummary = [this] { updateInputSummary(); };
    t.enableMirrorFolders = [this] { enableMirrorFolders(); };
    t.showOutputFolder = [this](const QString& folder) {
        showElided(outputLabel, QDir::toNativeSeparators(folder));
    };
    return t;
}

void Orvane_MainWindow::loadSettings() {
    Orvane_Settings store;
    loadWindowSettings(store, windowSettingsTarget());
    // The destination is restored with its signals blocked, and a saved output folder that is
    // gone is not restored: show what a conversion would now use.
    refreshOutputLabel();
}

void Orvane_MainWindow::saveSettings() {
    Orvane_Settings store;
    saveWindowSettings(store, windowSettingsTarget());
}

// ---- menus and help commands ----

void Orvane_MainWindow::showAbout() {
    if (m_walkRunning)
        return;
    const QPoint topLeft = centredTopLeft(geometry(), splash.size());
    splash.setModal(true);
    splash.okButton->setVisible(true);
    splash.setGeometry(QRect(topLeft, splash.size()));
    splash.show();
}

void Orvane_MainWindow::showEULA() {
    if (m_walkRunning)
        return;
    splash.hide();
    eulaWindow->setModal(true);
    eulaWindow->show();
    eulaWindow->raise();
    eulaWindow->move(centredTopLeft(geometry(), eulaWindow->size()));
}

void Orvane_MainWindow::showDebug() { debugWindow->show(); }

// The manual ships beside the program; when it is gone the user is told where it was looked for.
// When the system does not open it (no opener, no PDF viewer) the user is told so, with its path.
void Orvane_MainWindow::showHelp() {
    const QString path = QDir::toNativeSeparators(manualPath(programFolder));
    if (openManual(programFolder, urlOpener,
                   openerAnswer(QStringLiteral("Could not open the manual"), path)) !=
        ManualOpening::Missing)
        return;
    warn(QStringLiteral("Manual not found"),
         QStringLiteral("The manual <b>%1</b> is missing or cannot be read.<br/>Reinstall Orvane "
                        "to restore it.")
             .arg(path.toHtmlEscaped()));
}

void Orvane_MainWindow::openWebsite() {
    openWebPage(productPageUrl(productPageAddress), QStringLiteral("Could not open the web page"));
}

void Orvane_MainWindow::technicalSupportForm() {
    openWebPage(supportPageUrl(supportPageAddress),
                QStringLiteral("Could not open the support page"));
}

// The about box's product link, opened like the Help menu's web page.
void Orvane_MainWindow::openAboutLink(const QString& link) {
    openWebPage(QUrl(link, QUrl::TolerantMode), QStringLiteral("Could not open the web page"));
}

void Orvane_MainWindow::openWebPage(const QUrl& page, const QString& failureTitle) {
    urlOpener(page, openerAnswer(failureTitle, page.toString()));
}

// The opener may answer after the window has gone; then nothing is shown.
UrlOpener::Answer Orvane_MainWindow::openerAnswer(const QString& failureTitle,
                                                  const QString& target) {
    QPointer<Orvane_MainWindow> window(this);
    return [window, failureTitle, target](bool opened) {
        if (!opened && window)
            window->reportOpenFailure(failureTitle, target);
    };
}

// Logged as well as shown, so a report of "Help does nothing" can be traced in the debug log.
// Shown over the about box when that is open, so it is not hidden behind it.
void Orvane_MainWindow::reportOpenFailure(const QString& title, const QString& target) {
    qWarning() << "The system could not open" << target;
    if (warningShower)
        warningShower(splash.isVisible() ? static_cast<QWidget*>(&splash) : this, title,
                      openFailedText(target));
}

// ---- preferences ----

void Orvane_MainWindow::showPreferences() {
    if (m_walkRunning)
        return;
    Orvane_PrefsDialog dialog(prefs.intValue(QStringLiteral("HardThreadsLimit")), this);
    dialog.fromRecord(prefs, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PrefsRecord old = prefs;
    prefs = dialog.toRecord();
    Orvane_Settings store;
    prefs.save(store);

    const QString fontKey = QStringLiteral("StandardFontSize");
    if (old.intValue(fontKey) != prefs.intValue(fontKey))
        applyBaseFontSize(prefs.intValue(fontKey));
    const QString logKey = QStringLiteral("DebugLog");
    if (old.intValue(logKey) != prefs.intValue(logKey)) {
        const int level = prefs.intValue(logKey);
        actions.value(logKey)->setVisible(level != 0);
        setLogLevel(level | 0xF0);
        if (level == 0)
            debugWindow->hide();
    }
    const QString threadKey = QStringLiteral("ThreadCount");
    if (old.intValue(threadKey) != prefs.intValue(threadKey))
        controller->setRuningThreads(prefs.intValue(threadKey));
}
