#pragma once
// Finds the full output path of a conversion job: the folder (the source's own, a chosen one,
// or one of a mirrored tree created on demand), its checks and the existing-file policy. The
// worker's output-path slot forwards here with its own folder cache; not thread-safe per cache.

#include "records.h"

#include <QList>
#include <QMap>
#include <QString>

// One progress report: the code and its text argument, in the order they happened.
struct ProgressReport {
    int code;
    QString text;
};

struct OutputPathResult {
    QString path; // empty: the job must not be written
    QList<ProgressReport> reports;
};

// Lower-cased mirrored output folder -> that folder, for folders already created or found.
using OutputFolderCache = QMap<QString, QString>;

// The output path of job for the file name base. Reports 10 (existing output overwritten),
// 11 (bad folder or name), 15 (exists, or would replace the job's own source), 16 (no free
// numbered name) and 17 (mirrored folder not created). Never returns the job's input file.
OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache);
