#include "platform/large_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;

bool takenFromSystem(std::size_t size) {
#if defined(__linux__) && !defined(ORVANE_SANITIZE_BUILD)
    return size >= kLargeMemoryThreshold;
#else
    (void)size;
    return false;
#endif
}

// size rounded up to whole small pages; 0 when that does not fit a size_t.
std::size_t wholePages(std::size_t size) {
    if (size > SIZE_MAX - (kPage - 1))
        return 0;
    return (size + kPage - 1) & ~(kPage - 1);
}

} // namespace

// The checked builds take every size from the C library, whose allocations the address
// sanitizer watches for reads and writes past their ends.

void* allocateLargeMemory(std::size_t size) {
    if (!takenFromSystem(size))
        return std::calloc(size != 0 ? size : 1, 1);
#if defined(__linux__)
    const std::size_t length = wholePages(size);
    if (length == 0 || length > SIZE_MAX - kHugePage)
        return nullptr;
    // One huge page more than needed, so that a run of `length` bytes starting on a huge page
    // lies inside; the parts before and after it are given back at once. The run ends on a
    // small page: its last, partial huge page is made of small pages, so the buffer takes no
    // more memory than the C library's would.
    const std::size_t mapped = length + kHugePage;
    void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::size_t head = aligned - start;
    const std::size_t tail = mapped - head - length;
    if (head != 0)
        ::munmap(area, head);
    if (tail != 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* memory = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // Advice only: where the system has no huge pages, the memory works with small ones.
    ::madvise(memory, length, MADV_HUGEPAGE);
#endif
    return memory;
#else
    return nullptr;
#endif
}

void releaseLargeMemory(void* memory, std::size_t size) {
    if (memory == nullptr)
        return;
    if (!takenFromSystem(size)) {
        std::free(memory);
        return;
    }
#if defined(__linux__)
    ::munmap(memory, wholePages(size));
#endif
}

} // namespace platform
