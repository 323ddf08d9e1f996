#include "progress_codes.h"

const QMap<int, QString> processingMessages = {
    {1, QStringLiteral("Processing started")},
    {2, QStringLiteral("Output to: %1")},
    {3, QStringLiteral("Decoding %1")},
    {4, QStringLiteral("Decoded %1")},
    {7, QStringLiteral("Writing: %1")},
    {8, QStringLiteral("Done: %1")},
    {10, QStringLiteral("Overwriting %1")},
    {11, QStringLiteral("Bad output folder %1")},
    {12, QStringLiteral("%1: not Bayer image")},
    {13, QStringLiteral("%1: unable to detect monochrome")},
    {14, QStringLiteral("%1: likely not monochrome")},
    {15, QStringLiteral("%1 already exists")},
    {16, QStringLiteral("Output filename generation failed")},
    {17, QStringLiteral("Could not create %1")},
    {18, QStringLiteral("Could not write %1")},
    {19, QStringLiteral("Could not open %1")},
    {20, QStringLiteral("Could not decode %1")},
    {21, QStringLiteral("Could not allocate memory for decode")},
};

ORV_Processing_Stats statusCategory(int code) {
    if (code == 1)
        return StatsProcessed;
    if (code == 8)
        return StatsWritten;
    if (code >= 11 && code <= 15)
        return StatsSkipped;
    if (code >= 16 && code <= 21)
        return StatsErrors;
    return StatsNotCounted;
}

QString sourceChangedArgument(const QString& sourceName) {
    return QStringLiteral("%1: the file changed while it was converted").arg(sourceName);
}
