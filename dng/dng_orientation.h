#pragma once
// dng_orientation: how the stored image is turned for display, in the toolkit's numbering
// (0 normal, 1 rotated 90 degrees clockwise, 2 rotated 180 degrees, 3 rotated 90 degrees
// counter-clockwise, 4-7 the same mirrored). A plain value.

#include <cstdint>

class dng_orientation {
public:
    enum : std::uint32_t {
        kNormal = 0,
        kRotate90CW = 1,
        kRotate180 = 2,
        kRotate90CCW = 3,
        kMirror = 4,
        kMirror90CW = 5,
        kMirror180 = 6,
        kMirror90CCW = 7
    };

    dng_orientation() = default;
    explicit dng_orientation(std::uint32_t adobe) : m_adobe(adobe <= 7 ? adobe : kNormal) {}

    static dng_orientation Normal() { return dng_orientation(kNormal); }
    static dng_orientation Rotate90CW() { return dng_orientation(kRotate90CW); }
    static dng_orientation Rotate180() { return dng_orientation(kRotate180); }
    static dng_orientation Rotate90CCW() { return dng_orientation(kRotate90CCW); }
    // From the toolkit's number; values above 7 give Normal.
    static dng_orientation AdobeToDNG(std::uint32_t adobe) { return dng_orientation(adobe); }

    std::uint32_t GetAdobe() const { return m_adobe; }
    // The TIFF Orientation tag value (1 normal, 6 rotate 90 CW, 3 rotate 180, 8 rotate 90 CCW ...).
    std::uint32_t GetTIFF() const;

    bool operator==(const dng_orientation& o) const { return m_adobe == o.m_adobe; }
    bool operator!=(const dng_orientation& o) const { return m_adobe != o.m_adobe; }

private:
    std::uint32_t m_adobe = kNormal;
};
