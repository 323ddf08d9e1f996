#pragma once
// dng_area_task: work over a rectangle that a host may share out among threads. The host calls
// Start once, ProcessOnThread for disjoint sub-areas (possibly on several threads at once, each
// with its own thread index below the count given to Start), then Finish once.
// Per-thread state is the task's business: size it in Start from the thread count.

#include "dng_point.h"
#include "dng_rect.h"

#include <cstdint>

class dng_abort_sniffer;
class dng_memory_allocator;

class dng_area_task {
public:
    virtual ~dng_area_task() = default;

    // Most threads the task can use (at least 1).
    std::uint32_t MaxThreads() const { return m_maxThreads; }
    // The tile size for `area`: the task's largest tile clipped to the area, at least 1 x 1.
    virtual dng_point FindTileSize(const dng_rect& area) const;

    virtual void Start(std::uint32_t threadCount, const dng_point& tileSize,
                       dng_memory_allocator* allocator, dng_abort_sniffer* sniffer);
    // Processes one tile (a part of a sub-area) on the thread `threadIndex`.
    virtual void Process(std::uint32_t threadIndex, const dng_rect& tile,
                         dng_abort_sniffer* sniffer) = 0;
    virtual void Finish(std::uint32_t threadCount);

    // Cuts `area` into tiles of `tileSize` from its top-left corner, row by row, and processes
    // each on the calling thread; asks the sniffer before each tile.
    void ProcessOnThread(std::uint32_t threadIndex, const dng_rect& area,
                         const dng_point& tileSize, dng_abort_sniffer* sniffer);

    // Start(1), ProcessOnThread(0, area), Finish(1) on the calling thread.
    static void Perform(dng_area_task& task, const dng_rect& area, dng_memory_allocator* allocator,
                        dng_abort_sniffer* sniffer);

protected:
    explicit dng_area_task(std::uint32_t maxThreads = 0x7FFFFFFF,
                           dng_point maxTileSize = dng_point(256, 256));

    std::uint32_t m_maxThreads;
    dng_point m_maxTileSize;
};
