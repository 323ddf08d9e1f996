#pragma once
// The EXIF values of a dng_exif as TIFF entries: the IFD0 text and date fields, the Exif IFD and
// the GPS IFD. Unset fields are left out. Pure functions of their arguments.

#include "ifd_builder.h"

class dng_exif;

namespace dng_detail {

// ImageDescription, Make, Model, Software, DateTime, Artist, Copyright.
void addExifIfd0Tags(IfdBuilder& ifd0, const dng_exif& exif);
// The Exif IFD (always holds at least ExifVersion).
IfdBuilder buildExifIfd(const dng_exif& exif);
// The GPS IFD; empty when the EXIF has no GPS field.
IfdBuilder buildGpsIfd(const dng_exif& exif);

} // namespace dng_detail
