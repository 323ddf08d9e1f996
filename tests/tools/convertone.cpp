// convertone [--flags HEX] [--threads N] [--out DIR] FILE...
// Classifies and converts each file in this process, the way the program's worker does, and
// prints one line per file: the analyze status, then every progress code with its text.
// Without --flags the job carries the flags of the default preferences and window settings.

#include "job_options.h"
#include "prefs_record.h"
#include "processing_thread.h"
#include "progress_codes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);

    PrefsRecord defaults;
    // Default window settings: skip existing outputs, monochrome check and mosaic suppression on.
    int flags = jobOptionFlags(defaults, 0, true, true);
    int threads = 1;
    QString outputDir;
    QStringList files;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if ((argument == QLatin1String("--flags") || argument == QLatin1String("--threads") ||
             argument == QLatin1String("--out")) && i + 1 < arguments.size()) {
            const QString value = arguments[++i];
            bool ok = true;
            if (argument == QLatin1String("--flags"))
                flags = value.toInt(&ok, 16);
            else if (argument == QLatin1String("--threads"))
                threads = value.toInt(&ok);
            else
                outputDir = value;
            if (!ok) {
                std::fprintf(stderr, "convertone: bad value for %s\n", qPrintable(argument));
                return 2;
            }
        } else {
            files.append(argument);
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: convertone [--flags HEX] [--threads N] [--out DIR] FILE...\n");
        return 2;
    }

    Orvane_ProcessingThread worker(0, threads, false);
    QTextStream out(stdout);
    QString line;
    QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed,
                     [&](int, ORV_data_item item) { line += QStringLiteral("status %1").arg(item.status); });
    QObject::connect(&worker, &Orvane_ProcessingThread::itemProgress,
                     [&](int, int code, int, QString text) {
                         line += QStringLiteral(" | %1").arg(code);
                         const QString message = processingMessages.value(code);
                         if (!message.isEmpty())
                             line += QLatin1Char(' ') + (message.contains(QLatin1String("%1"))
                                                             ? message.arg(text)
                                                             : message);
                     });

    int row = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        ORV_data_item item;
        item.index = row;
        item.fullPath = info.absoluteFilePath();
        item.fileName = info.fileName();
        item.dirPath = info.path();
        item.suffix = info.suffix();
        line = item.fileName + QStringLiteral(": ");
        worker.runMetadataOnce(item);

        ORV_job_item job(info.absoluteFilePath(), row);
        job.flags = flags;
        job.outputDir = outputDir.isEmpty() ? QString() : QFileInfo(outputDir).absoluteFilePath();
        job.outputFileName = info.completeBaseName() + QStringLiteral(".dng");
        worker.runOnce(job);
        out << line << '\n';
        out.flush();
        ++row;
    }
    return 0;
}
