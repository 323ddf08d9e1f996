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

QString sourceTooLargeArgument(const QString& sourceName, const QString& reason) {
    if (reason.isEmpty())
        return sourceName;
    return QStringLiteral("%1: %2").arg(sourceName, reason.left(1).toLower() + reason.mid(1));
}

QString sourceChangedArgument(const QString& sourceName) {
    return QStringLiteral("%1: the file changed while it was converted").arg(sourceName);
}
