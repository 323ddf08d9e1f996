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
    {23, QStringLiteral("%1 is the source file itself: choose another output folder or name")},
    {24, QStringLiteral("%1: file name too long for the output folder")},
};

ORV_Processing_Stats statusCategory(int code) {
    if (code == 1)
        return StatsProcessed;
    if (code == 8)
        return StatsWritten;
    if (code >= 11 && code <= 15)
        return StatsSkipped;
    if ((code >= 16 && code <= 21) || code == 23 || code == 24)
        return StatsErrors;
    return StatsNotCounted;
}

namespace {

// 314572800 as "314,572,800", whatever the locale, as the row texts are in English.
QString groupedDigits(quint64 value) {
    QString digits = QString::number(value);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace

QString sourceTooLargeArgument(const QString& sourceName, quint64 size, quint64 limit) {
    return QStringLiteral("%1: file of %2 bytes exceeds the %3-byte buffer limit")
        .arg(sourceName, groupedDigits(size), groupedDigits(limit));
}

QString sourceChangedArgument(const QString& sourceName) {
    return QStringLiteral("%1: the file changed while it was converted").arg(sourceName);
}

QString levelConflictArgument(const QString& sourceName, qint64 black, qint64 white) {
    return QStringLiteral("%1: black level %2 is not below the white level %3")
        .arg(sourceName, QString::number(black), QString::number(white));
}
