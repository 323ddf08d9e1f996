#include "dng_memory.h"

#include "dng_exceptions.h"

#include <cstdlib>
#include <limits>

dng_memory_block::~dng_memory_block() { std::free(m_data); }

std::unique_ptr<dng_memory_block> dng_memory_allocator::Allocate(std::size_t size) {
    if (size > kMaxBlockSize)
        ThrowMemoryFull();
    // calloc of 0 bytes may return null legitimately; ask for one byte so that Buffer() is
    // always a valid pointer.
    void* data = std::calloc(size != 0 ? size : 1, 1);
    if (data == nullptr)
        ThrowMemoryFull();
    try {
        return std::unique_ptr<dng_memory_block>(new dng_memory_block(data, size));
    } catch (const std::bad_alloc&) {
        std::free(data);
        ThrowMemoryFull();
    }
}

dng_memory_allocator& gDefaultDNGMemoryAllocator() {
    static dng_memory_allocator allocator;
    return allocator;
}

std::size_t SafeSizeMul(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        ThrowMemoryFull();
    return a * b;
}

std::size_t SafeSizeAdd(std::size_t a, std::size_t b) {
    if (b > std::numeric_limits<std::size_t>::max() - a)
        ThrowMemoryFull();
    return a + b;
}
