// convertone [--flags HEX] [--threads N] [--workers N] [--out DIR] FILE...
// Classifies and converts each file in this process, the way the program's workers do, and
// prints one line per file, in the order of the files: the analyze status, then every progress
// code with its text. Without --flags the job carries the flags of the default preferences and
// window settings.
// Without --workers one worker in this thread converts the files one after another, with a DNG
// host of --threads threads (the window's single-worker mode). With --workers N the files run
// on a pool of N workers, each with a single-threaded host (the window's multi-worker mode):
// the processing controller classifies all of them, then converts them.
// Exit status: 0 when no file ended with an error code, 1 when one did, 2 for a usage error.

#include "job_options.h"
#include "prefs_record.h"
#include "processing_controller.h"
#include "processing_thread.h"
#include "progress_codes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QVector>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: convertone [--flags HEX] [--threads N] [--workers N] [--out DIR] FILE...\n";

// One line per file, built from the reports as they arrive.
struct Lines {
    QVector<QString> text;
    bool anyError = false;

    void status(const ORV_data_item& item) {
        text[item.index] += QStringLiteral("status %1").arg(item.status);
    }
    void progress(int code, int row, const QString& argument) {
        QString& line = text[row];
        line += QStringLiteral(" | %1").arg(code);
        const QString message = processingMessages.value(code);
        if (!message.isEmpty())
            line += QLatin1Char(' ') +
                    (message.contains(QLatin1String("%1")) ? message.arg(argument) : message);
        if (statusCategory(code) == StatsErrors)
            anyError = true;
    }
};

// Runs the controller's metadata pass, then its conversion batch, waiting for each to end.
void runOnPool(int workers, const QList<ORV_data_item>& items, const ORV_job_list& jobs,
               Lines& lines) {
    Orvane_ProcessingController controller(workers);
    QEventLoop loop;
    QObject::connect(&controller, &Orvane_ProcessingController::metadataProcessed,
                     [&](ORV_data_item item) { lines.status(item); });
    QObject::connect(&controller, &Orvane_ProcessingController::itemProgress,
                     [&](int code, int, int row, QString text) { lines.progress(code, row, text); });
    QObject::connect(&controller, &Orvane_ProcessingController::metadataFinished, &loop,
                     &QEventLoop::quit);
    QObject::connect(&controller, &Orvane_ProcessingController::processingFinished, &loop,
                     &QEventLoop::quit);

    controller.submitMetadataQueue(items);
    controller.runMetadataQueue();
    loop.exec();
    controller.submitQueue(jobs);
    controller.runQueue();
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);

    PrefsRecord defaults;
    // Default window settings: skip existing outputs, monochrome check and mosaic suppression on.
    int flags = jobOptionFlags(defaults, 0, true, true);
    int threads = 1;
    int workers = 0; // 0: one worker in this thread
    QString outputDir;
    QStringList files;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if ((argument == QLatin1String("--flags") || argument == QLatin1String("--threads") ||
             argument == QLatin1String("--workers") || argument == QLatin1String("--out")) &&
            i + 1 < arguments.size()) {
            const QString value = arguments[++i];
            bool ok = true;
            if (argument == QLatin1String("--flags")) {
                flags = value.toInt(&ok, 16);
            } else if (argument == QLatin1String("--threads")) {
                threads = value.toInt(&ok);
            } else if (argument == QLatin1String("--workers")) {
                workers = value.toInt(&ok);
                ok = ok && workers >= 1;
            } else {
                outputDir = value;
            }
            if (!ok) {
                std::fprintf(stderr, "convertone: bad value for %s\n", qPrintable(argument));
                return 2;
            }
        } else {
            files.append(argument);
        }
    }
    if (files.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    QList<ORV_data_item> items;
    ORV_job_list jobs;
    Lines lines;
    for (int row = 0; row < files.size(); ++row) {
        const QFileInfo info(files[row]);
        ORV_data_item item;
        item.index = row;
        item.fullPath = info.absoluteFilePath();
        item.fileName = info.fileName();
        item.dirPath = info.path();
        item.suffix = info.suffix();
        items.append(item);

        ORV_job_item job(info.absoluteFilePath(), row);
        job.flags = flags;
        job.outputDir = outputDir.isEmpty() ? QString() : QFileInfo(outputDir).absoluteFilePath();
        job.outputFileName = info.completeBaseName() + QStringLiteral(".dng");
        jobs.append(job);
        lines.text.append(item.fileName + QStringLiteral(": "));
    }

    QTextStream out(stdout);
    if (workers >= 1) {
        runOnPool(workers, items, jobs, lines);
        for (const QString& line : lines.text)
            out << line << '\n';
    } else {
        Orvane_ProcessingThread worker(0, threads, false);
        QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed,
                         [&](int, ORV_data_item item) { lines.status(item); });
        QObject::connect(&worker, &Orvane_ProcessingThread::itemProgress,
                         [&](int, int code, int row, QString text) {
                             lines.progress(code, row, text);
                         });
        for (int row = 0; row < files.size(); ++row) {
            worker.runMetadataOnce(items[row]);
            worker.runOnce(jobs[row]);
            out << lines.text[row] << '\n';
            out.flush();
        }
    }
    out.flush();
    return lines.anyError ? 1 : 0;
}
