#pragma once
// Reads the EXIF block of a JPEG held in memory: IFD0, the Exif, GPS and Interoperability IFDs
// and the maker notes of Panasonic, Leica and Yuneec, into tags keyed by tag number plus an IFD
// offset. Every offset is checked against the buffer; nothing is read outside it. One instance
// per parse; not thread-safe.

#include "exif_tag_entry.h"

#include <QtGlobal>

enum ExifParseResult : int {
    ExifParseOk = 0,
    ExifNotJpeg = 1982,      // no JPEG start-of-image marker
    ExifNotFound = 1983,     // no usable EXIF segment
    ExifBadByteOrder = 1984, // the TIFF byte-order mark is neither "II" nor "MM"
    ExifCorrupt = 1985       // a length or offset runs past the buffer
};

// Key offsets of the entries of the Interoperability IFD and of a maker-note IFD; entries of
// IFD0 and of the Exif IFD are keyed by their tag number alone.
constexpr uint interopKeyOffset = 0x10000;
constexpr uint makerNoteKeyOffset = 0x980000;

class JpegExifInfo {
public:
    JpegExifInfo();

    // Empties tags and sets the GPS fields, entryTotal and storedValues to zero; byteOrder is
    // kept.
    void clear();
    // Parses the EXIF segment of the JPEG in buffer. ExifParseOk when at least one entry was
    // stored.
    int parseJpeg(const uchar* buffer, quint32 length);
    // Parses segment bytes that start at the "Exif" header; adds to the info.
    int parseExifSegment(const uchar* segment, quint32 length);

    ExifTagHash tags;
    quint32 byteOrder = 0; // 0x4949 "II" or 0x4D4D "MM" of the last TIFF header read
    float latitude[3] = {0, 0, 0};  // degrees, minutes, seconds
    float longitude[3] = {0, 0, 0}; // degrees, minutes, seconds
    float gpsTime[3] = {0, 0, 0};   // hours, minutes, seconds
    float altitude = 0;
    uchar altitudeRef = 0;
    char latitudeRef = 0;
    char longitudeRef = 0;
    char gpsStatus = 0;
    bool gpsPresent = false;
    qint32 entryTotal = 0; // IFD0 entries of the segment parsed last
    // Values stored in tags since clear(); entries past kMaxStoredValues are not stored.
    qint64 storedValues = 0;
    static constexpr qint64 kMaxStoredValues = qint64(1) << 20;
};

// An unsigned 16- or 32-bit number at data[position] in the given byte order. The caller has
// checked that the bytes lie inside its buffer.
quint16 readExif16(const uchar* data, quint32 position, bool littleEndian);
quint32 readExif32(const uchar* data, quint32 position, bool littleEndian);
// Two unsigned 32-bit numbers, numerator / denominator; 0 when the denominator is 0.
double readExifRational(const uchar* data, quint32 position, bool littleEndian);

// Decodes the 12-byte IFD entry at position of segment (length bytes; TIFF offsets are
// positions minus base) and stores it in info under keyOffset + tag. pointer receives the
// entry's offset field, or 0 when its values sit inside the entry. Returns the key when the
// entry was stored, else 0.
uint parseIfdEntry(JpegExifInfo& info, const uchar* segment, quint32 position, bool littleEndian,
                   quint32 base, quint32 length, quint32& pointer, uint keyOffset);
