#pragma once
// The data of a preview (the JPEG stream of a dng_jpeg_preview, or the 8-bit samples of a
// dng_image_preview as one interleaved strip) and its directory entries.

#include "ifd_builder.h"

class dng_preview;
class dng_stream;

namespace dng_detail {

// Adds the preview's image entries (size, samples, compression, its one strip at
// `dataOffset`) to `ifd`; throws for a preview that cannot be written. NewSubFileType is the
// caller's. The entries' sizes do not depend on the offset.
void addPreviewTags(const dng_preview& preview, std::uint32_t dataOffset, IfdBuilder& ifd);
// Writes the preview's data at the stream's position (made even first); returns its offset.
std::uint32_t writePreviewData(dng_stream& stream, const dng_preview& preview);

} // namespace dng_detail
