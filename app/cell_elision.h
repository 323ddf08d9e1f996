#pragma once
// How the analyze window's cells cut a text too wide for its column: once, and inside the file
// (or folder) name the text holds, so that the words around the name and the name's extension
// stay readable: "Done: IMG_…0042.dng", "holiday p…é ü.cr2". GUI thread (font metrics).

#include <QFontMetrics>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Where a name sits in a cell's text: the characters [start, start + length).
struct NameSpan {
    int start = -1;
    int length = 0;
    bool isValid() const { return start >= 0 && length > 0; }
    bool operator==(const NameSpan& other) const {
        return start == other.start && length == other.length;
    }
};
Q_DECLARE_METATYPE(NameSpan)

// The name in a progress message whose "%1" stands for argument. The argument starts with the
// name of the file the status is about (the output's for a write, the source's for a decode
// failure), and a reason may follow it after ": ". names holds the names the row's file goes by;
// the span covers the longest of them that the argument starts with followed by ": ", else the
// whole argument. No span when the message has no "%1".
NameSpan nameSpanInMessage(const QString& message, const QString& argument, const QStringList& names);

// The name whole when it fits width; otherwise its start, one "…" and its end, the extension
// (from the last dot, up to 10 characters) always kept, cut between whole characters (a letter
// with its accents stays together). At least one character of the start stays where the width
// allows it.
QString elideName(const QString& name, const QFontMetrics& metrics, int width);

// The text whole when it fits width, otherwise cut exactly once:
// - in the middle of the name, the texts before and after it whole, when the name keeps a few
//   characters besides its extension (or all of a shorter stem);
// - else after the whole name, at the end of what follows it, when the text up to the name's
//   end fits;
// - else in the middle of the name while at least its first character, "…" and its extension
//   fit between the texts around it;
// - else at its end (also a text without a name).
QString elideCellText(const QString& text, NameSpan name, const QFontMetrics& metrics, int width);
