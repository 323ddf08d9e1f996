// Fuzz target for the preview path: the input's first byte picks the preview kind (the camera's
// JPEG kept, re-encoded in colour or in grey), the rest is the embedded JPEG that is decoded,
// re-encoded and scaled into the DNG's previews.

#include "dng_previews.h"
#include "records.h"

#include "dng/dng_exceptions.h"
#include "dng/dng_host.h"
#include "dng/dng_preview.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 0x7FFFFFFF)
        return 0;
    static const int kKinds[3] = {0, JobConvertPreview, JobConvertPreview | JobMonochromePreview};
    const int flags = kKinds[data[0] % 3];
    const QByteArray jpeg(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    dng_host host;
    dng_preview_list previews;
    try {
        addPreviews(previews, jpeg, flags, host);
    } catch (const dng_exception&) {
        // Toolkit errors (memory, rectangle overflow) reach the writer's caller as code 18.
    }
    return 0;
}
