/*
 * Supplies what the workers' progress reports are shown and counted with: each code's message
 * text, the counter category of each code, and the "%1" arguments that add a reason to a decode or
 * write failure. The argument builders fill English templates, so numbers are grouped with commas
 * whatever the locale.
 */
#include "progress_codes.h"

const QMap<int, QString> processingMessages = {
    {ProgressStarted, QStringLiteral("Processing started")},
    {ProgressOutputTo, QStringLiteral("Output to: %1")},
    {ProgressDecoding, QStringLiteral("Decoding %1")},
    {ProgressDecoded, QStringLiteral("Decoded %1")},
    {ProgressWriting, QStringLiteral("Writing: %1")},
    {ProgressDone, QStringLiteral("Done: %1")},
    {ProgressOverwriting, QStringLiteral("Overwriting %1")},
    {ProgressBadOutputFolder, QStringLiteral("Bad output folder %1")},
    {ProgressNotBayer, QStringLiteral("%1: not Bayer image")},
    {ProgressMonochromeUnknown, QStringLiteral("%1: unable to detect monochrome")},
    {ProgressNotMonochrome, QStringLiteral("%1: likely not monochrome")},
    {ProgressAlreadyExists, QStringLiteral("%1 already exists")},
    {ProgressNoNumberedName, QStringLiteral("Output filename generation failed")},
    {ProgressCouldNotCreate, QStringLiteral("Could not create %1")},
    {ProgressCouldNotWrite, QStringLiteral("Could not write %1")},
    {ProgressCouldNotOpen, QStringLiteral("Could not open %1")},
    {ProgressCouldNotDecode, QStringLiteral("Could not decode %1")},
    {ProgressOutOfMemory, QStringLiteral("Could not allocate memory for decode")},
    {ProgressSourceIsOutput,
     QStringLiteral("%1 is the source file itself: choose another output folder or name")},
    {ProgressNameTooLong, QStringLiteral("%1: file name too long for the output folder")},
};

// Codes for intermediate steps and codes without text (2, 3, 4, 7, 9, 10, 22) fall to
// StatsNotCounted, so only a job's start and its outcome codes move a result counter.
ORV_Processing_Stats statusCategory(int code) {
    switch (code) {
    case ProgressStarted:
        return StatsProcessed;
    case ProgressDone:
        return StatsWritten;
    case ProgressBadOutputFolder:
    case ProgressNotBayer:
    case ProgressMonochromeUnknown:
    case ProgressNotMonochrome:
    case ProgressAlreadyExists:
        return StatsSkipped;
    case ProgressNoNumberedName:
    case ProgressCouldNotCreate:
    case ProgressCouldNotWrite:
    case ProgressCouldNotOpen:
    case ProgressCouldNotDecode:
    case ProgressOutOfMemory:
    case ProgressSourceIsOutput:
    case ProgressNameTooLong:
        return StatsErrors;
    default:
        return StatsNotCounted;
    }
}

QString groupedDigits(quint64 value) {
    // Commas are inserted from the right end leftward, so earlier insert positions stay valid:
    // "1234567" (size 7) gets a comma at 4, giving "1234,567", then at 1, giving "1,234,567".
    // Values below 1000 start at i <= 0 and get none.
    QString digits = QString::number(value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString sourceTooLargeArgument(const QString& sourceName, quint64 size, quint64 limit) {
    // The multi-argument arg() replaces all markers in one pass, so a "%2" inside the source name
    // is not replaced again.
    return QStringLiteral("%1: file of %2 bytes exceeds the %3-byte buffer limit")
        .arg(sourceName, groupedDigits(size), groupedDigits(limit));
}

QString unconfirmedNameArgument(const QString& outputName) {
    return QStringLiteral("%1: the disk could not confirm its name; it may not survive a power "
                          "cut")
        .arg(outputName);
}

QString sourceChangedArgument(const QString& sourceName) {
    return QStringLiteral("%1: the file changed while it was converted").arg(sourceName);
}

QString levelConflictArgument(const QString& sourceName, qint64 black, qint64 white) {
    // The levels are plain signed numbers without grouping, as in "black level 20000".
    return QStringLiteral("%1: black level %2 is not below the white level %3")
        .arg(sourceName, QString::number(black), QString::number(white));
}
