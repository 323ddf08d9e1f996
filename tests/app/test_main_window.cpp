// The main window without running conversions: its state after construction, the input and
// output choices, drops, the checks before an analysis, the jobs of a batch (options, names,
// sequence, mirrored folders), progress counting, preferences applied at once, the Help
// commands and the update schedule. Settings live in a temporary folder; folder dialogs,
// warning boxes, notices and the URL opener are replaced by recorders; the update server is a
// closed port on 127.0.0.1.

#include "analyze_window.h"
#include "filename_part.h"
#include "debug_log.h"
#include "main_window.h"
#include "message_boxes.h"
#include "orvane_app.h"
#include "orvane_settings.h"
#include "path_override.h"
#include "processing_controller.h"
#include "program_info.h"
#include "scroll_dialog.h"
#include "style_sheet.h"
#include "update_schedule.h"
#include "when_modal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QWheelEvent>
#include <QtTest>

#include <cerrno>

#include <functional>
#include <memory>

namespace {

struct Warning {
    QString title;
    QString text;
};

// A main window whose outside services are recorders.
struct Harness {
    std::unique_ptr<Orvane_MainWindow> window;
    QList<Warning> warnings;
    QStringList chooserCaptions;
    QString chooserAnswer;
    QList<QUrl> opened;
    QStringList notices;
    int noticeResult = 0;
    bool openerAccepts = true; // what the URL opener answers
    quint32 now = 1800000000u;

    Harness() : window(new Orvane_MainWindow(false)) {
        Orvane_MainWindow* w = window.get();
        w->warningShower = [this](QWidget*, const QString& title, const QString& text) {
            warnings.append({title, text});
        };
        w->folderChooser = [this](QWidget*, const QString& caption, const QString&) {
            chooserCaptions << caption;
            return chooserAnswer;
        };
        w->urlOpener = [this](const QUrl& url) {
            opened << url;
            return openerAccepts;
        };
        w->notificationRunner = [this](const QString& version) {
            notices << version;
            return noticeResult;
        };
        w->updateClock = [this] { return now; };
        // A closed port: the request fails at once and never leaves the machine.
        w->updateQueryUrl = QUrl(QStringLiteral("http://127.0.0.1:9/velornupdates.php"));
    }
    Orvane_MainWindow* operator->() { return window.get(); }
};

// The text a path label shows: elided in the middle to its width minus 2 px.
QString elided(const QLabel* label, const QString& text) {
    return label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width() - 2);
}

// A download page the system did not open leaves one warning, titled so and naming the page;
// otherwise there is none.
void checkDownloadPageWarning(const Harness& h, bool openerFailed, const QString& page) {
    if (!openerFailed) {
        QVERIFY(h.warnings.isEmpty());
        return;
    }
    QCOMPARE(h.warnings.size(), 1);
    QCOMPARE(h.warnings[0].title, QStringLiteral("Could not open the download page"));
    QVERIFY2(h.warnings[0].text.contains(page), qPrintable(h.warnings[0].text));
}

void writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_tree;
    QString at(const QString& relative) const { return m_tree.path() + '/' + relative; }

private slots:
    void initTestCase() {
        // Before any window, as the application does at its start: Qt 5 keeps a family it
        // resolved to a fallback before the font was added, size by size, so a window built
        // first would leave later windows drawing their text in the fallback.
        loadInterfaceFont();
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid() && m_tree.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        QVERIFY(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath().startsWith(m_home.path()));
        for (const char* file : {"in/top.CR2", "in/a/b/one.CR2", "in/a/b/two.NEF", "in/a/c/three.CR2",
                                 "in/notes.txt", "empty/readme.txt"})
            writeFile(at(QLatin1String(file)));
        QVERIFY(QDir().mkpath(at("out")));
    }

    void init() { Orvane_Settings().clear(); }

    void construction() {
        Harness h;
        QCOMPARE(h->windowTitle(), QStringLiteral("Orvane"));
        QCOMPARE(h->filenameParts[0]->currentText(), QStringLiteral("  Filename"));
        QCOMPARE(h->destinationCombo->currentIndex(), 0);
        QVERIFY(!h->outputFolderButton->isEnabled());
        QVERIFY(!h->sampleNameLabel->text().isEmpty());
        QVERIFY(h->acceptDrops());
        QCOMPARE(h->groupBoxes.size(), 4);
        QCOMPARE(h->groupBoxes[3]->title(), QStringLiteral("Output DNG filenames"));
        QCOMPARE(h->menus.size(), 2);
        QVERIFY(!h->actions.value(QStringLiteral("DebugLog"))->isVisible());
        // Default preferences: "Every week" runs the time line; 16 x logical processors.
        QCOMPARE(h->updateTimeLine->state(), QTimeLine::Running);
        const int workers = std::max(1, std::min(16, QThread::idealThreadCount()));
        QCOMPARE(h->controller->runningLimit, std::max(1, std::min(2, workers - 1)));
        // The stored font size 0 is replaced in memory only.
        QCOMPARE(h->prefs.intValue(QStringLiteral("StandardFontSize")), defaultFontSize());
        QVERIFY(!Orvane_Settings().contains(QStringLiteral("StandardFontSize")));
    }

    void constructionFromPreferences_data() {
        QTest::addColumn<int>("debugLog");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("hardLimit");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("log errors, every run, one worker") << 1 << 0 << 1 << 5;
        QTest::newRow("log all, never, limit 0") << 2 << 6 << 0 << 6;
        QTest::newRow("no log, daily, limit 64") << 0 << 1 << 64 << 14;
    }
    void constructionFromPreferences() {
        QFETCH(int, debugLog);
        QFETCH(int, frequency);
        QFETCH(int, hardLimit);
        QFETCH(int, fontSize);
        {
            Orvane_Settings store;
            store.setValue(QStringLiteral("DebugLog"), debugLog);
            store.setValue(QStringLiteral("UpdatesCheckFrequency"), frequency);
            store.setValue(QStringLiteral("HardThreadsLimit"), hardLimit);
            store.setValue(QStringLiteral("StandardFontSize"), fontSize);
            store.setValue(QStringLiteral("ThreadCount"), 99);
        }
        Harness h;
        QCOMPARE(h->actions.value(QStringLiteral("DebugLog"))->isVisible(), debugLog != 0);
        QCOMPARE(h->updateTimeLine->state() == QTimeLine::Running, frequency > 0);
        // ThreadCount 99: all workers but one take jobs, which shows the pool's size.
        const int workers = std::max(1, std::min(hardLimit, QThread::idealThreadCount()));
        QCOMPARE(h->controller->runningLimit, std::max(1, workers - 1));
        QCOMPARE(h->prefs.intValue(QStringLiteral("StandardFontSize")),
                 fontSize < 6 ? defaultFontSize() : fontSize);
    }

    void inputChoices() {
        Harness h;
        h->setInputFiles({at("in/top.CR2"), at("in/a/b/one.CR2")});
        QCOMPARE(h->inputLabel->text(),
                 elided(h->inputLabel, QStringLiteral("%1 and 1 other file(s)")
                                           .arg(QDir::toNativeSeparators(at("in/top.CR2")))));
        QVERIFY(!h->recurseBox->isEnabled());
        QVERIFY(!h->preserveStructureBox->isEnabled());
        QCOMPARE(h->outputLabel->text(), elided(h->outputLabel, QDir::toNativeSeparators(at("in"))));
        bool cancelled = true;
        QCOMPARE(h->collectInputFiles(cancelled), (QStringList{at("in/top.CR2"), at("in/a/b/one.CR2")}));

        h.chooserAnswer = at("in");
        h->selectInputFolder();
        QCOMPARE(h.chooserCaptions, QStringList{"Select Input folder"});
        QCOMPARE(h->inputFolder, at("in"));
        QVERIFY(h->inputFiles.isEmpty());
        QVERIFY(h->recurseBox->isEnabled());
        QCOMPARE(h->inputLabel->text(), elided(h->inputLabel, QDir::toNativeSeparators(at("in"))));

        // A cancelled dialog changes nothing.
        h.chooserAnswer.clear();
        h->selectInputFolder();
        QCOMPARE(h->inputFolder, at("in"));

        h->recurseBox->setChecked(false);
        QCOMPARE(h->collectInputFiles(cancelled), QStringList{at("in/top.CR2")});
        h->recurseBox->setChecked(true);
        QCOMPARE(h->collectInputFiles(cancelled).size(), 4);
    }

    void outputChoices() {
        Harness h;
        h->setInputFolder(at("in"));
        h->recurseBox->setChecked(true);
        // "Save in new location" without a folder opens the dialog once, after the combo's change.
        h.chooserAnswer = at("out");
        h->destinationCombo->setCurrentIndex(1);
        QVERIFY(h.chooserCaptions.isEmpty());
        QTRY_COMPARE(h.chooserCaptions, QStringList{"Select Output folder"});
        QCOMPARE(h->outputFolder, at("out"));
        QVERIFY(h->outputFolderButton->isEnabled());
        QVERIFY(h->preserveStructureBox->isEnabled());
        // Back to the same location: the input folder shows, the output folder is kept.
        h->destinationCombo->setCurrentIndex(0);
        QCOMPARE(h->outputLabel->text(), elided(h->outputLabel, QDir::toNativeSeparators(at("in"))));
        QVERIFY(!h->preserveStructureBox->isEnabled());
        h->destinationCombo->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(h.chooserCaptions.size(), 1);
        QCOMPARE(h->outputLabel->text(), elided(h->outputLabel, QDir::toNativeSeparators(at("out"))));
        h->recurseBox->setChecked(false);
        QVERIFY(!h->preserveStructureBox->isEnabled());
    }

    // Without a folder to write to, the output label says why: on a first run the output goes
    // beside the input, once "Save in same location" is chosen without an input it says the
    // input is not chosen yet, and for a new location that no folder is set. A folder appears
    // only when a conversion would write there.
    void outputPlaceholders() {
        const QString sameAsInput = QStringLiteral("<i>Same as input folder</i>");
        const QString inputNotChosen = QStringLiteral("<i>Same as input folder (not selected yet)");
        const QString notSet = QStringLiteral("<i>Not set yet</i>");
        Harness h;
        h->loadSettings(); // first run: an empty store
        QCOMPARE(h->outputLabel->text(), sameAsInput);

        h->destinationCombo->setCurrentIndex(1); // the folder dialog is cancelled
        QTRY_COMPARE(h.chooserCaptions.size(), 1);
        QCOMPARE(h->outputLabel->text(), notSet);
        h->selectOutputFolder(); // cancelled again
        QCOMPARE(h->outputLabel->text(), notSet);
        h.chooserAnswer = at("gone"); // not a folder: nothing is chosen
        h->selectOutputFolder();
        QCOMPARE(h->outputLabel->text(), notSet);
        QVERIFY(h->outputFolder.isEmpty());

        h->destinationCombo->setCurrentIndex(0);
        QCOMPARE(h->outputLabel->text(), inputNotChosen);
        h->setInputFiles({at("in/a/b/one.CR2")});
        QCOMPARE(h->outputLabel->text(),
                 elided(h->outputLabel, QDir::toNativeSeparators(at("in/a/b"))));
        // A new location still without a folder: the input's folder is not where files go.
        h.chooserAnswer.clear();
        h->destinationCombo->setCurrentIndex(1);
        QTRY_COMPARE(h.chooserCaptions.size(), 4);
        QCOMPARE(h->outputLabel->text(), notSet);
    }

    // After the settings are restored the output label shows the folder a conversion would use:
    // a saved output folder that is gone is not shown (the label says none is set), and a
    // conversion refuses to start.
    void outputLabelAfterRestore_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("shown");
        QTest::newRow("new location, folder there") << "out" << 1 << "out";
        QTest::newRow("new location, folder gone") << "gone" << 1 << "";
        QTest::newRow("new location, never chosen") << "" << 1 << "";
        QTest::newRow("same location, folder gone") << "gone" << 0 << "in";
        QTest::newRow("same location, folder there") << "out" << 0 << "in";
    }
    void outputLabelAfterRestore() {
        QFETCH(QString, output);
        QFETCH(int, destination);
        QFETCH(QString, shown);
        {
            Orvane_Settings store;
            store.setValue(QStringLiteral("InputFolder"), at("in"));
            if (!output.isEmpty())
                store.setValue(QStringLiteral("outputFolder"), at(output));
            store.setValue(QStringLiteral("destFolderType"), destination);
        }
        Harness h;
        h->loadSettings();
        QCOMPARE(h->outputLabel->text(),
                 shown.isEmpty() ? QStringLiteral("<i>Not set yet</i>")
                                 : elided(h->outputLabel, QDir::toNativeSeparators(at(shown))));
        if (shown.isEmpty()) {
            QVERIFY(!h->startChecks());
            QCOMPARE(h.warnings.size(), 1);
            QCOMPARE(h.warnings[0].text, QStringLiteral("Output folder not set"));
        }
    }

    void drops_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("folderSignals");
        QTest::addColumn<int>("fileSignals");
        QTest::newRow("folders and a file") << QStringList{"in/top.CR2", "in/a", "out"} << 1 << 0;
        QTest::newRow("files") << QStringList{"in/top.CR2", "in/notes.txt"} << 0 << 1;
        QTest::newRow("nothing usable") << QStringList{"gone"} << 0 << 0;
    }
    void drops() {
        QFETCH(QStringList, paths);
        QFETCH(int, folderSignals);
        QFETCH(int, fileSignals);
        Harness h;
        QSignalSpy folders(h.window.get(), &Orvane_MainWindow::ev_FolderDropped);
        QSignalSpy files(h.window.get(), &Orvane_MainWindow::ev_FilesDropped);
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(at(path));
        mime.setUrls(urls);
        // Delivered straight to the window's handler (QObject::event is public), as the
        // platform's drag and drop would after the drag entered.
        QObject* receiver = h.window.get();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        receiver->event(&enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        receiver->event(&drop);
        QCOMPARE(folders.count(), folderSignals);
        QCOMPARE(files.count(), fileSignals);
        if (folderSignals)
            QCOMPARE(h->inputFolder, at(paths.at(1)));
        if (fileSignals)
            QCOMPARE(h->inputFiles.size(), paths.size());
        // A drop never starts an analysis.
        QVERIFY(!h->analyzeWindow->isVisible());
    }

    void checksBeforeAnalysis_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<bool>("recurse");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing, bad output too") << "" << 1 << "" << "*.CR2" << false
            << "Nothing to process" << "No input folder specified, nothing to do";
        QTest::newRow("output not set") << "in" << 1 << "" << "*.CR2" << false
            << "Output folder not specified" << "Output folder not set";
        QTest::newRow("blank extensions") << "in" << 0 << "" << " \t " << false
            << "Input files extension list empty"
            << "Empty extensions list set in Preferences.<br/>Please set to Extensions list to "
               "your files types<br>(e.g. *.CR2 *.NEF)";
        QTest::newRow("no file, flat") << "empty" << 0 << "" << "*.CR2   *.NEF" << false
            << "No input files files"
            << "No RAW files found in specified folder <p>Your files type list set in Preferences "
               "is<br/><b>*.CR2 *.NEF</b><br/>you may want to modify it.";
        QTest::newRow("no file, recursive") << "empty" << 0 << "" << "*.RAF" << true
            << "No input files files"
            << "No RAW files found in specified folder (and subfolders)<p>Your files type list set "
               "in Preferences is<br/><b>*.RAF</b><br/>you may want to modify it.";
    }
    void checksBeforeAnalysis() {
        QFETCH(QString, input);
        QFETCH(int, destination);
        QFETCH(QString, output);
        QFETCH(QString, extensions);
        QFETCH(bool, recurse);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Harness h;
        if (!input.isEmpty())
            h->setInputFolder(at(input));
        h->outputFolder = output.isEmpty() ? QString() : at(output);
        {
            const QSignalBlocker blocker(h->destinationCombo);
            h->destinationCombo->setCurrentIndex(destination);
        }
        h->recurseBox->setChecked(recurse);
        h->prefs.stringValues.insert(QStringLiteral("ExtensionsList"), extensions);
        h->startAnalyzeAndProcessAll();
        QCOMPARE(h.warnings.size(), 1);
        QCOMPARE(h.warnings[0].title, title);
        QCOMPARE(h.warnings[0].text, text.contains("%1")
                                         ? text.arg(QDir::toNativeSeparators(at(output)))
                                         : text);
        QVERIFY(!h->convertAfterAnalyze);
        QVERIFY(!h->analyzeWindow->isVisible());
    }

    // An output folder that is missing or cannot be written to is named with the reason, in the
    // engine's words for the same folder; the analysis, which writes nothing, runs, and the
    // conversion after "Analyze + Convert All" is left out. error 0: the disk is asked.
    void unwritableOutputFolder_data() {
        QTest::addColumn<bool>("convertToo");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("Analyze, no permission")
            << false << "out" << int(EACCES) << "permission denied";
        QTest::newRow("Analyze + Convert All, read-only disk")
            << true << "out" << int(EROFS) << "the disk is read-only";
        QTest::newRow("Analyze, missing") << false << "gone" << 0 << "the folder does not exist";
        QTest::newRow("Analyze + Convert All, missing")
            << true << "gone" << 0 << "the folder does not exist";
        QTest::newRow("Analyze, a file") << false << "in/top.CR2" << 0 << "not a folder";
    }
    void unwritableOutputFolder() {
        QFETCH(bool, convertToo);
        QFETCH(QString, output);
        QFETCH(int, error);
        QFETCH(QString, reason);
        Harness h;
        QStringList asked;
        if (error != 0)
            h->folderWriteError = [&asked, error](const QString& folder) {
                asked << folder;
                return error;
            };
        h->setInputFolder(at("in"));
        h->outputFolder = at(output);
        {
            const QSignalBlocker blocker(h->destinationCombo);
            h->destinationCombo->setCurrentIndex(1);
        }
        if (convertToo)
            h->startAnalyzeAndProcessAll();
        else
            h->startAnalyze();
        if (error != 0)
            QCOMPARE(asked, QStringList{at(output)});
        QCOMPARE(h.warnings.size(), 1);
        // A permission denial or a missing folder is not called read-only.
        QCOMPARE(h.warnings[0].title, QStringLiteral("Output folder cannot be written to"));
        const QString named = QStringLiteral("Output folder %1 cannot be written to: %2.")
                                  .arg(QDir::toNativeSeparators(at(output)), reason);
        QVERIFY2(h.warnings[0].text.startsWith(named), qPrintable(h.warnings[0].text));
        QVERIFY(h->analyzeWindow->isVisible());
        QVERIFY(!h->convertAfterAnalyze);
        QTRY_VERIFY_WITH_TIMEOUT(!h->workRunning(), 20000);
        QCOMPARE(h->filesList.rowCount(), 1); // in/top.CR2, without its subfolders
        QVERIFY(!h->analyzeWindow->pauseButton()->isVisible()); // no batch started
        QCOMPARE(h.warnings.size(), 1);
    }

    // Names, sequence, options and folders of the jobs of a batch.
    void jobsOfABatch() {
        Harness h;
        h->setInputFolder(at("in"));
        h->recurseBox->setChecked(true);
        h->outputFolder = at("out");
        h->destinationCombo->setCurrentIndex(1);
        h->preserveStructureBox->setChecked(true);
        h->filenameParts[1]->setCurrentIndex(kPartSequence3);
        h->startSeqSpin->setValue(7);
        h->existingFileCombo->setCurrentIndex(2);
        h->prefs.intValues.insert(QStringLiteral("cameraModelChange"), 1);
        h->prefs.stringValues.insert(QStringLiteral("cameraModelChangeString"), QStringLiteral("BW-"));
        h->prefs.intValues.insert(QStringLiteral("cameraMakerChange"), 1);
        h->prefs.stringValues.insert(QStringLiteral("cameraMakerChangeString"), QString());
        h->prefs.intValues.insert(QStringLiteral("BlackLevelOverride"), 1);
        h->prefs.intValues.insert(QStringLiteral("BlackLevelOverrideValue"), 600);
        h->prefs.intValues.insert(QStringLiteral("DefaultCropLeftMargin"), 4);
        h->prefs.intValues.insert(QStringLiteral("DefaultCropTopMargin"), 8);
        h->prefs.intValues.insert(QStringLiteral("DefaultCropRightMargin"), 12);
        h->prefs.intValues.insert(QStringLiteral("DefaultCropBottomMargin"), 16);

        const QList<ORV_job_item> rows = {ORV_job_item(at("in/a/b/one.CR2"), 0),
                                          ORV_job_item(at("in/a/c/three.CR2"), 1),
                                          ORV_job_item(at("in/top.CR2"), 2),
                                          ORV_job_item(at("in/a/b/two.NEF"), 3)};
        int sequence = 7;
        QString longest;
        const QList<ORV_job_item> jobs = h->buildJobs(rows, sequence, longest);
        QCOMPARE(sequence, 11);
        QCOMPARE(jobs.size(), 4);
        QCOMPARE(jobs[0].outputFileName, QStringLiteral("one007.dng"));
        QCOMPARE(jobs[1].outputFileName, QStringLiteral("three008.dng"));
        QCOMPARE(jobs[3].outputFileName, QStringLiteral("two010.dng"));
        QCOMPARE(longest, QStringLiteral("three008.dng"));
        QCOMPARE(jobs[0].mirrorFolder, qMakePair(at("out"), QStringLiteral("a/b")));
        QCOMPARE(jobs[0].outputDir, at("out/a/b"));
        QCOMPARE(jobs[1].outputDir, at("out/a/c"));
        QCOMPARE(jobs[2].mirrorFolder, qMakePair(at("out"), QString()));
        QCOMPARE(QDir(jobs[2].outputDir), QDir(at("out")));
        QCOMPARE(jobs[3].outputDir, at("out/a/b"));
        for (const ORV_job_item& job : jobs) {
            QVERIFY(job.flags & JobNumberedName);
            QVERIFY(job.flags & JobModelPrepend);
            QCOMPARE(job.modelString, QStringLiteral("BW-"));
            QVERIFY(job.makerString.isEmpty()); // an empty make text changes nothing
            QCOMPARE(job.blackLevel, 600);
            QCOMPARE(job.cropTopLeft, QPoint(4, 8));
            QCOMPARE(job.cropBottomRight, QPoint(12, 16));
        }

        // Without recursion every job goes to the chosen folder, with no mirror pair; a
        // template without a sequence token does not count.
        h->recurseBox->setChecked(false);
        h->filenameParts[1]->setCurrentIndex(kPartSourceHeader + 1);
        h->filenameParts[1]->setEditText(QString());
        sequence = 3;
        const QList<ORV_job_item> flat = h->buildJobs(rows, sequence, longest);
        QCOMPARE(sequence, 3);
        for (const ORV_job_item& job : flat) {
            QCOMPARE(job.outputDir, at("out"));
            QCOMPARE(job.mirrorFolder, (QPair<QString, QString>()));
        }
        // Same location: the worker writes beside the source.
        h->destinationCombo->setCurrentIndex(0);
        for (const ORV_job_item& job : h->buildJobs(rows, sequence, longest))
            QVERIFY(job.outputDir.isEmpty());
    }

    void progressRowsAndCounters() {
        Harness h;
        h->filesList.setFileList({at("in/top.CR2"), at("in/a/b/one.CR2")});
        ORV_data_item item = h->filesList.itemList().at(1);
        item.status = StatusBayer;
        h->filesList.updateItem(item);
        h->filesList.updateSelectable();
        // A warning code (above 15) and a code that counts as written.
        int written = -1, warning = -1;
        for (int code = 1; code <= 22; ++code) {
            if (statusCategory(code) == StatsWritten && written < 0)
                written = code;
            if (code > 15 && statusCategory(code) == StatsErrors && warning < 0)
                warning = code;
        }
        QVERIFY(written > 0 && warning > 0);
        h->processItemProgress(written, 0, 1, QStringLiteral("one.dng"));
        h->processItemProgress(warning, 0, 1, QStringLiteral("one.CR2"));
        QCOMPARE(h->processingStats.value(StatsWritten), 1);
        QCOMPARE(h->processingStats.value(StatsErrors), 1);
        const QString shown =
            h->filesList.data(h->filesList.index(1, Orvane_FilesList::ColumnProcessing)).toString();
        QCOMPARE(shown, processingMessages.value(warning).arg(QStringLiteral("one.CR2")));
        // Rows that cannot be converted keep no processing text.
        h->processItemProgress(written, 0, 0, QStringLiteral("top.dng"));
        QVERIFY(h->filesList.data(h->filesList.index(0, Orvane_FilesList::ColumnProcessing))
                    .toString()
                    .isEmpty());
    }

    // A row's status knows where it names its file, so that a narrow cell cuts the name and
    // keeps the words around it: the output or source name, not the reason after it.
    void progressTextsNameTheirFile() {
        Harness h;
        h->filesList.setFileList({at("in/one.CR2")});
        ORV_data_item item = h->filesList.itemList().at(0);
        item.status = StatusBayer;
        h->filesList.updateItem(item);
        h->filesList.updateSelectable();
        const struct {
            int code;
            const char* file;
            const char* name; // "": the text names no file
        } reports[] = {
            {ProgressDone, "one.dng", "one.dng"},
            {ProgressAlreadyExists, "one.dng", "one.dng"},
            {ProgressCouldNotDecode, "one.CR2: the file changed while it was converted", "one.CR2"},
            {ProgressOutOfMemory, "one.dng", ""},
        };
        for (const auto& report : reports) {
            h->processItemProgress(report.code, 0, 0, QString::fromUtf8(report.file));
            const QModelIndex cell = h->filesList.index(0, Orvane_FilesList::ColumnProcessing);
            const NameSpan span = cell.data(Orvane_FilesList::NameSpanRole).value<NameSpan>();
            QCOMPARE(span.isValid() ? cell.data().toString().mid(span.start, span.length) : QString(),
                     QString::fromUtf8(report.name));
        }
    }

    void preferencesApplied() {
        Harness h;
        QAction* logAction = h->actions.value(QStringLiteral("DebugLog"));
        h->debugWindow->show();
        whenModal([](QDialog* dialog) {
            const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
            // "Debug log messages" is the last list of the "Other" tab.
            QComboBox* log = nullptr;
            for (QComboBox* combo : combos)
                if (combo->count() == 3 && combo->itemText(2) == QStringLiteral("All"))
                    log = combo;
            QVERIFY(log);
            log->setCurrentIndex(2);
            dialog->accept();
        });
        h->showPreferences();
        QVERIFY(logAction->isVisible());
        QCOMPARE(h->prefs.intValue(QStringLiteral("DebugLog")), 2);
        QCOMPARE(Orvane_Settings().value(QStringLiteral("DebugLog")).toInt(), 2);
        // All keys are written on OK.
        QCOMPARE(Orvane_Settings().allKeys().size(), 27);

        whenModal([](QDialog* dialog) {
            for (QComboBox* combo : dialog->findChildren<QComboBox*>())
                if (combo->count() == 3 && combo->itemText(2) == QStringLiteral("All"))
                    combo->setCurrentIndex(0);
            dialog->reject();
        });
        h->showPreferences();
        QCOMPARE(h->prefs.intValue(QStringLiteral("DebugLog")), 2); // cancelled: unchanged
    }

    // Each Help entry whose target the system refuses (no opener installed): the program's own
    // warning box names the file or address, its text can be selected, and the debug log holds
    // a line naming the target too.
    void helpOpenerFails_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("local");
        QTest::newRow("F1 / PDF Manual") << "Manual" << "Could not open the manual" << true;
        QTest::newRow("Orvane Web page") << "Website" << "Could not open the web page" << false;
        QTest::newRow("Contact technical support")
            << "TechSupport" << "Could not open the support page" << false;
    }
    void helpOpenerFails() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(bool, local);
        Harness h;
        QTemporaryDir folder;
        h->programFolder = folder.path();
        writeFile(folder.filePath(QStringLiteral("Orvane-Manual.pdf")));
        h->warningShower = [](QWidget* owner, const QString& t, const QString& text) {
            warningBox(owner, t, text);
        };
        h->urlOpener = [&h](const QUrl& url) {
            h.opened << url;
            return false;
        };
        setLogLevel(2 | 0xF0);
        // The program installs the log's handler in main(); a test installs it for itself.
        const QtMessageHandler previousHandler = qInstallMessageHandler(logMessageHandler);

        QString shownTitle;
        QString shownText;
        Qt::TextInteractionFlags flags;
        whenModal([&](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                shownTitle = box->windowTitle();
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                    shownText = label->text();
                    flags = label->textInteractionFlags();
                }
            }
            dialog->close();
        });
        h->actions.value(action)->trigger();
        QCOMPARE(h.opened.size(), 1);
        const QString target = local ? QDir::toNativeSeparators(h.opened[0].toLocalFile())
                                     : h.opened[0].toString();
        QVERIFY(local == h.opened[0].isLocalFile());
        QCOMPARE(shownTitle, title);
        // The box may add invisible line-break places to a long name.
        QVERIFY2(QString(shownText).remove(QChar(0x200B)).contains(target.toHtmlEscaped()),
                 qPrintable(shownText));
        QVERIFY(flags & Qt::TextSelectableByMouse);
        QCoreApplication::processEvents();
        const QString log = h->debugWindow->plainText();
        qInstallMessageHandler(previousHandler);
        QVERIFY2(log.contains(QStringLiteral("could not open")) && log.contains(target),
                 qPrintable(log));
        setLogLevel(0);
    }

    // The desktop's opener runs but fails (a script on PATH that exits 3, as xdg-open does when
    // no program is set up for the file), or cannot be started at all: the manual, both web
    // pages and the about box's link each end in a warning naming the target. The about box's
    // warning is shown over the about box.
    void helpOpenerProcessFails_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("openerPresent");
        const char* const targets[] = {"Manual", "Website", "TechSupport", "About link"};
        for (const char* target : targets) {
            QTest::addRow("%s, opener exits 3", target) << QString::fromLatin1(target) << true;
            QTest::addRow("%s, no opener", target) << QString::fromLatin1(target) << false;
        }
    }
    void helpOpenerProcessFails() {
        QFETCH(QString, target);
        QFETCH(bool, openerPresent);
        if (desktopOpenerProgram().isEmpty())
            QSKIP("the shell opens targets here, not a program");
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        if (openerPresent) {
            QFile opener(bin.filePath(desktopOpenerProgram()));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nexit 3\n");
            opener.close();
            QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        Harness h;
        QTemporaryDir folder;
        h->programFolder = folder.path();
        writeFile(folder.filePath(QStringLiteral("Orvane-Manual.pdf")));
        h->urlOpener = systemUrlOpener();
        QList<QWidget*> owners;
        h->warningShower = [&h, &owners](QWidget* owner, const QString& title,
                                         const QString& text) {
            owners << owner;
            h.warnings.append({title, text});
        };
        const PathOverride onlyFake(bin.path());

        QString named;
        QString title;
        if (target == QLatin1String("About link")) {
            h->showAbout();
            QString link;
            const QRegularExpression href(QStringLiteral("href=\"(https://[^\"]+)\""));
            for (QLabel* label : h->splash.findChildren<QLabel*>()) {
                const QRegularExpressionMatch match = href.match(label->text());
                if (match.hasMatch()) {
                    // The label hands on the address, not its markup.
                    link = match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
                    emit label->linkActivated(link);
                }
            }
            QCOMPARE(link, productPageUrl(productPageAddress).toString());
            named = link;
            title = QStringLiteral("Could not open the web page");
        } else {
            h->actions.value(target)->trigger();
            if (target == QLatin1String("Manual")) {
                named = QDir::toNativeSeparators(
                    folder.filePath(QStringLiteral("Orvane-Manual.pdf")));
                title = QStringLiteral("Could not open the manual");
            } else if (target == QLatin1String("Website")) {
                named = productPageUrl(productPageAddress).toString();
                title = QStringLiteral("Could not open the web page");
            } else {
                named = supportPageUrl(supportPageAddress).toString();
                title = QStringLiteral("Could not open the support page");
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(h.warnings.size(), 1, 20000);
        QCOMPARE(h.warnings[0].title, title);
        QVERIFY2(h.warnings[0].text.contains(named.toHtmlEscaped()),
                 qPrintable(h.warnings[0].text));
        QCOMPARE(owners[0], target == QLatin1String("About link")
                                ? static_cast<QWidget*>(&h->splash)
                                : static_cast<QWidget*>(h.window.get()));
        h->splash.hide();
    }

    // The main window's page scrolls too: a wheel over any of its lists or number fields
    // without the keyboard focus scrolls the page and changes nothing there; the field with the
    // focus takes the wheel.
    void wheelLeavesUnfocusedFields() {
        Harness h;
        h->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        // Low enough that the page scrolls.
        h->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        h->resize(h->width(), h->minimumSizeHint().height());
        QApplication::setActiveWindow(h.window.get());
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        QScrollBar* bar = h->contentScroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);

        QList<QWidget*> fields;
        for (QComboBox* combo : h->contentScroll->widget()->findChildren<QComboBox*>())
            fields << combo;
        for (QSpinBox* spin : h->contentScroll->widget()->findChildren<QSpinBox*>())
            fields << spin;
        QVERIFY(fields.contains(h->extensionCombo) && fields.contains(h->startSeqSpin));
        auto valueOf = [](QWidget* field) {
            if (auto* combo = qobject_cast<QComboBox*>(field))
                return combo->currentIndex();
            return qobject_cast<QSpinBox*>(field)->value();
        };
        auto setValue = [](QWidget* field, int value) {
            if (auto* combo = qobject_cast<QComboBox*>(field))
                combo->setCurrentIndex(value);
            else
                qobject_cast<QSpinBox*>(field)->setValue(value);
        };
        auto turn = [](QWidget* field, int notches) {
            const QPoint at(field->width() / 2, field->height() / 2);
            QWheelEvent wheel(QPointF(at), QPointF(field->mapToGlobal(at)), QPoint(),
                              QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &wheel);
        };
        for (QWidget* field : fields) {
            const QByteArray name = field->metaObject()->className() + QByteArray(" at y ") +
                                    QByteArray::number(field->mapTo(h->centralArea, QPoint()).y());
            QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
            h->quitButton->setFocus();
            QTRY_VERIFY2(!field->hasFocus(), name);
            const int before = valueOf(field);
            // One notch toward the side where the value has room to change.
            int room = 0;
            if (auto* combo = qobject_cast<QComboBox*>(field))
                room = combo->currentIndex() + 1 < combo->count() ? -1 : 1;
            else
                room = before < qobject_cast<QSpinBox*>(field)->maximum() ? 1 : -1;

            // Without the focus: the page moves by the notch, the value stays.
            bar->setValue(0);
            turn(field, -1);
            QVERIFY2(valueOf(field) == before, name);
            QVERIFY2(bar->value() > 0, name);
            bar->setValue(bar->maximum());
            turn(field, 1);
            QVERIFY2(valueOf(field) == before, name);
            QVERIFY2(bar->value() < bar->maximum(), name);
            turn(field, room);
            QVERIFY2(valueOf(field) == before, name);
            QVERIFY2(!field->hasFocus(), name);

            // With the focus the wheel changes the value.
            const bool enabled = field->isEnabled();
            field->setEnabled(true);
            field->setFocus();
            QTRY_VERIFY2(field->hasFocus(), name);
            turn(field, room);
            QVERIFY2(valueOf(field) != before, name);
            setValue(field, before);
            field->setEnabled(enabled);
        }
        h->hide();
    }

    void helpCommands() {
        Harness h;
        QTemporaryDir folder;
        h->programFolder = folder.path();
        // No manual: nothing is opened, and a warning names the file that was looked for.
        h->showHelp();
        QVERIFY(h.opened.isEmpty());
        QCOMPARE(h.warnings.size(), 1);
        QCOMPARE(h.warnings[0].title, QStringLiteral("Manual not found"));
        QVERIFY(h.warnings[0].text.contains(
            QDir::toNativeSeparators(folder.filePath(QStringLiteral("Orvane-Manual.pdf")))));
        writeFile(folder.filePath(QStringLiteral("Orvane-Manual.pdf")));
        h->actions.value(QStringLiteral("Manual"))->trigger();
        QCOMPARE(h.opened.size(), 1);
        QCOMPARE(h.warnings.size(), 1);
        QVERIFY(h.opened[0].isLocalFile());
        h->openWebsite();
        h->technicalSupportForm();
        QCOMPARE(h.opened.size(), 3);
        QCOMPARE(h.opened[1].scheme(), QStringLiteral("https"));
        QVERIFY(h.opened[1].path().startsWith(QStringLiteral("/Orvane")));
        QCOMPARE(h.opened[2].path(), QStringLiteral("/contact/Orvane"));

        h->setGeometry(100, 100, 800, 600);
        h->showAbout();
        QVERIFY(h->splash.isVisible());
        QVERIFY(h->splash.isModal());
        QVERIFY(h->splash.okButton->isVisible());
        QCOMPARE(h->splash.geometry().topLeft(), centredTopLeft(h->geometry(), h->splash.size()));
        h->showEULA();
        QVERIFY(!h->splash.isVisible());
        QVERIFY(h->eulaWindow->isVisible());
        QCOMPARE(h->eulaWindow->pos(), centredTopLeft(h->geometry(), h->eulaWindow->size()));
        QVERIFY(!h->eulaWindow->plainText().isEmpty());
        h->eulaWindow->hide();
    }

    // The time line's interval test against injected times and a settings file.
    void backgroundSchedule_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<bool>("requested");
        QTest::newRow("weekly, never checked") << 3 << qint64(-1) << true;
        QTest::newRow("2 weeks, 14 days 1 hour ago") << 4 << qint64(14 * 86400 + 3600) << false;
        QTest::newRow("daily, exactly a day ago") << 1 << qint64(86400) << false;
        QTest::newRow("daily, a day and a second ago") << 1 << qint64(86401) << true;
        QTest::newRow("never") << 6 << qint64(-1) << false;
        QTest::newRow("every run: not on the time line") << 0 << qint64(-1) << false;
    }
    void backgroundSchedule() {
        QFETCH(int, frequency);
        QFETCH(qint64, ago);
        QFETCH(bool, requested);
        Harness h;
        h->prefs.intValues.insert(QStringLiteral("UpdatesCheckFrequency"), frequency);
        if (ago >= 0) {
            Orvane_Settings store;
            storeLastUpdateCheck(store, h.now - quint32(ago));
        }
        // An https address on a closed port: a request that is sent and fails.
        h->updateQueryUrl = QUrl(QStringLiteral("https://127.0.0.1:9/velornupdates.php"));
        QSignalSpy failures(&h->updates, &Orvane_updates::ev_downloadFailed);
        h->runBgUpdateCheck();
        QCOMPARE(h->updates.pendingReplies.value(0) != nullptr, requested);
        if (requested) {
            // A failed check shows nothing and leaves LastUpdateCheck as it was, so the next
            // frame of the time line tries again.
            QTRY_COMPARE(failures.count(), 1);
            QVERIFY(h->updates.pendingReplies.value(0) == nullptr);
            QVERIFY(h.notices.isEmpty());
            Orvane_Settings store;
            QCOMPARE(lastUpdateCheck(store), ago >= 0 ? h.now - quint32(ago) : 0u);
        }
    }

    void backgroundAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("noticeResult");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("openerFails");
        const QByteArray announced("UPDATES YES URL https://example.org/get VERSION 1.2.0\n");
        QTest::newRow("new version, open")
            << announced << 1 << QStringList{"1.2.0"} << 1 << true << false;
        QTest::newRow("new version, skip")
            << announced << 0 << QStringList{"1.2.0"} << 0 << true << false;
        // The system opens nothing: a warning and a log line name the page.
        QTest::newRow("new version, opener fails")
            << announced << 1 << QStringList{"1.2.0"} << 1 << true << true;
        // Only web addresses are opened: a reply cannot launch a local file or program.
        QTest::newRow("local file refused") << QByteArray("UPDATES YES URL file:///bin/sh VERSION 9")
                                            << 1 << QStringList{"9"} << 0 << true << false;
        QTest::newRow("other scheme refused") << QByteArray("UPDATES YES URL smb://host/x.exe VERSION 9")
                                              << 1 << QStringList{"9"} << 0 << true << false;
        QTest::newRow("up to date")
            << QByteArray("UPDATES NO\n") << 1 << QStringList{} << 0 << true << false;
        // Any version text announces a new version, none included.
        QTest::newRow("no version") << QByteArray("UPDATES YES URL https://example.org/get") << 1
                                    << QStringList{""} << 1 << true << false;
        QTest::newRow("1.2b") << QByteArray("UPDATES YES URL https://example.org/get VERSION 1.2b")
                              << 0 << QStringList{"1.2b"} << 0 << true << false;
        QTest::newRow("v1.2") << QByteArray("UPDATES YES URL https://example.org/get VERSION v1.2")
                              << 0 << QStringList{"v1.2"} << 0 << true << false;
        QTest::newRow("version holding HTML")
            << QByteArray("UPDATES YES URL https://example.org/get VERSION <b>2</b>") << 0
            << QStringList{"<b>2</b>"} << 0 << true << false;
        // An answer that cannot be read is a failed check: no notice, nothing stored.
        QTest::newRow("not an update reply") << QByteArray("<html></html>") << 1 << QStringList{}
                                             << 0 << false << false;
    }
    void backgroundAnswer() {
        QFETCH(QByteArray, body);
        QFETCH(int, noticeResult);
        QFETCH(QStringList, notices);
        QFETCH(int, opened);
        QFETCH(bool, stored);
        QFETCH(bool, openerFails);
        Harness h;
        h.noticeResult = noticeResult;
        h.openerAccepts = !openerFails;
        if (openerFails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "could not open.*https://example.org/get")));
        h->someDownloaded(body, 0);
        QCOMPARE(h.notices, notices);
        QCOMPARE(h.opened.size(), opened);
        checkDownloadPageWarning(h, openerFails, QStringLiteral("https://example.org/get"));
        Orvane_Settings store;
        QCOMPARE(lastUpdateCheck(store), stored ? h.now : 0u);
    }

    // The manual check's dialog: answers arrive through the window; results decide the store.
    void manualCheck_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("opened");
        QTest::addColumn<bool>("openerFails");
        QTest::newRow("open page") << QByteArray("UPDATES YES URL https://example.org/get VERSION 2")
                                   << "Open download page" << true << 1 << false;
        // The system opens nothing: a warning and a log line name the page; the answer is stored.
        QTest::newRow("open page, opener fails")
            << QByteArray("UPDATES YES URL https://example.org/get VERSION 2")
            << "Open download page" << true << 1 << true;
        QTest::newRow("skip") << QByteArray("UPDATES YES URL https://example.org/get VERSION 2")
                              << "Skip" << true << 0 << false;
        QTest::newRow("open a local file: refused, stored")
            << QByteArray("UPDATES YES URL file:///etc/passwd VERSION 2") << "Open download page"
            << true << 0 << false;
        QTest::newRow("up to date") << QByteArray("UPDATES NO") << "OK" << true << 0 << false;
        QTest::newRow("cancel while waiting") << QByteArray() << "Cancel" << false << 0 << false;
    }
    void manualCheck() {
        QFETCH(QByteArray, body);
        QFETCH(QString, button);
        QFETCH(bool, stored);
        QFETCH(int, opened);
        QFETCH(bool, openerFails);
        Harness h;
        h.openerAccepts = !openerFails;
        if (openerFails)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "could not open.*https://example.org/get")));
        // A server that never answers (not even the TLS handshake) keeps the request pending.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        h->updateQueryUrl =
            QUrl(QStringLiteral("https://127.0.0.1:%1/never-answered").arg(silent.serverPort()));
        QString title;
        whenModal([&](QDialog* dialog) {
            if (button != QStringLiteral("Cancel")) {
                // Stand in for the server's answer.
                emit h->ev_fgUpdatesDownloaded(body);
                title = dialog->windowTitle();
            }
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == button && b->isVisible())
                    QTest::mousePress(b, Qt::LeftButton);
            if (dialog->isVisible())
                dialog->reject();
        });
        h->manualUpdateCheck();
        Orvane_Settings store;
        QCOMPARE(store.contains(QStringLiteral("LastUpdateCheck")), stored);
        QCOMPARE(h.opened.size(), opened);
        checkDownloadPageWarning(h, openerFails, QStringLiteral("https://example.org/get"));
        if (button == QStringLiteral("OK"))
            QCOMPARE(title, QStringLiteral("Orvane: up to date"));
    }

    // The title's superscript is drawn clear of the last letter at each interface font size:
    // every pixel of "Orvane" lies well left of every pixel of the superscript.
    void titleSuperscriptClear_data() {
        QTest::addColumn<int>("size");
        for (int size : {8, 9, 11, 13, 18})
            QTest::addRow("%d pt", size) << size;
    }
    void titleSuperscriptClear() {
        QFETCH(int, size);
        if (!loadInterfaceFont())
            QSKIP("no Tahoma on this machine");
        Harness h;
        h->setStyleSheet(buildStyleSheet(size));
        h->titleLabel->ensurePolished();
        // Measured in the interface font, not in a fallback with other shapes and spacing.
        QCOMPARE(QFontInfo(h->titleLabel->font()).family(), QStringLiteral("Tahoma"));
        // Draws the title's first line with one part of it left out (drawn in white).
        const auto inkColumns = [&](bool keepName) {
            QTextDocument document;
            document.setDefaultFont(h->titleLabel->font());
            document.setHtml(h->titleLabel->text());
            QTextCursor cursor(document.begin());
            const int nameEnd = document.begin().text().indexOf(QLatin1String("Orvane")) + 6;
            if (keepName) {
                cursor.setPosition(nameEnd);
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            } else {
                cursor.setPosition(0);
                cursor.setPosition(nameEnd, QTextCursor::KeepAnchor);
            }
            QTextCharFormat hidden;
            hidden.setForeground(Qt::white);
            cursor.mergeCharFormat(hidden);
            const QSize area = document.size().toSize();
            QImage image(area, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            document.drawContents(&painter);
            painter.end();
            const QRectF line = document.documentLayout()->blockBoundingRect(document.begin());
            QPair<int, int> span(-1, -1);
            for (int x = 0; x < image.width(); ++x)
                for (int y = int(line.top()); y < int(line.bottom()) && y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 160) {
                        if (span.first < 0)
                            span.first = x;
                        span.second = x;
                        break;
                    }
            return span;
        };
        const QPair<int, int> name = inkColumns(true);
        const QPair<int, int> superscript = inkColumns(false);
        QVERIFY(name.first >= 0 && superscript.first >= 0);
        // The stand-in beta's stem reaches down beside the "e": a gap of a third of a text line
        // keeps the two apart (without the hair space it is 3 to 6 px, a fifth to a quarter).
        const int lineHeight = QFontMetrics(h->titleLabel->font()).height();
        QVERIFY2((superscript.first - name.second) * 3 >= lineHeight,
                 qPrintable(QStringLiteral("name ends at %1, superscript starts at %2, line %3 px")
                                .arg(name.second)
                                .arg(superscript.first)
                                .arg(lineHeight)));
    }

    // While a folder walk runs (its progress window shows after a second; from then on it
    // processes events after each entry) nothing happens inside it: no second walk or
    // analysis, no drop, no file-open event, no modal dialog of the menus; a background update
    // notice waits until the walk and the analysis after it have ended.
    void walkIsNotReentered() {
        Harness h;
        h->initialized = 1;
        h->setInputFolder(at("in"));
        h->recurseBox->setChecked(true);
        h.chooserAnswer = at("out");
        qint64 clock = 0;
        h->walkClock = [&clock] { return clock += 2000; }; // each entry two seconds later
        QStringList noticesWhileBusy;
        h->notificationRunner = [&](const QString& version) {
            h.notices << version;
            if (h->workRunning() || h->isWalkRunning())
                noticesWhileBusy << version;
            return 0;
        };

        bool probed = false;
        QStringList modalsOpened;
        QTimer::singleShot(0, [&] {
            probed = true;
            // Any modal dialog opened from here would block the walk: note and close it.
            QTimer rejecter;
            rejecter.setInterval(5);
            QObject::connect(&rejecter, &QTimer::timeout, [&] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    modalsOpened << dialog->windowTitle();
                    dialog->reject();
                }
            });
            rejecter.start();

            QVERIFY(h->isWalkRunning());
            QVERIFY(!h->analyzeButton->isEnabled());
            QVERIFY(!h->analyzeConvertButton->isEnabled());
            const int generation = h->filesList.generation();
            h->startAnalyzeAndProcessAll();
            h->startAnalyze();
            QCOMPARE(h->filesList.generation(), generation);
            QVERIFY(!h->convertAfterAnalyze);

            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(at("out"))});
            QObject* receiver = h.window.get();
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            receiver->event(&enter);
            QVERIFY(!enter.isAccepted());
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            receiver->event(&drop);
            FileOpenTimes times;
            applyFileOpenEvent(*h.window, times, at("out"), 1000000);
            applyFileOpenEvent(*h.window, times, at("in/top.CR2"), 1000000);
            QCOMPARE(h->inputFolder, at("in"));
            QVERIFY(h->inputFiles.isEmpty());

            for (const char* key : {"OpenFolder", "Preferences", "About", "UpdatesCheck"})
                h->actions.value(QLatin1String(key))->trigger();
            h->selectOutputFolder();
            h->showEULA();
            QVERIFY(h.chooserCaptions.isEmpty());
            QVERIFY(!h->splash.isVisible());
            QVERIFY(!h->eulaWindow->isVisible());

            h->processBgUpdates("UPDATES YES URL https://example.org/get VERSION 1.2.0\n");
            QVERIFY(h.notices.isEmpty());
            // While that answer waits, frames of a daily schedule that has never checked send
            // nothing (the closed port would report each request as a failure at once).
            QSignalSpy requests(&h->updates, &Orvane_updates::ev_downloadFailed);
            h->prefs.intValues.insert(QStringLiteral("UpdatesCheckFrequency"), 1);
            for (int frame = 0; frame < 100; ++frame, h.now += 66)
                h->runBgUpdateCheck();
            QCOMPARE(requests.count(), 0);
            QVERIFY(h->updates.pendingReplies.value(0) == nullptr);
            rejecter.stop();
        });
        h->startAnalyze();
        QVERIFY(probed);
        QVERIFY(modalsOpened.isEmpty());
        QVERIFY(!h->isWalkRunning());
        // The walk listed the four raw files; their pass runs and ends, then the notice shows.
        QCOMPARE(h->filesList.rowCount(), 4);
        QVERIFY(h->analyzeWindow->isVisible());
        QTRY_VERIFY(h->analyzeButton->isEnabled());
        QTRY_COMPARE(h.notices, QStringList{"1.2.0"});
        QVERIFY(noticesWhileBusy.isEmpty());
        h->analyzeWindow->close();
    }

    void closeSavesSettings() {
        Harness h;
        h->setInputFolder(at("in"));
        h->startSeqSpin->setValue(12);
        h->quitButton->click();
        Orvane_Settings store;
        QCOMPARE(store.value(QStringLiteral("InputFolder")).toString(), at("in"));
        QCOMPARE(store.value(QStringLiteral("serialCount")).toInt(), 12);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
