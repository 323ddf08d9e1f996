/*
 * Turns the fields of a dng_exif into TIFF entries for three directories: the IFD0 text and date
 * fields, the Exif IFD and the GPS IFD. Small helpers in the anonymous namespace each add one
 * entry only when the source value is set, meaning non-empty text, a rational that passes IsValid,
 * or an engaged optional. addDate splits one time stamp across a date tag and its sub-second and
 * offset tags. The caller owns the IFD0 builder, while buildExifIfd and buildGpsIfd return new
 * builders by value.
 */
#include "exif_tags.h"

#include "dng/dng_exif.h"
#include "dng/dng_tag_types.h"

namespace dng_detail {

namespace {

// Tag numbers of the IFD0, Exif IFD and GPS IFD fields written here.
enum : std::uint16_t {
    kImageDescription = 270, kMake = 271, kModel = 272, kSoftware = 305, kDateTime = 306,
    kArtist = 315, kCopyright = 33432,
    kExposureTime = 33434, kFNumber = 33437, kExposureProgram = 34850, kISOSpeedRatings = 34855,
    kSensitivityType = 34864, kRecommendedExposureIndex = 34866, kISOSpeed = 34867,
    kExifVersion = 36864, kDateTimeOriginal = 36867, kDateTimeDigitized = 36868,
    kOffsetTime = 36880, kOffsetTimeOriginal = 36881, kOffsetTimeDigitized = 36882,
    kShutterSpeedValue = 37377, kApertureValue = 37378, kExposureBiasValue = 37380,
    kMaxApertureValue = 37381, kMeteringMode = 37383, kFlash = 37385, kFocalLength = 37386,
    kSubSecTime = 37520, kSubSecTimeOriginal = 37521, kSubSecTimeDigitized = 37522,
    kExposureMode = 41986, kWhiteBalance = 41987, kFocalLengthIn35mmFilm = 41989,
    kBodySerialNumber = 42033, kLensSpecification = 42034, kLensMake = 42035, kLensModel = 42036,
    kLensSerialNumber = 42037,
    kGPSVersionID = 0, kGPSLatitudeRef = 1, kGPSLatitude = 2, kGPSLongitudeRef = 3,
    kGPSLongitude = 4, kGPSAltitudeRef = 5, kGPSAltitude = 6, kGPSTimeStamp = 7,
    kGPSImgDirectionRef = 16, kGPSImgDirection = 17, kGPSMapDatum = 18, kGPSDateStamp = 29
};

// Empty text is skipped rather than written as a lone NUL terminator.
void addText(IfdBuilder& ifd, std::uint16_t tag, const dng_string& text) {
    if (!text.IsEmpty())
        ifd.addAscii(tag, text.str());
}

// A rational that fails IsValid adds nothing, and the same holds for the signed form below.
void addRational(IfdBuilder& ifd, std::uint16_t tag, const dng_urational& value) {
    if (value.IsValid())
        ifd.addRational(tag, value);
}

void addSRational(IfdBuilder& ifd, std::uint16_t tag, const dng_srational& value) {
    if (value.IsValid())
        ifd.addSRational(tag, value);
}

// Only std::nullopt counts as unset, so an engaged 0 is still written.
void addShort(IfdBuilder& ifd, std::uint16_t tag, const std::optional<std::uint16_t>& value) {
    if (value)
        ifd.addShort(tag, *value);
}

void addLong(IfdBuilder& ifd, std::uint16_t tag, const std::optional<std::uint32_t>& value) {
    if (value)
        ifd.addLong(tag, *value);
}

// A time stamp: the date and time in `dateTag`, its sub-second digits and its UTC offset in the
// Exif IFD.
void addDate(IfdBuilder& dateIfd, IfdBuilder& exifIfd, const dng_date_time_info& info,
             std::uint16_t dateTag, std::uint16_t subSecTag, std::uint16_t offsetTag) {
    // An invalid time stamp writes none of its three tags, even if it carries sub-seconds or a
    // zone.
    if (info.NotValid())
        return;
    // The date and its companion tags take separate builders so they could go to different
    // directories, but both calls in this file pass the Exif IFD for both.
    dateIfd.addAscii(dateTag, info.Encode_EXIF());
    if (!info.Subseconds().IsEmpty())
        exifIfd.addAscii(subSecTag, info.Subseconds().str());
    if (info.HasZone())
        exifIfd.addAscii(offsetTag, info.OffsetTime());
}

// Example: {24/1, unset, 4/1, unset} is written as the four rationals 24/1, 0/1, 4/1, 0/1. An
// unset first entry drops the whole tag, even if later entries are set.
template <std::size_t N>
void addRationalArray(IfdBuilder& ifd, std::uint16_t tag, const std::array<dng_urational, N>& values) {
    // All entries of the array are written once the first one is set; unset ones as 0/1 so
    // that no reader divides by zero.
    if (!values[0].IsValid())
        return;
    std::vector<dng_urational> out;
    for (const auto& v : values)
        out.push_back(v.IsValid() ? v : dng_urational(0, 1));
    // The entry's count is always N, because every slot gets a value.
    ifd.addRationals(tag, out);
}

} // namespace

// Fills only the IFD0 side; DateTime's sub-seconds and offset are added by buildExifIfd, so both
// functions are needed for a complete DateTime.
void addExifIfd0Tags(IfdBuilder& ifd0, const dng_exif& exif) {
    addText(ifd0, kImageDescription, exif.fImageDescription);
    addText(ifd0, kMake, exif.fMake);
    addText(ifd0, kModel, exif.fModel);
    addText(ifd0, kSoftware, exif.fSoftware);
    addText(ifd0, kArtist, exif.fArtist);
    addText(ifd0, kCopyright, exif.fCopyright);
    // DateTime is written directly here instead of through addDate because its companion tags
    // belong to a builder this function does not receive.
    if (exif.fDateTime.IsValid())
        ifd0.addAscii(kDateTime, exif.fDateTime.Encode_EXIF());
}

// ExifVersion is written unconditionally, so the returned builder is never empty; every other tag
// follows only when set.
IfdBuilder buildExifIfd(const dng_exif& exif) {
    IfdBuilder ifd;
    // The offset tags came with EXIF 2.31; without them the file claims 2.30.
    const bool hasOffsets = exif.fDateTime.HasZone() || exif.fDateTimeOriginal.HasZone() ||
                            exif.fDateTimeDigitized.HasZone();
    // Example: a zone on DateTimeOriginal alone, with none on the other two dates, still gives
    // "0231".
    const char* version = hasOffsets ? "0231" : "0230";
    // The four characters are written without their NUL and typed UNDEFINED, so addAscii's
    // escaping and terminator do not apply.
    ifd.addBytes(kExifVersion, ttUndefined, reinterpret_cast<const std::uint8_t*>(version), 4);

    // DateTime itself lives in IFD0; its sub-seconds and offset live here.
    if (exif.fDateTime.IsValid()) {
        // These two tags are nested under the IsValid check, which matches addDate's rule that an
        // invalid date writes no companions.
        if (!exif.fDateTime.Subseconds().IsEmpty())
            ifd.addAscii(kSubSecTime, exif.fDateTime.Subseconds().str());
        if (exif.fDateTime.HasZone())
            ifd.addAscii(kOffsetTime, exif.fDateTime.OffsetTime());
    }
    // The same builder is passed twice because these dates and their companion tags all sit in the
    // Exif IFD.
    addDate(ifd, ifd, exif.fDateTimeOriginal, kDateTimeOriginal, kSubSecTimeOriginal, kOffsetTimeOriginal);
    addDate(ifd, ifd, exif.fDateTimeDigitized, kDateTimeDigitized, kSubSecTimeDigitized,
            kOffsetTimeDigitized);

    // The order of the adds does not matter, since IfdBuilder::write sorts entries by tag.
    addRational(ifd, kExposureTime, exif.fExposureTime);
    addRational(ifd, kFNumber, exif.fFNumber);
    addShort(ifd, kExposureProgram, exif.fExposureProgram);
    addShort(ifd, kISOSpeedRatings, exif.fISOSpeedRatings);
    addShort(ifd, kSensitivityType, exif.fSensitivityType);
    // These two go through addLong because their optionals hold 32-bit values; the other counts
    // here are SHORT.
    addLong(ifd, kRecommendedExposureIndex, exif.fRecommendedExposureIndex);
    addLong(ifd, kISOSpeed, exif.fISOSpeed);
    // Shutter speed and exposure bias are signed rationals, since these APEX values can be
    // negative.
    addSRational(ifd, kShutterSpeedValue, exif.fShutterSpeedValue);
    addRational(ifd, kApertureValue, exif.fApertureValue);
    addSRational(ifd, kExposureBiasValue, exif.fExposureBiasValue);
    addRational(ifd, kMaxApertureValue, exif.fMaxApertureValue);
    addShort(ifd, kMeteringMode, exif.fMeteringMode);
    addShort(ifd, kFlash, exif.fFlash);
    addRational(ifd, kFocalLength, exif.fFocalLength);
    addShort(ifd, kExposureMode, exif.fExposureMode);
    addShort(ifd, kWhiteBalance, exif.fWhiteBalance);
    addShort(ifd, kFocalLengthIn35mmFilm, exif.fFocalLengthIn35mmFilm);
    addText(ifd, kBodySerialNumber, exif.fBodySerialNumber);
    addRationalArray(ifd, kLensSpecification, exif.fLensSpecification);
    addText(ifd, kLensMake, exif.fLensMake);
    addText(ifd, kLensModel, exif.fLensModel);
    addText(ifd, kLensSerialNumber, exif.fLensSerialNumber);
    return ifd;
}

// An EXIF without GPS data yields an empty builder, which IfdBuilder::empty() reports.
IfdBuilder buildGpsIfd(const dng_exif& exif) {
    IfdBuilder ifd;
    if (!exif.HasGPS())
        return ifd;
    std::vector<std::uint8_t> version(exif.fGPSVersionID.begin(), exif.fGPSVersionID.end());
    if (version == std::vector<std::uint8_t>{0, 0, 0, 0})
        version = {2, 2, 0, 0};
    ifd.addBytes(kGPSVersionID, ttByte, version);
    addText(ifd, kGPSLatitudeRef, exif.fGPSLatitudeRef);
    addRationalArray(ifd, kGPSLatitude, exif.fGPSLatitude);
    addText(ifd, kGPSLongitudeRef, exif.fGPSLongitudeRef);
    addRationalArray(ifd, kGPSLongitude, exif.fGPSLongitude);
    // AltitudeRef is one BYTE, written only when the optional is engaged; a 0 is written like any
    // other value.
    if (exif.fGPSAltitudeRef)
        ifd.addBytes(kGPSAltitudeRef, ttByte, std::vector<std::uint8_t>{*exif.fGPSAltitudeRef});
    addRational(ifd, kGPSAltitude, exif.fGPSAltitude);
    // GPSTimeStamp gets the same fill-unset-entries-with-0/1 handling as the coordinates.
    addRationalArray(ifd, kGPSTimeStamp, exif.fGPSTimeStamp);
    addText(ifd, kGPSImgDirectionRef, exif.fGPSImgDirectionRef);
    addRational(ifd, kGPSImgDirection, exif.fGPSImgDirection);
    addText(ifd, kGPSMapDatum, exif.fGPSMapDatum);
    addText(ifd, kGPSDateStamp, exif.fGPSDateStamp);
    return ifd;
}

} // namespace dng_detail
