#pragma once
// ReadBuffer: memory kept from one file to the next for reading a source whole. Reading into pages
// that are already mapped spares the page faults and the unmapping of a fresh allocation for every
// file, which cost as much as the read itself. Grows to the largest source read whole; release()
// gives it back. Large buffers are whole huge pages (see platform/large_memory.h). Not
// thread-safe; one per worker.

#include <cstddef>
#include <cstdint>

namespace raw {

class ReadBuffer {
public:
    // At least size bytes; what they held before is gone.
    std::uint8_t* reserve(std::size_t size);
    void release();
    std::size_t capacity() const { return m_capacity; }

    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() { release(); }

private:
    std::uint8_t* m_bytes = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace raw
