// The GUI thread keeps processing events through "Analyze + Convert All" of 16,000 files on
// the worker pool: the analysis start, the rows coming back, the analysis end, the batch start
// (jobs, output names, the status column's size) and the first few hundred progress reports,
// then closing the window. The files are hard links to one small camera DNG whose conversion
// is refused quickly, so the reports come fast and the run stays short. A zero-interval timer
// measures the longest time between two turns of the event loop. The bound catches the window
// freezing for seconds (as it did when the batch start built and named every job on the GUI
// thread), with room for a machine whose every core is busy; the goal of a pause a user does not
// notice is measured by bench/gui_stall_bench.

#include "analyze_window.h"
#include "event_loop_gaps.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "processing_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int kFiles = 16000;
constexpr int kReportsWatched = 400;
constexpr double kLongestGapMs = 5000.0;

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

QString smallDng() {
    return QDir(samplesDir()).filePath(QStringLiteral("cr2_canon_350d_stripped_exiftool.cr2"));
}

bool linkFiles(const QString& folder, int count) {
    const QByteArray source = QFile::encodeName(QFileInfo(smallDng()).absoluteFilePath());
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(
            QStringLiteral("%1/IMG_%2.CR2").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (::link(source.constData(), name.constData()) != 0 &&
            ::symlink(source.constData(), name.constData()) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestGuiStalls : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        if (!QFileInfo(smallDng()).isFile())
            QSKIP(qPrintable(QStringLiteral("samples missing in %1").arg(samplesDir())));
        // Three workers, two of which convert; no update check.
        Orvane_Settings().setValue(QStringLiteral("HardThreadsLimit"), 3);
        Orvane_Settings().setValue(QStringLiteral("ThreadCount"), 2);
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        Orvane_Settings().setValue(QStringLiteral("DebugLevel"), 0);
    }

    void largeBatchKeepsTheWindowResponsive() {
        QTemporaryDir folder;
        QTemporaryDir out;
        QVERIFY(folder.isValid() && out.isValid());
        QVERIFY(linkFiles(folder.path(), kFiles));

        Orvane_MainWindow window(false);
        QStringList warnings;
        window.warningShower = [&](QWidget*, const QString& title, const QString& text) {
            warnings << title + QStringLiteral(": ") + text;
        };
        window.prefs.intValues.insert(QStringLiteral("ThreadMode"), 1);
        window.skipNonMonochromeBox->setChecked(false);
        window.suppressMosaicBox->setChecked(false);
        window.outputFolder = out.path();
        {
            const QSignalBlocker blocker(window.destinationCombo);
            window.destinationCombo->setCurrentIndex(1);
        }
        window.setInputFolder(folder.path());

        EventLoopGaps gaps;
        int reports = 0;
        bool batchStarted = false;
        QObject::connect(window.controller, &Orvane_ProcessingController::metadataFinished, &gaps,
                         [&] { gaps.setPhase(QStringLiteral("analysis end and batch start")); });
        QObject::connect(window.analyzeWindow, &Orvane_AnalyzeWindow::processAllPressed, &gaps, [&] {
            batchStarted = true;
            gaps.setPhase(QStringLiteral("converting"));
        });
        QObject::connect(window.controller, &Orvane_ProcessingController::itemProgress, &gaps,
                         [&](int, int, int, QString) { ++reports; });

        gaps.setPhase(QStringLiteral("analysis"));
        gaps.start();
        window.startAnalyzeAndProcessAll();
        QVERIFY(QTest::qWaitFor([&] { return reports >= kReportsWatched; }, 240000));
        QVERIFY(batchStarted);
        gaps.setPhase(QStringLiteral("closing"));
        window.analyzeWindow->close();
        QVERIFY(QTest::qWaitFor([&] { return !window.workRunning(); }, 60000));
        gaps.stop();

        QCOMPARE(window.filesList.rowCount(), kFiles);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        QString longest;
        for (const EventLoopGaps::Gap& gap : gaps.longest(5))
            longest += QStringLiteral("\n  %1 ms at %2 s, from \"%3\" to \"%4\"")
                           .arg(gap.ms, 0, 'f', 1)
                           .arg(gap.startMs * 1e-3, 0, 'f', 2)
                           .arg(gap.startPhase, gap.endPhase);
        qInfo().noquote() << "longest gaps between event-loop turns:" << longest;
        QVERIFY2(gaps.longestMs() <= kLongestGapMs, qPrintable(QStringLiteral("over %1 ms:%2")
                                                                  .arg(kLongestGapMs)
                                                                  .arg(longest)));
    }
};

QTEST_MAIN(TestGuiStalls)
#include "test_gui_stalls.moc"
