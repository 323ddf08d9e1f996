/*
 * Collects the EXIF tags of a file for the Kavorin base: the constructor registers exifCallback
 * with exifStore as its context. The callback reads each reported entry's values from the given
 * stream. It copies MakerNote bytes into the store apart from the tags and sets store flags for
 * two tag patterns. Other entries are decoded by type into ExifTagEntry values, kept within a
 * per-tag and a per-file value budget. recycle empties the store before the base recycles.
 * captureDateFromExif turns the first date tag with enough text into a QDateTime.
 */
#include "kavorin_exif.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kMakerNoteTag = 37500;
constexpr int kUserCommentTag = 37510;
constexpr int kRafFormatVersionKey = 0x100001;
constexpr int kRafDirectoryFamily = 0x30000;
// The most MakerNote bytes read: real ones take a few hundred kilobytes. A longer claim keeps
// its first bytes, as a count longer than the file keeps what the file holds.
constexpr qint64 kMaxMakerNoteBytes = qint64(8) << 20;
// The most values one tag keeps, and all tags of a file together: a file of 1000-entry
// directories whose entries claim 65536 values each would otherwise fill gigabytes.
constexpr int kMaxTagValues = 65536;
constexpr qint64 kMaxStoreValues = qint64(1) << 20;

// 2- and 4-byte values in the file's byte order; all ones when the stream runs dry.
quint32 readValue(Kavorin_abstract_datastream* stream, unsigned int byteOrder, int size) {
    // The preset bytes are not used on failure; the early return yields all ones of the requested
    // width.
    unsigned char bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (stream->read(bytes, static_cast<std::size_t>(size), 1) != 1)
        return size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const bool little = byteOrder == 0x4949;
    if (size == 2)
        return little ? qFromLittleEndian<quint16>(bytes) : qFromBigEndian<quint16>(bytes);
    return little ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
}

int readByte(Kavorin_abstract_datastream* stream) { return stream->get_char(); }

// A UserComment that names its character code in its first 8 bytes becomes text.
void decodeUserComment(ExifTagEntry& entry) {
    const QByteArray& bytes = entry.bytes;
    if (bytes.size() <= 8)
        return;
    if (std::memcmp(bytes.constData(), "ASCII\0\0\0", 8) == 0) {
        entry.type = 2;
        entry.text = QString::fromLatin1(bytes.constData() + 8);
    } else if (std::memcmp(bytes.constData(), "UNICODE\0", 8) == 0) {
        entry.type = 2;
        // UTF-16, little-endian unless a byte-order mark says otherwise, up to the first zero.
        const QByteArray units = bytes.mid(8);
        // An odd trailing byte is dropped, and so is the extra zero the callback allocates past
        // count.
        const int unitCount = units.size() / 2;
        const auto* data = reinterpret_cast<const uchar*>(units.constData());
        bool little = true;
        int first = 0;
        if (unitCount > 0) {
            if (data[0] == 0xFE && data[1] == 0xFF) {
                little = false;
                first = 1;
            } else if (data[0] == 0xFF && data[1] == 0xFE) {
                first = 1;
            }
        }
        QString text;
        for (int i = first; i < unitCount; ++i) {
            const quint16 unit = little ? qFromLittleEndian<quint16>(data + 2 * i)
                                        : qFromBigEndian<quint16>(data + 2 * i);
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        entry.text = text;
    }
}

} // namespace

Kavorin_EXIF::Kavorin_EXIF() : Kavorin(0) { set_exifparser_handler(&exifCallback, &exifStore); }

Kavorin_EXIF::~Kavorin_EXIF() = default;

void Kavorin_EXIF::recycle() {
    // Replacing the store drops the tags, flags, maker note and value count of the previous file.
    exifStore = ExifTagStore();
    Kavorin::recycle();
}

void Kavorin_EXIF::exifCallback(void* context, int tag, int type, int count,
                                unsigned int byteOrder, Kavorin_abstract_datastream* stream,
                                std::int64_t /*base*/) {
    auto& store = *static_cast<ExifTagStore*>(context);
    // Only the low 20 bits of the reported tag form the key, so 0x100001 becomes 1.
    const int key = tag & 0xFFFFF;

    // This reads the entry's first 4 bytes; flag 1 is set when they are nonzero.
    if (tag == kRafFormatVersionKey && count == 4 && readValue(stream, byteOrder, 4) != 0)
        store.flags |= 1;
    // Flag 2 is set when both bits of 0x30000 are set in the reported tag.
    if ((tag & kRafDirectoryFamily) == kRafDirectoryFamily)
        store.flags |= 2;

    if (key == kMakerNoteTag && type == 7) {
        // Read in pieces, so that a damaged count cannot reserve more memory than the file holds.
        store.makerNoteOffset = static_cast<int>(stream->tell());
        store.makerNoteBigEndian = byteOrder != 0x4949;
        store.makerNote.clear();
        char piece[65536];
        // A negative count reads nothing, and a count over 8 MiB keeps only its first 8 MiB.
        qint64 left = std::min<qint64>(count > 0 ? count : 0, kMaxMakerNoteBytes);
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<qint64>(left, sizeof piece));
            const std::size_t got = stream->read(piece, 1, want);
            store.makerNote.append(piece, static_cast<int>(got));
            // A short read means the stream ran dry, so reading stops with what was read.
            if (got < want)
                break;
            left -= static_cast<qint64>(got);
        }
        // The maker note is not added to tags and does not count against the value budget.
        return;
    }
    // Skipped without reading: counts below 1, above 65536, or above the remaining budget. With
    // 1,000,000 values stored, a count of 60,000 exceeds the 48,576 left and is skipped.
    if (count < 1 || count > kMaxTagValues || count > kMaxStoreValues - store.storedValues)
        return;
    store.storedValues += count;

    ExifTagEntry entry;
    entry.tag = key;
    entry.type = type;
    entry.count = count;
    switch (type) {
    case 1:
        for (int i = 0; i < count; ++i)
            entry.ints.append(readByte(stream));
        break;
    case 2: {
        // The extra zero byte ends the Latin-1 read even when the stream supplies no terminator or
        // fewer bytes.
        QByteArray text(count + 1, '\0');
        stream->read(text.data(), 1, static_cast<std::size_t>(count));
        entry.text = QString::fromLatin1(text.constData());
        break;
    }
    case 3:
        for (int i = 0; i < count; ++i)
            entry.ints.append(static_cast<int>(readValue(stream, byteOrder, 2)));
        break;
    case 4:
    case 9:
        for (int i = 0; i < count; ++i)
            entry.ints.append(static_cast<int>(readValue(stream, byteOrder, 4)));
        break;
    case 5:
        for (int i = 0; i < count; ++i) {
            const quint32 numerator = readValue(stream, byteOrder, 4);
            const quint32 denominator = readValue(stream, byteOrder, 4);
            entry.reals.append(denominator == 0 ? 0.0 : double(numerator) / double(denominator));
        }
        break;
    case 6:
        for (int i = 0; i < count; ++i)
            entry.ints.append(static_cast<signed char>(readByte(stream)));
        break;
    case 7:
        // The extra zero byte lets decodeUserComment read ASCII text up to a terminator inside the
        // array.
        entry.bytes = QByteArray(count + 1, '\0');
        stream->read(entry.bytes.data(), 1, static_cast<std::size_t>(count));
        if (key == kUserCommentTag)
            decodeUserComment(entry);
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            entry.ints.append(static_cast<qint16>(readValue(stream, byteOrder, 2)));
        break;
    case 10:
        for (int i = 0; i < count; ++i) {
            const auto numerator = static_cast<qint32>(readValue(stream, byteOrder, 4));
            const auto denominator = static_cast<qint32>(readValue(stream, byteOrder, 4));
            entry.reals.append(denominator == 0 ? 0.0 : double(numerator) / double(denominator));
        }
        break;
    case 11:
        for (int i = 0; i < count; ++i) {
            const quint32 bits = readValue(stream, byteOrder, 4);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            entry.reals.append(double(value));
        }
        break;
    case 12:
        for (int i = 0; i < count; ++i) {
            unsigned char bytes[8];
            for (unsigned char& byte : bytes)
                byte = static_cast<unsigned char>(readByte(stream));
            const bool fileLittle = byteOrder == 0x4949;
            const bool machineLittle = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
            // The 8 bytes are reversed when the file's byte order differs from the machine's, so
            // memcpy yields the double.
            if (fileLittle != machineLittle)
                std::reverse(std::begin(bytes), std::end(bytes));
            double value;
            std::memcpy(&value, bytes, sizeof value);
            entry.reals.append(value);
        }
        break;
    default:
        break;
    }
    // A later entry with the same key replaces the earlier one.
    store.tags.insert(static_cast<uint>(key), entry);
}

QDateTime captureDateFromExif(const ExifTagHash& tags) {
    QDateTime date;
    QString text = tagAsText(tags, 36867);
    // A tag is passed over when its text has fewer than 10 characters, which includes a missing
    // tag; the third tag is the last tried.
    if (text.size() < 10)
        text = tagAsText(tags, 36868);
    if (text.size() < 10)
        text = tagAsText(tags, 306);
    if (text.size() >= 10) {
        // The colon-separated layout is tried first; ISO 8601 is tried when it fails.
        date = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd hh:mm:ss"));
        // A result whose toTime_t is 0 or all ones counts as a failure too, and the ISO layout is
        // tried.
        if (!date.isValid() || date.toTime_t() == 0xFFFFFFFFu || date.toTime_t() == 0)
            date = QDateTime::fromString(text, Qt::ISODate);
    }
    return date;
}
