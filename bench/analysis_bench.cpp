// The analysis pass of a folder, as a user starts it from the main window: the folder walk, the
// files list, classification on the worker pool, the rows coming back into the analyze window,
// its columns, scrolling, progress bar and summary. The folder holds hard links to one real
// camera file (symbolic links where hard links are refused), so every file is classified for
// real. The window runs offscreen; settings live in a temporary folder.
// With --folder the pass runs over a folder of distinct files instead, first with their pages
// evicted from the cache (flushed, then posix_fadvise DONTNEED on each) and then warm, and
// reports the bytes the process read beside the seconds; --rows writes each row's result (name,
// status, make, model, frame size) to a file, to compare classifications between builds.
//
//   analysis_bench [N ...]      (default 250 1000 4000 16000)
//   analysis_bench --folder DIR [--rows FILE]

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
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* const kSample = ORVANE_SAMPLES_DIR "/cr2_canon_eos30d_rawtran.cr2";

struct PassResult {
    double seconds = 0;
    int rows = 0;
    int classified = 0;
    bool finished = false;
    QStringList rowResults; // name, status, make, model, frame size of each row
};

// Bytes the process has read so far: through read calls (rchar) and from the storage (read_bytes).
struct ReadCounters {
    long long calls = 0, storage = 0;
};

ReadCounters readCounters() {
    ReadCounters counters;
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            counters.calls = value;
        else if (key == "read_bytes:")
            counters.storage = value;
    }
    return counters;
}

// Drops the cached pages of every file in folder; false when a file cannot be opened.
bool evictFolder(const QString& folder) {
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::fsync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    return true;
}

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
    for (const ORV_data_item& item : window.filesList.itemList()) {
        if (item.status == StatusBayer)
            ++result.classified;
        result.rowResults.append(QStringLiteral("%1\t%2\t%3\t%4\t%5x%6")
                                     .arg(item.fileName)
                                     .arg(item.status)
                                     .arg(item.make, item.model)
                                     .arg(item.rawWidth)
                                     .arg(item.rawHeight));
    }
    result.rowResults.sort();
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

    if (argc >= 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--folder")) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const int files = QDir(folder).entryInfoList(QDir::Files).size();
        std::printf("Analysis pass of %d distinct files in %s (worker pool, window offscreen)\n\n", files,
                    qPrintable(folder));
        std::printf("%-6s  %9s  %16s  %16s  %s\n", "cache", "seconds", "bytes read", "from storage",
                    "rows (Bayer)");
        PassResult last;
        for (bool cold : {true, false}) {
            if (cold && !evictFolder(folder)) {
                std::fprintf(stderr, "cannot evict the pages of %s\n", qPrintable(folder));
                return 1;
            }
            const ReadCounters before = readCounters();
            last = runPass(folder, 1);
            const ReadCounters after = readCounters();
            std::printf("%-6s  %9.3f  %16lld  %16lld  %d (%d)%s\n", cold ? "cold" : "warm", last.seconds,
                        after.calls - before.calls, after.storage - before.storage, last.rows,
                        last.classified, last.finished ? "" : " (did not finish)");
            std::fflush(stdout);
        }
        if (argc >= 5 && QString::fromLocal8Bit(argv[3]) == QLatin1String("--rows")) {
            QFile out(QString::fromLocal8Bit(argv[4]));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            out.write(last.rowResults.join(QLatin1Char('\n')).toUtf8() + "\n");
        }
        return 0;
    }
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
