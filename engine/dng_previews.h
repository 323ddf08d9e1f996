#pragma once
// Turns the camera's embedded JPEG into the DNG's previews: the JPEG as it is or re-encoded in
// grey, and an uncompressed thumbnail 256 pixels on its longer side. One call per output file on
// the worker's thread; the previews are handed to the list, which owns them.

#include <QByteArray>
#include <QSize>

#include <cstdint>

class dng_host;
class dng_preview_list;

// Grey value of an 8-bit RGB pixel: (21 R + 72 G + 7 B) / 100, truncated.
inline std::uint8_t greyValue(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((21u * red + 72u * green + 7u * blue) / 100u);
}

// Appends the JPEG preview and, for pictures larger than 256 pixels, the thumbnail to previews.
// Nothing is added for fewer than 16 bytes, undecodable bytes or a picture narrower or lower
// than 128 pixels. The kind follows JobConvertPreview and JobMonochromePreview of flags.
// Toolkit exceptions (memory, rectangle overflow) pass to the caller.
void addPreviews(dng_preview_list& previews, const QByteArray& jpeg, int flags, dng_host& host);

// Size of the thumbnail of a width x height picture: 256 pixels along the width when it is the
// larger side, else along the height, the other side in proportion, rounded as Qt's fast
// scaling of the whole picture rounds it.
QSize thumbnailSize(int width, int height);
