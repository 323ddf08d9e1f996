/*
 * Allocates memory blocks through the platform's large-memory calls and provides overflow-checked
 * size arithmetic; a block frees its bytes when destroyed, and every failure path here ends in
 * ThrowMemoryFull.
 */
#include "dng_memory.h"

#include "dng_exceptions.h"

#include "platform/large_memory.h"

#include <cstdlib>
#include <limits>

dng_memory_block::~dng_memory_block() { platform::releaseLargeMemory(m_data, m_size); }

std::unique_ptr<dng_memory_block> dng_memory_allocator::Allocate(std::size_t size) {
    if (size > kMaxBlockSize)
        ThrowMemoryFull();
    // Large blocks (a stage image) are whole huge pages; a block of 0 bytes still has a valid
    // Buffer().
    void* data = platform::allocateLargeMemory(size);
    if (data == nullptr)
        ThrowMemoryFull();
    // If building the block object fails, the raw memory has no owner yet, so it is released
    // before the memory-full error is raised.
    try {
        return std::unique_ptr<dng_memory_block>(new dng_memory_block(data, size));
    } catch (const std::bad_alloc&) {
        platform::releaseLargeMemory(data, size);
        ThrowMemoryFull();
    }
}

dng_memory_allocator& gDefaultDNGMemoryAllocator() {
    static dng_memory_allocator allocator;
    return allocator;
}

std::size_t SafeSizeMul(std::size_t a, std::size_t b) {
    // Dividing avoids the overflow it tests for: with a of 2^32 on a 64-bit size_t, any b above
    // 2^32 − 1 throws; a of 0 skips the test.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a)
        ThrowMemoryFull();
    return a * b;
}

std::size_t SafeSizeAdd(std::size_t a, std::size_t b) {
    if (b > std::numeric_limits<std::size_t>::max() - a)
        ThrowMemoryFull();
    return a + b;
}
