/*
 * Keeps a stream's bytes in fixed-size pages from an allocator; reads, writes and length changes
 * each map a byte offset to a page index and an offset within that page. Pages are only ever added
 * and are freed when the stream is destroyed, while m_memoryLength marks the logical end, which
 * may lie before the end of the last page.
 */
#include "dng_memory_stream.h"

#include "dng_exceptions.h"

#include <algorithm>
#include <cstring>

dng_memory_stream::dng_memory_stream(dng_memory_allocator& allocator, dng_abort_sniffer* sniffer,
                                     std::uint32_t pageSize)
    : dng_stream(sniffer, kDefaultBufferSize), m_allocator(allocator),
      m_pageSize(std::max<std::uint32_t>(pageSize, 16)) {}

dng_memory_stream::~dng_memory_stream() {
    try {
        Flush();
    } catch (...) {
        // Memory pages are already held up to the buffered length; nothing is lost that a
        // caller could still read.
    }
}

void dng_memory_stream::reserve(std::uint64_t length) {
    // Rounds up: with 64 KiB pages, a length of 65 537 needs 2 pages.
    const std::uint64_t pagesNeeded = (length + m_pageSize - 1) / m_pageSize;
    while (m_pages.size() < pagesNeeded)
        m_pages.push_back(m_allocator.Allocate(m_pageSize));
}

void dng_memory_stream::DoRead(void* data, std::uint32_t count, std::uint64_t offset) {
    // Written so that offset + count is never formed: a read of 10 bytes at offset 95 of a
    // 100-byte stream fails, since 10 > 100 − 95.
    if (offset > m_memoryLength || count > m_memoryLength - offset)
        ThrowEndOfFile();
    auto* out = static_cast<std::uint8_t*>(data);
    while (count > 0) {
        const auto page = static_cast<std::size_t>(offset / m_pageSize);
        const auto within = static_cast<std::uint32_t>(offset % m_pageSize);
        // A chunk never crosses a page end: at offset 65 530 with 64 KiB pages, 6 bytes come from
        // page 0 and the rest from page 1.
        const std::uint32_t chunk = std::min(count, m_pageSize - within);
        std::memcpy(out, m_pages[page]->Buffer_uint8() + within, chunk);
        out += chunk;
        offset += chunk;
        count -= chunk;
    }
}

void dng_memory_stream::DoSetLength(std::uint64_t length) {
    reserve(length);
    // Zero the tail beyond the new length so that a later growth reads zeros.
    for (std::uint64_t pos = length; pos < m_memoryLength;) {
        const auto page = static_cast<std::size_t>(pos / m_pageSize);
        const auto within = static_cast<std::uint32_t>(pos % m_pageSize);
        const auto chunk = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(m_pageSize - within, m_memoryLength - pos));
        std::memset(m_pages[page]->Buffer_uint8() + within, 0, chunk);
        pos += chunk;
    }
    m_memoryLength = length;
}

void dng_memory_stream::DoWrite(const void* data, std::uint32_t count, std::uint64_t offset) {
    reserve(offset + count);
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::uint64_t pos = offset;
    std::uint32_t left = count;
    while (left > 0) {
        const auto page = static_cast<std::size_t>(pos / m_pageSize);
        const auto within = static_cast<std::uint32_t>(pos % m_pageSize);
        const std::uint32_t chunk = std::min(left, m_pageSize - within);
        std::memcpy(m_pages[page]->Buffer_uint8() + within, in, chunk);
        in += chunk;
        pos += chunk;
        left -= chunk;
    }
    // A write inside the current data leaves the length as it is; only shrinking goes through
    // DoSetLength.
    m_memoryLength = std::max(m_memoryLength, offset + count);
}
