#pragma once
// dng_image_writer: writes a dng_negative with its metadata and previews as a DNG file (TIFF,
// little-endian) to a stream. Stateless; one call per file. Compression of the raw tiles runs as
// an area task through the host, so a threaded host compresses on several threads; the bytes
// written never depend on the thread count.

#include <cstdint>

class dng_host;
class dng_metadata;
class dng_negative;
class dng_preview_list;
class dng_stream;

// DNG versions as four bytes in one number (1.4.0.0 = 0x01040000).
constexpr std::uint32_t dngVersion_1_0_0_0 = 0x01000000;
constexpr std::uint32_t dngVersion_1_1_0_0 = 0x01010000;
constexpr std::uint32_t dngVersion_1_4_0_0 = 0x01040000;
constexpr std::uint32_t dngVersion_Current = dngVersion_1_4_0_0;

class dng_image_writer {
public:
    dng_image_writer() = default;
    virtual ~dng_image_writer() = default;
    dng_image_writer(const dng_image_writer&) = delete;
    dng_image_writer& operator=(const dng_image_writer&) = delete;

    // Writes the negative's stage-1 image (one plane of ttShort or ttFloat) as the raw image of
    // a DNG 1.4 file with one colour channel (LinearRaw). Compressed: lossless JPEG tiles for
    // 16-bit samples, deflate tiles with the floating-point predictor for floats; uncompressed:
    // strips. The EXIF comes from `metadata`. The first image preview of `previewList` (may be
    // null) becomes the thumbnail in IFD0, the other previews follow the raw image as
    // sub-directories. DNGBackwardVersion is the lowest version the file needs; when that is
    // above `maxBackwardVersion` nothing is written and dng_error_unsupported_dng is raised.
    // Other failures raise dng_exception (the stream may then hold a partial file).
    void WriteDNG(dng_host& host, dng_stream& stream, const dng_negative& negative,
                  const dng_metadata& metadata, const dng_preview_list* previewList = nullptr,
                  std::uint32_t maxBackwardVersion = dngVersion_Current, bool uncompressed = false);
};
