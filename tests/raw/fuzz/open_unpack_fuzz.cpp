// Fuzz target for the whole library path from memory: open (with an EXIF callback that reads
// every value), the embedded JPEG, unpack and the colour layout. The input is read in small
// chunks (16 to 2048 bytes, chosen by its length), so that the parsers' reads cross chunk edges.

#include "raw/io/source_reader.h"
#include "raw/kavorin.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
void readEveryValue(void*, int, int, int count, unsigned, Kavorin_abstract_datastream* stream, std::int64_t) {
    std::vector<std::uint8_t> buffer(count > 0 && count < 65536 ? static_cast<std::size_t>(count) : 16);
    stream->read(buffer.data(), 1, buffer.size());
    stream->get_char();
    stream->seek(-1, 1);
    (void)stream->tell();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    raw::SourceReader::setChunkSizeForTesting(std::size_t(16) << (size % 8));
    Kavorin raw;
    raw.setMaxThreads(2);
    raw.set_exifparser_handler(&readEveryValue, nullptr);
    if (raw.open_buffer(data, size, Kavorin::kDefaultBufferLimit) != 0)
        return 0;
    raw.unpack_thumb();
    if (raw.unpack() == 0 && raw.frameSamples != nullptr) {
        volatile std::uint16_t last = raw.frameSamples[std::size_t(raw.frameRows) * raw.frameColumns - 1];
        (void)last;
    }
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            (void)raw.COLOR(r, c);
    return 0;
}
