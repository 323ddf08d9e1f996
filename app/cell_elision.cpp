#include "cell_elision.h"

#include <QTextBoundaryFinder>
#include <QVector>

#include <algorithm>

namespace {

const QChar kEllipsis(0x2026);

// A longer "extension" is a part of the name, cut like the rest.
constexpr int kMaxExtension = 10;

// Characters of a name's start and end (besides its extension) a cut in the name keeps at
// least; with fewer the cell rather keeps the name whole and cuts what follows it.
constexpr int kMinKeptCharacters = 6;

// Positions in text where a character (a letter with its accents) begins, and its end.
QVector<int> characterBounds(const QString& text) {
    QVector<int> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds << at;
    if (bounds.last() != text.size())
        bounds << text.size();
    return bounds;
}

// The largest count in [0, most] for which fits holds, fits being true up to some count and
// false beyond it; -1 when it holds for none.
template <typename Fits>
int largestFitting(int most, Fits fits) {
    int low = 0;
    int high = most;
    if (!fits(0))
        return -1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// A name cut in its middle to fit width, and how many characters of its stem it kept
// (-1: not even the ellipsis and the extension fit; the stem's count: the name is whole).
struct CutName {
    QString text;
    int kept = -1;
    int stemCharacters = 0;
};

CutName cutName(const QString& name, const QFontMetrics& metrics, int width) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int extensionLength = dot > 0 && name.size() - dot <= kMaxExtension ? name.size() - dot : 0;
    const QString extension = name.right(extensionLength);
    const QString stem = name.left(name.size() - extensionLength);
    const QVector<int> bounds = characterBounds(stem);
    const int characters = bounds.size() - 1;

    CutName cut;
    cut.stemCharacters = characters;
    if (metrics.horizontalAdvance(name) <= width) {
        cut.text = name;
        cut.kept = characters;
        return cut;
    }
    // The start gets the odd character: "IMG_…0042.dng".
    const auto compose = [&](int kept) {
        const int head = (kept + 1) / 2;
        const int tail = kept / 2;
        return stem.left(bounds.at(head)) + kEllipsis + stem.mid(bounds.at(characters - tail)) + extension;
    };
    const int kept = largestFitting(std::max(0, characters - 1), [&](int count) {
        return metrics.horizontalAdvance(compose(count)) <= width;
    });
    if (kept >= 0) {
        cut.text = compose(kept);
        cut.kept = kept;
    }
    return cut;
}

} // namespace

NameSpan nameSpanInMessage(const QString& message, const QString& argument, const QStringList& names) {
    NameSpan span;
    span.start = message.indexOf(QLatin1String("%1"));
    if (span.start < 0)
        return NameSpan();
    span.length = argument.size();
    int longest = 0;
    for (const QString& name : names) {
        const bool reasonFollows = name.size() > longest && argument.startsWith(name) &&
                                   argument.midRef(name.size()).startsWith(QLatin1String(": "));
        if (reasonFollows)
            longest = name.size();
    }
    if (longest > 0)
        span.length = longest;
    return span.isValid() ? span : NameSpan();
}

QString elideName(const QString& name, const QFontMetrics& metrics, int width) {
    const CutName cut = cutName(name, metrics, width);
    if (cut.kept >= 0)
        return cut.text;
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

QString elideCellText(const QString& text, NameSpan name, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    if (!name.isValid() || name.start + name.length > text.size())
        return metrics.elidedText(text, Qt::ElideRight, width);

    const int nameEnd = name.start + name.length;
    const QString before = text.left(name.start);
    const QString after = text.mid(nameEnd);
    const QString whole = text.mid(name.start, name.length);

    // A cut in the name: the room left beside the texts around it, less what joining them
    // costs beyond the sum of their widths. It keeps at least the name's first character.
    QString inName;
    bool keepsEnough = false;
    int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    for (int attempt = 0; attempt < 3 && room > 0; ++attempt) {
        const CutName cut = cutName(whole, metrics, room);
        if (cut.kept < std::min(1, cut.stemCharacters))
            break;
        const QString joined = before + cut.text + after;
        const int over = metrics.horizontalAdvance(joined) - width;
        if (over <= 0) {
            inName = joined;
            keepsEnough = cut.kept >= std::min(kMinKeptCharacters, cut.stemCharacters);
            break;
        }
        room -= over;
    }
    if (keepsEnough)
        return inName;

    // The name whole and what follows it cut at its end, rather than a name cut to a few
    // characters.
    const QString upToName = text.left(nameEnd);
    if (!after.isEmpty() && metrics.horizontalAdvance(upToName + kEllipsis) <= width) {
        const QVector<int> bounds = characterBounds(after);
        const int kept = largestFitting(bounds.size() - 2, [&](int count) {
            return metrics.horizontalAdvance(upToName + after.left(bounds.at(count)) + kEllipsis) <= width;
        });
        return upToName + after.left(bounds.at(std::max(0, kept))) + kEllipsis;
    }
    if (!inName.isEmpty())
        return inName;
    return metrics.elidedText(text, Qt::ElideRight, width);
}
