// Fuzz target for the TIFF walker: IFD chains, sub-directories, maker notes and the typed value
// accessors of every entry found.

#include "raw/container/tiff_directory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const raw::ByteView file(data, size);
    std::size_t reported = 0;
    try {
        const raw::TiffTree tree = raw::TiffParser(file, [&](const raw::TagReport& r) {
                                       reported += r.count != 0;
                                       (void)file.clip(r.valueOffset, r.count);
                                   }).parse(0);
        for (const raw::TiffDirectory* dir : tree.allDirectories()) {
            for (const raw::TiffEntry& e : dir->entries) {
                try {
                    (void)e.text();
                    (void)e.u32(0);
                    (void)e.real(e.count > 0 ? e.count - 1 : 0);
                    (void)e.i32(0);
                } catch (const raw::RawError&) {
                }
            }
        }
    } catch (const raw::RawError&) {
    }
    return 0;
}
