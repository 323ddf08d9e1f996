// Rectangles, rationals and the error type: overflow texts and codes, inverted rectangles.

#include "dng/dng_exceptions.h"
#include "dng/dng_rational.h"
#include "dng/dng_rect.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Exercises dng_rect's height, width, overflow exceptions and intersection, plus the rational
// conversions and dng_exception's default text. Each parameterised suite reads a table of named
// cases, and the PrintTo overloads and name lambdas make gtest show that name in its output and in
// the test names.
struct RectSizeCase {
    const char* name;
    dng_rect rect;
    std::uint32_t height;
    std::uint32_t width;
};
// gtest calls this overload when it prints a failing parameter, so only the case name appears.
void PrintTo(const RectSizeCase& c, std::ostream* os) { *os << c.name; }


class RectSize : public ::testing::TestWithParam<RectSizeCase> {};

TEST_P(RectSize, HeightAndWidth) {
    const auto& c = GetParam();
    EXPECT_EQ(c.rect.H(), c.height);
    EXPECT_EQ(c.rect.W(), c.width);
}

// Assigns the edges directly, so inverted or overflowing rectangles that the four-argument
// constructor would reject can still reach H() and W().
dng_rect raw(std::int32_t t, std::int32_t l, std::int32_t b, std::int32_t r) {
    dng_rect rect;
    rect.t = t;
    rect.l = l;
    rect.b = b;
    rect.r = r;
    return rect;
}

// The widest case fits because INT_MAX minus 0 stays within int32, while inverted_extremes would
// give INT_MIN minus INT_MAX; the test expects 0 there, as for any bottom smaller than its top,
// rather than a throw.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectSize,
    ::testing::Values(RectSizeCase{"normal", dng_rect(4, 8, 3984, 5988), 3980, 5980},
                      RectSizeCase{"empty", dng_rect(), 0, 0},
                      RectSizeCase{"inverted", raw(10, 20, 5, 2), 0, 0},
                      RectSizeCase{"negative_edges", dng_rect(-10, -20, 10, 20), 20, 40},
                      RectSizeCase{"widest", dng_rect(0, 0, INT_MAX, INT_MAX), INT_MAX, INT_MAX},
                      RectSizeCase{"inverted_extremes", raw(INT_MAX, INT_MAX, INT_MIN, INT_MIN), 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

struct OverflowCase {
    const char* name;
    std::function<void()> action;
    const char* text;
};
void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }


class RectOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(RectOverflow, ThrowsCode100000WithExactText) {
    const auto& c = GetParam();
    try {
        c.action();
        // Reached only when the action returns normally; a thrown dng_exception skips it.
        FAIL() << "no exception";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), 100000);
        EXPECT_STREQ(e.what(), c.text);
    }
}

// Each action spans more than int32 holds: 1 minus INT_MIN and INT_MAX minus -2 both exceed
// INT_MAX, and 0x80000000 is one past it; every case expects the same code 100000.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectOverflow,
    ::testing::Values(
        OverflowCase{"constructor_height", [] { dng_rect(INT_MIN, 0, 1, 1); },
                     "Overflow in dng_rect constructor"},
        OverflowCase{"constructor_width", [] { dng_rect(0, -2, 1, INT_MAX); },
                     "Overflow in dng_rect constructor"},
        OverflowCase{"constructor_size", [] { dng_rect(0x80000000u, 1u); },
                     "Overflow in dng_rect constructor"},
        OverflowCase{"height", [] { (void)raw(INT_MIN, 0, INT_MAX, 1).H(); },
                     "Overflow computing rectangle height"},
        OverflowCase{"width", [] { (void)raw(0, -1, 1, INT_MAX).W(); },
                     "Overflow computing rectangle width"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Rect, IntersectionOfDisjointRectanglesIsEmpty) {
    EXPECT_TRUE((dng_rect(0, 0, 10, 10) & dng_rect(20, 20, 30, 30)).IsEmpty());
    // The expected edges are the larger top and left and the smaller bottom and right: max(0,5)=5,
    // max(0,2)=2, min(10,30)=10, min(10,8)=8.
    EXPECT_EQ(dng_rect(0, 0, 10, 10) & dng_rect(5, 2, 30, 8), dng_rect(5, 2, 10, 8));
}

TEST(Rational, ValidityAndValue) {
    EXPECT_TRUE(dng_urational(1, 0).NotValid());
    EXPECT_DOUBLE_EQ(dng_urational(133, 100).As_real64(), 1.33);
    EXPECT_DOUBLE_EQ(dng_srational(-1, 3).As_real64(), -1.0 / 3.0);

    dng_urational u;
    // 0.6 at denominator 100 gives numerator 60, just as -2.5 at denominator 10 gives -25 further
    // down.
    u.Set_real64(0.6, 100);
    EXPECT_EQ(u, dng_urational(60, 100));
    u.Set_real64(1e12, 1);
    EXPECT_EQ(u.n, 0xFFFFFFFFu); // saturates instead of wrapping
    dng_srational s;
    s.Set_real64(-2.5, 10);
    EXPECT_EQ(s, dng_srational(-25, 10));
}

TEST(Exception, EmptyTextTakesStandardTextOfCode) {
    const dng_exception e(dng_error_memory);
    EXPECT_EQ(e.ErrorCode(), dng_error_memory);
    EXPECT_STREQ(e.what(), "Out of memory");
}

} // namespace
