/*
 * Checks that an OsThread runs its function and can be joined only once, and that parallelFor
 * calls its body exactly once per index for any thread count and passes a unit's exception on to
 * its caller.
 */
#include "platform/os_thread.h"
#include "platform/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

unsigned storeSeven(void* target) {
    *static_cast<int*>(target) = 7;
    return 0;
}

TEST(OsThread, StartsAndJoinsOnce) {
    int value = 0;
    platform::OsThread thread;
    ASSERT_TRUE(thread.start(&storeSeven, &value));
    EXPECT_TRUE(thread.running());
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(thread.join()); // nothing left to wait for
    EXPECT_GE(platform::logicalProcessorCount(), 1u);
}

TEST(ParallelFor, EveryUnitRunsOnceWhateverTheThreadCount) {
    // Zero is tried as a thread count too, and each of the 1000 units must still run exactly once.
    for (unsigned threads : {1u, 2u, 8u, 0u}) {
        std::vector<std::atomic<int>> hits(1000);
        platform::parallelFor(hits.size(), [&](std::size_t i) { hits[i]++; }, threads);
        for (auto& hit : hits)
            ASSERT_EQ(hit.load(), 1) << "threads " << threads;
    }
    // With zero units the body must never run, since FAIL() would fail the test.
    platform::parallelFor(0, [](std::size_t) { FAIL(); });
}

TEST(ParallelFor, FirstErrorReachesTheCaller) {
    EXPECT_THROW(platform::parallelFor(
                     64,
                     [](std::size_t i) {
                         // Only unit 13 throws, so the test passes only if that single error
                         // surfaces from parallelFor.
                         if (i == 13)
                             throw std::runtime_error("unit 13");
                     },
                     4),
                 std::runtime_error);
}

} // namespace
