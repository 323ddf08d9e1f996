#pragma once
// dng_date_time (a calendar date and wall-clock time) and dng_date_time_info (that moment plus the
// sub-second digits and UTC offset that EXIF keeps beside it). Plain value types, not synchronised.

#include "dng/dng_string.h"

#include <cstdint>
#include <string>

class dng_date_time {
public:
    dng_date_time() = default;
    dng_date_time(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                  std::uint32_t minute, std::uint32_t second)
        : fYear(year), fMonth(month), fDay(day), fHour(hour), fMinute(minute), fSecond(second) {}

    // A real date: year 1..9999, month 1..12, a day that exists in that month (leap years
    // counted), hour 0..23, minute 0..59, second 0..59.
    bool IsValid() const;
    bool NotValid() const { return !IsValid(); }
    void Clear() { *this = dng_date_time(); }

    // Reads the 19-character EXIF form "YYYY:MM:DD HH:MM:SS". "YYYY:MM:DD" alone gives midnight.
    // Returns false (and leaves the value cleared) for anything else, for an impossible date, and
    // for the blank or all-zero placeholders cameras write when their clock was not set.
    bool Parse(const char* text);
    // The EXIF form "YYYY:MM:DD HH:MM:SS"; an empty text when the value is not valid.
    std::string Encode_EXIF() const;

    bool operator==(const dng_date_time& other) const;
    bool operator!=(const dng_date_time& other) const { return !(*this == other); }

    std::uint32_t fYear = 0;
    std::uint32_t fMonth = 0;
    std::uint32_t fDay = 0;
    std::uint32_t fHour = 0;
    std::uint32_t fMinute = 0;
    std::uint32_t fSecond = 0;
};

// One EXIF time stamp: the date and time, whether only the date is known, the sub-second digits
// (SubSecTime* tags) and the offset from UTC (OffsetTime* tags, "+HH:MM").
class dng_date_time_info {
public:
    dng_date_time_info() = default;
    explicit dng_date_time_info(const dng_date_time& dateTime) { SetDateTime(dateTime); }

    bool IsValid() const { return m_dateTime.IsValid(); }
    bool NotValid() const { return !IsValid(); }
    void Clear() { *this = dng_date_time_info(); }

    const dng_date_time& DateTime() const { return m_dateTime; }
    void SetDateTime(const dng_date_time& dateTime) { m_dateTime = dateTime; }

    // True when only the calendar date is known; the time of day then reads 00:00:00.
    bool IsDateOnly() const { return m_dateOnly; }
    void SetDateOnly(bool dateOnly) { m_dateOnly = dateOnly; }

    // Sub-second digits as EXIF writes them ("5" means 0.5 s, "045" means 0.045 s). Anything but
    // 1..9 decimal digits (after trailing blanks are removed) is refused and clears the value.
    const dng_string& Subseconds() const { return m_subseconds; }
    bool SetSubseconds(const char* digits);

    // Offset of the local time from UTC, in minutes (-14:00 .. +14:00).
    bool HasZone() const { return m_hasZone; }
    std::int32_t ZoneMinutes() const { return m_zoneMinutes; }
    void SetZone(std::int32_t minutes);
    void ClearZone() {
        m_hasZone = false;
        m_zoneMinutes = 0;
    }
    // Reads the EXIF form "+HH:MM" or "-HH:MM"; anything else (including the blank placeholder
    // "   :  ") leaves no zone and returns false.
    bool SetOffsetTime(const char* text);
    // "+HH:MM" / "-HH:MM"; an empty text when there is no zone.
    std::string OffsetTime() const;

    // The EXIF form of the date and time, "YYYY:MM:DD HH:MM:SS"; empty when not valid.
    std::string Encode_EXIF() const { return m_dateTime.Encode_EXIF(); }

    bool operator==(const dng_date_time_info& other) const;
    bool operator!=(const dng_date_time_info& other) const { return !(*this == other); }

private:
    dng_date_time m_dateTime;
    bool m_dateOnly = false;
    dng_string m_subseconds;
    bool m_hasZone = false;
    std::int32_t m_zoneMinutes = 0;
};

// The UTC calendar date and time of a count of seconds since 1970-01-01 00:00:00 UTC. The count is
// unsigned 32-bit (1970 .. 2106-02-07 06:28:15), the range a raw file's time stamp is kept in.
// Pure arithmetic: it depends on neither the time zone nor the locale of the machine.
dng_date_time DecodeUnixTime(std::uint32_t unixTime);
