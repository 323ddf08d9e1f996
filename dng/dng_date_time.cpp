/*
 * Parses, checks and formats EXIF date-time text, holds the sub-second digits and the UTC offset,
 * and turns 32-bit Unix seconds into a calendar date. Parse and SetOffsetTime read fixed character
 * positions with readDigits. They build the result in a temporary and accept it only after
 * IsValid, so a rejected text leaves the object cleared. DecodeUnixTime shares the leap-year and
 * month-length helpers with IsValid, and the formatters print only values that pass those checks.
 */
#include "dng/dng_date_time.h"

#include <cstdio>
#include <cstring>

namespace {

// Gregorian rule: years divisible by 4 are leap, except centuries, unless the century is divisible
// by 400.
bool isLeapYear(std::uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1..12, since it indexes the table directly. IsValid checks the month range
// before calling this, and its && stops early on a bad month.
std::uint32_t daysInMonth(std::uint32_t year, std::uint32_t month) {
    static const std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return kDays[month - 1];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads count decimal digits at text[at]; false when one of them is not a digit.
bool readDigits(const char* text, std::size_t at, std::size_t count, std::uint32_t& value) {
    // The loop stops at the first non-digit, and a terminating NUL counts as one. Parse has
    // already checked the length, so each index stays inside the text.
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isDigit(text[at + i]))
            return false;
        value = value * 10 + static_cast<std::uint32_t>(text[at + i] - '0');
    }
    return true;
}

} // namespace

bool dng_date_time::IsValid() const {
    return fYear >= 1 && fYear <= 9999 && fMonth >= 1 && fMonth <= 12 && fDay >= 1 &&
           fDay <= daysInMonth(fYear, fMonth) && fHour <= 23 && fMinute <= 59 && fSecond <= 59;
}

bool dng_date_time::Parse(const char* text) {
    Clear();
    if (text == nullptr)
        return false;
    // Drop trailing blanks and NULs that pad fixed-size fields.
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        --length;
    // Only the date-only form of 10 characters and the full form of 19 characters are accepted,
    // counted after trailing spaces are removed.
    if (length != 10 && length != 19)
        return false;
    dng_date_time value;
    // Date separators: ':' in EXIF; '-' is accepted too, as some software writes it.
    const char sep = text[4];
    // Both date separators must be the same character, so ':' and '-' cannot be mixed.
    if ((sep != ':' && sep != '-') || text[7] != sep)
        return false;
    if (!readDigits(text, 0, 4, value.fYear) || !readDigits(text, 5, 2, value.fMonth) ||
        !readDigits(text, 8, 2, value.fDay))
        return false;
    if (length == 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':')
            return false;
        if (!readDigits(text, 11, 2, value.fHour) || !readDigits(text, 14, 2, value.fMinute) ||
            !readDigits(text, 17, 2, value.fSecond))
            return false;
    }
    // A text made of valid digits can still name an impossible date, such as month 13 or day 0. It
    // is rejected here, and the cleared state set at the top is kept.
    if (!value.IsValid())
        return false;
    *this = value;
    return true;
}

std::string dng_date_time::Encode_EXIF() const {
    // Once IsValid passes, every field fits its width, so the output is always 19 characters and
    // the 32-byte buffer is enough.
    if (!IsValid())
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", fYear, fMonth, fDay, fHour,
                  fMinute, fSecond);
    return text;
}

bool dng_date_time::operator==(const dng_date_time& other) const {
    return fYear == other.fYear && fMonth == other.fMonth && fDay == other.fDay &&
           fHour == other.fHour && fMinute == other.fMinute && fSecond == other.fSecond;
}

bool dng_date_time_info::SetSubseconds(const char* digits) {
    m_subseconds.Clear();
    if (digits == nullptr)
        return false;
    std::size_t length = std::strlen(digits);
    while (length > 0 && digits[length - 1] == ' ')
        --length;
    // Examples: "5  " keeps the single digit "5". An all-blank text has length 0 and is refused.
    // Ten or more digits are also refused.
    if (length == 0 || length > 9)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!isDigit(digits[i]))
            return false;
    // Only the trimmed length is passed, so the trailing blanks are not stored.
    m_subseconds.Set_UTF8(digits, length);
    return true;
}

void dng_date_time_info::SetZone(std::int32_t minutes) {
    // Values outside plus or minus 840 minutes clear the zone, so HasZone is never true with an
    // out-of-range offset.
    if (minutes < -14 * 60 || minutes > 14 * 60) {
        ClearZone();
        return;
    }
    m_hasZone = true;
    m_zoneMinutes = minutes;
}

bool dng_date_time_info::SetOffsetTime(const char* text) {
    ClearZone();
    // Only the first six characters are examined, and a shorter text is refused before any
    // indexing.
    if (text == nullptr || std::strlen(text) < 6)
        return false;
    if ((text[0] != '+' && text[0] != '-') || text[3] != ':')
        return false;
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    if (!readDigits(text, 1, 2, hours) || !readDigits(text, 4, 2, minutes) || minutes > 59 ||
        hours > 14)
        return false;
    const auto total = static_cast<std::int32_t>(hours * 60 + minutes);
    // SetZone can still refuse a value that passed the field checks. Example: "+14:30" gives 870
    // minutes, which is above 840, so the zone is cleared and the method returns false.
    SetZone(text[0] == '-' ? -total : total);
    return m_hasZone;
}

std::string dng_date_time_info::OffsetTime() const {
    if (!m_hasZone)
        return std::string();
    // Formatting the magnitude with a separate sign keeps a negative offset out of the hour and
    // minute fields. Example: -330 prints as "-05:30".
    const std::int32_t magnitude = m_zoneMinutes < 0 ? -m_zoneMinutes : m_zoneMinutes;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", m_zoneMinutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

bool dng_date_time_info::operator==(const dng_date_time_info& other) const {
    return m_dateTime == other.m_dateTime && m_dateOnly == other.m_dateOnly &&
           m_subseconds == other.m_subseconds && m_hasZone == other.m_hasZone &&
           m_zoneMinutes == other.m_zoneMinutes;
}

dng_date_time DecodeUnixTime(std::uint32_t unixTime) {
    // Example: secondOfDay 3661 gives 1 hour, 1 minute and 1 second.
    std::uint32_t days = unixTime / 86400u;
    const std::uint32_t secondOfDay = unixTime % 86400u;
    dng_date_time result;
    result.fHour = secondOfDay / 3600u;
    result.fMinute = (secondOfDay % 3600u) / 60u;
    result.fSecond = secondOfDay % 60u;
    // Walk whole years, then whole months: at most 137 + 12 steps for a 32-bit count.
    std::uint32_t year = 1970;
    for (;;) {
        const std::uint32_t yearDays = isLeapYear(year) ? 366u : 365u;
        if (days < yearDays)
            break;
        days -= yearDays;
        ++year;
    }
    // After the year loop, days is less than the year's length, so the month loop stops by month
    // 12. Example: 59 days in a non-leap year take off 31 and then 28, which ends at month 3 with
    // 0 days left.
    std::uint32_t month = 1;
    for (;;) {
        const std::uint32_t monthDays = daysInMonth(year, month);
        if (days < monthDays)
            break;
        days -= monthDays;
        ++month;
    }
    result.fYear = year;
    result.fMonth = month;
    // The remaining count is zero-based within the month, and calendar days start at 1.
    result.fDay = days + 1;
    return result;
}
