#include "raw/io/read_buffer.h"

#include "raw/io/byte_view.h"

#include "platform/large_memory.h"

#include <new>

namespace raw {

std::uint8_t* ReadBuffer::reserve(std::size_t size) {
    if (size > m_capacity || !m_bytes) {
        // Whole mebibytes, so that files of about the same size share one allocation.
        constexpr std::size_t kStep = std::size_t(1) << 20;
        const std::size_t capacity = checkedAdd(size, kStep - 1, "read buffer") / kStep * kStep;
        // The old buffer goes first, so that a worker never holds both.
        release();
        m_bytes = static_cast<std::uint8_t*>(platform::allocateLargeMemory(capacity));
        if (m_bytes == nullptr)
            throw std::bad_alloc();
        m_capacity = capacity;
    }
    return m_bytes;
}

void ReadBuffer::release() {
    platform::releaseLargeMemory(m_bytes, m_capacity);
    m_bytes = nullptr;
    m_capacity = 0;
}

} // namespace raw
