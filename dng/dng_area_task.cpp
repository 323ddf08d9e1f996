/*
 * Runs a rectangle of work through a task's Start, ProcessOnThread and Finish hooks, cutting it
 * into tiles no larger than the task's maximum tile size. Perform is the single-thread driver: it
 * picks the tile size from the area, then calls the three hooks in order with one thread.
 * ProcessOnThread asks the abort sniffer before every tile, so a cancel is raised between tiles
 * and never inside Process.
 */
#include "dng_area_task.h"

#include "dng_abort_sniffer.h"

#include <algorithm>

// Both limits are clamped to at least 1, so a zero thread count or a zero or negative tile side
// can never reach FindTileSize or the tiling loops.
dng_area_task::dng_area_task(std::uint32_t maxThreads, dng_point maxTileSize)
    : m_maxThreads(std::max<std::uint32_t>(maxThreads, 1)),
      m_maxTileSize(std::max(maxTileSize.v, 1), std::max(maxTileSize.h, 1)) {}

dng_point dng_area_task::FindTileSize(const dng_rect& area) const {
    // The unsigned extent is capped at the int32 maximum before the cast, so a huge area cannot
    // turn into a negative height.
    const auto height = static_cast<std::int32_t>(std::min<std::uint32_t>(area.H(), 0x7FFFFFFF));
    const auto width = static_cast<std::int32_t>(std::min<std::uint32_t>(area.W(), 0x7FFFFFFF));
    // Example: a 600 x 100 area with a 256 x 256 maximum gives 256 x 100. An empty area gives 1 x
    // 1 through the outer max.
    return dng_point(std::max(1, std::min(m_maxTileSize.v, height)),
                     std::max(1, std::min(m_maxTileSize.h, width)));
}

void dng_area_task::Start(std::uint32_t, const dng_point&, dng_memory_allocator*,
                          dng_abort_sniffer*) {}

void dng_area_task::Finish(std::uint32_t) {}

void dng_area_task::ProcessOnThread(std::uint32_t threadIndex, const dng_rect& area,
                                    const dng_point& tileSize, dng_abort_sniffer* sniffer) {
    // An empty area yields no tiles, so Process is never called for it.
    if (area.IsEmpty())
        return;
    const std::int64_t stepV = std::max(tileSize.v, 1);
    const std::int64_t stepH = std::max(tileSize.h, 1);
    // 64-bit edges: the last tile of an area near the int32 limit must not wrap.
    for (std::int64_t top = area.t; top < area.b; top += stepV) {
        // The last row and column of tiles are clipped to the area's edge. Example: t = 0, b = 600
        // and step 256 give rows 0-256, 256-512 and 512-600.
        const auto bottom = static_cast<std::int32_t>(std::min<std::int64_t>(top + stepV, area.b));
        for (std::int64_t left = area.l; left < area.r; left += stepH) {
            const auto right =
                static_cast<std::int32_t>(std::min<std::int64_t>(left + stepH, area.r));
            dng_abort_sniffer::SniffForAbort(sniffer);
            Process(threadIndex,
                    dng_rect(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left), bottom,
                             right),
                    sniffer);
        }
    }
}

void dng_area_task::Perform(dng_area_task& task, const dng_rect& area,
                            dng_memory_allocator* allocator, dng_abort_sniffer* sniffer) {
    const dng_point tileSize = task.FindTileSize(area);
    task.Start(1, tileSize, allocator, sniffer);
    // Start must come before any tile and Finish after the last one, because per-thread state is
    // sized in Start.
    task.ProcessOnThread(0, area, tileSize, sniffer);
    task.Finish(1);
}
