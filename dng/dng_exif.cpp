/*
 * Fills EXIF exposure and aperture fields from real numbers and reports whether any GPS field is
 * set. SetExposureTime either snaps the time to the closest standard shutter speed within 2 % or
 * turns it into a rational, then derives the APEX shutter value from the stored rational.
 * SetFNumber stores the f-number to hundredths and derives the APEX aperture value the same way.
 * Both setters first clear their pair of fields, so bad input leaves both empty rather than one
 * stale value.
 */
#include "dng/dng_exif.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct Speed {
    std::uint32_t n;
    std::uint32_t d;
};

// Shutter speeds that cameras offer, in third- and half-stop series, longest first.
constexpr Speed kStandardSpeeds[] = {
    {30, 1},    {25, 1},    {20, 1},     {15, 1},     {13, 1},     {10, 1},     {8, 1},
    {6, 1},     {5, 1},     {4, 1},      {16, 5},     {3, 1},      {5, 2},      {2, 1},
    {8, 5},     {3, 2},     {13, 10},    {1, 1},      {4, 5},      {7, 10},     {3, 5},
    {1, 2},     {2, 5},     {1, 3},      {3, 10},     {1, 4},      {1, 5},      {1, 6},
    {1, 8},     {1, 10},    {1, 13},     {1, 15},     {1, 20},     {1, 25},     {1, 30},
    {1, 40},    {1, 45},    {1, 50},     {1, 60},     {1, 80},     {1, 90},     {1, 100},
    {1, 125},   {1, 160},   {1, 180},    {1, 200},    {1, 250},    {1, 320},    {1, 350},
    {1, 400},   {1, 500},   {1, 640},    {1, 750},    {1, 800},    {1, 1000},   {1, 1250},
    {1, 1500},  {1, 1600},  {1, 2000},   {1, 2500},   {1, 3000},   {1, 3200},   {1, 4000},
    {1, 5000},  {1, 6000},  {1, 6400},   {1, 8000},   {1, 10000},  {1, 12000},  {1, 12800},
    {1, 16000}, {1, 20000}, {1, 25000},  {1, 32000},
};

// Neighbouring standard speeds differ by at least 6.7 %, so a 2 % window picks at most one.
constexpr double kSnapTolerance = 0.02;

std::uint32_t greatestCommonDivisor(std::uint32_t a, std::uint32_t b) {
    while (b != 0) {
        const std::uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// When g is 1, the fraction is already in lowest terms and is returned unchanged. Example: 280/100
// has g = 20 and becomes 14/5.
dng_urational reduced(std::uint32_t n, std::uint32_t d) {
    const std::uint32_t g = greatestCommonDivisor(n, d);
    return g > 1 ? dng_urational(n / g, d / g) : dng_urational(n, d);
}

// round(x) as an unsigned 32-bit number, saturating at the type's limits (x >= 0).
std::uint32_t roundToUint32(double x) {
    const double r = std::round(x);
    // The negated comparison also sends NaN and negative values to 0.
    if (!(r > 0.0))
        return 0;
    if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::int32_t roundToInt32(double x) {
    const double r = std::round(x);
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

bool snapToStandardSpeed(double seconds, dng_urational& speed) {
    double bestError = kSnapTolerance;
    bool found = false;
    for (const Speed& candidate : kStandardSpeeds) {
        const double value = static_cast<double>(candidate.n) / candidate.d;
        const double error = std::fabs(seconds - value) / value;
        // Using <= with a shrinking bound keeps the closest candidate. On an exact tie, the later
        // and shorter speed wins. Example: 0.0167 s is 0.2 % away from 1/60, so it snaps to 1/60.
        if (error <= bestError) {
            bestError = error;
            speed = dng_urational(candidate.n, candidate.d);
            found = true;
        }
    }
    return found;
}

dng_urational exposureAsRational(double seconds) {
    if (seconds >= 1.0) {
        // Tenths of a second while they fit 32 bits, whole seconds (saturating) beyond.
        if (seconds < 429496729.0)
            return reduced(roundToUint32(seconds * 10.0), 10);
        return dng_urational(roundToUint32(seconds), 1);
    }
    const double reciprocal = 1.0 / seconds;
    const double whole = std::round(reciprocal);
    // A reciprocal within 0.1 % of a whole number is written as 1/n, for example 0.004 s becomes
    // 1/250. A time below a microsecond also goes this way, because it would round to 0
    // microseconds.
    if (std::fabs(reciprocal - whole) <= 0.001 * reciprocal || seconds < 1e-6)
        return dng_urational(1, roundToUint32(whole));
    // Other short times are kept in microseconds and at least 1. Example: 0.3 s has reciprocal
    // 3.33, which is not close to 3, so it gives 300000/1000000, reduced to 3/10.
    return reduced(std::max<std::uint32_t>(roundToUint32(seconds * 1e6), 1), 1000000);
}

} // namespace

bool dng_exif::HasGPS() const {
    // Any non-zero version byte counts as GPS data. For the array fields, only the first element
    // is examined.
    for (std::uint8_t part : fGPSVersionID)
        if (part != 0)
            return true;
    return !fGPSLatitudeRef.IsEmpty() || fGPSLatitude[0].IsValid() ||
           !fGPSLongitudeRef.IsEmpty() || fGPSLongitude[0].IsValid() ||
           fGPSAltitudeRef.has_value() || fGPSAltitude.IsValid() || fGPSTimeStamp[0].IsValid() ||
           !fGPSImgDirectionRef.IsEmpty() || fGPSImgDirection.IsValid() ||
           !fGPSMapDatum.IsEmpty() || !fGPSDateStamp.IsEmpty();
}

void dng_exif::SetExposureTime(double seconds, bool snap) {
    fExposureTime.Clear();
    fShutterSpeedValue.Clear();
    if (!std::isfinite(seconds) || seconds <= 0.0)
        return;
    dng_urational time;
    if (!snap || !snapToStandardSpeed(seconds, time))
        time = exposureAsRational(seconds);
    fExposureTime = time;
    // APEX Tv of the stored value, so the two fields agree.
    const double tv = -std::log2(time.As_real64());
    // Example: 1/250 s gives Tv = log2(250), about 7.9658, stored as 7965784/1000000.
    fShutterSpeedValue = dng_srational(roundToInt32(tv * 1e6), 1000000);
}

void dng_exif::SetFNumber(double fNumber) {
    fFNumber.Clear();
    fApertureValue.Clear();
    if (!std::isfinite(fNumber) || fNumber <= 0.0)
        return;
    // The value is rounded to hundredths, with a floor of 1 so that a tiny positive f-number does
    // not become 0/100.
    const std::uint32_t hundredths = std::max<std::uint32_t>(roundToUint32(fNumber * 100.0), 1);
    fFNumber = reduced(hundredths, 100);
    const double stored = fFNumber.As_real64();
    // The aperture value is unsigned, so it is written only when 2·log2(N) is not negative.
    // Example: f/2.8 gives about 2.9709.
    if (stored >= 1.0)
        fApertureValue = dng_urational(roundToUint32(2.0 * std::log2(stored) * 1e6), 1000000);
}

void dng_exif::UpdateDateTime(const dng_date_time_info& dateTime) {
    // All three EXIF time stamps (modification, original and digitized) are set to the same value,
    // sub-seconds and zone included.
    fDateTime = dateTime;
    fDateTimeOriginal = dateTime;
    fDateTimeDigitized = dateTime;
}
