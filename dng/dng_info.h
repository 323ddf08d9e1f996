#pragma once
// dng_info: reads the EXIF of a TIFF-based file (IFD0, the Exif IFD and the GPS IFD) from a
// dng_stream into a dng_exif that the caller takes over. One parse per object; not synchronised.

#include "dng/dng_exif.h"

#include <cstdint>
#include <memory>

class dng_host;
class dng_stream;

class dng_info {
public:
    dng_info();
    ~dng_info();
    dng_info(const dng_info&) = delete;
    dng_info& operator=(const dng_info&) = delete;

    // Parses the TIFF structure that starts at byte 0 of the stream; offsets in it count from
    // there. Throws dng_exception (dng_error_bad_format) when the stream is not a classic TIFF
    // ("II" or "MM" with 42), and when it is damaged: an IFD of IFD0, the Exif IFD or the GPS IFD,
    // or the value of any of their entries, lies outside the stream. Nothing from the file is
    // trusted: every offset and count is checked against the stream's length before it is used.
    // An entry whose type or count is not the one EXIF gives its tag, and a coded value its
    // tag does not list (a WhiteBalance of 7, a GPSLatitudeRef of "Q"), is left out.
    // The stream's read position is left undefined. The EXIF object comes from the host's
    // Make_dng_exif; the overload without a host uses a plain dng_host.
    void Parse(dng_host& host, dng_stream& stream);
    void Parse(dng_stream& stream);

    // The parsed EXIF after a successful Parse, else null. Take it with std::move.
    std::unique_ptr<dng_exif> fExif;
    // Byte order of the parsed TIFF structure.
    bool fBigEndian = false;
};
