#pragma once
// dng_memory_stream: a growable stream held in memory pages from an allocator. One thread at a
// time; owns its pages.

#include "dng_stream.h"

#include <memory>
#include <vector>

class dng_memory_stream : public dng_stream {
public:
    explicit dng_memory_stream(dng_memory_allocator& allocator, dng_abort_sniffer* sniffer = nullptr,
                               std::uint32_t pageSize = 64 * 1024);
    ~dng_memory_stream() override;

protected:
    std::uint64_t DoGetLength() override { return m_memoryLength; }
    void DoRead(void* data, std::uint32_t count, std::uint64_t offset) override;
    void DoSetLength(std::uint64_t length) override;
    void DoWrite(const void* data, std::uint32_t count, std::uint64_t offset) override;

private:
    void reserve(std::uint64_t length);

    dng_memory_allocator& m_allocator;
    std::uint32_t m_pageSize;
    std::vector<std::unique_ptr<dng_memory_block>> m_pages;
    std::uint64_t m_memoryLength = 0;
};
