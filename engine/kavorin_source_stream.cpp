/*
 * Answers the DNG toolkit's length and read requests from the borrowed Kavorin object's
 * source_size and read_source. A negative size or read result becomes a read-file error, and a
 * short read becomes end of file.
 */
#include "kavorin_source_stream.h"

#include "dng/dng_exceptions.h"
#include "raw/kavorin.h"

#include <cstdint>
#include <limits>

KavorinSourceStream::KavorinSourceStream(Kavorin& source, std::uint32_t bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize), m_source(source) {}

std::uint64_t KavorinSourceStream::DoGetLength() {
    const std::int64_t size = m_source.source_size();
    if (size < 0)
        ThrowReadFile("no input is open");
    return static_cast<std::uint64_t>(size);
}

void KavorinSourceStream::DoRead(void* data, std::uint32_t count, std::uint64_t offset) {
    // read_source takes a signed 64-bit offset, so a larger offset lies past any input and is
    // reported as end of file.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        ThrowEndOfFile();
    const std::int64_t got = m_source.read_source(static_cast<std::int64_t>(offset), data, count);
    if (got < 0)
        ThrowReadFile(m_source.lastError());
    if (static_cast<std::uint64_t>(got) != count)
        ThrowEndOfFile();
}
