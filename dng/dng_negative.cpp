/*
 * Stores a single-plane negative's crop, scale, level and baseline settings through plain setters;
 * the level setters first check the plane index and reject non-finite or negative black levels, so
 * a rejected call changes no state.
 */
#include "dng_negative.h"

#include "dng_exceptions.h"

#include <cmath>

dng_negative::dng_negative() = default;

dng_negative::~dng_negative() = default;

void dng_negative::SetDefaultScale(const dng_urational& scaleH, const dng_urational& scaleV) {
    m_defaultScaleH = scaleH;
    m_defaultScaleV = scaleV;
}

void dng_negative::SetDefaultCropOrigin(const dng_urational& originH, const dng_urational& originV) {
    m_cropOriginH = originH;
    m_cropOriginV = originV;
}

void dng_negative::SetDefaultCropSize(const dng_urational& sizeH, const dng_urational& sizeV) {
    m_cropSizeH = sizeH;
    m_cropSizeV = sizeV;
}

void dng_negative::SetOriginalDefaultCropSize(const dng_urational& sizeH, const dng_urational& sizeV) {
    m_originalCropSizeH = sizeH;
    m_originalCropSizeV = sizeV;
}

// The negative has one plane (one colour channel), so -1 and 0 address the same levels; any
// other plane does not exist.
static void checkPlane(std::int32_t plane) {
    if (plane != -1 && plane != 0)
        ThrowProgramError("Level for a plane the negative does not have");
}

void dng_negative::SetWhiteLevel(std::uint32_t white, std::int32_t plane) {
    checkPlane(plane);
    m_whiteLevel = white;
}

// The plane argument is ignored, since the negative has only the one plane.
std::uint32_t dng_negative::WhiteLevel(std::uint32_t) const { return m_whiteLevel; }

void dng_negative::SetBlackLevel(double black, std::int32_t plane) {
    checkPlane(plane);
    // isfinite rejects NaN and infinities; NaN would otherwise pass black < 0, because every
    // comparison with NaN is false.
    if (!std::isfinite(black) || black < 0)
        ThrowProgramError("Black level out of range");
    // Unused slots are zeroed, and m_blackCount records how many of the four values are
    // meaningful.
    m_black = {black, 0, 0, 0};
    m_blackCount = 1;
}

void dng_negative::SetQuadBlacks(double black0, double black1, double black2, double black3,
                                 std::int32_t plane) {
    checkPlane(plane);
    // All four values are checked before any is stored, so a bad third value leaves the previous
    // levels and count unchanged.
    for (double b : {black0, black1, black2, black3})
        if (!std::isfinite(b) || b < 0)
            ThrowProgramError("Black level out of range");
    m_black = {black0, black1, black2, black3};
    m_blackCount = 4;
}

void dng_negative::SetBaselineNoise(double noise) { m_baselineNoise.Set_real64(noise, 100); }

void dng_negative::SetBaselineSharpness(double sharpness) { m_baselineSharpness.Set_real64(sharpness, 100); }

void dng_negative::SetBaselineExposure(double exposure) { m_baselineExposure.Set_real64(exposure, 100); }
