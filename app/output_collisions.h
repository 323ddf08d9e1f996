#pragma once
// Output paths of one conversion batch, settled before the batch starts: no two jobs of a batch
// may write the same file, and no job may write over a source file of another job. Pure
// functions of the jobs and the files on disk, called on any thread (a pool batch settles its
// names on a pool thread, off the GUI thread).

#include "records.h"

#include <QList>
#include <QMap>
#include <QString>

// A job whose output name was taken within its batch and that got a numbered name instead, or
// none when -(1) to -(9) were all taken too.
struct OutputRename {
    QString takenName; // the name the job would have had
    QString note;      // what the job's row says about it, appended to its progress texts
};

// Walks the jobs in order and gives each one an output path of its own. A job whose path an
// earlier job of the batch asked for or writes, or that is the source file of another job, gets the
// first numbered name "name-(i).ext" (i = 1 .. 9) that is free, whatever its existing-file
// policy. Free means: no job of the batch writes it and no other job reads it; under the
// numbered-name policy the name must not exist on disk either, and every job's name is settled
// here against the disk, so the workers never pick the same number twice. Names compare without
// letter case. Under the skip and overwrite policies a name that existed before the batch is
// left to the policy: skipped, or replaced, but never a file that this batch writes. A job with
// no free name keeps its name and gets nameRefusalCode ProgressNoNumberedName, which its worker
// reports instead of writing. A job given a numbered name keeps the name it was made from in
// numberedFrom. Jobs without an input path are left as they are. Returns the
// renamed (or refused) jobs by row.
QMap<int, OutputRename> separateOutputPaths(QList<ORV_job_item>& jobs);
