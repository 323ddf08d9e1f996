/*
 * Sorts a stored tag into a value kind by its TIFF field type and reads its first value as text.
 * Both tagAsText and tagText decide through tagValueKind, so an entry whose type it does not list
 * gives no value.
 */
#include "exif_tag_entry.h"

int tagValueKind(const ExifTagHash& tags, uint key) {
    const auto it = tags.constFind(key);
    if (it == tags.constEnd())
        return TagKindNone;
    switch (it->type) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
    case 14:
        return TagKindInteger;
    case 5:
    case 10:
    case 11:
    case 12:
        return TagKindReal;
    case 2:
        return TagKindText;
    case 7:
        return TagKindBytes;
    default:
        return TagKindNone;
    }
}

QString tagAsText(const ExifTagHash& tags, uint key) {
    const auto it = tags.constFind(key);
    if (it == tags.constEnd())
        return QString();
    // A present entry of kind bytes or none gives "--", so a caller can tell an entry that cannot
    // be shown from a missing key or an empty list, which give an empty string.
    switch (tagValueKind(tags, key)) {
    case TagKindReal:
        return it->reals.isEmpty() ? QString() : QStringLiteral("%1").arg(it->reals.first());
    case TagKindInteger:
        return it->ints.isEmpty() ? QString() : QStringLiteral("%1").arg(it->ints.first());
    case TagKindText:
        return it->text;
    default:
        return QStringLiteral("--");
    }
}

QString tagText(const ExifTagHash& tags, uint key) {
    // The check runs first, so a missing key and an entry of another kind give the same empty
    // string.
    if (tagValueKind(tags, key) != TagKindText)
        return QString();
    return tags.value(key).text;
}
