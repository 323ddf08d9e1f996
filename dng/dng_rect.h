#pragma once
// dng_rect: a rectangle of signed 32-bit edges, top/left inclusive and bottom/right exclusive.
// A plain value. Height and width are 0 for an inverted rectangle; an edge difference that does
// not fit in 32 bits raises dng_exception code 100000 with the texts below.

#include "dng_point.h"

#include <cstdint>

class dng_rect {
public:
    std::int32_t t = 0;
    std::int32_t l = 0;
    std::int32_t b = 0;
    std::int32_t r = 0;

    dng_rect() = default;
    // Throws "Overflow in dng_rect constructor" when bottom - top or right - left do not fit.
    dng_rect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right);
    // (0, 0, h, w); throws the constructor's overflow error for values above the int32 range.
    dng_rect(std::uint32_t h, std::uint32_t w);
    explicit dng_rect(const dng_point& size);

    bool operator==(const dng_rect& other) const;
    bool operator!=(const dng_rect& other) const { return !(*this == other); }

    bool IsZero() const { return t == 0 && l == 0 && b == 0 && r == 0; }
    bool NotZero() const { return !IsZero(); }
    bool IsEmpty() const { return t >= b || l >= r; }
    bool NotEmpty() const { return !IsEmpty(); }

    // Height and width; 0 when bottom < top (right < left). "Overflow computing rectangle
    // height" / "... width" when the difference does not fit in 32 bits.
    std::uint32_t H() const;
    std::uint32_t W() const;

    dng_point TL() const { return dng_point(t, l); }
    dng_point BR() const { return dng_point(b, r); }
    dng_point Size() const;
};

// Intersection; an empty rectangle when the two do not overlap.
dng_rect operator&(const dng_rect& a, const dng_rect& b);
