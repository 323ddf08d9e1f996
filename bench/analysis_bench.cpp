// The analysis pass of a folder, as a user starts it from the main window: the folder walk, the
// files list, classification on the worker pool, the rows coming back into the analyze window,
// its columns, scrolling, progress bar and summary. The folder holds hard links to one real
// camera file (symbolic links where hard links are refused), so every file is classified for
// real. The window runs offscreen; settings live in a temporary folder.
//
//   analysis_bench [N ...]      (default 250 1000 4000 16000)

#include "analyze_window.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "processing_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kSample = ORVANE_SAMPLES_DIR "/cr2_canon_eos30d_rawtran.cr2";

struct PassResult {
    double seconds = 0;
    int rows = 0;
    int classified = 0;
    bool finished = false;
};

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

PassResult runPass(const QString& folder, int threadMode) {
    PassResult result;
    Orvane_MainWindow window(false);
    window.warningShower = [](QWidget*, const QString& title, const QString& text) {
        std::fprintf(stderr, "warning: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    window.prefs.intValues.insert(QStringLiteral("ThreadMode"), threadMode);
    window.setInputFolder(folder);

    QEventLoop loop;
    bool done = false;
    // The end of the pass is the summary line, which the main window's queued end-of-pass
    // handler writes after the last row.
    QObject::connect(window.controller, &Orvane_ProcessingController::metadataFinished, &loop, [&] {
        QTimer::singleShot(0, &loop, [&] {
            done = true;
            loop.quit();
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(600000);

    QElapsedTimer clock;
    clock.start();
    window.startAnalyze();
    if (window.analyzeWindow->isVisible())
        loop.exec();
    result.seconds = double(clock.nsecsElapsed()) * 1e-9;
    result.finished = done;
    result.rows = window.filesList.rowCount();
    for (const ORV_data_item& item : window.filesList.itemList())
        if (item.status == StatusBayer)
            ++result.classified;
    window.analyzeWindow->close();
    return result;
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
        counts = {250, 1000, 4000, 16000};

    std::printf("Analysis pass of a folder of hard links to the EOS 30D CR2 (window offscreen)\n");
    std::printf("target: 4000 files <= 2 s, 16000 files <= 8 s, linear growth\n\n");
    std::printf("%8s  %-14s  %9s  %11s  %s\n", "files", "mode", "seconds", "ms per file", "rows OK");
    for (int count : counts) {
        QTemporaryDir folder;
        if (!folder.isValid() || !fillFolder(folder.path(), count)) {
            std::fprintf(stderr, "cannot fill a folder with %d links\n", count);
            return 1;
        }
        for (int mode : {0, 1}) {
            const PassResult r = runPass(folder.path(), mode);
            std::printf("%8d  %-14s  %9.3f  %11.3f  %d/%d%s\n", count,
                        mode == 0 ? "single worker" : "worker pool", r.seconds,
                        r.seconds * 1000.0 / count, r.classified, r.rows,
                        r.finished ? "" : " (did not finish)");
            std::fflush(stdout);
        }
    }
    return 0;
}
