#pragma once
// Progress codes a worker reports for each step and outcome of a job, their message texts
// (with the file or folder as "%1") and the result category the main window counts them in.

#include <QMap>
#include <QString>

// Result category of a progress code; the key of the main window's result counters.
enum ORV_Processing_Stats : int {
    StatsProcessed = 0,
    StatsWritten = 1,
    StatsSkipped = 2,
    StatsErrors = 3,
    StatsNotCounted = 4
};

// Code -> message text; codes without a text (5, 6, 9, 22) have no entry.
// Built during static initialisation and never changed.
extern const QMap<int, QString> processingMessages;

ORV_Processing_Stats statusCategory(int code);

// The argument of code 20 when the source file changed while it was converted (replaced, cut
// short or written to): the row then reads "Could not decode NAME: the file changed while it
// was converted".
QString sourceChangedArgument(const QString& sourceName);
// The argument of code 20 for a file whose black level is at or above its white level, so that
// no picture is left: the row then reads "Could not decode NAME: black level 20000 is not below
// the white level 16383".
QString levelConflictArgument(const QString& sourceName, qint64 black, qint64 white);
// The argument of code 20 for a source larger than the decoder's buffer limit: the row then reads
// "Could not decode big.dng: file of 314,572,800 bytes exceeds the 262,144,000-byte buffer limit".
QString sourceTooLargeArgument(const QString& sourceName, quint64 size, quint64 limit);
