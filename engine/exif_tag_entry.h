#pragma once
// One stored EXIF or maker-note tag and the accessors that read a hash of them by key. Shared
// by the raw library's tag store and the JPEG EXIF parser. Plain values; no shared state.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

struct ExifTagEntry {
    int tag = 0;         // the key the entry is stored under
    int type = 0;        // TIFF field type
    int count = 0;       // number of values
    QVector<int> ints;   // types 1, 3, 4, 6, 8, 9
    QVector<double> reals; // types 5, 10, 11, 12
    QByteArray bytes;    // type 7: the count bytes and one added zero byte
    QString text;        // type 2, and a UserComment with a character code
};

using ExifTagHash = QHash<uint, ExifTagEntry>;

enum TagValueKind : int {
    TagKindNone = 0,    // absent, or type 0, 13 or above 14
    TagKindInteger = 1, // types 1, 3, 4, 6, 8, 9, 14
    TagKindReal = 2,    // types 5, 10, 11, 12
    TagKindText = 3,    // type 2
    TagKindBytes = 4    // type 7
};

// The kind of the entry stored under key.
int tagValueKind(const ExifTagHash& tags, uint key);

// The first value as text: a real in 'g' format, an integer in decimal, the text itself;
// "--" for other kinds, an empty string for a missing key or an entry without values.
QString tagAsText(const ExifTagHash& tags, uint key);

// The entry's text when it is of kind text, else an empty string.
QString tagText(const ExifTagHash& tags, uint key);
