// How long the GUI thread goes without processing events during "Analyze + Convert All" of a
// large folder on the worker pool: hard links to one real camera file, the window offscreen,
// settings in a temporary folder. The run covers the analysis, the batch start, the first DNG
// and a few seconds of conversions, then closes the window and waits for the running jobs.
// Printed: when the analysis ended, the batch started and the first DNG appeared (seconds since
// the click), the longest gap between two turns of the event loop and the longest gaps with the
// phase they began and ended in. Target: no gap above 100 ms.
//
//   gui_stall_bench [N ...]      (default 16000)

#include "analyze_window.h"
#include "event_loop_gaps.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "processing_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kSample = ORVANE_SAMPLES_DIR "/cr2_canon_eos30d_rawtran.cr2";
// Conversions watched after the first DNG, for the cost of the progress reports.
constexpr int kConvertingMs = 4000;

bool fillFolder(const QString& folder, int count) {
    const QByteArray source = QFile::encodeName(QString::fromUtf8(kSample));
    for (int i = 0; i < count; ++i) {
        const QByteArray name =
            QFile::encodeName(QStringLiteral("%1/IMG_%2.CR2").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (::link(source.constData(), name.constData()) != 0 &&
            ::symlink(source.constData(), name.constData()) != 0)
            return false;
    }
    return true;
}

struct RunTimes {
    double analysisEnd = -1, batchStart = -1, firstReport = -1, firstDng = -1, closed = -1, idle = -1;
};

void runBatch(const QString& folder, const QString& out) {
    Orvane_MainWindow window(false);
    window.warningShower = [](QWidget*, const QString& title, const QString& text) {
        std::fprintf(stderr, "warning: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    window.prefs.intValues.insert(QStringLiteral("ThreadMode"), 1);
    // The sample is a colour file: convert it anyway.
    window.skipNonMonochromeBox->setChecked(false);
    window.suppressMosaicBox->setChecked(false);
    window.outputFolder = out;
    {
        const QSignalBlocker blocker(window.destinationCombo);
        window.destinationCombo->setCurrentIndex(1);
    }
    window.setInputFolder(folder);

    EventLoopGaps gaps;
    RunTimes times;
    QEventLoop loop;
    QObject::connect(window.controller, &Orvane_ProcessingController::metadataFinished, &loop, [&] {
        times.analysisEnd = gaps.elapsedMs();
        gaps.setPhase(QStringLiteral("analysis end and batch start"));
    });
    QObject::connect(window.analyzeWindow, &Orvane_AnalyzeWindow::processAllPressed, &loop, [&] {
        times.batchStart = gaps.elapsedMs();
        gaps.setPhase(QStringLiteral("waiting for the first report"));
    });
    QObject::connect(window.controller, &Orvane_ProcessingController::itemProgress, &loop,
                     [&](int code, int, int, QString) {
                         if (times.firstReport < 0) {
                             times.firstReport = gaps.elapsedMs();
                             gaps.setPhase(QStringLiteral("converting"));
                         }
                         if (code == 8 && times.firstDng < 0) {
                             times.firstDng = gaps.elapsedMs();
                             QTimer::singleShot(kConvertingMs, &loop, [&] {
                                 gaps.setPhase(QStringLiteral("closing"));
                                 times.closed = gaps.elapsedMs();
                                 window.analyzeWindow->close();
                                 gaps.setPhase(QStringLiteral("finishing running jobs"));
                             });
                         }
                     });
    QTimer idleCheck;
    idleCheck.setInterval(20);
    QObject::connect(&idleCheck, &QTimer::timeout, &loop, [&] {
        if (times.closed >= 0 && !window.workRunning()) {
            times.idle = gaps.elapsedMs();
            loop.quit();
        }
    });
    idleCheck.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(600000);

    gaps.setPhase(QStringLiteral("analysis"));
    gaps.start();
    window.startAnalyzeAndProcessAll();
    loop.exec();
    gaps.stop();

    const int written = QDir(out).entryList({QStringLiteral("*.dng")}, QDir::Files).size();
    std::printf("rows %d, DNGs written %d\n", window.filesList.rowCount(), written);
    std::printf("seconds after the click: analysis end %.2f, batch start %.2f, first report %.2f, "
                "first DNG %.2f, window closed %.2f, idle %.2f\n",
                times.analysisEnd * 1e-3, times.batchStart * 1e-3, times.firstReport * 1e-3,
                times.firstDng * 1e-3, times.closed * 1e-3, times.idle * 1e-3);
    std::printf("longest time without processing events: %.1f ms (target <= 100 ms)\n",
                gaps.longestMs());
    for (const EventLoopGaps::Gap& gap : gaps.longest(8))
        std::printf("  %8.1f ms at %7.2f s  from \"%s\" to \"%s\"\n", gap.ms, gap.startMs * 1e-3,
                    qPrintable(gap.startPhase), qPrintable(gap.endPhase));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6); // no update check
    Orvane_Settings().setValue(QStringLiteral("DebugLevel"), 0);
    if (!QFileInfo(QString::fromUtf8(kSample)).isFile()) {
        std::fprintf(stderr, "sample %s is missing\n", kSample);
        return 1;
    }
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {16000};
    for (int count : counts) {
        QTemporaryDir folder;
        QTemporaryDir out;
        if (!folder.isValid() || !out.isValid() || !fillFolder(folder.path(), count)) {
            std::fprintf(stderr, "cannot fill a folder with %d links\n", count);
            return 1;
        }
        std::printf("\n\"Analyze + Convert All\" of %d hard links to the EOS 30D CR2, worker pool, "
                    "window offscreen\n",
                    count);
        runBatch(folder.path(), out.path());
    }
    return 0;
}
