/*
 * Reads and writes bytes through one buffer over storage reached by DoRead, DoWrite, DoGetLength
 * and DoSetLength, which here serve a caller's memory and refuse writes. The buffer mirrors
 * m_bufferStart to m_bufferEnd: read-ahead when clean, bytes not yet stored when m_bufferDirty is
 * set, which Flush passes to storageWrite. Get flushes before reading and Put drops read-ahead
 * before buffering, so the buffer never mixes both. Multi-byte values are split into or built from
 * bytes in the order m_bigEndian selects.
 */
#include "dng_stream.h"

#include "dng_abort_sniffer.h"
#include "dng_exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

// A memory stream reads the caller's bytes in place and is read-only; a null buffer is accepted
// only with count 0.
dng_stream::dng_stream(const void* data, std::uint32_t count, std::uint64_t offsetInOriginalFile)
    : m_offsetInOriginalFile(offsetInOriginalFile),
      m_memoryData(static_cast<const std::uint8_t*>(data)), m_memoryCount(count),
      m_readOnly(true), m_buffer(kDefaultBufferSize) {
    if (data == nullptr && count != 0)
        ThrowProgramError("dng_stream over a null buffer");
}

dng_stream::dng_stream(dng_abort_sniffer* sniffer, std::uint32_t bufferSize,
                       std::uint64_t offsetInOriginalFile)
    : m_sniffer(sniffer), m_offsetInOriginalFile(offsetInOriginalFile),
      m_buffer(std::max<std::uint32_t>(bufferSize, 64)) {}

dng_stream::~dng_stream() = default;

std::uint64_t dng_stream::DoGetLength() { return m_memoryCount; }

void dng_stream::DoRead(void* data, std::uint32_t count, std::uint64_t offset) {
    // Two comparisons, so offset + count is never formed and cannot wrap.
    if (offset > m_memoryCount || count > m_memoryCount - offset)
        ThrowEndOfFile();
    std::memcpy(data, m_memoryData + offset, count);
}

void dng_stream::DoSetLength(std::uint64_t) { ThrowWriteFile("Stream is read-only"); }

void dng_stream::DoWrite(const void*, std::uint32_t, std::uint64_t) {
    ThrowWriteFile("Stream is read-only");
}

std::uint64_t dng_stream::Length() {
    // The storage length is asked for once and cached; storageWrite and SetLength keep the cache
    // current.
    if (!m_lengthKnown) {
        m_length = DoGetLength();
        m_lengthKnown = true;
    }
    // Unflushed bytes past the stored end count toward the length.
    return m_bufferDirty ? std::max(m_length, m_bufferEnd) : m_length;
}

std::uint64_t dng_stream::PositionInOriginalFile() const {
    // The invalid-offset sentinel passes through rather than being shifted by the position.
    if (m_offsetInOriginalFile == kDNGStreamInvalidOffset)
        return kDNGStreamInvalidOffset;
    return m_offsetInOriginalFile + m_position;
}

void dng_stream::Skip(std::uint64_t delta) {
    // Seeking past the end is allowed; only wrapping of the 64-bit position is refused.
    if (delta > std::numeric_limits<std::uint64_t>::max() - m_position)
        ThrowEndOfFile();
    m_position += delta;
}

void dng_stream::storageWrite(const void* data, std::uint32_t count, std::uint64_t offset) {
    DoWrite(data, count, offset);
    if (!m_lengthKnown) {
        m_length = DoGetLength();
        m_lengthKnown = true;
    }
    m_length = std::max(m_length, offset + count);
}

void dng_stream::Flush() {
    if (!m_bufferDirty)
        return;
    // Mark clean first: a failed write must not be retried by a later flush of the same bytes.
    m_bufferDirty = false;
    const auto count = static_cast<std::uint32_t>(m_bufferEnd - m_bufferStart);
    const std::uint64_t start = m_bufferStart;
    m_bufferEnd = m_bufferStart;
    storageWrite(m_buffer.data(), count, start);
}

void dng_stream::SetLength(std::uint64_t length) {
    Flush();
    // Any read-ahead is dropped, since the new length may remove the bytes it mirrors.
    m_bufferEnd = m_bufferStart;
    DoSetLength(length);
    m_length = length;
    m_lengthKnown = true;
}

void dng_stream::fillBuffer() {
    const std::uint64_t length = Length();
    const std::uint64_t available = length - m_position; // caller checked m_position < length
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(available, m_buffer.size()));
    // The buffer is marked empty at the position before reading, so a throwing DoRead leaves no
    // stale range; its end is set only after success.
    m_bufferStart = m_position;
    m_bufferEnd = m_position;
    DoRead(m_buffer.data(), count, m_position);
    m_bufferEnd = m_position + count;
}

void dng_stream::Get(void* data, std::uint32_t count) {
    if (count == 0)
        return;
    // Pending writes go out first so the read sees them and the buffer is free for read-ahead.
    Flush();
    const std::uint64_t length = Length();
    // The whole request is checked up front, so a short stream throws before any byte is copied.
    if (m_position > length || count > length - m_position)
        ThrowEndOfFile();
    auto* out = static_cast<std::uint8_t*>(data);
    while (count > 0) {
        // Serve what the buffer holds, send a remainder of at least one buffer straight to
        // storage, otherwise refill and retry.
        if (m_position >= m_bufferStart && m_position < m_bufferEnd) {
            const auto chunk = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(count, m_bufferEnd - m_position));
            std::memcpy(out, m_buffer.data() + (m_position - m_bufferStart), chunk);
            out += chunk;
            count -= chunk;
            m_position += chunk;
        } else if (count >= m_buffer.size()) {
            // Large runs go straight to the caller's memory.
            DoRead(out, count, m_position);
            m_position += count;
            count = 0;
        } else {
            fillBuffer();
        }
    }
}

std::uint8_t dng_stream::Get_uint8() {
    // A clean buffer holding the current byte skips Get; a dirty buffer always takes the full path
    // so it is flushed.
    if (!m_bufferDirty && m_position >= m_bufferStart && m_position < m_bufferEnd)
        return m_buffer[static_cast<std::size_t>(m_position++ - m_bufferStart)];
    std::uint8_t value = 0;
    Get(&value, 1);
    return value;
}

std::uint16_t dng_stream::Get_uint16() {
    std::uint8_t bytes[2];
    Get(bytes, 2);
    return m_bigEndian ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                       : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

std::uint32_t dng_stream::Get_uint32() {
    std::uint8_t bytes[4];
    Get(bytes, 4);
    if (m_bigEndian)
        return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
               std::uint32_t(bytes[2]) << 8 | bytes[3];
    return std::uint32_t(bytes[3]) << 24 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[1]) << 8 | bytes[0];
}

std::uint64_t dng_stream::Get_uint64() {
    // Each half is read in stream order; for big-endian the first is the high word. Example:
    // little-endian bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    const std::uint64_t first = Get_uint32();
    const std::uint64_t second = Get_uint32();
    return m_bigEndian ? (first << 32 | second) : (second << 32 | first);
}

float dng_stream::Get_real32() {
    const std::uint32_t bits = Get_uint32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double dng_stream::Get_real64() {
    const std::uint64_t bits = Get_uint64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void dng_stream::Put(const void* data, std::uint32_t count) {
    if (m_readOnly)
        ThrowWriteFile("Stream is read-only");
    if (count == 0)
        return;
    if (count > std::numeric_limits<std::uint64_t>::max() - m_position)
        ThrowWriteFile();
    const auto* in = static_cast<const std::uint8_t*>(data);
    const std::uint64_t capacity = m_buffer.size();
    // Extends or overwrites the pending write run when the position lies within it or just after
    // it and the bytes still fit in the buffer.
    if (m_bufferDirty && m_position >= m_bufferStart && m_position <= m_bufferEnd &&
        m_position - m_bufferStart + count <= capacity) {
        std::memcpy(m_buffer.data() + (m_position - m_bufferStart), in, count);
        m_position += count;
        m_bufferEnd = std::max(m_bufferEnd, m_position);
        return;
    }
    Flush();
    // Forget read-ahead bytes: they may be overwritten now.
    m_bufferStart = m_bufferEnd = 0;
    // Runs of at least a full buffer bypass it and go to storage directly.
    if (count >= capacity) {
        storageWrite(in, count, m_position);
        m_position += count;
        return;
    }
    std::memcpy(m_buffer.data(), in, count);
    m_bufferStart = m_position;
    m_bufferEnd = m_position + count;
    m_bufferDirty = true;
    m_position += count;
}

void dng_stream::Put_uint8(std::uint8_t x) {
    if (m_bufferDirty && m_position >= m_bufferStart && m_position < m_bufferStart + m_buffer.size() &&
        m_position <= m_bufferEnd) {
        m_buffer[static_cast<std::size_t>(m_position - m_bufferStart)] = x;
        ++m_position;
        m_bufferEnd = std::max(m_bufferEnd, m_position);
        return;
    }
    Put(&x, 1);
}

void dng_stream::Put_uint16(std::uint16_t x) {
    const std::uint8_t bytes[2] = {
        static_cast<std::uint8_t>(m_bigEndian ? x >> 8 : x),
        static_cast<std::uint8_t>(m_bigEndian ? x : x >> 8)};
    Put(bytes, 2);
}

void dng_stream::Put_uint32(std::uint32_t x) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = m_bigEndian ? 24 - 8 * i : 8 * i;
        bytes[i] = static_cast<std::uint8_t>(x >> shift);
    }
    Put(bytes, 4);
}

void dng_stream::Put_uint64(std::uint64_t x) {
    const auto high = static_cast<std::uint32_t>(x >> 32);
    const auto low = static_cast<std::uint32_t>(x);
    Put_uint32(m_bigEndian ? high : low);
    Put_uint32(m_bigEndian ? low : high);
}

void dng_stream::Put_real32(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    Put_uint32(bits);
}

void dng_stream::Put_real64(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    Put_uint64(bits);
}

void dng_stream::PutZeros(std::uint64_t count) {
    // Zeros go through Put in chunks of up to 4096 bytes.
    static const std::uint8_t zeros[4096] = {};
    while (count > 0) {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, sizeof zeros));
        Put(zeros, chunk);
        count -= chunk;
    }
}

void dng_stream::PadAlign2() {
    if (m_position & 1)
        Put_uint8(0);
}

void dng_stream::PadAlign4() {
    // Example: at position 13, 13 & 3 is 1, so 3 zeros bring it to 16.
    if (m_position & 3)
        PutZeros(4 - (m_position & 3));
}

void dng_stream::CopyToStream(dng_stream& dst, std::uint64_t count) {
    // The chunk is at most 64 KiB and smaller when count is; the abort sniffer is polled after
    // each chunk.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(count, 64 * 1024)));
    while (count > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, chunk.size()));
        Get(chunk.data(), n);
        dst.Put(chunk.data(), n);
        count -= n;
        dng_abort_sniffer::SniffForAbort(m_sniffer);
    }
}

std::unique_ptr<dng_memory_block> dng_stream::AsMemoryBlock(dng_memory_allocator& allocator) {
    Flush();
    const std::uint64_t length = Length();
    // The whole stream must fit one block and one 32-bit Get count.
    if (length > dng_memory_allocator::kMaxBlockSize || length > 0xFFFFFFFFu)
        ThrowMemoryFull();
    auto block = allocator.Allocate(static_cast<std::size_t>(length));
    const std::uint64_t saved = m_position;
    m_position = 0;
    Get(block->Buffer(), static_cast<std::uint32_t>(length));
    m_position = saved;
    return block;
}
