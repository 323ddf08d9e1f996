#pragma once
// dng_memory_block: an owned, zero-initialised run of bytes; dng_memory_allocator makes them.
// A failed or oversized allocation raises dng_exception(dng_error_memory), never std::bad_alloc.
// The default allocator is stateless and may be used from any thread; a block has one owner.

#include <cstddef>
#include <cstdint>
#include <memory>

class dng_memory_block {
public:
    // Takes over `data` of `size` bytes from platform::allocateLargeMemory.
    dng_memory_block(void* data, std::size_t size) : m_data(data), m_size(size) {}
    virtual ~dng_memory_block();
    dng_memory_block(const dng_memory_block&) = delete;
    dng_memory_block& operator=(const dng_memory_block&) = delete;

    std::size_t LogicalSize() const { return m_size; }

    void* Buffer() { return m_data; }
    const void* Buffer() const { return m_data; }
    std::uint8_t* Buffer_uint8() { return static_cast<std::uint8_t*>(m_data); }
    const std::uint8_t* Buffer_uint8() const { return static_cast<const std::uint8_t*>(m_data); }
    std::uint16_t* Buffer_uint16() { return static_cast<std::uint16_t*>(m_data); }
    const std::uint16_t* Buffer_uint16() const { return static_cast<const std::uint16_t*>(m_data); }
    std::uint32_t* Buffer_uint32() { return static_cast<std::uint32_t*>(m_data); }
    float* Buffer_real32() { return static_cast<float*>(m_data); }
    const float* Buffer_real32() const { return static_cast<const float*>(m_data); }

private:
    void* m_data;
    std::size_t m_size;
};

class dng_memory_allocator {
public:
    // Largest single block: 4 GiB. A request above it is refused before reaching the system,
    // so a damaged size cannot exhaust memory.
    static constexpr std::size_t kMaxBlockSize = std::size_t(1) << 32;

    virtual ~dng_memory_allocator() = default;
    // A block of `size` bytes, all zero. Throws dng_exception(dng_error_memory) on failure.
    virtual std::unique_ptr<dng_memory_block> Allocate(std::size_t size);
};

// The allocator used where no other is given.
dng_memory_allocator& gDefaultDNGMemoryAllocator();

// a * b (+ c) in size_t; throws dng_exception(dng_error_memory) on overflow. Used for buffer sizes.
std::size_t SafeSizeMul(std::size_t a, std::size_t b);
std::size_t SafeSizeAdd(std::size_t a, std::size_t b);
