// Fuzz target for the JPEG EXIF reader: the input as a whole JPEG and as an EXIF segment, then
// every stored tag read back through the accessors the conversion uses.

#include "jpeg_exif_info.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

void readEveryTag(const JpegExifInfo& info) {
    for (auto it = info.tags.cbegin(); it != info.tags.cend(); ++it) {
        (void)tagValueKind(info.tags, it.key());
        (void)tagAsText(info.tags, it.key());
        (void)tagText(info.tags, it.key());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > std::numeric_limits<quint32>::max())
        return 0;
    const auto length = static_cast<quint32>(size);
    JpegExifInfo jpeg;
    jpeg.parseJpeg(data, length);
    readEveryTag(jpeg);
    JpegExifInfo segment;
    segment.parseExifSegment(data, length);
    readEveryTag(segment);
    return 0;
}
