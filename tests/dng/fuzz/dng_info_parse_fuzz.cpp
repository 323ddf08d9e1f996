// Fuzz target: dng_info::Parse over arbitrary bytes. A parse may succeed or throw dng_exception;
// any other exception, a crash or a sanitizer report is a finding.

#include "dng/dng_exceptions.h"
#include "dng/dng_info.h"
#include "dng/dng_stream.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        return 0;
    dng_stream stream(data, static_cast<std::uint32_t>(size));
    dng_info info;
    try {
        info.Parse(stream);
    } catch (const dng_exception&) {
        return 0;
    }
    // A parse that returns must hand over its EXIF.
    if (info.fExif == nullptr)
        __builtin_trap();
    return 0;
}
