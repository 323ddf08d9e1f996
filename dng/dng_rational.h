#pragma once
// dng_urational / dng_srational: TIFF RATIONAL and SRATIONAL values (numerator n, denominator d).
// Plain values. A denominator of 0 marks a value as not set (NotValid).

#include <cstdint>

class dng_urational {
public:
    std::uint32_t n = 0;
    std::uint32_t d = 0;

    dng_urational() = default;
    dng_urational(std::uint32_t nn, std::uint32_t dd) : n(nn), d(dd) {}

    void Clear() { n = 0; d = 0; }
    bool IsValid() const { return d != 0; }
    bool NotValid() const { return !IsValid(); }
    // The value as a double; 0 when not valid.
    double As_real64() const { return d != 0 ? static_cast<double>(n) / d : 0.0; }
    // Nearest n/dd for x >= 0 (negative x gives 0, values beyond the range saturate).
    void Set_real64(double x, std::uint32_t dd = 0);
    // Reduces n/d by their greatest common divisor.
    void ReduceByFactor(std::uint32_t factor);

    bool operator==(const dng_urational& o) const { return n == o.n && d == o.d; }
    bool operator!=(const dng_urational& o) const { return !(*this == o); }
};

class dng_srational {
public:
    std::int32_t n = 0;
    std::int32_t d = 0;

    dng_srational() = default;
    dng_srational(std::int32_t nn, std::int32_t dd) : n(nn), d(dd) {}

    void Clear() { n = 0; d = 0; }
    bool IsValid() const { return d != 0; }
    bool NotValid() const { return !IsValid(); }
    double As_real64() const { return d != 0 ? static_cast<double>(n) / d : 0.0; }
    // Nearest n/dd (values beyond the range saturate).
    void Set_real64(double x, std::int32_t dd = 0);

    bool operator==(const dng_srational& o) const { return n == o.n && d == o.d; }
    bool operator!=(const dng_srational& o) const { return !(*this == o); }
};
