#pragma once
// Finds the full output path of a conversion job: the folder (the source's own, a chosen one,
// or one of a mirrored tree created on demand), its checks and the existing-file policy. The
// worker's output-path slot forwards here with its own caches; not thread-safe per cache.

#include "output_naming.h"
#include "records.h"

#include <QList>
#include <QMap>
#include <QString>

// One progress report: the code, its text argument and, for a refusal whose cause is known,
// the reason ("permission denied"); in the order they happened.
struct ProgressReport {
    int code;
    QString text;
    QString reason = QString();
};

struct OutputPathResult {
    QString path;   // empty: the job must not be written
    QString folder; // the output folder once it passed its checks, else empty
    QList<ProgressReport> reports;
};

// Mirrored output folder -> that folder, for folders already created or found. Keys compare
// as this system's file names do: exactly, so "Trip" and "trip" are two folders.
using OutputFolderCache = QMap<QString, QString>;

// The output path of job for the file name base. Reports ProgressOverwriting (existing output
// overwritten), ProgressBadOutputFolder (bad folder or name, with the reason: gone, not a folder,
// permission denied, read-only disk, name too short), ProgressAlreadyExists (exists),
// ProgressNoNumberedName (no free numbered name, or the job's nameRefusalCode),
// ProgressCouldNotCreate (mirrored folder not created), ProgressSourceIsOutput (the output would
// be the job's own source) and ProgressNameTooLong (name too long for the folder's file system).
// A name counts as existing when an entry of the folder has it in any letter case; under the
// overwrite policy the path is then that entry's. Each folder's entries are read once into
// listings, which the caller keeps current as it publishes; a name that appeared since is still
// seen when it is the exact name. Never returns the job's input file. Changes nothing on the
// disk but the folders of a mirrored tree: an existing output, or a symbolic link at the output
// name, is replaced only when the finished file is published.
OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache,
                                    OutputFolderListings& listings);

// The path of job's next numbered name in folder, for a job whose output path was taken after
// it was chosen (another writer created it before the finished file could take it): the first
// free one of the numbered names of the job's numbering base (numberedFrom when the batch gave
// the job a numbered name, else its output name), within the same limit of nine. An empty path
// with ProgressNoNumberedName or ProgressNameTooLong when there is none.
OutputPathResult nextNumberedPath(const ORV_job_item& job, const QString& folder,
                                  OutputFolderListings& listings);

// The same with listings of this call only: the folder is read afresh.
OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache);
