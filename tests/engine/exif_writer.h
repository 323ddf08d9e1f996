#pragma once
// Builds small EXIF segments ("Exif\0\0" and a TIFF structure) and JPEG files around them for
// the JPEG EXIF reader's tests. IFDs are written one after the other, each followed by the
// values that do not fit in an entry; an IFD must be written before the entry pointing to it.

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <cstring>

struct ExifEntry {
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QVector<quint64> numbers; // one per value (two per rational), for numeric types
    QByteArray bytes;         // types 1, 2, 6, 7
    bool explicitField = false;
    quint32 field = 0;

    static ExifEntry ascii(quint16 tag, const QByteArray& text) {
        ExifEntry e{tag, 2, quint32(text.size() + 1), {}, text + '\0'};
        return e;
    }
    static ExifEntry undefined(quint16 tag, const QByteArray& data) {
        return ExifEntry{tag, 7, quint32(data.size()), {}, data};
    }
    static ExifEntry numeric(quint16 tag, quint16 type, QVector<quint64> values) {
        const quint32 perValue = (type == 5 || type == 10) ? 2 : 1;
        return ExifEntry{tag, type, quint32(values.size()) / perValue, values, {}};
    }
    static ExifEntry pointer(quint16 tag, quint32 offset) {
        return numeric(tag, 4, {offset});
    }
    // An entry whose count and offset field are given as they are, with no data written.
    static ExifEntry raw(quint16 tag, quint16 type, quint32 count, quint32 field) {
        ExifEntry e{tag, type, count, {}, {}};
        e.explicitField = true;
        e.field = field;
        return e;
    }
};

class ExifWriter {
public:
    explicit ExifWriter(bool littleEndian, QByteArray byteOrderMark = QByteArray())
        : m_le(littleEndian) {
        m_data = QByteArray("Exif\0\0", 6);
        m_data += byteOrderMark.isEmpty() ? QByteArray(littleEndian ? "II" : "MM") : byteOrderMark;
        put16(42);
        put32(8); // IFD0 right after the header unless setIfd0 says otherwise
    }

    bool littleEndian() const { return m_le; }
    // Current TIFF offset (segment position minus the 6-byte "Exif" header).
    quint32 here() const { return quint32(m_data.size() - 6); }

    void put16(quint32 v, bool le) {
        const uchar b[2] = {uchar(le ? v : v >> 8), uchar(le ? v >> 8 : v)};
        m_data.append(reinterpret_cast<const char*>(b), 2);
    }
    void put16(quint32 v) { put16(v, m_le); }
    void put32(quint32 v, bool le) {
        for (int i = 0; i < 4; ++i)
            m_data.append(char(le ? v >> (8 * i) : v >> (8 * (3 - i))));
    }
    void put32(quint32 v) { put32(v, m_le); }
    void append(const QByteArray& bytes) { m_data.append(bytes); }

    // Writes an IFD here (in the given byte order) and returns its TIFF offset.
    quint32 addIfd(const QVector<ExifEntry>& entries, bool le) {
        const quint32 start = here();
        put16(quint32(entries.size()), le);
        QVector<int> fieldPositions;
        for (const ExifEntry& e : entries) {
            put16(e.tag, le);
            put16(e.type, le);
            put32(e.count, le);
            fieldPositions << m_data.size();
            put32(0, le);
        }
        put32(0, le); // no next IFD
        for (int i = 0; i < entries.size(); ++i) {
            const ExifEntry& e = entries[i];
            QByteArray value;
            if (e.type == 1 || e.type == 2 || e.type == 6 || e.type == 7) {
                value = e.bytes;
            } else {
                ExifWriter scratch(le);
                scratch.m_data.clear();
                for (quint64 n : e.numbers) {
                    if (e.type == 3 || e.type == 8)
                        scratch.put16(quint32(n), le);
                    else if (e.type == 12) {
                        scratch.put32(quint32(le ? n : n >> 32), le);
                        scratch.put32(quint32(le ? n >> 32 : n), le);
                    } else
                        scratch.put32(quint32(n), le);
                }
                value = scratch.m_data;
            }
            char* field = m_data.data() + fieldPositions[i];
            if (e.explicitField) {
                writeAt(fieldPositions[i], e.field, le);
            } else if (value.size() <= 4) {
                std::memcpy(field, value.constData(), size_t(value.size()));
            } else {
                writeAt(fieldPositions[i], here(), le);
                m_data.append(value);
            }
        }
        return start;
    }
    quint32 addIfd(const QVector<ExifEntry>& entries) { return addIfd(entries, m_le); }

    void setIfd0(quint32 offset) { writeAt(10, offset, m_le); }
    QByteArray segment() const { return m_data; }

private:
    void writeAt(int position, quint32 v, bool le) {
        for (int i = 0; i < 4; ++i)
            m_data[position + i] = char(le ? v >> (8 * i) : v >> (8 * (3 - i)));
    }

    bool m_le;
    QByteArray m_data;
};

// A JPEG file: start-of-image, the given APP1 payloads, a tiny quantisation-table segment and
// end-of-image. A payload too long for the 16-bit length field gets 65535.
inline QByteArray jpegWith(const QVector<QByteArray>& app1Payloads) {
    QByteArray jpeg("\xFF\xD8", 2);
    for (const QByteArray& payload : app1Payloads) {
        const int length = qMin(payload.size() + 2, 65535);
        jpeg += QByteArray("\xFF\xE1", 2);
        jpeg += char(length >> 8);
        jpeg += char(length & 0xFF);
        jpeg += payload;
    }
    jpeg += QByteArray("\xFF\xDB\x00\x04\x00\x00\xFF\xD9", 8);
    return jpeg;
}
