// The plain host runs an area task on the calling thread, tile by tile, clipped to the area.

#include "dng/dng_host.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Records every call the host makes, in call order: the thread counts given to Start and Finish,
// the tile size Start receives, and for each Process call the tile, the thread index and the id of
// the running thread. The tests compare these lists against the expected tiling.
class RecordingTask : public dng_area_task {
public:
    // The requested tile is 256 by 256; the tests check that Start receives it unchanged for a
    // large area and cut down to the area for a small one.
    RecordingTask() : dng_area_task(0x7FFFFFFF, dng_point(256, 256)) {}
    void Start(std::uint32_t threadCount, const dng_point& tileSize, dng_memory_allocator*,
               dng_abort_sniffer*) override {
        starts.push_back(threadCount);
        startTile = tileSize;
    }
    void Process(std::uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer*) override {
        tiles.push_back(tile);
        indices.push_back(threadIndex);
        threads.push_back(std::this_thread::get_id());
    }
    void Finish(std::uint32_t threadCount) override { finishes.push_back(threadCount); }

    std::vector<std::uint32_t> starts, finishes, indices;
    dng_point startTile;
    std::vector<dng_rect> tiles;
    std::vector<std::thread::id> threads;
};

TEST(PlainHost, RunsEveryTileOnTheCallingThreadInRowOrder) {
    dng_host host;
    EXPECT_EQ(host.PerformAreaTaskThreads(), 1u);
    RecordingTask task;
    // Worked tiling: the first coordinates 10..530 split into bands 10..266, 266..522 and 522..530
    // (256, 256, 8), and 20..300 splits into 20..276 and 276..300 (256, 24). All tiles of one band
    // come before the next band, and edge tiles are clipped to the area.
    host.PerformAreaTask(task, dng_rect(10, 20, 530, 300));
    EXPECT_EQ(task.starts, std::vector<std::uint32_t>{1});
    EXPECT_EQ(task.finishes, std::vector<std::uint32_t>{1});
    EXPECT_EQ(task.startTile, dng_point(256, 256));
    const std::vector<dng_rect> expected = {
        dng_rect(10, 20, 266, 276),  dng_rect(10, 276, 266, 300),  dng_rect(266, 20, 522, 276),
        dng_rect(266, 276, 522, 300), dng_rect(522, 20, 530, 276), dng_rect(522, 276, 530, 300)};
    EXPECT_EQ(task.tiles, expected);
    for (std::size_t i = 0; i < task.tiles.size(); ++i) {
        EXPECT_EQ(task.indices[i], 0u);
        EXPECT_EQ(task.threads[i], std::this_thread::get_id());
    }
}

TEST(PlainHost, SmallAreaGetsOneClippedTileAndEmptyAreaNone) {
    dng_host host;
    RecordingTask small;
    host.PerformAreaTask(small, dng_rect(0, 0, 100, 50));
    // Start sees the tile already shrunk to the 100 by 50 area, and that area comes back as a
    // single tile.
    EXPECT_EQ(small.startTile, dng_point(100, 50));
    EXPECT_EQ(small.tiles, std::vector<dng_rect>{dng_rect(0, 0, 100, 50)});

    RecordingTask empty;
    // This rect has zero extent in its first pair (5..5), so it is empty. Start and Finish still
    // run once each, but Process never does.
    host.PerformAreaTask(empty, dng_rect(5, 5, 5, 400));
    EXPECT_EQ(empty.starts.size(), 1u);
    EXPECT_EQ(empty.finishes.size(), 1u);
    EXPECT_TRUE(empty.tiles.empty());
}

TEST(PlainHost, AllocateGivesZeroedBlocks) {
    dng_host host;
    // The block must have exactly the requested logical size, and every byte must be zero, checked
    // one byte at a time.
    auto block = host.Allocate(4096);
    ASSERT_EQ(block->LogicalSize(), 4096u);
    for (std::size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(block->Buffer_uint8()[i], 0);
    // A default-built host uses the default allocator and has no abort sniffer.
    EXPECT_EQ(&host.Allocator(), &gDefaultDNGMemoryAllocator());
    EXPECT_EQ(host.Sniffer(), nullptr);
}

} // namespace
