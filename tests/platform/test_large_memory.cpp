// platform::allocateLargeMemory: zeroed memory of every size; large requests on aligned huge pages.

#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool allZero(const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(LargeMemory, EverySizeIsZeroWritableAndGivenBack) {
    const std::size_t sizes[] = {0, 1, 4096, platform::kLargeMemoryThreshold - 1,
                                 platform::kLargeMemoryThreshold,
                                 platform::kLargeMemoryThreshold + 12345, std::size_t(46) << 20};
    for (std::size_t size : sizes) {
        auto* bytes = static_cast<unsigned char*>(platform::allocateLargeMemory(size));
        ASSERT_NE(bytes, nullptr) << size;
        EXPECT_TRUE(allZero(bytes, size)) << size;
        if (size != 0) {
            std::memset(bytes, 0x5A, size);
            EXPECT_EQ(bytes[size - 1], 0x5A);
        }
#if defined(__linux__) && !defined(ORVANE_SANITIZE_BUILD)
        // Large buffers start on a 2 MiB boundary, so that huge pages can back all of them.
        if (size >= platform::kLargeMemoryThreshold)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % (std::uintptr_t(2) << 20), 0u)
                << size;
#endif
        platform::releaseLargeMemory(bytes, size);
    }
    platform::releaseLargeMemory(nullptr, 0);
}
