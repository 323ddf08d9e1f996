// Fuzz target for the raw library's EXIF callback path: the input opened from memory by the
// program's subclass, whose callback stores every EXIF and maker-note tag the parser reports;
// then the embedded JPEG, the shot date and every stored tag read back as the conversion does.

#include "kavorin_exif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Kavorin_EXIF raw;
    raw.setMaxThreads(1);
    if (raw.open_buffer(data, size, Kavorin::kDefaultBufferLimit) != 0)
        return 0;
    raw.unpack_thumb();
    const ExifTagHash& tags = raw.exifStore.tags;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        (void)tagValueKind(tags, it.key());
        (void)tagAsText(tags, it.key());
    }
    (void)captureDateFromExif(tags);
    raw.recycle();
    return 0;
}
