#include "raw/io/read_buffer.h"

#include "raw/io/byte_view.h"

namespace raw {

std::uint8_t* ReadBuffer::reserve(std::size_t size) {
    if (size > m_capacity || !m_bytes) {
        // Whole mebibytes, so that files of about the same size share one allocation.
        constexpr std::size_t kStep = std::size_t(1) << 20;
        const std::size_t capacity = checkedAdd(size, kStep - 1, "read buffer") / kStep * kStep;
        m_bytes.reset();
        m_capacity = 0;
        m_bytes.reset(new std::uint8_t[capacity]);
        m_capacity = capacity;
    }
    return m_bytes.get();
}

void ReadBuffer::release() {
    m_bytes.reset();
    m_capacity = 0;
}

} // namespace raw
