// Analyses and conversion batches on the real worker pool over real camera files, read in
// place through symbolic links in a temporary folder: closing the analyze window (Escape or
// Close) stops a batch after the jobs already running, nothing new starts until they have
// ended and the next analysis is clean; a seeded loop of interrupted batches; closing or
// pausing while a batch's output names are settled; which reports are logged as warnings;
// output names that collide within a batch under each existing-file policy; a failed write's
// reason in its row. Settings live in a temporary folder; warnings and update notices are
// recorded.

#include "analyze_window.h"
#include "drawn_texts.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "processing_controller.h"
#include "progress_codes.h"

#include "platform/file_calls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

// The complete Canon file (about a second and a half per conversion) and the smallest file
// that converts (the Blackmagic DNG, a few tenths of a second).
QString canon30D() { return QDir(samplesDir()).filePath(QStringLiteral("cr2_canon_eos30d_rawtran.cr2")); }
QString blackmagic() {
    return QDir(samplesDir()).filePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
}

// Links `names` (relative to root) to target, creating the folders.
bool linkAll(const QString& root, const QStringList& names, const QString& target) {
    for (const QString& name : names) {
        const QString path = QDir(root).filePath(name);
        if (!QDir().mkpath(QFileInfo(path).path()) ||
            !QFile::link(QFileInfo(target).absoluteFilePath(), path))
            return false;
    }
    return true;
}

QStringList numberedNames(const QString& pattern, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << pattern.arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

// Finished outputs in a folder (temporary files of a write in progress do not count).
int dngCount(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.dng")}, QDir::Files).size();
}

QString processingText(const Orvane_FilesList& list, int row) {
    return list.data(list.index(row, Orvane_FilesList::ColumnProcessing)).toString();
}

// Threads of this process (Linux); -1 where /proc is not there.
int threadCount() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

// A main window whose warnings and update notices are recorded, converting without the
// monochrome test and the mosaic suppression (the samples are colour files).
struct Fixture {
    std::unique_ptr<Orvane_MainWindow> window;
    QStringList warnings;
    QStringList notices;

    explicit Fixture(int threadMode) : window(new Orvane_MainWindow(false)) {
        Orvane_MainWindow* w = window.get();
        w->warningShower = [this](QWidget*, const QString& title, const QString& text) {
            warnings << title + QStringLiteral(": ") + text;
        };
        w->notificationRunner = [this](const QString& version) {
            notices << version;
            return 0;
        };
        w->urlOpener = [](const QUrl&) { return true; };
        w->prefs.intValues.insert(QStringLiteral("ThreadMode"), threadMode);
        w->skipNonMonochromeBox->setChecked(false);
        w->suppressMosaicBox->setChecked(false);
    }
    Orvane_MainWindow* operator->() { return window.get(); }

    void saveIn(const QString& folder) {
        window->outputFolder = folder;
        const QSignalBlocker blocker(window->destinationCombo);
        window->destinationCombo->setCurrentIndex(folder.isEmpty() ? 0 : 1);
    }
    // Nothing runs: the Analyze buttons are back.
    bool idle() { return window->analyzeButton->isEnabled() && !window->workRunning(); }
    bool waitIdle(int ms = 60000) {
        return QTest::qWaitFor([this] { return idle(); }, ms);
    }
    // The batch has ended: the analyze window's result line says so.
    bool waitConverted(int ms = 60000) {
        return QTest::qWaitFor(
            [this] {
                return window->analyzeWindow->resultLine()->text().startsWith(
                    QStringLiteral("<b>Conversion finished</b>"));
            },
            ms);
    }
};

// Collects the warnings logged while it lives (from any thread), passing each on to the
// handler that was installed before it.
class WarningCatcher {
public:
    WarningCatcher() {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher() { qInstallMessageHandler(s_previous); }
    QStringList lines() const {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg) {
            QMutexLocker lock(&s_mutex);
            s_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

} // namespace

class TestBatchRuns : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        if (!QFileInfo(canon30D()).isFile() || !QFileInfo(blackmagic()).isFile())
            QSKIP(qPrintable(QStringLiteral("samples missing in %1").arg(samplesDir())));
        // Four workers, of which three take conversions, so that the pool really runs jobs
        // side by side. No background update check may leave the machine.
        Orvane_Settings().setValue(QStringLiteral("HardThreadsLimit"), 4);
        Orvane_Settings().setValue(QStringLiteral("ThreadCount"), 3);
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
    }

    // "Analyze + Convert All" over 40 Canon files; the window is closed as soon as the first
    // job has reported. The running jobs finish, no other starts; until they have ended
    // nothing new starts (a background update notice waits too); the next analysis, of
    // another list, ends with every row classified and no text of the old batch.
    void closingStopsTheBatch_data() {
        QTest::addColumn<int>("threadMode");
        QTest::addColumn<bool>("escape");
        QTest::newRow("workers, Escape") << 1 << true;
        QTest::newRow("workers, Close") << 1 << false;
        QTest::newRow("single worker, Escape") << 0 << true;
        QTest::newRow("single worker, Close") << 0 << false;
    }
    void closingStopsTheBatch() {
        QFETCH(int, threadMode);
        QFETCH(bool, escape);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString in = root.filePath(QStringLiteral("in"));
        const QString next = root.filePath(QStringLiteral("next"));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(linkAll(in, numberedNames(QStringLiteral("img%1.CR2"), 40), canon30D()));
        QVERIFY(linkAll(next, numberedNames(QStringLiteral("other%1.CR2"), 12), canon30D()));
        QVERIFY(QDir().mkpath(out));

        Fixture f(threadMode);
        Orvane_MainWindow* w = f.window.get();
        w->setInputFolder(in);
        f.saveIn(out);

        bool closed = false;
        int dngsAtClose = -1;
        int runningAtClose = -1;
        int generationAtClose = -1;
        bool convertEnabledWhileOldJobsRan = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            if (closed) {
                if (!f.idle() && (w->analyzeWindow->convertAllButton()->isEnabled() ||
                                  w->analyzeWindow->convertSelectedButton()->isEnabled()))
                    convertEnabledWhileOldJobsRan = true;
                return;
            }
            bool started = false;
            for (int row = 0; row < w->filesList.rowCount() && !started; ++row)
                started = !processingText(w->filesList, row).isEmpty();
            if (!started || !w->analyzeWindow->isVisible())
                return;
            closed = true;
            dngsAtClose = dngCount(out);
            runningAtClose = threadMode != 0 ? w->controller->busyWorkerCount() : 1;
            generationAtClose = w->filesList.generation();
            if (escape)
                QTest::keyClick(w->analyzeWindow, Qt::Key_Escape);
            else
                w->analyzeWindow->closeButton()->click();
            QVERIFY(w->analyzeWindow->isHidden());

            // The old jobs still run: every start is refused, every button stays disabled.
            QVERIFY(!w->analyzeButton->isEnabled());
            QVERIFY(!w->analyzeConvertButton->isEnabled());
            QVERIFY(!w->analyzeWindow->convertAllButton()->isEnabled());
            w->setInputFolder(next);
            w->startAnalyze();
            w->startAnalyzeAndProcessAll();
            w->processAll();
            w->processSelected();
            QCOMPARE(w->filesList.generation(), generationAtClose);
            QVERIFY(w->analyzeWindow->isHidden());
            QVERIFY(w->controller->jobQueue.isEmpty());
            // A background answer with a new version waits for the end of the batch.
            w->processBgUpdates("UPDATES YES URL https://example.org/get VERSION 9.9\n");
            QVERIFY(f.notices.isEmpty());
        });
        poll.start();

        w->startAnalyzeAndProcessAll();
        QVERIFY(w->analyzeWindow->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(closed, 60000);
        QVERIFY(f.waitIdle());
        poll.stop();

        QVERIFY(runningAtClose >= 1 && runningAtClose <= 3);
        const int written = dngCount(out);
        QVERIFY2(written <= dngsAtClose + runningAtClose,
                 qPrintable(QStringLiteral("%1 written, %2 before the close, %3 running")
                                .arg(written)
                                .arg(dngsAtClose)
                                .arg(runningAtClose)));
        QVERIFY(written < 40);
        QVERIFY(!convertEnabledWhileOldJobsRan);
        QCOMPARE(w->controller->busyWorkerCount(), 0);
        QTRY_COMPARE(f.notices, QStringList{"9.9"});

        // The next analysis, of another list, right after.
        w->startAnalyze();
        QVERIFY(w->analyzeWindow->isVisible());
        QCOMPARE(w->filesList.generation(), generationAtClose + 1);
        QVERIFY(f.waitIdle());
        // Every worker is idle, so whatever the old batch still sent is already posted to the
        // controller, which passes it on to the window as a posted event too: both hops are
        // delivered here, before the rows are read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(w->filesList.rowCount(), 12);
        for (int row = 0; row < 12; ++row) {
            QCOMPARE(w->filesList.itemList().at(row).status, int(StatusBayer));
            QVERIFY(processingText(w->filesList, row).isEmpty());
        }
        QVERIFY2(w->analyzeWindow->resultLine()->text().startsWith(
                     QStringLiteral("12 files processed in ")),
                 qPrintable(w->analyzeWindow->resultLine()->text()));
        QVERIFY(w->analyzeWindow->convertAllButton()->isEnabled());
        QCOMPARE(dngCount(out), written);
        QVERIFY(f.warnings.isEmpty());
        w->analyzeWindow->close();
    }

    // Twenty "Analyze + Convert All" runs over two lists of different length, in both modes,
    // the window closed or Escaped at seeded random moments (also before the batch starts,
    // and after it ended). None may hang, each ends with the buttons back, and the last one,
    // left to finish, converts every row of its list.
    void interruptedBatchesLoop() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString listA = root.filePath(QStringLiteral("a"));
        const QString listB = root.filePath(QStringLiteral("b"));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(linkAll(listA, numberedNames(QStringLiteral("a%1.DNG"), 3), blackmagic()));
        QVERIFY(linkAll(listB, numberedNames(QStringLiteral("b%1.DNG"), 5), blackmagic()));
        QVERIFY(QDir().mkpath(out));

        Fixture f(1);
        Orvane_MainWindow* w = f.window.get();
        w->existingFileCombo->setCurrentIndex(1); // overwrite: every run converts again
        f.saveIn(out);
        const int threadsBefore = threadCount();

        QRandomGenerator random(20261214u);
        const int runs = 20;
        for (int run = 0; run < runs; ++run) {
            const bool last = run == runs - 1;
            const int threadMode = int(random.bounded(2));
            const bool escape = random.bounded(2) == 1;
            const int delay = int(random.bounded(700));
            w->prefs.intValues.insert(QStringLiteral("ThreadMode"), threadMode);
            w->setInputFolder(run % 2 == 0 ? listA : listB);

            bool closeDone = last;
            QTimer closer;
            closer.setSingleShot(true);
            connect(&closer, &QTimer::timeout, [&] {
                if (w->analyzeWindow->isVisible()) {
                    if (escape)
                        QTest::keyClick(w->analyzeWindow, Qt::Key_Escape);
                    else
                        w->analyzeWindow->closeButton()->click();
                }
                closeDone = true;
            });
            w->startAnalyzeAndProcessAll();
            QVERIFY2(w->analyzeWindow->isVisible(), qPrintable(QString::number(run)));
            if (!last)
                closer.start(delay);
            QTRY_VERIFY_WITH_TIMEOUT(closeDone && f.idle(), 30000);
            if (last) {
                QVERIFY(f.waitConverted(30000));
            }
        }

        // The last list: five rows, each classified and converted, and the result line.
        QCOMPARE(w->filesList.rowCount(), 5);
        for (int row = 0; row < 5; ++row) {
            const ORV_data_item item = w->filesList.itemList().at(row);
            QCOMPARE(item.status, int(StatusBayer));
            const QString name = QFileInfo(item.fullPath).completeBaseName() + QStringLiteral(".dng");
            QVERIFY(name.startsWith(QLatin1Char('b')));
            QCOMPARE(processingText(w->filesList, row), QStringLiteral("Done: %1").arg(name));
            QVERIFY(QFileInfo(QDir(out).filePath(name)).size() > 100000);
        }
        QVERIFY2(w->analyzeWindow->resultLine()->text().startsWith(
                     QStringLiteral("<b>Conversion finished</b>: 5 files processed in ")),
                 qPrintable(w->analyzeWindow->resultLine()->text()));
        QVERIFY(w->analyzeWindow->resultLine()->text().endsWith(
            QStringLiteral(", 5 written, 0 skipped, 0 errors")));
        QCOMPARE(w->controller->busyWorkerCount(), 0);
        // No thread is left behind: the pool's threads lived before the loop, the DNG host's
        // threads end with their task.
        if (threadsBefore > 0)
            QTRY_COMPARE(threadCount(), threadsBefore);
        QVERIFY(f.warnings.isEmpty());
        w->analyzeWindow->close();
    }

    // A row's report goes on the debug log as a warning exactly when it is a failure: the codes
    // of written, skipped and in-progress rows, and the end of a job that wrote nothing, are not
    // warnings.
    void failuresAreWarnings() {
        Fixture f(1);
        Orvane_MainWindow* w = f.window.get();
        w->filesList.setFileList({QStringLiteral("/photos/IMG_0001.CR2")});
        const QSet<int> failures{ProgressNoNumberedName, ProgressCouldNotCreate,
                                 ProgressCouldNotWrite,  ProgressCouldNotOpen,
                                 ProgressCouldNotDecode, ProgressOutOfMemory,
                                 ProgressSourceIsOutput, ProgressNameTooLong};
        for (int code = ProgressStarted; code <= ProgressNameTooLong; ++code) {
            const WarningCatcher catcher;
            w->processItemProgress(code, 0, 0, QStringLiteral("IMG_0001.dng"),
                                   QStringLiteral("a reason"));
            QVERIFY2(catcher.lines().isEmpty() != failures.contains(code),
                     qPrintable(QStringLiteral("code %1: %2")
                                    .arg(code)
                                    .arg(catcher.lines().join(QLatin1Char('\n')))));
        }
    }

    // A pool batch settles its output names off the GUI thread before its jobs are queued.
    // Closing the window in that time ends the batch: none of its jobs runs when the names
    // come back. A batch started right after the close runs once, its rows' own jobs only.
    void closingWhileNamesAreSettled_data() {
        QTest::addColumn<bool>("startAgain");
        QTest::newRow("closed") << false;
        QTest::newRow("closed, then a new batch") << true;
    }
    void closingWhileNamesAreSettled() {
        QFETCH(bool, startAgain);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString in = root.filePath(QStringLiteral("in"));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(linkAll(in, numberedNames(QStringLiteral("bm%1.dng"), 4), blackmagic()));
        QVERIFY(QDir().mkpath(out));

        Fixture f(1);
        Orvane_MainWindow* w = f.window.get();
        w->setInputFolder(in);
        f.saveIn(out);
        w->startAnalyze();
        QVERIFY(f.waitIdle());
        QCOMPARE(w->filesList.selectableCount(), 4);

        QSignalSpy reports(w->controller, &Orvane_ProcessingController::itemProgress);
        w->processAll();
        // The names are being settled: the batch counts as running, nothing is queued yet.
        QVERIFY(w->workRunning());
        QVERIFY(!w->analyzeButton->isEnabled());
        w->analyzeWindow->closeButton()->click();
        QVERIFY(w->analyzeWindow->isHidden());
        QVERIFY(f.idle());
        if (startAgain)
            w->processAll();
        // Every settling has come back and been handled (its watcher is gone).
        QTRY_VERIFY_WITH_TIMEOUT(w->findChildren<QFutureWatcherBase*>().isEmpty(), 30000);
        QVERIFY(f.waitIdle());

        QSet<int> startedRows;
        int starts = 0;
        for (const QList<QVariant>& report : reports)
            if (report.at(0).toInt() == ProgressStarted) {
                ++starts;
                startedRows.insert(report.at(2).toInt());
            }
        QCOMPARE(starts, startAgain ? 4 : 0);
        QCOMPARE(startedRows.size(), starts);
        QCOMPARE(dngCount(out), startAgain ? 4 : 0);
        QVERIFY(QDir(out).entryList({QStringLiteral("*-(*")}, QDir::Files).isEmpty());
        QVERIFY(w->controller->jobQueue.isEmpty());
    }

    // Pause pressed while a pool batch's names are settled holds the batch from its first job:
    // when the names come back no job starts, the batch comes to rest with every job waiting
    // and the button offers Resume; Resume then runs every row.
    void pauseWhileNamesAreSettled() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString in = root.filePath(QStringLiteral("in"));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(linkAll(in, numberedNames(QStringLiteral("bm%1.dng"), 4), blackmagic()));
        QVERIFY(QDir().mkpath(out));

        Fixture f(1);
        Orvane_MainWindow* w = f.window.get();
        w->setInputFolder(in);
        f.saveIn(out);
        w->startAnalyze();
        QVERIFY(f.waitIdle());
        QCOMPARE(w->filesList.selectableCount(), 4);

        QSignalSpy reports(w->controller, &Orvane_ProcessingController::itemProgress);
        const auto starts = [&reports] {
            int count = 0;
            for (const QList<QVariant>& report : reports)
                count += report.at(0).toInt() == ProgressStarted ? 1 : 0;
            return count;
        };
        QPushButton* pause = w->analyzeWindow->pauseButton();
        w->analyzeWindow->runProcessAll();
        // The names are being settled (no event has been handled since the press).
        QCOMPARE(w->findChildren<QFutureWatcherBase*>().size(), 1);
        QVERIFY(pause->isVisible() && pause->isEnabled());
        pause->click();

        QTRY_COMPARE_WITH_TIMEOUT(pause->text(), QStringLiteral("Resume"), 30000);
        QVERIFY(pause->isEnabled());
        QVERIFY(w->findChildren<QFutureWatcherBase*>().isEmpty());
        QCOMPARE(w->controller->jobQueue.size(), 4);
        QCOMPARE(w->controller->busyWorkerCount(), 0);
        QVERIFY(w->workRunning());
        // Reports already sent by a worker are delivered before they are counted.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(starts(), 0);
        QCOMPARE(dngCount(out), 0);

        pause->click();
        QVERIFY(f.waitIdle());
        QCOMPARE(starts(), 4);
        QCOMPARE(dngCount(out), 4);
        QVERIFY2(w->analyzeWindow->resultLine()->text().startsWith(
                     QStringLiteral("<b>Conversion finished</b>: 4 files processed in ")),
                 qPrintable(w->analyzeWindow->resultLine()->text()));
        QVERIFY(f.warnings.isEmpty());
        w->analyzeWindow->close();
    }

    // Two rows of one batch that map to one output path: the later row gets the next free
    // numbered name under every policy and says so; a file that existed before the batch is
    // skipped, replaced or numbered around by its policy; a DNG source whose output name is
    // itself is never written over and its row says so, and another row that maps to it is
    // renamed.
    void collisionsWithinABatch_data() {
        QTest::addColumn<int>("policy"); // existing-file combo: skip, overwrite, numbered
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("newFiles");
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<int>("writtenCount");
        QTest::addColumn<int>("errorCount"); // rows whose output would be their own source

        const QString renamedOutput =
            QStringLiteral(" (renamed: another file of this batch is also named x.dng)");
        const QString renamedSource = QStringLiteral(" (renamed: self.dng is a source file of this batch)");
        for (int policy = 0; policy < 3; ++policy) {
            const char* name = policy == 0 ? "skip" : policy == 1 ? "overwrite" : "numbered";
            QTest::addRow("two folders, %s", name)
                << policy << "two folders"
                << QStringList{"Done: x.dng", "Done: x-(1).dng" + renamedOutput}
                << QStringList{"x.dng", "x-(1).dng"} << true << 2 << 0;
        }
        QTest::addRow("existed before, skip")
            << 0 << "existed before"
            << QStringList{"x.dng already exists", "Done: x-(1).dng" + renamedOutput}
            << QStringList{"x-(1).dng"} << true << 1 << 0;
        QTest::addRow("existed before, overwrite")
            << 1 << "existed before"
            << QStringList{"Done: x.dng", "Done: x-(1).dng" + renamedOutput}
            << QStringList{"x.dng", "x-(1).dng"} << false << 2 << 0;
        QTest::addRow("existed before, numbered")
            << 2 << "existed before"
            << QStringList{"Done: x-(1).dng", "Done: x-(2).dng" + renamedOutput}
            << QStringList{"x-(1).dng", "x-(2).dng"} << true << 2 << 0;
        // The later row's numbered name existed before the batch: under skip that row writes
        // nothing, so its text carries no rename note; under overwrite it is written and does.
        QTest::addRow("numbered name existed before, skip")
            << 0 << "numbered name existed before"
            << QStringList{"Done: x.dng", "x-(1).dng already exists"} << QStringList{"x.dng"}
            << true << 1 << 0;
        QTest::addRow("numbered name existed before, overwrite")
            << 1 << "numbered name existed before"
            << QStringList{"Done: x.dng", "Done: x-(1).dng" + renamedOutput}
            << QStringList{"x.dng", "x-(1).dng"} << false << 2 << 0;
        const QString itself =
            QStringLiteral("self.dng is the source file itself: choose another output folder or name");
        QTest::addRow("DNG named as its output, skip")
            << 0 << "self" << QStringList{itself, "Done: self-(1).dng" + renamedSource}
            << QStringList{"self-(1).dng"} << true << 1 << 1;
        QTest::addRow("DNG named as its output, overwrite")
            << 1 << "self" << QStringList{itself, "Done: self-(1).dng" + renamedSource}
            << QStringList{"self-(1).dng"} << true << 1 << 1;
        QTest::addRow("DNG named as its output, numbered")
            << 2 << "self"
            << QStringList{"Done: self-(1).dng", "Done: self-(2).dng" + renamedSource}
            << QStringList{"self-(1).dng", "self-(2).dng"} << true << 2 << 0;
    }
    void collisionsWithinABatch() {
        QFETCH(int, policy);
        QFETCH(QString, layout);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, newFiles);
        QFETCH(bool, oldKept);
        QFETCH(int, writtenCount);
        QFETCH(int, errorCount);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QStringList sources;
        QString folder; // where the outputs go
        QString oldFile; // a file that exists before the batch, and its content
        const QByteArray oldContent("written before the batch");
        if (layout == QLatin1String("self")) {
            // Same location: "self.dng" is a source and the output name of both rows.
            sources = QStringList{QStringLiteral("c/self.dng"), QStringLiteral("c/self.DNG")};
            folder = root.filePath(QStringLiteral("c"));
        } else {
            sources = QStringList{QStringLiteral("a/x.DNG"), QStringLiteral("b/x.DNG")};
            folder = out;
            if (layout == QLatin1String("existed before"))
                oldFile = QDir(out).filePath(QStringLiteral("x.dng"));
            else if (layout == QLatin1String("numbered name existed before"))
                oldFile = QDir(out).filePath(QStringLiteral("x-(1).dng"));
        }
        QVERIFY(linkAll(root.path(), sources, blackmagic()));
        if (!oldFile.isEmpty()) {
            QFile file(oldFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(oldContent);
        }
        const QStringList before = QDir(folder).entryList(QDir::Files);

        Fixture f(1);
        Orvane_MainWindow* w = f.window.get();
        QStringList inputs;
        for (const QString& source : sources)
            inputs << root.filePath(source);
        w->setInputFiles(inputs);
        f.saveIn(layout == QLatin1String("self") ? QString() : out);
        w->existingFileCombo->setCurrentIndex(policy);
        w->startAnalyzeAndProcessAll();
        QVERIFY(f.waitConverted(30000));
        QVERIFY(f.waitIdle());

        QStringList shown;
        for (int row = 0; row < w->filesList.rowCount(); ++row)
            shown << processingText(w->filesList, row);
        QCOMPARE(shown, texts);
        QVERIFY(w->analyzeWindow->resultLine()->text().contains(
            QStringLiteral(": 2 files processed in ")));
        QVERIFY(w->analyzeWindow->resultLine()->text().endsWith(
            QStringLiteral(", %1 written, %2 skipped, %3 errors")
                .arg(writtenCount)
                .arg(2 - writtenCount - errorCount)
                .arg(errorCount)));

        // On disk: the files that were there, plus one new DNG per written row.
        QStringList expected = before;
        for (const QString& name : newFiles)
            if (!expected.contains(name))
                expected << name;
        QStringList after = QDir(folder).entryList(QDir::Files);
        expected.sort();
        after.sort();
        QCOMPARE(after, expected);
        for (const QString& name : newFiles) {
            QFile dng(QDir(folder).filePath(name));
            QVERIFY(dng.open(QIODevice::ReadOnly));
            QCOMPARE(dng.read(4), QByteArray("II*\0", 4));
            QVERIFY(dng.size() > 100000);
        }
        if (!oldFile.isEmpty()) {
            QFile file(oldFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll() == oldContent, oldKept);
        }
        // The sources are untouched: still the links to the sample.
        for (const QString& input : inputs)
            QCOMPARE(QFileInfo(input).symLinkTarget(), QFileInfo(blackmagic()).absoluteFilePath());
        QVERIFY(f.warnings.isEmpty());
        w->analyzeWindow->close();
    }

    // A write that fails (here at the process's file-size limit, which the workers meet as
    // EFBIG) keeps the row's text "Could not write NAME" and puts the system's reason in the
    // row's tooltip and on the debug log's line, with one worker and on the pool alike. A file
    // the analysis cannot read says why in its tooltip and on its log line too.
    void writeFailureReasonReachesTheRow_data() {
        QTest::addColumn<int>("threadMode");
        QTest::newRow("one worker") << 0;
        QTest::newRow("pool") << 1;
    }
    void writeFailureReasonReachesTheRow() {
        QFETCH(int, threadMode);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(linkAll(root.path(), {QStringLiteral("in/a.dng")}, blackmagic()));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));

        QFile unreadable(root.filePath(QStringLiteral("in/b.dng")));
        QVERIFY(unreadable.open(QIODevice::WriteOnly));
        unreadable.write(QByteArray(4096, 'x'));
        unreadable.close();

        Fixture f(threadMode);
        Orvane_MainWindow* w = f.window.get();
        w->setInputFiles(
            {root.filePath(QStringLiteral("in/a.dng")), root.filePath(QStringLiteral("in/b.dng"))});
        f.saveIn(out);
        const QString reason = QStringLiteral("file too large for the disk or the file-size limit");
        // The window installs the debug log's handler: the warnings are caught behind it.
        const WarningCatcher caught;
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit lowered = saved;
        lowered.rlim_cur = 1 << 20; // 1 MiB: below the DNG, above what else the test writes
        if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < lowered.rlim_cur)
            QSKIP("the file-size limit is already below 1 MiB");
        QVERIFY(setrlimit(RLIMIT_FSIZE, &lowered) == 0);
        w->startAnalyzeAndProcessAll();
        const bool ended = f.waitConverted(30000);
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(ended);
        QVERIFY(f.waitIdle());

        QCOMPARE(processingText(w->filesList, 0), QStringLiteral("Could not write a.dng"));
        const QString logLine = QStringLiteral(" 18 reason: \"%1\"").arg(reason);
        QVERIFY2(caught.lines().filter(QStringLiteral("processItemDone")).filter(logLine).size() == 1,
                 qPrintable(caught.lines().join(QLatin1Char('\n'))));
        const QString tip = w->filesList.data(w->filesList.index(0, 0), Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("<br>Reason: %1</p>").arg(reason)), qPrintable(tip));
        QCOMPARE(dngCount(out), 0);

        // The unreadable file: its row and its log line give the raw library's reason.
        QCOMPARE(w->filesList.itemList().at(1).status, int(StatusError));
        const QString why = w->filesList.itemList().at(1).failureReason;
        QVERIFY(!why.isEmpty());
        const QString badTip =
            w->filesList.data(w->filesList.index(1, 0), Qt::ToolTipRole).toString();
        const QString badLine = QStringLiteral("<br>Could not be read: %1").arg(why.toHtmlEscaped());
        QVERIFY2(badTip.contains(badLine), qPrintable(badTip));
        const QStringList analysisLines =
            caught.lines().filter(QStringLiteral("Analysis could not read"));
        QCOMPARE(analysisLines.filter(why).size(), 1);
    }

    // A disk that fails the flush of the output folder after the DNG took its name (EIO): the
    // row and the debug log's line say that the DNG may not survive a power cut, and the
    // tooltip and the log line give the disk's error as the reason, once, with one worker and
    // on the pool alike. The DNG keeps its name. The status starts with the output's name,
    // which for a raw source is not the source's: a cell too narrow for it cuts that name, and
    // keeps the reason after it whole.
    void unconfirmedNameReachesTheRow_data() {
        QTest::addColumn<int>("threadMode");
        QTest::addColumn<QString>("source");
        QTest::newRow("one worker") << 0 << "IMG_20240101_123456_0042.dng";
        QTest::newRow("pool") << 1 << "IMG_20240101_123456_0042.dng";
        QTest::newRow("raw source, one worker") << 0 << "IMG_20240101_123456_0042.CR2";
        QTest::newRow("raw source, pool") << 1 << "IMG_20240101_123456_0042.CR2";
    }
    void unconfirmedNameReachesTheRow() {
        QFETCH(int, threadMode);
        QFETCH(QString, source);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const bool raw = source.endsWith(QLatin1String(".CR2"));
        QVERIFY(linkAll(root.path(), {"in/" + source}, raw ? canon30D() : blackmagic()));
        const QString output = QFileInfo(source).completeBaseName() + QStringLiteral(".dng");
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        Fixture f(threadMode);
        Orvane_MainWindow* w = f.window.get();
        w->setInputFiles({root.filePath("in/" + source)});
        f.saveIn(out);
        const WarningCatcher caught;
        // Set while no output is written, and put back once the batch is idle.
        platform::fileCalls().syncFolder = [](int) {
            errno = EIO;
            return -1;
        };
        w->startAnalyzeAndProcessAll();
        const bool ended = f.waitConverted(30000);
        const bool idle = f.waitIdle();
        platform::fileCalls() = platform::systemFileCalls();
        QVERIFY(ended);
        QVERIFY(idle);

        const QString afterName =
            QStringLiteral(": the disk could not confirm its name; it may not survive a power cut");
        const QString status = QStringLiteral("Could not write ") + output + afterName;
        QCOMPARE(processingText(w->filesList, 0), status);
        const QString reason = QStringLiteral("input/output error on the disk");
        const QString logLine = QStringLiteral(" 18 reason: \"%1\"").arg(reason);
        const QStringList logged = caught.lines()
                                       .filter(QStringLiteral("processItemDone"))
                                       .filter(QStringLiteral("may not survive a power cut"))
                                       .filter(logLine);
        QVERIFY2(logged.size() == 1, qPrintable(caught.lines().join(QLatin1Char('\n'))));
        const QString tip = w->filesList.data(w->filesList.index(0, 0), Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("<br>Reason: %1</p>").arg(reason)), qPrintable(tip));
        QCOMPARE(tip.count(QStringLiteral("power cut")), 1);
        QCOMPARE(dngCount(out), 1);

        // The status column narrowed to the text less a third of the name: the cell shows the
        // start of the name, one ellipsis, the name's end and the whole reason.
        QTableView* table = w->analyzeWindow->table();
        const QModelIndex cell = table->model()->index(0, Orvane_FilesList::ColumnProcessing);
        const QFontMetrics metrics(table->font());
        table->horizontalHeader()->resizeSection(
            cell.column(),
            metrics.horizontalAdvance(status) - metrics.horizontalAdvance(output) / 3);
        table->scrollTo(cell);
        QCoreApplication::processEvents();
        const QString drawn = drawnCellText(table, cell);
        const QString shown = drawn + QStringLiteral(" for ") + status;
        QCOMPARE(drawn.count(QChar(0x2026)), 1);
        QVERIFY2(drawn.startsWith(QStringLiteral("Could not write ") + output.left(3)),
                 qPrintable(shown));
        QVERIFY2(drawn.endsWith(QStringLiteral(".dng") + afterName), qPrintable(shown));
    }

    // With "Overwrite", a row whose DNG replaced an existing one ends "Done: NAME", and its
    // tooltip says that an older DNG was replaced; a row that replaced nothing does not.
    void overwriteShowsInTheTooltip_data() {
        QTest::addColumn<int>("threadMode");
        QTest::newRow("one worker") << 0;
        QTest::newRow("pool") << 1;
    }
    void overwriteShowsInTheTooltip() {
        QFETCH(int, threadMode);
        if (!QFileInfo(blackmagic()).isFile())
            QSKIP("samples folder missing");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(linkAll(root.path(), {QStringLiteral("in/a.dng"), QStringLiteral("in/b.dng")},
                        blackmagic()));
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QFile older(QDir(out).filePath(QStringLiteral("a.dng")));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write(QByteArray(100, 'o'));
        older.close();

        Fixture f(threadMode);
        Orvane_MainWindow* w = f.window.get();
        w->setInputFolder(root.filePath(QStringLiteral("in")));
        f.saveIn(out);
        w->existingFileCombo->setCurrentIndex(1); // Overwrite
        w->startAnalyzeAndProcessAll();
        QVERIFY(f.waitConverted(60000));
        QVERIFY(f.waitIdle());
        QVERIFY(QFileInfo(older.fileName()).size() > 100);

        // The walk lists the folder in its own order.
        const int a = w->filesList.itemList().at(0).fileName == QLatin1String("a.dng") ? 0 : 1;
        const int b = 1 - a;
        QCOMPARE(processingText(w->filesList, a), QStringLiteral("Done: a.dng"));
        QCOMPARE(processingText(w->filesList, b), QStringLiteral("Done: b.dng"));
        const auto tip = [w](int row) {
            return w->filesList.data(w->filesList.index(row, 0), Qt::ToolTipRole).toString();
        };
        QVERIFY2(tip(a).contains(QStringLiteral("<br>Replaced an older DNG: a.dng")),
                 qPrintable(tip(a)));
        QVERIFY2(!tip(b).contains(QStringLiteral("Replaced")), qPrintable(tip(b)));
    }
};

QTEST_MAIN(TestBatchRuns)
#include "test_batch_runs.moc"
