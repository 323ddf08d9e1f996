/*
 * Converts doubles to TIFF rationals, choosing a denominator when none is given and clamping the
 * rounded numerator to the integer range.
 */
#include "dng_rational.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Picks a denominator for a value when the caller gave none: as many decimal places as fit.
template <typename Int>
Int automaticDenominator(double magnitude) {
    // Example for an unsigned value of 5000: the loop stops at 100000, since one more step would
    // need 5000 x 1000000 > 4294967295; small values stop at 1000000.
    const double limit = static_cast<double>(std::numeric_limits<Int>::max());
    Int denominator = 1;
    while (denominator <= std::numeric_limits<Int>::max() / 10 &&
           magnitude * denominator * 10.0 <= limit && denominator < 1000000)
        denominator = static_cast<Int>(denominator * 10);
    return denominator;
}

template <typename Int>
Int saturatingRound(double x) {
    const double low = static_cast<double>(std::numeric_limits<Int>::min());
    const double high = static_cast<double>(std::numeric_limits<Int>::max());
    // Rounds halves up; NaN fails the first test and gives the minimum.
    const double rounded = std::floor(x + 0.5);
    if (!(rounded >= low))
        return std::numeric_limits<Int>::min();
    if (rounded >= high)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}

} // namespace

void dng_urational::Set_real64(double x, std::uint32_t dd) {
    // Zero, negative and NaN inputs all give numerator 0 with a nonzero denominator.
    if (!(x > 0.0)) {
        n = 0;
        d = dd != 0 ? dd : 1;
        return;
    }
    if (dd == 0)
        dd = automaticDenominator<std::uint32_t>(x);
    n = saturatingRound<std::uint32_t>(x * dd);
    d = dd;
}

void dng_urational::ReduceByFactor(std::uint32_t factor) {
    if (factor == 0)
        return;
    // Example: 400/100 with factor 10 becomes 40/10, then 4/1, and stops once d is below the
    // factor.
    while (n % factor == 0 && d % factor == 0 && d >= factor) {
        n /= factor;
        d /= factor;
    }
}

void dng_srational::Set_real64(double x, std::int32_t dd) {
    if (dd <= 0)
        dd = automaticDenominator<std::int32_t>(std::fabs(x));
    n = saturatingRound<std::int32_t>(x * dd);
    d = dd;
}
