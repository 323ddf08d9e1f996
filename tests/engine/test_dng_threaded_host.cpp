// The threaded host: grouping of whole tiles (worked examples), thread-index order, the
// calling-thread fallback, and that a failing group fails the whole task after every thread
// has ended.

#include "dng_threaded_host.h"

#include "dng/dng_exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the host asks of the task: Start's thread count and tile size, each Process call's
// thread index and tile along with the id of the thread that ran it, and Finish's count. The tests
// read these after PerformAreaTask returns to check how the area was grouped and which threads ran
// each group.
class RecordingTask : public dng_area_task {
public:
    // The default limit is the largest signed 32-bit value, so in these tests the host's own
    // thread count decides. Tiles are 256 x 256, which is why every expected cut lies on a
    // multiple of 256 from the area's top-left corner.
    explicit RecordingTask(std::uint32_t maxThreads = 0x7FFFFFFF, dng_point tile = dng_point(256, 256))
        : dng_area_task(maxThreads, tile) {}

    void Start(std::uint32_t threadCount, const dng_point& tileSize, dng_memory_allocator*,
               dng_abort_sniffer*) override {
        startCount = threadCount;
        startTile = tileSize;
        ++starts;
    }
    // The failing tile throws before the lock is taken, so it is never recorded. The lock is
    // needed because several host threads call Process at once and share the vector and the set.
    void Process(std::uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer*) override {
        if (failingTile == tile)
            ThrowBadFormat("tile failed");
        std::lock_guard<std::mutex> lock(mutex);
        processed.push_back({threadIndex, tile});
        threads.insert(std::this_thread::get_id());
    }
    // Counts only successful ends; the failure tests expect finishes to stay 0.
    void Finish(std::uint32_t threadCount) override {
        finishCount = threadCount;
        ++finishes;
    }

    // The rectangle covered by each thread index (union of its tiles).
    std::map<std::uint32_t, dng_rect> subAreas() const {
        // The map keeps indices sorted, so iterating it yields thread-index order. Each index
        // starts as its first tile and grows to the bounding box of all its tiles: tiles (0, 0,
        // 256, 256) and (0, 256, 256, 512) give (0, 0, 256, 512).
        std::map<std::uint32_t, dng_rect> areas;
        for (const auto& [index, tile] : processed) {
            auto it = areas.find(index);
            if (it == areas.end()) {
                areas[index] = tile;
                continue;
            }
            dng_rect& a = it->second;
            a.t = std::min(a.t, tile.t);
            a.l = std::min(a.l, tile.l);
            a.b = std::max(a.b, tile.b);
            a.r = std::max(a.r, tile.r);
        }
        return areas;
    }

    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, dng_rect>> processed;
    std::set<std::thread::id> threads;
    // No tile in these tests has a corner at -1, so by default Process never throws.
    dng_rect failingTile = dng_rect(-1, -1, -1, -1);
    std::uint32_t startCount = 0, finishCount = 0;
    int starts = 0, finishes = 0;
    dng_point startTile;
};

// hostThreads goes to the host and taskMaxThreads to the task. limit is the count that Start and
// Finish must both receive, and groups is the union of tiles that each thread index must cover.
struct GroupCase {
    const char* name;
    std::int32_t hostThreads;
    std::uint32_t taskMaxThreads;
    dng_rect area;
    std::uint32_t limit;
    // Expected sub-areas in thread-index order.
    std::vector<dng_rect> groups;
};

// googletest finds this overload for the parameter, so a failing case prints its name.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

// Cuts each band between consecutive row cuts by the column cuts, in row-major order. grid({0,
// 2048, 4000}, {0, 3328, 6000}) gives four rects, the first being (0, 0, 2048, 3328). Fewer than
// two cuts in either list gives none.
std::vector<dng_rect> grid(const std::vector<std::int32_t>& rows, const std::vector<std::int32_t>& cols) {
    std::vector<dng_rect> rects;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        for (std::size_t c = 0; c + 1 < cols.size(); ++c)
            rects.emplace_back(rows[r], cols[c], rows[r + 1], cols[c + 1]);
    return rects;
}

class Grouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Grouping, SubAreasInRowMajorThreadIndexOrder) {
    const auto& c = GetParam();
    dng_threaded_host host(c.hostThreads);
    RecordingTask task(c.taskMaxThreads);
    host.PerformAreaTask(task, c.area);

    // Start and Finish each run once with the limit, even when there are fewer groups: the 6000 x
    // 4000 frame at limit 24 has only 20 groups.
    EXPECT_EQ(task.starts, 1);
    EXPECT_EQ(task.finishes, 1);
    EXPECT_EQ(task.startCount, c.limit);
    EXPECT_EQ(task.finishCount, c.limit);
    std::vector<dng_rect> got;
    std::uint32_t expectedIndex = 0;
    for (const auto& [index, rect] : task.subAreas()) {
        // Indices must run 0, 1, 2, ... with no gap.
        EXPECT_EQ(index, expectedIndex++);
        got.push_back(rect);
    }
    EXPECT_EQ(got, c.groups);
    // Every tile is processed exactly once.
    std::set<std::pair<std::int32_t, std::int32_t>> corners;
    // A repeated top-left corner would mean that a tile was processed twice.
    for (const auto& entry : task.processed)
        EXPECT_TRUE(corners.insert({entry.second.t, entry.second.l}).second);
    EXPECT_LE(task.threads.size(), c.limit);
}

// Tiles count from the area's top-left corner: 4000 rows give 16 tile rows and 6000 columns give
// 24 tile columns. Limit 24 groups them into 4 bands of 4 tile rows by 5 bands of 5 tile columns,
// with the last band holding the rest. Limit 4 gives 8 tile rows by 13 tile columns. The offset
// area (100, 50, 612, 700) has 2 x 3 tiles and gets one group per tile. A zero-height area gets no
// groups at all.
INSTANTIATE_TEST_SUITE_P(
    Examples, Grouping,
    ::testing::Values(
        GroupCase{"frame_6000x4000_limit24", 24, 0x7FFFFFFF, dng_rect(0, 0, 4000, 6000), 24,
                  grid({0, 1024, 2048, 3072, 4000}, {0, 1280, 2560, 3840, 5120, 6000})},
        GroupCase{"frame_6000x4000_limit4", 4, 0x7FFFFFFF, dng_rect(0, 0, 4000, 6000), 4,
                  grid({0, 2048, 4000}, {0, 3328, 6000})},
        GroupCase{"square_1000_limit8", 8, 0x7FFFFFFF, dng_rect(0, 0, 1000, 1000), 8,
                  grid({0, 256, 512, 768, 1000}, {0, 512, 1000})},
        GroupCase{"task_limit_1_one_group_is_the_area", 8, 1, dng_rect(0, 0, 4000, 6000), 1,
                  {dng_rect(0, 0, 4000, 6000)}},
        GroupCase{"one_thread_per_tile_when_they_fit", 8, 0x7FFFFFFF, dng_rect(100, 50, 612, 700), 8,
                  grid({100, 356, 612}, {50, 306, 562, 700})},
        GroupCase{"thirty_threads_behave_as_24", 30, 0x7FFFFFFF, dng_rect(0, 0, 4000, 6000), 24,
                  grid({0, 1024, 2048, 3072, 4000}, {0, 1280, 2560, 3840, 5120, 6000})},
        GroupCase{"zero_height_area", 8, 0x7FFFFFFF, dng_rect(10, 0, 10, 600), 8, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ThreadedHost, ReportsAtMost24Threads) {
    // 30 threads are reported as 24, the same limit the thirty_threads case sees in Start.
    EXPECT_EQ(dng_threaded_host(30).PerformAreaTaskThreads(), 24u);
    EXPECT_EQ(dng_threaded_host(4).PerformAreaTaskThreads(), 4u);
}

// A host whose threads cannot be started for chosen groups.
class RefusingHost : public dng_threaded_host {
public:
    RefusingHost(std::int32_t threads, std::set<int> refused)
        : dng_threaded_host(threads), m_refused(std::move(refused)) {}

protected:
    std::int32_t startThread(cppThread& thread) override {
        // m_calls counts every attempt, refused or not, so the set names attempts by their number
        // from 0. A refused attempt reports failure with -1.
        if (m_refused.count(m_calls++))
            return -1;
        return dng_threaded_host::startThread(thread);
    }

private:
    std::set<int> m_refused;
    int m_calls = 0;
};

TEST(ThreadedHost, GroupWithoutThreadRunsOnCallerWithItsOwnIndex) {
    // Attempts 0 and 3 are refused. The expected sub-areas show that those groups still ran under
    // indices 0 and 3, and the caller's own thread id shows where they ran.
    RefusingHost host(8, {0, 3});
    RecordingTask task;
    host.PerformAreaTask(task, dng_rect(0, 0, 1000, 1000));
    const auto areas = task.subAreas();
    const auto expected = grid({0, 256, 512, 768, 1000}, {0, 512, 1000});
    ASSERT_EQ(areas.size(), expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(areas.at(i), expected[i]) << i;
    EXPECT_TRUE(task.threads.count(std::this_thread::get_id()));
    EXPECT_EQ(task.finishes, 1);
}

TEST(ThreadedHost, FailingGroupFailsTheTaskAfterAllThreadsEnded) {
    dng_threaded_host host(8);
    RecordingTask task;
    // The 1000 x 1000 area has 16 tiles in 8 groups of two. The failing tile is the first of group
    // 3, which covers rows 256 to 512 and columns 512 to 1000.
    task.failingTile = dng_rect(256, 512, 512, 768); // inside group 3
    // The host writes a message to standard output when a thread catches the error. The exact
    // comparison below shows that it is written once.
    testing::internal::CaptureStdout();
    try {
        host.PerformAreaTask(task, dng_rect(0, 0, 1000, 1000));
        FAIL() << "the failure was swallowed";
    } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_bad_format);
        EXPECT_STREQ(e.what(), "tile failed");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "areaThread catches something\n");
    // Every thread was joined before the error left: all other groups ran to their end (the
    // failing group stops at its bad tile, which comes first in that group).
    EXPECT_EQ(task.processed.size(), 16u - 2u);
    EXPECT_EQ(task.finishes, 0);
}

TEST(ThreadedHost, FailureOnTheCallingThreadWaitsForRunningThreads) {
    // Attempt 5 is refused, so group 5 runs on the caller and its first tile throws.
    RefusingHost host(8, {5});
    RecordingTask task;
    task.failingTile = dng_rect(512, 512, 768, 768); // group 5, run on the caller
    EXPECT_THROW(host.PerformAreaTask(task, dng_rect(0, 0, 1000, 1000)), dng_exception);
    // Groups 0-4 were started before and have ended; group 5 failed on its first tile and
    // groups 6 and 7 were never made.
    std::set<std::uint32_t> indices;
    for (const auto& entry : task.processed)
        indices.insert(entry.first);
    // Groups 0 to 4 were already running and have been joined before the throw. No later group was
    // started.
    EXPECT_EQ(indices, (std::set<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(task.finishes, 0);
}

} // namespace
