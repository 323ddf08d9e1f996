#pragma once
// dng_point: a vertical/horizontal pair of signed 32-bit numbers (row v, column h). A plain value.

#include <cstdint>

class dng_point {
public:
    std::int32_t v = 0;
    std::int32_t h = 0;

    dng_point() = default;
    dng_point(std::int32_t vv, std::int32_t hh) : v(vv), h(hh) {}

    bool operator==(const dng_point& other) const { return v == other.v && h == other.h; }
    bool operator!=(const dng_point& other) const { return !(*this == other); }
};
