/*
 * Rectangle arithmetic that keeps every positive edge difference within int32: constructors reject
 * rectangles that break this, H and W compute in 64 bits, and an intersection collapses to the
 * all-zero rectangle when nothing overlaps.
 */
#include "dng_rect.h"

#include "dng_exceptions.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A positive edge difference must itself be a signed 32-bit number, so that sizes and
// offsets derived from it never wrap.
bool differenceFits(std::int32_t low, std::int32_t high) {
    // Example: edges -2147483648 and 2147483647 differ by 4294967295 and fail; 0 and 2147483647
    // pass, as do inverted edges.
    return high <= low || static_cast<std::int64_t>(high) - low <= kInt32Max;
}

} // namespace

dng_rect::dng_rect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right)
    : t(top), l(left), b(bottom), r(right) {
    if (!differenceFits(t, b) || !differenceFits(l, r))
        ThrowProgramError("Overflow in dng_rect constructor");
}

// Top and left stay 0, so only the sizes need the range check.
dng_rect::dng_rect(std::uint32_t h, std::uint32_t w) {
    if (h > kInt32Max || w > kInt32Max)
        ThrowProgramError("Overflow in dng_rect constructor");
    b = static_cast<std::int32_t>(h);
    r = static_cast<std::int32_t>(w);
}

// Delegates so that a point's size is checked like explicit edges.
dng_rect::dng_rect(const dng_point& size) : dng_rect(0, 0, size.v, size.h) {}

bool dng_rect::operator==(const dng_rect& other) const {
    return t == other.t && l == other.l && b == other.b && r == other.r;
}

std::uint32_t dng_rect::H() const {
    if (b <= t)
        return 0;
    if (!differenceFits(t, b))
        ThrowProgramError("Overflow computing rectangle height");
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - t);
}

std::uint32_t dng_rect::W() const {
    if (r <= l)
        return 0;
    if (!differenceFits(l, r))
        ThrowProgramError("Overflow computing rectangle width");
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(r) - l);
}

dng_point dng_rect::Size() const {
    return dng_point(static_cast<std::int32_t>(H()), static_cast<std::int32_t>(W()));
}

// Example: (0,0,10,10) & (5,5,20,20) gives (5,5,10,10); disjoint inputs give (0,0,0,0) rather than
// inverted edges.
dng_rect operator&(const dng_rect& a, const dng_rect& b) {
    dng_rect result;
    result.t = std::max(a.t, b.t);
    result.l = std::max(a.l, b.l);
    result.b = std::min(a.b, b.b);
    result.r = std::min(a.r, b.r);
    if (result.IsEmpty())
        return dng_rect();
    return result;
}
