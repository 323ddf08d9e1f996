#pragma once
// dng_exif: the camera's EXIF values that a converted file carries on: the TIFF fields of IFD0,
// the Exif IFD and the GPS IFD, as plain public fields for the readers and writers of this toolkit.
// A plain value type: copyable, not synchronised; one owner at a time (a parse, then a conversion).
//
// "Not set" is an empty dng_string, a rational with denominator 0, an invalid dng_date_time_info,
// an empty std::optional, or an all-zero GPS version. A writer leaves unset fields out of the file.
// Each field names its TIFF tag (decimal) and the IFD it belongs to.
// Texts are UTF-8; a writer stores them in ASCII fields as printable ASCII with escapes.

#include "dng/dng_date_time.h"
#include "dng/dng_rational.h"
#include "dng/dng_string.h"

#include <array>
#include <cstdint>
#include <optional>

class dng_exif {
public:
    // --- IFD0 ---------------------------------------------------------------------------------
    dng_string fImageDescription; // 270 ImageDescription
    dng_string fMake;             // 271 Make
    dng_string fModel;            // 272 Model
    dng_string fSoftware;         // 305 Software
    dng_string fArtist;           // 315 Artist
    dng_string fCopyright;        // 33432 Copyright
    // 306 DateTime, with 37520 SubSecTime and 36880 OffsetTime (both in the Exif IFD).
    dng_date_time_info fDateTime;

    // --- Exif IFD -----------------------------------------------------------------------------
    // 36867 DateTimeOriginal, 37521 SubSecTimeOriginal, 36881 OffsetTimeOriginal.
    dng_date_time_info fDateTimeOriginal;
    // 36868 DateTimeDigitized, 37522 SubSecTimeDigitized, 36882 OffsetTimeDigitized.
    dng_date_time_info fDateTimeDigitized;

    dng_urational fExposureTime;                    // 33434 ExposureTime, seconds
    dng_urational fFNumber;                         // 33437 FNumber
    std::optional<std::uint16_t> fExposureProgram;  // 34850 ExposureProgram
    std::optional<std::uint16_t> fISOSpeedRatings;  // 34855 ISOSpeedRatings (first value)
    std::optional<std::uint16_t> fSensitivityType;  // 34864 SensitivityType
    std::optional<std::uint32_t> fRecommendedExposureIndex; // 34866 RecommendedExposureIndex
    std::optional<std::uint32_t> fISOSpeed;         // 34867 ISOSpeed
    dng_srational fShutterSpeedValue;               // 37377 ShutterSpeedValue, APEX Tv
    dng_urational fApertureValue;                   // 37378 ApertureValue, APEX Av
    dng_srational fExposureBiasValue;               // 37380 ExposureBiasValue, EV
    dng_urational fMaxApertureValue;                // 37381 MaxApertureValue, APEX Av
    std::optional<std::uint16_t> fMeteringMode;     // 37383 MeteringMode
    std::optional<std::uint16_t> fFlash;            // 37385 Flash (bit field; 0 = did not fire)
    dng_urational fFocalLength;                     // 37386 FocalLength, mm
    std::optional<std::uint16_t> fExposureMode;     // 41986 ExposureMode
    std::optional<std::uint16_t> fWhiteBalance;     // 41987 WhiteBalance
    std::optional<std::uint16_t> fFocalLengthIn35mmFilm; // 41989 FocalLengthIn35mmFilm, mm
    dng_string fBodySerialNumber;                   // 42033 BodySerialNumber
    // 42034 LensSpecification: minimum and maximum focal length (mm), then the minimum f-number
    // at each of them. Set when the first entry is valid.
    std::array<dng_urational, 4> fLensSpecification;
    dng_string fLensMake;         // 42035 LensMake
    dng_string fLensModel;        // 42036 LensModel
    dng_string fLensSerialNumber; // 42037 LensSerialNumber

    // --- GPS IFD ------------------------------------------------------------------------------
    std::array<std::uint8_t, 4> fGPSVersionID{};  // 0 GPSVersionID (2.2.0.0 ...); zeros = not set
    dng_string fGPSLatitudeRef;                   // 1 "N" or "S"
    std::array<dng_urational, 3> fGPSLatitude;    // 2 degrees, minutes, seconds
    dng_string fGPSLongitudeRef;                  // 3 "E" or "W"
    std::array<dng_urational, 3> fGPSLongitude;   // 4 degrees, minutes, seconds
    std::optional<std::uint8_t> fGPSAltitudeRef;  // 5 0 = above sea level, 1 = below
    dng_urational fGPSAltitude;                   // 6 metres
    std::array<dng_urational, 3> fGPSTimeStamp;   // 7 UTC hours, minutes, seconds
    dng_string fGPSImgDirectionRef;               // 16 "T" (true) or "M" (magnetic)
    dng_urational fGPSImgDirection;               // 17 degrees
    dng_string fGPSMapDatum;                      // 18 e.g. "WGS-84"
    dng_string fGPSDateStamp;                     // 29 UTC date "YYYY:MM:DD"

    // True when any GPS field is set: the writer then adds a GPS IFD (with a version, 2.2.0.0
    // when the source gave none).
    bool HasGPS() const;

    // The exposure time in seconds, with the APEX shutter-speed value -log2(t) beside it. With
    // snap, a time within 2 % of a standard camera speed (30 s ... 1/32000 s in third and half
    // stops) is stored as that speed (0.0025 -> 1/400, 0.3 -> 3/10, 3.2 -> 16/5); without a close
    // speed, or without snap, a time below 1 s is kept as 1/N when 1/t is within 0.1 % of an
    // integer N, else to a millionth of a second, and a longer one to a tenth of a second. A time
    // that is not a positive finite number clears both fields.
    void SetExposureTime(double seconds, bool snap = true);

    // The f-number to a hundredth (5.6 -> 28/5, 22 -> 22/1), with the APEX aperture value
    // 2 log2(N) beside it (left unset below f/1, where it would be negative). A value that is not
    // a positive finite number clears both fields.
    void SetFNumber(double fNumber);

    // Sets the file's date and time and the original and digitized dates to one moment: used
    // when the capture time is the only date known, so the shot date survives in every field.
    void UpdateDateTime(const dng_date_time_info& dateTime);
};
