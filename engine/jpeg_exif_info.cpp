/*
 * Parses the EXIF APP1 segment of a JPEG held in memory into a JpegExifInfo. parseJpeg scans for
 * APP1 markers and passes the segment from its "Exif" header onward to parseExifSegment. That
 * function reads the TIFF header, walks IFD0 for the Exif and GPS pointers and the Exif IFD for
 * the maker-note and Interoperability pointers, then reads those IFDs. parseIfdEntry decodes each
 * 12-byte entry by its type code into ints, reals, text or bytes. It stores the entry in tags
 * under the tag plus the IFD's key offset. The shared storedValues counter caps the values kept
 * across all entries. GPS entries go into the GPS fields and are not stored as tags.
 */
#include "jpeg_exif_info.h"

#include <QByteArray>

#include <cstring>

namespace {

// Positions in an EXIF segment: the 6-byte "Exif\0\0" header, then the TIFF header whose
// offsets count from its own first byte, so TIFF offset v is segment position v + 6.
constexpr quint32 kTiffBase = 6;
// An IFD entry is tag (2 bytes), type (2), count (4) and value-or-offset field (4), read in that
// order by parseIfdEntry.
constexpr quint32 kEntryBytes = 12;
// An IFD with more entries than this is still bounds-checked, but none of its entries is read.
constexpr quint32 kMaxIfdEntries = 1024;
// An entry claiming more values than this is dropped by parseIfdEntry.
constexpr quint32 kMaxValueCount = 50000;
// gpsPresent is set only for a GPS entry count from 1 to this.
constexpr quint32 kMaxGpsEntries = 1023;
// A recognised maker note starts with a 12-byte maker header, then its IFD.
constexpr quint32 kMakerNoteHeader = 12;

constexpr quint16 kTagExifIfd = 34665;
constexpr quint16 kTagGpsIfd = 34853;
constexpr quint16 kTagMakerNote = 37500;
constexpr quint16 kTagUserComment = 37510;
constexpr quint16 kTagInteropIfd = 40965;

const char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// Byte size of one value of a TIFF type code: types 3 and 8 take 2, types 4, 9, 11 and 13 take 4,
// types 5, 10 and 12 take 8. Types 1, 2, 6, 7 and unknown codes take 1.
quint32 bytesPerValue(quint16 type) {
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

// Reads two 32-bit words; in little-endian order the word at the lower position is the low half,
// in big-endian order the high half.
quint64 readExif64(const uchar* data, quint32 position, bool littleEndian) {
    const quint64 first = readExif32(data, position, littleEndian);
    const quint64 second = readExif32(data, position + 4, littleEndian);
    return littleEndian ? (second << 32) | first : (first << 32) | second;
}

// A UserComment starts with an 8-byte character code; ASCII and UNICODE comments become text.
void decodeUserComment(ExifTagEntry& entry) {
    const QByteArray& bytes = entry.bytes;
    // The 8-byte character code must be followed by at least the zero byte parseIfdEntry appends;
    // a size of exactly 9 yields empty text.
    if (bytes.size() <= 8)
        return;
    // Excluding the appended zero keeps the unit loop from reading it as half of a UTF-16 unit.
    const int count = bytes.size() - 1; // without the added zero byte
    if (std::memcmp(bytes.constData(), "ASCII\0\0\0", 8) == 0) {
        entry.type = 2;
        // The appended zero guarantees that this read ends inside the array.
        entry.text = QString::fromLatin1(bytes.constData() + 8); // stops at the first zero
    } else if (std::memcmp(bytes.constData(), "UNICODE\0", 8) == 0) {
        entry.type = 2;
        const auto* units = reinterpret_cast<const uchar*>(bytes.constData());
        int i = 8;
        bool littleEndian = true;
        // A leading FE FF switches to big-endian and FF FE keeps little-endian; either mark is
        // skipped, and without one little-endian is assumed.
        if (i + 2 <= count) {
            if (units[i] == 0xFE && units[i + 1] == 0xFF) {
                littleEndian = false;
                i += 2;
            } else if (units[i] == 0xFF && units[i + 1] == 0xFE) {
                i += 2;
            }
        }
        QString text;
        // Only whole 2-byte units are read, so an odd last byte is dropped. With count 13, units
        // start at 8 and 10, and 12 + 2 > 13 ends the loop.
        for (; i + 2 <= count; i += 2) {
            const quint16 unit = littleEndian ? quint16(units[i] | (units[i + 1] << 8))
                                              : quint16((units[i] << 8) | units[i + 1]);
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        entry.text = text;
    }
}

// Segment position of the IFD a pointer entry names: its offset field, or else the first
// integer value stored under its key.
quint64 pointerTarget(const JpegExifInfo& info, uint key, quint32 pointer) {
    // The value is a TIFF offset; the callers add kTiffBase to turn it into a segment position.
    if (pointer != 0)
        return pointer;
    const auto it = info.tags.constFind(key);
    // Returns 0 when no entry under the key was stored or it holds no integers.
    if (it == info.tags.constEnd() || it->ints.isEmpty())
        return 0;
    return static_cast<quint32>(it->ints.first());
}

bool beginsWithMaker(const uchar* data) {
    const char* text = reinterpret_cast<const char*>(data);
    // Compares the first bytes at data case-insensitively, up to 9 bytes for the longest name.
    return qstrnicmp(text, "Panasonic", 9) == 0 || qstrnicmp(text, "Leica", 5) == 0 ||
           qstrnicmp(text, "Yuneec", 6) == 0;
}

} // namespace

quint16 readExif16(const uchar* data, quint32 position, bool littleEndian) {
    const uchar* p = data + position;
    return littleEndian ? quint16(p[0] | (p[1] << 8)) : quint16((p[0] << 8) | p[1]);
}

// Big-endian puts the first byte in the high bits, little-endian in the low bits.
quint32 readExif32(const uchar* data, quint32 position, bool littleEndian) {
    const uchar* p = data + position;
    if (littleEndian)
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

double readExifRational(const uchar* data, quint32 position, bool littleEndian) {
    const quint32 numerator = readExif32(data, position, littleEndian);
    const quint32 denominator = readExif32(data, position + 4, littleEndian);
    // A zero denominator gives 0.0 rather than an infinite or NaN value.
    return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
}

uint parseIfdEntry(JpegExifInfo& info, const uchar* segment, quint32 position, bool littleEndian,
                   quint32 base, quint32 length, quint32& pointer, uint keyOffset) {
    // Cleared first so every early return reports no pointer.
    pointer = 0;
    // Sums are widened to 64 bits so that a position near the top of the 32-bit range cannot wrap
    // past the check.
    if (quint64(position) + kEntryBytes > length)
        return 0;
    const quint16 tag = readExif16(segment, position, littleEndian);
    const quint16 type = readExif16(segment, position + 2, littleEndian);
    const quint32 count = readExif32(segment, position + 4, littleEndian);
    const quint32 field = readExif32(segment, position + 8, littleEndian);
    // For example, tag 1 of the Interoperability IFD becomes key 0x10001.
    const uint key = keyOffset + tag;
    pointer = field;
    if (count > kMaxValueCount)
        return 0;
    // Entries may share their value bytes, so the bytes present do not bound what is stored:
    // the values of all entries together are kept within a budget.
    if (qint64(count) > JpegExifInfo::kMaxStoredValues - info.storedValues)
        return 0;

    // Values of more than 4 bytes lie at TIFF offset `field`; smaller ones in the field itself.
    const quint64 size = quint64(count) * bytesPerValue(type);
    // By default the values are read from the entry's own 4-byte field at position + 8.
    quint32 at = position + 8;
    // For example, type 3 with count 3 needs 6 bytes, so they are read at field + base; with count
    // 2 the 4 bytes sit inline.
    if (size > 4) {
        if (quint64(field) + size + base > length)
            return 0;
        at = field + base;
    } else if (type == 13) {
        if (quint64(field) + size + base > length)
            return 0;
    } else {
        // For inline values the pointer is 0, so pointerTarget falls back to the first stored
        // integer.
        pointer = 0;
    }

    ExifTagEntry entry;
    entry.tag = int(key);
    entry.type = type;
    entry.count = int(count);
    const quint32 n = count;
    switch (type) {
    case 1:
        for (quint32 i = 0; i < n; ++i)
            entry.ints.append(segment[at + i]);
        break;
    case 2: {
        const char* text = reinterpret_cast<const char*>(segment + at);
        // qstrnlen stops at the first zero or after n bytes, so text without a terminator is
        // bounded by the count.
        entry.text = QString::fromLatin1(text, int(qstrnlen(text, n)));
        break;
    }
    case 3:
        for (quint32 i = 0; i < n; ++i)
            entry.ints.append(readExif16(segment, at + 2 * i, littleEndian));
        break;
    case 4:
    case 9:
        for (quint32 i = 0; i < n; ++i)
            entry.ints.append(int(readExif32(segment, at + 4 * i, littleEndian)));
        break;
    case 5:
        for (quint32 i = 0; i < n; ++i)
            entry.reals.append(readExifRational(segment, at + 8 * i, littleEndian));
        break;
    case 6:
        // Type 6 bytes are read as signed, so 0xFF is stored as -1.
        for (quint32 i = 0; i < n; ++i)
            entry.ints.append(qint8(segment[at + i]));
        break;
    case 7:
        entry.bytes = QByteArray(reinterpret_cast<const char*>(segment + at), int(n));
        // The appended zero ends the Latin-1 read in decodeUserComment inside the array.
        entry.bytes.append('\0');
        if (key == kTagUserComment)
            decodeUserComment(entry);
        break;
    case 8:
        for (quint32 i = 0; i < n; ++i)
            entry.ints.append(qint16(readExif16(segment, at + 2 * i, littleEndian)));
        break;
    case 10:
        for (quint32 i = 0; i < n; ++i) {
            const auto numerator = qint32(readExif32(segment, at + 8 * i, littleEndian));
            const auto denominator = qint32(readExif32(segment, at + 8 * i + 4, littleEndian));
            entry.reals.append(denominator == 0 ? 0.0 : double(numerator) / double(denominator));
        }
        break;
    case 11:
        for (quint32 i = 0; i < n; ++i) {
            // The 4 bytes are reinterpreted as a float's bits after byte-order correction.
            const quint32 bits = readExif32(segment, at + 4 * i, littleEndian);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            entry.reals.append(double(value));
        }
        break;
    case 12:
        for (quint32 i = 0; i < n; ++i) {
            const quint64 bits = readExif64(segment, at + 8 * i, littleEndian);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            entry.reals.append(value);
        }
        break;
    default: // 13 (IFD) and unknown types carry no values
        break;
    }
    // Every stored entry counts its full value count against the budget, even types 13 and unknown
    // ones that store no values.
    info.storedValues += count;
    // A later entry with the same key replaces the earlier one; IFD0 and Exif IFD entries share
    // key offset 0.
    info.tags.insert(key, entry);
    return key;
}

JpegExifInfo::JpegExifInfo() {
    clear();
}

void JpegExifInfo::clear() {
    tags.clear();
    for (int i = 0; i < 3; ++i) {
        latitude[i] = 0;
        longitude[i] = 0;
        gpsTime[i] = 0;
    }
    altitude = 0;
    altitudeRef = 0;
    latitudeRef = 0;
    longitudeRef = 0;
    gpsStatus = 0;
    gpsPresent = false;
    entryTotal = 0;
    storedValues = 0;
}

int JpegExifInfo::parseExifSegment(const uchar* d, quint32 n) {
    // The segment must begin with the 6-byte "Exif\0\0" header.
    if (d == nullptr || n < 6 || std::memcmp(d, kExifHeader, 6) != 0)
        return ExifNotFound;
    // The 6-byte header plus the 8-byte TIFF header (byte order, 42, IFD0 offset) need at least 14
    // bytes.
    if (n <= 13)
        return ExifCorrupt;
    bool le;
    if (d[6] == 'I' && d[7] == 'I')
        le = true;
    else if (d[6] == 'M' && d[7] == 'M')
        le = false;
    else
        return ExifBadByteOrder;
    // Recorded before the later checks, so it stays set even when the parse then fails.
    byteOrder = le ? 0x4949 : 0x4D4D;
    // The TIFF header's second field must read 42 in the chosen byte order.
    if (readExif16(d, 8, le) != 42)
        return ExifCorrupt;

    // IFD0: its Exif and GPS pointers; the link to IFD1 (the thumbnail) is not followed.
    const quint64 ifd0 = quint64(readExif32(d, 10, le)) + kTiffBase;
    if (ifd0 >= n || ifd0 + 2 > n)
        return ExifCorrupt;
    const quint32 ifd0Entries = readExif16(d, quint32(ifd0), le);
    // The 2-byte count, all entries and the 4-byte next-IFD link must fit; for example, 10 entries
    // need 2 + 120 + 4 = 126 bytes from ifd0.
    if (ifd0 + 6 + quint64(kEntryBytes) * ifd0Entries > n)
        return ExifCorrupt;
    // Added even when the IFD has too many entries to be read.
    entryTotal += qint32(ifd0Entries);
    quint64 exifIfd = 0;
    quint64 gpsIfd = 0;
    if (ifd0Entries <= kMaxIfdEntries) {
        for (quint32 i = 0; i < ifd0Entries; ++i) {
            quint32 pointer = 0;
            const uint key = parseIfdEntry(*this, d, quint32(ifd0 + 2 + kEntryBytes * i), le,
                                           kTiffBase, n, pointer, 0);
            // Every entry is stored as it is read; only the two pointer tags are looked at here.
            if (key != kTagExifIfd && key != kTagGpsIfd)
                continue;
            const quint64 target = pointerTarget(*this, key, pointer);
            // A target closer than 18 bytes to the end of the buffer is ignored.
            if (target + 18 <= n)
                (key == kTagExifIfd ? exifIfd : gpsIfd) = target + kTiffBase;
        }
    }

    // Exif IFD: the maker-note and Interoperability pointers.
    quint64 makerIfd = 0;
    quint64 interopIfd = 0;
    if (exifIfd != 0 && exifIfd + 4 <= n) {
        const quint32 entries = readExif16(d, quint32(exifIfd), le);
        // An Exif IFD that runs past the buffer fails the whole parse; entries stored from IFD0
        // stay in tags.
        if (exifIfd + 6 + quint64(kEntryBytes) * entries > n)
            return ExifCorrupt;
        if (entries <= kMaxIfdEntries) {
            for (quint32 i = 0; i < entries; ++i) {
                quint32 pointer = 0;
                const uint key = parseIfdEntry(*this, d, quint32(exifIfd + 2 + kEntryBytes * i),
                                               le, kTiffBase, n, pointer, 0);
                if (key != kTagMakerNote && key != kTagInteropIfd)
                    continue;
                const quint64 target = pointerTarget(*this, key, pointer);
                if (target + 18 > n)
                    continue;
                if (key == kTagInteropIfd)
                    interopIfd = target + kTiffBase;
                else if (beginsWithMaker(d + target + kTiffBase))
                    makerIfd = target + kTiffBase + kMakerNoteHeader;
            }
        }
    }

    // Maker notes: some cameras write them in the other byte order than the TIFF header; an
    // entry count whose high byte exceeds its low byte gives that away.
    if (makerIfd != 0 && makerIfd + 4 <= n) {
        bool makerLe = le;
        quint32 entries = readExif16(d, quint32(makerIfd), makerLe);
        // For example, a count of 5 read in the wrong order gives 0x0500; its high byte 5 exceeds
        // its low byte 0, so the order is flipped.
        if ((entries >> 8) > (entries & 0xFF)) {
            makerLe = !makerLe;
            entries = readExif16(d, quint32(makerIfd), makerLe);
        }
        if (makerIfd + 6 + quint64(kEntryBytes) * entries <= n && entries <= kMaxIfdEntries) {
            for (quint32 i = 0; i < entries; ++i) {
                quint32 pointer = 0;
                // Maker-note entries use the same base, so their offsets count from the TIFF
                // header.
                parseIfdEntry(*this, d, quint32(makerIfd + 2 + kEntryBytes * i), makerLe,
                              kTiffBase, n, pointer, makerNoteKeyOffset);
            }
        }
    }

    // GPS IFD: decoded into the GPS fields, not stored as tags.
    if (gpsIfd != 0 && gpsIfd + 4 <= n) {
        const quint32 entries = readExif16(d, quint32(gpsIfd), le);
        // Set from the count alone, even when the IFD then fails the bounds check.
        gpsPresent = entries >= 1 && entries <= kMaxGpsEntries;
        if (gpsIfd + 6 + quint64(kEntryBytes) * entries <= n && entries <= kMaxIfdEntries) {
            // The rationals are read only when all count of them fit; otherwise out keeps its
            // current values.
            const auto readRationals = [&](quint32 offset, quint32 count, float* out) {
                if (quint64(offset) + kTiffBase + 8ull * count > n)
                    return;
                for (quint32 k = 0; k < count; ++k)
                    out[k] = float(readExifRational(d, offset + kTiffBase + 8 * k, le));
            };
            for (quint32 i = 0; i < entries; ++i) {
                // Entries are read directly rather than through parseIfdEntry, so GPS tags never
                // reach tags or the value budget.
                const quint32 q = quint32(gpsIfd + 2 + kEntryBytes * i);
                const quint16 tag = readExif16(d, q, le);
                const quint16 type = readExif16(d, q + 2, le);
                const quint32 count = readExif32(d, q + 4, le);
                const quint32 value = readExif32(d, q + 8, le);
                // Reference and status entries carry their one character in the first byte of the
                // value field.
                const uchar first = d[q + 8];
                // Degree-minute-second and time values are accepted only as exactly three
                // rationals; otherwise those fields stay zero.
                const bool threeRationals = type == 5 && count == 3;
                switch (tag) {
                case 1:
                    latitudeRef = char(first);
                    break;
                case 2:
                    if (threeRationals)
                        readRationals(value, 3, latitude);
                    break;
                case 3:
                    longitudeRef = char(first);
                    break;
                case 4:
                    if (threeRationals)
                        readRationals(value, 3, longitude);
                    break;
                case 5:
                    altitudeRef = first;
                    break;
                case 6:
                    // Only the first rational of the altitude entry is read.
                    if (type == 5)
                        readRationals(value, 1, &altitude);
                    break;
                case 7:
                    if (threeRationals)
                        readRationals(value, 3, gpsTime);
                    break;
                case 9:
                    gpsStatus = char(first);
                    break;
                default:
                    break;
                }
            }
        }
    }

    if (interopIfd != 0 && interopIfd + 4 <= n) {
        const quint32 entries = readExif16(d, quint32(interopIfd), le);
        if (interopIfd + 6 + quint64(kEntryBytes) * entries <= n && entries <= kMaxIfdEntries) {
            for (quint32 i = 0; i < entries; ++i) {
                quint32 pointer = 0;
                parseIfdEntry(*this, d, quint32(interopIfd + 2 + kEntryBytes * i), le, kTiffBase,
                              n, pointer, interopKeyOffset);
            }
        }
    }
    // This is returned even when nothing was stored; parseJpeg checks tags itself.
    return ExifParseOk;
}

int JpegExifInfo::parseJpeg(const uchar* buffer, quint32 length) {
    if (buffer == nullptr || length < 4)
        return ExifNotFound;
    if (buffer[0] != 0xFF || buffer[1] != 0xD8)
        return ExifNotJpeg;
    clear();

    // Find the APP1 segments; stop at the first that holds an "Exif" header.
    QVector<quint32> candidates;
    quint64 exifAt = 0;
    bool exifFound = false;
    // Stopping at p + 10 keeps the marker, the length and the 6 header bytes (p + 4 to p + 9)
    // inside the buffer.
    for (quint64 p = 0; p + 10 < length;) {
        if (buffer[p] == 0xFF && buffer[p + 1] == 0xE1) {
            candidates.append(quint32(p));
            if (std::memcmp(buffer + p + 4, kExifHeader, 6) == 0) {
                exifAt = p;
                exifFound = true;
                break;
            }
            // An APP1 without an Exif header is skipped by its big-endian length field; a zero
            // length advances one byte, so the scan always moves forward.
            const quint32 segmentLength = readExif16(buffer, quint32(p + 2), false);
            p += segmentLength > 0 ? segmentLength : 1;
        } else {
            ++p;
        }
    }
    if (exifFound)
        candidates = {quint32(exifAt)};

    for (const quint32 o : candidates) {
        if (quint64(o) + 10 > length)
            return ExifNotFound;
        const quint32 segmentLength = readExif16(buffer, o + 2, false);
        // A segment shorter than 16 bytes or running past the buffer ends the search at once, and
        // no later candidate is tried.
        if (quint64(o) + 2 + segmentLength > length || segmentLength < 16)
            return ExifCorrupt;
        // Each attempt starts empty, so a failed candidate leaves no tags behind.
        clear();
        // The TIFF structure may reach past the segment's own length: the rest of the buffer
        // is given, and every offset is still checked against it.
        const int result = parseExifSegment(buffer + o + 4, length - (o + 4));
        // Success needs at least one stored tag; otherwise the next candidate is tried.
        if (result == ExifParseOk && !tags.isEmpty())
            return ExifParseOk;
    }
    return ExifNotFound;
}
