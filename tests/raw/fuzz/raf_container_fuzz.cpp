// Fuzz target for the RAF container: header, directory records and the Exif of the embedded JPEG.

#include "raw/container/raf_container.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const raw::ByteView file(data, size);
    try {
        const raw::RafContainer raf = raw::RafContainer::parse(file, [](const raw::TagReport&) {});
        for (const raw::RafRecord& r : raf.records)
            (void)r.data.size();
        if (const auto exif = raf.exifTiffOffset(file))
            raw::TiffParser(file, nullptr).parse(*exif);
    } catch (const raw::RawError&) {
    }
    return 0;
}
