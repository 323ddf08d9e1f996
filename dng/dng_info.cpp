#include "dng/dng_info.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_host.h"
#include "dng/dng_stream.h"
#include "dng/dng_tag_types.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// TIFF tags read here (decimal, as in the Exif IFD and GPS IFD tables).
enum : std::uint16_t {
    kTagImageDescription = 270,
    kTagMake = 271,
    kTagModel = 272,
    kTagSoftware = 305,
    kTagDateTime = 306,
    kTagArtist = 315,
    kTagCopyright = 33432,
    kTagExposureTime = 33434,
    kTagFNumber = 33437,
    kTagExifIFD = 34665,
    kTagExposureProgram = 34850,
    kTagGPSIFD = 34853,
    kTagISOSpeedRatings = 34855,
    kTagSensitivityType = 34864,
    kTagRecommendedExposureIndex = 34866,
    kTagISOSpeed = 34867,
    kTagDateTimeOriginal = 36867,
    kTagDateTimeDigitized = 36868,
    kTagOffsetTime = 36880,
    kTagOffsetTimeOriginal = 36881,
    kTagOffsetTimeDigitized = 36882,
    kTagShutterSpeedValue = 37377,
    kTagApertureValue = 37378,
    kTagExposureBiasValue = 37380,
    kTagMaxApertureValue = 37381,
    kTagMeteringMode = 37383,
    kTagFlash = 37385,
    kTagFocalLength = 37386,
    kTagSubSecTime = 37520,
    kTagSubSecTimeOriginal = 37521,
    kTagSubSecTimeDigitized = 37522,
    kTagExposureMode = 41986,
    kTagWhiteBalance = 41987,
    kTagFocalLengthIn35mmFilm = 41989,
    kTagBodySerialNumber = 42033,
    kTagLensSpecification = 42034,
    kTagLensMake = 42035,
    kTagLensModel = 42036,
    kTagLensSerialNumber = 42037,
};

enum : std::uint16_t {
    kTagGPSVersionID = 0,
    kTagGPSLatitudeRef = 1,
    kTagGPSLatitude = 2,
    kTagGPSLongitudeRef = 3,
    kTagGPSLongitude = 4,
    kTagGPSAltitudeRef = 5,
    kTagGPSAltitude = 6,
    kTagGPSTimeStamp = 7,
    kTagGPSImgDirectionRef = 16,
    kTagGPSImgDirection = 17,
    kTagGPSMapDatum = 18,
    kTagGPSDateStamp = 29,
};

// The one TIFF type and the count that EXIF gives each tag read here (count 0: any count of at
// least 1; the count of an ASCII value includes its closing NUL). An entry of another type or
// count is left out, as a careful reader does: its value cannot be trusted to mean what the tag
// says, and a writer would copy the wrong form on.
struct TagForm {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
};

constexpr TagForm kTiffAndExifForms[] = {
    {kTagImageDescription, ttAscii, 0},
    {kTagMake, ttAscii, 0},
    {kTagModel, ttAscii, 0},
    {kTagSoftware, ttAscii, 0},
    {kTagDateTime, ttAscii, 20},
    {kTagArtist, ttAscii, 0},
    {kTagCopyright, ttAscii, 0},
    {kTagExposureTime, ttRational, 1},
    {kTagFNumber, ttRational, 1},
    {kTagExposureProgram, ttShort, 1},
    {kTagISOSpeedRatings, ttShort, 0},
    {kTagSensitivityType, ttShort, 1},
    {kTagRecommendedExposureIndex, ttLong, 1},
    {kTagISOSpeed, ttLong, 1},
    {kTagDateTimeOriginal, ttAscii, 20},
    {kTagDateTimeDigitized, ttAscii, 20},
    {kTagOffsetTime, ttAscii, 7},
    {kTagOffsetTimeOriginal, ttAscii, 7},
    {kTagOffsetTimeDigitized, ttAscii, 7},
    {kTagShutterSpeedValue, ttSRational, 1},
    {kTagApertureValue, ttRational, 1},
    {kTagExposureBiasValue, ttSRational, 1},
    {kTagMaxApertureValue, ttRational, 1},
    {kTagMeteringMode, ttShort, 1},
    {kTagFlash, ttShort, 1},
    {kTagFocalLength, ttRational, 1},
    {kTagSubSecTime, ttAscii, 0},
    {kTagSubSecTimeOriginal, ttAscii, 0},
    {kTagSubSecTimeDigitized, ttAscii, 0},
    {kTagExposureMode, ttShort, 1},
    {kTagWhiteBalance, ttShort, 1},
    {kTagFocalLengthIn35mmFilm, ttShort, 1},
    {kTagBodySerialNumber, ttAscii, 0},
    {kTagLensSpecification, ttRational, 4},
    {kTagLensMake, ttAscii, 0},
    {kTagLensModel, ttAscii, 0},
    {kTagLensSerialNumber, ttAscii, 0},
};

constexpr TagForm kGpsForms[] = {
    {kTagGPSVersionID, ttByte, 4},
    {kTagGPSLatitudeRef, ttAscii, 2},
    {kTagGPSLatitude, ttRational, 3},
    {kTagGPSLongitudeRef, ttAscii, 2},
    {kTagGPSLongitude, ttRational, 3},
    {kTagGPSAltitudeRef, ttByte, 1},
    {kTagGPSAltitude, ttRational, 1},
    {kTagGPSTimeStamp, ttRational, 3},
    {kTagGPSImgDirectionRef, ttAscii, 2},
    {kTagGPSImgDirection, ttRational, 1},
    {kTagGPSMapDatum, ttAscii, 0},
    {kTagGPSDateStamp, ttAscii, 11},
};

// True when the entry has the type and count that its tag's form asks for; false also for a tag
// that has no form here (it is not read).
template <std::size_t N>
bool hasItsForm(const TagForm (&forms)[N], std::uint16_t tag, std::uint16_t type,
                std::uint32_t count) {
    for (const TagForm& form : forms)
        if (form.tag == tag)
            return form.type == type && (form.count == 0 ? count >= 1 : count == form.count);
    return false;
}

// Longest text value taken over; longer ones are left out rather than copied.
constexpr std::uint32_t kMaxTextBytes = 64 * 1024;
// An IFD starts with a 2-byte entry count followed by 12-byte entries.
constexpr std::uint64_t kEntrySize = 12;

[[noreturn]] void throwDamaged(const std::string& text) {
    ThrowBadFormat(("TIFF is damaged: " + text).c_str());
}

std::string hexTag(std::uint16_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(tag));
    return text;
}

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // Stream position of the first value byte (inside the entry when the values fit 4 bytes).
    std::uint64_t valuePosition = 0;
    // The 4-byte value field as an unsigned number (an offset or a single inline value).
    std::uint32_t valueField = 0;
};

// Positioned, bounds-checked reads of one TIFF structure through a dng_stream. Every read is
// checked against the stream length first, so no offset from the file is used unchecked.
class TiffReader {
public:
    explicit TiffReader(dng_stream& stream) : m_stream(stream), m_length(stream.Length()) {}

    bool bigEndian() const { return m_bigEndian; }

    // Reads the 8-byte header: byte order, 42, offset of IFD0.
    std::uint32_t readHeader() {
        std::uint8_t header[8];
        if (m_length < sizeof header)
            ThrowBadFormat("Not a TIFF file: shorter than a TIFF header");
        read(0, header, sizeof header);
        if (header[0] == 'I' && header[1] == 'I')
            m_bigEndian = false;
        else if (header[0] == 'M' && header[1] == 'M')
            m_bigEndian = true;
        else
            ThrowBadFormat("Not a TIFF file: no byte-order mark");
        if (u16(header + 2) != 42)
            ThrowBadFormat("Not a TIFF file: the version is not 42");
        return u32(header + 4);
    }

    // The entries of the IFD at offset. Throws when the table or any entry's values lie outside
    // the stream. Entries of a type this reader does not know keep a value position of 0 and are
    // never read.
    std::vector<Entry> readIfd(std::uint64_t offset, const char* name) {
        if (offset < 8 || !inside(offset, 2))
            throwDamaged(std::string(name) + " offset " + std::to_string(offset) +
                         " lies outside the file (" + std::to_string(m_length) + " bytes)");
        std::uint8_t countBytes[2];
        read(offset, countBytes, 2);
        const std::uint16_t count = u16(countBytes);
        const std::uint64_t tableSize = count * kEntrySize; // at most 786420 bytes
        if (!inside(offset + 2, tableSize))
            throwDamaged(std::string(name) + " of " + std::to_string(count) +
                         " entries runs past the end of the file");
        std::vector<std::uint8_t> table(static_cast<std::size_t>(tableSize));
        if (tableSize > 0)
            read(offset + 2, table.data(), static_cast<std::uint32_t>(tableSize));

        std::vector<Entry> entries;
        entries.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint8_t* raw = table.data() + i * kEntrySize;
            Entry entry;
            entry.tag = u16(raw);
            entry.type = u16(raw + 2);
            entry.count = u32(raw + 4);
            entry.valueField = u32(raw + 8);
            const std::uint32_t typeSize = TagTypeSize(entry.type);
            if (typeSize != 0) {
                // count < 2^32 and typeSize <= 8: the product fits 64 bits.
                const std::uint64_t size = std::uint64_t(entry.count) * typeSize;
                if (size <= 4) {
                    entry.valuePosition = offset + 2 + i * kEntrySize + 8;
                } else {
                    entry.valuePosition = entry.valueField;
                    if (!inside(entry.valuePosition, size))
                        throwDamaged(std::string(name) + " tag " + hexTag(entry.tag) + ": " +
                                     std::to_string(size) + " bytes at offset " +
                                     std::to_string(entry.valuePosition) +
                                     " lie outside the file (" + std::to_string(m_length) +
                                     " bytes)");
                }
            }
            entries.push_back(entry);
        }
        return entries;
    }

    // Value number index of an integer entry (BYTE, SHORT, LONG, IFD). False for other types
    // and for an index past the count.
    bool unsignedAt(const Entry& entry, std::uint32_t index, std::uint32_t& value) {
        if (index >= entry.count)
            return false;
        switch (entry.type) {
        case ttByte: {
            std::uint8_t byte;
            read(entry.valuePosition + index, &byte, 1);
            value = byte;
            return true;
        }
        case ttShort: {
            std::uint8_t bytes[2];
            read(entry.valuePosition + 2ull * index, bytes, 2);
            value = u16(bytes);
            return true;
        }
        case ttLong:
        case ttIFD: {
            std::uint8_t bytes[4];
            read(entry.valuePosition + 4ull * index, bytes, 4);
            value = u32(bytes);
            return true;
        }
        default:
            return false;
        }
    }

    // Value number index of a signed integer entry (SBYTE, SSHORT, SLONG) or of an unsigned one.
    bool signedAt(const Entry& entry, std::uint32_t index, std::int64_t& value) {
        if (index >= entry.count)
            return false;
        switch (entry.type) {
        case ttSByte: {
            std::uint8_t byte;
            read(entry.valuePosition + index, &byte, 1);
            value = static_cast<std::int8_t>(byte);
            return true;
        }
        case ttSShort: {
            std::uint8_t bytes[2];
            read(entry.valuePosition + 2ull * index, bytes, 2);
            value = static_cast<std::int16_t>(u16(bytes));
            return true;
        }
        case ttSLong: {
            std::uint8_t bytes[4];
            read(entry.valuePosition + 4ull * index, bytes, 4);
            value = static_cast<std::int32_t>(u32(bytes));
            return true;
        }
        default: {
            std::uint32_t unsignedValue = 0;
            if (!unsignedAt(entry, index, unsignedValue))
                return false;
            value = unsignedValue;
            return true;
        }
        }
    }

    // Value number index as numerator and denominator: RATIONAL and SRATIONAL as stored,
    // integers over 1. False for other types, an index past the count and a zero denominator.
    bool rationalAt(const Entry& entry, std::uint32_t index, std::int64_t& n, std::int64_t& d) {
        if (index >= entry.count)
            return false;
        if (entry.type == ttRational || entry.type == ttSRational) {
            std::uint8_t bytes[8];
            read(entry.valuePosition + 8ull * index, bytes, 8);
            if (entry.type == ttRational) {
                n = u32(bytes);
                d = u32(bytes + 4);
            } else {
                n = static_cast<std::int32_t>(u32(bytes));
                d = static_cast<std::int32_t>(u32(bytes + 4));
            }
        } else {
            if (!signedAt(entry, index, n))
                return false;
            d = 1;
        }
        if (d == 0)
            return false;
        if (d < 0) {
            n = -n;
            d = -d;
        }
        return true;
    }

    bool urationalAt(const Entry& entry, std::uint32_t index, dng_urational& value) {
        std::int64_t n = 0;
        std::int64_t d = 0;
        if (!rationalAt(entry, index, n, d) || n < 0 ||
            n > std::numeric_limits<std::uint32_t>::max() ||
            d > std::numeric_limits<std::uint32_t>::max())
            return false;
        value = dng_urational(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(d));
        return true;
    }

    bool srationalAt(const Entry& entry, std::uint32_t index, dng_srational& value) {
        std::int64_t n = 0;
        std::int64_t d = 0;
        if (!rationalAt(entry, index, n, d) || n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max() ||
            d > std::numeric_limits<std::int32_t>::max())
            return false;
        value = dng_srational(static_cast<std::int32_t>(n), static_cast<std::int32_t>(d));
        return true;
    }

    // An ASCII value: up to the first NUL, without trailing blanks, in UTF-8 (8-bit text that is
    // not UTF-8 is read as ISO 8859-1). False for other types, an empty text and a text longer
    // than kMaxTextBytes.
    bool textOf(const Entry& entry, dng_string& text) {
        if (entry.type != ttAscii)
            return false;
        if (entry.count == 0 || entry.count > kMaxTextBytes)
            return false;
        std::string bytes(entry.count, '\0');
        read(entry.valuePosition, bytes.data(), entry.count);
        bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
        dng_string value;
        value.Set_SystemEncoding(bytes.data(), bytes.size());
        value.TrimTrailingBlanks();
        if (value.IsEmpty())
            return false;
        text = value;
        return true;
    }

private:
    bool inside(std::uint64_t offset, std::uint64_t size) const {
        return offset <= m_length && size <= m_length - offset;
    }

    void read(std::uint64_t offset, void* data, std::uint32_t size) {
        if (!inside(offset, size))
            throwDamaged("a read of " + std::to_string(size) + " bytes at offset " +
                         std::to_string(offset) + " lies outside the file");
        m_stream.SetReadPosition(offset);
        m_stream.Get(data, size);
    }

    std::uint16_t u16(const std::uint8_t* p) const {
        return m_bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1])
                           : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
    }
    std::uint32_t u32(const std::uint8_t* p) const {
        return m_bigEndian ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                 (std::uint32_t(p[2]) << 8) | p[3]
                           : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
                                 (std::uint32_t(p[1]) << 8) | p[0];
    }

    dng_stream& m_stream;
    std::uint64_t m_length;
    bool m_bigEndian = false;
};

// The date tags and their sub-second and offset companions, gathered from all IFDs and joined
// when the parse ends (the companions may come before or after their date).
struct DateParts {
    dng_date_time dateTime;
    bool fromExifIFD = false;
    dng_string subseconds;
    dng_string offset;

    dng_date_time_info joined() const {
        dng_date_time_info info;
        if (!dateTime.IsValid())
            return info;
        info.SetDateTime(dateTime);
        info.SetSubseconds(subseconds.Get());
        info.SetOffsetTime(offset.Get());
        return info;
    }
};

// The values that EXIF lists for the coded tags read here.
bool knownExposureProgram(std::uint32_t v) { return v <= 8; }  // 0 not defined ... 8 landscape
bool knownSensitivityType(std::uint32_t v) { return v <= 7; }  // 0 unknown ... 7 SOS, REI, ISO
bool knownMeteringMode(std::uint32_t v) { return v <= 6 || v == 255; } // 255 other
bool knownExposureMode(std::uint32_t v) { return v <= 2; }     // auto, manual, auto bracket
bool knownWhiteBalance(std::uint32_t v) { return v <= 1; }     // auto, manual
bool knownAltitudeRef(std::uint32_t v) { return v <= 1; }      // above, below sea level
// Flash: bit 0 fired, bits 1-2 strobe return (01 is reserved), bits 3-4 mode, bit 5 no flash
// function, bit 6 red-eye reduction; bits 7-15 are not defined.
bool knownFlash(std::uint32_t v) { return v <= 0x7F && ((v >> 1) & 3) != 1; }

enum class Directory { IFD0, Exif, GPS };

class ExifCollector {
public:
    ExifCollector(TiffReader& reader, dng_exif& exif) : m_reader(reader), m_exif(exif) {}

    // Takes the tags of one IFD; the first entry of a tag wins within an IFD.
    void take(const std::vector<Entry>& entries, Directory directory) {
        std::set<std::uint16_t> seen;
        for (const Entry& entry : entries) {
            if (!seen.insert(entry.tag).second)
                continue;
            if (directory == Directory::GPS) {
                if (hasItsForm(kGpsForms, entry.tag, entry.type, entry.count))
                    takeGps(entry);
            } else if (hasItsForm(kTiffAndExifForms, entry.tag, entry.type, entry.count)) {
                takeTiffOrExif(entry, directory);
            }
        }
    }

    // Offset of a sub-IFD named by a pointer tag of IFD0 (0 when absent).
    static std::uint32_t pointerIn(TiffReader& reader, const std::vector<Entry>& entries,
                                   std::uint16_t tag) {
        for (const Entry& entry : entries) {
            std::uint32_t offset = 0;
            if (entry.tag == tag && reader.unsignedAt(entry, 0, offset))
                return offset;
        }
        return 0;
    }

    void finish() {
        m_exif.fDateTime = m_dates[0].joined();
        m_exif.fDateTimeOriginal = m_dates[1].joined();
        m_exif.fDateTimeDigitized = m_dates[2].joined();
    }

private:
    void takeDate(const Entry& entry, Directory directory, DateParts& parts) {
        // A date in the Exif IFD replaces one a camera also put in IFD0.
        if (parts.fromExifIFD && directory != Directory::Exif)
            return;
        dng_string text;
        dng_date_time value;
        if (m_reader.textOf(entry, text) && value.Parse(text.Get())) {
            parts.dateTime = value;
            parts.fromExifIFD = directory == Directory::Exif;
        }
    }

    template <typename T> void takeUnsigned(const Entry& entry, std::optional<T>& field) {
        std::uint32_t value = 0;
        if (m_reader.unsignedAt(entry, 0, value) && value <= std::numeric_limits<T>::max())
            field = static_cast<T>(value);
    }

    // A code of a tag whose values are a list: a value the list does not have is left out, so
    // that no reader of the written file takes it for a meaning it does not have.
    template <typename T>
    void takeKnown(const Entry& entry, std::optional<T>& field, bool (*known)(std::uint32_t)) {
        std::uint32_t value = 0;
        if (m_reader.unsignedAt(entry, 0, value) && known(value))
            field = static_cast<T>(value);
    }

    // A one-letter text from letters ("NS"): any other text is left out.
    void takeLetter(const Entry& entry, dng_string& field, const char* letters) {
        dng_string text;
        if (m_reader.textOf(entry, text) && text.Length() == 1 &&
            std::strchr(letters, text.Get()[0]) != nullptr)
            field = text;
    }

    // A date "YYYY:MM:DD" of digits: any other text is left out.
    void takeDateStamp(const Entry& entry, dng_string& field) {
        dng_string text;
        if (!m_reader.textOf(entry, text) || text.Length() != 10)
            return;
        for (std::size_t i = 0; i < 10; ++i) {
            const char c = text.Get()[i];
            if ((i == 4 || i == 7) ? c != ':' : (c < '0' || c > '9'))
                return;
        }
        field = text;
    }

    void takeTiffOrExif(const Entry& entry, Directory directory) {
        dng_exif& x = m_exif;
        switch (entry.tag) {
        case kTagImageDescription: m_reader.textOf(entry, x.fImageDescription); break;
        case kTagMake: m_reader.textOf(entry, x.fMake); break;
        case kTagModel: m_reader.textOf(entry, x.fModel); break;
        case kTagSoftware: m_reader.textOf(entry, x.fSoftware); break;
        case kTagArtist: m_reader.textOf(entry, x.fArtist); break;
        case kTagCopyright: m_reader.textOf(entry, x.fCopyright); break;
        case kTagDateTime: takeDate(entry, directory, m_dates[0]); break;
        case kTagDateTimeOriginal: takeDate(entry, directory, m_dates[1]); break;
        case kTagDateTimeDigitized: takeDate(entry, directory, m_dates[2]); break;
        case kTagSubSecTime: m_reader.textOf(entry, m_dates[0].subseconds); break;
        case kTagSubSecTimeOriginal: m_reader.textOf(entry, m_dates[1].subseconds); break;
        case kTagSubSecTimeDigitized: m_reader.textOf(entry, m_dates[2].subseconds); break;
        case kTagOffsetTime: m_reader.textOf(entry, m_dates[0].offset); break;
        case kTagOffsetTimeOriginal: m_reader.textOf(entry, m_dates[1].offset); break;
        case kTagOffsetTimeDigitized: m_reader.textOf(entry, m_dates[2].offset); break;
        case kTagExposureTime: m_reader.urationalAt(entry, 0, x.fExposureTime); break;
        case kTagFNumber: m_reader.urationalAt(entry, 0, x.fFNumber); break;
        case kTagExposureProgram: takeKnown(entry, x.fExposureProgram, knownExposureProgram); break;
        case kTagISOSpeedRatings: takeUnsigned(entry, x.fISOSpeedRatings); break;
        case kTagSensitivityType: takeKnown(entry, x.fSensitivityType, knownSensitivityType); break;
        case kTagRecommendedExposureIndex: takeUnsigned(entry, x.fRecommendedExposureIndex); break;
        case kTagISOSpeed: takeUnsigned(entry, x.fISOSpeed); break;
        case kTagShutterSpeedValue: m_reader.srationalAt(entry, 0, x.fShutterSpeedValue); break;
        case kTagApertureValue: m_reader.urationalAt(entry, 0, x.fApertureValue); break;
        case kTagExposureBiasValue: m_reader.srationalAt(entry, 0, x.fExposureBiasValue); break;
        case kTagMaxApertureValue: m_reader.urationalAt(entry, 0, x.fMaxApertureValue); break;
        case kTagMeteringMode: takeKnown(entry, x.fMeteringMode, knownMeteringMode); break;
        case kTagFlash: takeKnown(entry, x.fFlash, knownFlash); break;
        case kTagFocalLength: m_reader.urationalAt(entry, 0, x.fFocalLength); break;
        case kTagExposureMode: takeKnown(entry, x.fExposureMode, knownExposureMode); break;
        case kTagWhiteBalance: takeKnown(entry, x.fWhiteBalance, knownWhiteBalance); break;
        case kTagFocalLengthIn35mmFilm: takeUnsigned(entry, x.fFocalLengthIn35mmFilm); break;
        case kTagBodySerialNumber: m_reader.textOf(entry, x.fBodySerialNumber); break;
        case kTagLensSpecification:
            for (std::uint32_t i = 0; i < 4; ++i)
                m_reader.urationalAt(entry, i, x.fLensSpecification[i]);
            break;
        case kTagLensMake: m_reader.textOf(entry, x.fLensMake); break;
        case kTagLensModel: m_reader.textOf(entry, x.fLensModel); break;
        case kTagLensSerialNumber: m_reader.textOf(entry, x.fLensSerialNumber); break;
        default: break;
        }
    }

    void takeGps(const Entry& entry) {
        dng_exif& x = m_exif;
        switch (entry.tag) {
        case kTagGPSVersionID:
            for (std::uint32_t i = 0; i < 4; ++i) {
                std::uint32_t part = 0;
                m_reader.unsignedAt(entry, i, part);
                x.fGPSVersionID[i] = static_cast<std::uint8_t>(part);
            }
            break;
        case kTagGPSLatitudeRef: takeLetter(entry, x.fGPSLatitudeRef, "NS"); break;
        case kTagGPSLatitude: takeTriple(entry, x.fGPSLatitude); break;
        case kTagGPSLongitudeRef: takeLetter(entry, x.fGPSLongitudeRef, "EW"); break;
        case kTagGPSLongitude: takeTriple(entry, x.fGPSLongitude); break;
        case kTagGPSAltitudeRef: takeKnown(entry, x.fGPSAltitudeRef, knownAltitudeRef); break;
        case kTagGPSAltitude: m_reader.urationalAt(entry, 0, x.fGPSAltitude); break;
        case kTagGPSTimeStamp: takeTriple(entry, x.fGPSTimeStamp); break;
        case kTagGPSImgDirectionRef: takeLetter(entry, x.fGPSImgDirectionRef, "TM"); break;
        case kTagGPSImgDirection: m_reader.urationalAt(entry, 0, x.fGPSImgDirection); break;
        case kTagGPSMapDatum: m_reader.textOf(entry, x.fGPSMapDatum); break;
        case kTagGPSDateStamp: takeDateStamp(entry, x.fGPSDateStamp); break;
        default: break;
        }
    }

    // Degrees, minutes, seconds (or hours, minutes, seconds): all three or none.
    void takeTriple(const Entry& entry, std::array<dng_urational, 3>& field) {
        std::array<dng_urational, 3> value;
        for (std::uint32_t i = 0; i < 3; ++i)
            if (!m_reader.urationalAt(entry, i, value[i]))
                return;
        field = value;
    }

    TiffReader& m_reader;
    dng_exif& m_exif;
    DateParts m_dates[3]; // DateTime, DateTimeOriginal, DateTimeDigitized
};

} // namespace

namespace {

// Reads the TIFF at byte 0 of the stream into exif; returns whether it is big-endian.
bool parseTiff(dng_stream& stream, dng_exif& exif) {
    TiffReader reader(stream);
    const std::uint32_t ifd0Offset = reader.readHeader();
    ExifCollector collector(reader, exif);
    const std::vector<Entry> ifd0 = reader.readIfd(ifd0Offset, "IFD0");
    collector.take(ifd0, Directory::IFD0);
    if (const std::uint32_t exifOffset = ExifCollector::pointerIn(reader, ifd0, kTagExifIFD))
        collector.take(reader.readIfd(exifOffset, "Exif IFD"), Directory::Exif);
    if (const std::uint32_t gpsOffset = ExifCollector::pointerIn(reader, ifd0, kTagGPSIFD))
        collector.take(reader.readIfd(gpsOffset, "GPS IFD"), Directory::GPS);
    collector.finish();
    return reader.bigEndian();
}

} // namespace

dng_info::dng_info() = default;
dng_info::~dng_info() = default;

void dng_info::Parse(dng_host& host, dng_stream& stream) {
    fExif.reset();
    std::unique_ptr<dng_exif> exif = host.Make_dng_exif();
    try {
        fBigEndian = parseTiff(stream, *exif);
    } catch (const std::bad_alloc&) {
        ThrowMemoryFull("Out of memory while reading the EXIF");
    }
    fExif = std::move(exif);
}

void dng_info::Parse(dng_stream& stream) {
    dng_host host;
    Parse(host, stream);
}
