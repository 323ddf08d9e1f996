#pragma once
// dng_negative: everything the writer needs to describe the raw image of a DNG: scale, active
// area, crop, levels, rendering hints, names, private data, the metadata and the stage-1 image
// (owned while set). One owner; not shared between threads.

#include "dng_image.h"
#include "dng_memory.h"
#include "dng_metadata.h"
#include "dng_point.h"
#include "dng_rational.h"
#include "dng_rect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class dng_negative {
public:
    dng_negative();
    ~dng_negative();
    dng_negative(const dng_negative&) = delete;
    dng_negative& operator=(const dng_negative&) = delete;

    // Horizontal and vertical scale from stored to square pixels (DefaultScale).
    void SetDefaultScale(const dng_urational& scaleH, const dng_urational& scaleV);
    const dng_urational& DefaultScaleH() const { return m_defaultScaleH; }
    const dng_urational& DefaultScaleV() const { return m_defaultScaleV; }

    // The part of the stored image that holds picture data (ActiveArea); empty means all of it.
    void SetActiveArea(const dng_rect& area) { m_activeArea = area; }
    const dng_rect& ActiveArea() const { return m_activeArea; }

    void SetColorChannels(std::uint32_t channels) { m_colorChannels = channels; }
    std::uint32_t ColorChannels() const { return m_colorChannels; }

    // Crop relative to the active area (DefaultCropOrigin, DefaultCropSize); a size with a zero
    // denominator is not set and is left out of the file.
    void SetDefaultCropOrigin(const dng_urational& originH, const dng_urational& originV);
    void SetDefaultCropSize(const dng_urational& sizeH, const dng_urational& sizeV);
    const dng_urational& DefaultCropOriginH() const { return m_cropOriginH; }
    const dng_urational& DefaultCropOriginV() const { return m_cropOriginV; }
    const dng_urational& DefaultCropSizeH() const { return m_cropSizeH; }
    const dng_urational& DefaultCropSizeV() const { return m_cropSizeV; }

    void SetOriginalDefaultCropSize(const dng_urational& sizeH, const dng_urational& sizeV);
    const dng_urational& OriginalDefaultCropSizeH() const { return m_originalCropSizeH; }
    const dng_urational& OriginalDefaultCropSizeV() const { return m_originalCropSizeV; }
    // v = height, h = width; (0, 0) is not set.
    void SetOriginalDefaultFinalSize(const dng_point& size) { m_originalDefaultFinalSize = size; }
    void SetOriginalBestQualityFinalSize(const dng_point& size) { m_originalBestQualityFinalSize = size; }
    const dng_point& OriginalDefaultFinalSize() const { return m_originalDefaultFinalSize; }
    const dng_point& OriginalBestQualityFinalSize() const { return m_originalBestQualityFinalSize; }

    // Levels. `plane` -1 means every plane; the negative has one plane per colour channel.
    void SetWhiteLevel(std::uint32_t white, std::int32_t plane = -1);
    // One black level for every sample (BlackLevel with a 1 x 1 pattern).
    void SetBlackLevel(double black, std::int32_t plane = -1);
    // Four black levels of a 2 x 2 pattern, row by row (BlackLevelRepeatDim 2 x 2).
    void SetQuadBlacks(double black0, double black1, double black2, double black3,
                       std::int32_t plane = -1);
    std::uint32_t WhiteLevel(std::uint32_t plane = 0) const;
    // 0 when no black is set, 1 for one level, 4 for a 2 x 2 pattern.
    std::uint32_t BlackLevelCount() const { return m_blackCount; }
    double BlackLevel(std::uint32_t index) const { return m_black.at(index); }

    // Name of the source file, stored as its UTF-8 bytes (OriginalRawFileName).
    void SetOriginalRawFileName(const char* name) { m_originalRawFileName = name != nullptr ? name : ""; }
    const std::string& OriginalRawFileName() const { return m_originalRawFileName; }

    void SetNoiseReductionApplied(const dng_urational& value) { m_noiseReductionApplied = value; }
    const dng_urational& NoiseReductionApplied() const { return m_noiseReductionApplied; }
    // Stored with denominator 100.
    void SetBaselineNoise(double noise);
    const dng_urational& BaselineNoiseR() const { return m_baselineNoise; }
    // A zero denominator leaves AntiAliasStrength out of the file.
    void SetAntiAliasStrength(const dng_urational& strength) { m_antiAliasStrength = strength; }
    const dng_urational& AntiAliasStrength() const { return m_antiAliasStrength; }
    // Stored with denominator 100.
    void SetBaselineSharpness(double sharpness);
    const dng_urational& BaselineSharpnessR() const { return m_baselineSharpness; }
    // Stored with denominator 100.
    void SetBaselineExposure(double exposure);
    const dng_srational& BaselineExposureR() const { return m_baselineExposure; }

    // The unique camera model (UniqueCameraModel), UTF-8 as given; the writer stores it as
    // printable ASCII, every other character as its escape.
    void SetModelName(const char* name) { m_modelName = name != nullptr ? name : ""; }
    const std::string& ModelName() const { return m_modelName; }

    // The raw image; the negative holds it until ReleaseStage1Image or its destruction.
    void SetStage1Image(std::unique_ptr<dng_image> image) { m_stage1Image = std::move(image); }
    // Gives the image back to the caller; the negative no longer holds one.
    std::unique_ptr<dng_image> ReleaseStage1Image() { return std::move(m_stage1Image); }
    const dng_image* Stage1Image() const { return m_stage1Image.get(); }

    // Private data written as DNGPrivateData ("Adobe", 0, "MakN" ... blocks).
    void SetPrivateData(std::unique_ptr<dng_memory_block> block) { m_privateData = std::move(block); }
    const dng_memory_block* PrivateData() const { return m_privateData.get(); }

    dng_metadata& Metadata() { return m_metadata; }
    const dng_metadata& Metadata() const { return m_metadata; }

private:
    dng_urational m_defaultScaleH{1, 1};
    dng_urational m_defaultScaleV{1, 1};
    dng_rect m_activeArea;
    std::uint32_t m_colorChannels = 1;
    dng_urational m_cropOriginH{0, 1};
    dng_urational m_cropOriginV{0, 1};
    dng_urational m_cropSizeH;
    dng_urational m_cropSizeV;
    dng_urational m_originalCropSizeH;
    dng_urational m_originalCropSizeV;
    dng_point m_originalDefaultFinalSize;
    dng_point m_originalBestQualityFinalSize;
    std::uint32_t m_whiteLevel = 0xFFFF;
    std::array<double, 4> m_black{};
    std::uint32_t m_blackCount = 0;
    std::string m_originalRawFileName;
    dng_urational m_noiseReductionApplied;
    dng_urational m_baselineNoise{1, 1};
    dng_urational m_antiAliasStrength{1, 1};
    dng_urational m_baselineSharpness{1, 1};
    dng_srational m_baselineExposure{0, 1};
    std::string m_modelName;
    std::unique_ptr<dng_image> m_stage1Image;
    std::unique_ptr<dng_memory_block> m_privateData;
    dng_metadata m_metadata;
};
