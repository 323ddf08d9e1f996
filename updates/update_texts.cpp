#include "update_texts.h"

#include "update_query.h"

namespace {

const QChar kZeroWidthSpace(0x200B);

bool breaksAfter(QChar c) { return QStringLiteral("./:?&=-_").contains(c); }

} // namespace

QString newVersionLabel(const QString& version) {
    // An answer without a version text still announces an update, in a sentence of its own
    // rather than around empty brackets.
    if (version.trimmed().isEmpty())
        return QStringLiteral("An Orvane update is available.");
    return QStringLiteral("Orvane update (<b>%1</b>) available.")
        .arg(breakableHtml(shownVersion(version)));
}

QString failedCheckLabel(UpdateFailure failure, const QString& reason) {
    const QString lead =
        failure == UpdateFailure::NoAnswer
            ? QStringLiteral("The update server could not be reached: ")
            : QStringLiteral("The update server gave an answer that could not be read: ");
    return lead + breakableHtml(reason);
}

QString breakableHtml(const QString& text) {
    QString result;
    result.reserve(text.size() + text.size() / 4);
    int run = 0; // characters since the last break point
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A break inside a long run, but never between the halves of a surrogate pair.
        if (run >= kMaxUnbrokenRun && !c.isLowSurrogate()) {
            result += kZeroWidthSpace;
            run = 0;
        }
        result += QString(c).toHtmlEscaped();
        if (c.isSpace()) {
            run = 0;
        } else if (breaksAfter(c) && i + 1 < text.size()) {
            result += kZeroWidthSpace;
            run = 0;
        } else {
            ++run;
        }
    }
    return result;
}
