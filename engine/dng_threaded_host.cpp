#include "dng_threaded_host.h"

#include "area_thread.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>

namespace {

std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint32_t>((a + b - 1) / b);
}

} // namespace

dng_threaded_host::dng_threaded_host(std::int32_t threadCount)
    : dng_host(nullptr, nullptr), m_threadCount(threadCount) {}

std::uint32_t dng_threaded_host::PerformAreaTaskThreads() {
    if (m_threadCount < 1)
        return 1;
    return std::min(static_cast<std::uint32_t>(m_threadCount), kMaxAreaThreads);
}

std::int32_t dng_threaded_host::startThread(cppThread& thread) { return thread.start(); }

void dng_threaded_host::PerformAreaTask(dng_area_task& task, const dng_rect& area) {
    const dng_point tile = task.FindTileSize(area);
    const std::uint32_t tileV = static_cast<std::uint32_t>(std::max(tile.v, 1));
    const std::uint32_t tileH = static_cast<std::uint32_t>(std::max(tile.h, 1));

    const std::uint32_t height = area.H();
    const std::uint32_t width = area.W();
    const std::uint32_t vTiles = ceilDiv(height, tileV);
    const std::uint32_t hTiles = ceilDiv(width, tileH);

    // A task limit of 0 would never let the step loop end; it counts as 1.
    const std::uint32_t limit =
        std::max(1u, std::min({PerformAreaTaskThreads(), kMaxAreaThreads, task.MaxThreads()}));

    // Grow the step in the direction that still has more groups (judged by truncated
    // quotients; a tie grows the horizontal step) until the groups fit in the limit.
    std::uint32_t vStep = 1;
    std::uint32_t hStep = 1;
    while (static_cast<std::uint64_t>(ceilDiv(vTiles, vStep)) * ceilDiv(hTiles, hStep) > limit) {
        if (hTiles / hStep < vTiles / vStep)
            ++vStep;
        else
            ++hStep;
    }
    const std::int64_t groupHeight = static_cast<std::int64_t>(tileV) * vStep;
    const std::int64_t groupWidth = static_cast<std::int64_t>(tileH) * hStep;

    task.Start(limit, tile, &Allocator(), Sniffer());

    std::array<std::unique_ptr<areaThread>, kMaxAreaThreads> threads;
    std::size_t created = 0;
    std::uint32_t threadIndex = 0;
    std::exception_ptr callerFailure;

    for (std::uint64_t k = 0; k * vStep < vTiles && !callerFailure; ++k) {
        const std::int64_t top = area.t + static_cast<std::int64_t>(k) * groupHeight;
        const std::int64_t bottom = std::min<std::int64_t>(top + groupHeight, area.b);
        for (std::uint64_t m = 0; m * hStep < hTiles && !callerFailure; ++m) {
            const std::int64_t left = area.l + static_cast<std::int64_t>(m) * groupWidth;
            const std::int64_t right = std::min<std::int64_t>(left + groupWidth, area.r);
            const std::uint32_t index = threadIndex++;
            try {
                // Each edge lies inside the area, so it is a valid 32-bit number.
                const dng_rect subArea(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left),
                                       static_cast<std::int32_t>(bottom),
                                       static_cast<std::int32_t>(right));
                std::unique_ptr<areaThread> thread(
                    new (std::nothrow) areaThread(task, index, subArea, tile, Sniffer()));
                if (thread && startThread(*thread) == 0) {
                    threads[created++] = std::move(thread);
                } else {
                    thread.reset();
                    ++created; // the table entry stays empty
                    task.ProcessOnThread(index, subArea, tile, Sniffer());
                }
            } catch (...) {
                // Threads already running must end before the error leaves this call.
                callerFailure = std::current_exception();
            }
        }
    }

    // Table entry i holds group i; a failure on the calling thread belongs to the last group
    // made. The failure of the earliest group wins, so the error does not depend on timing.
    std::exception_ptr firstFailure;
    for (std::size_t i = 0; i < created; ++i) {
        if (threads[i]) {
            threads[i]->join();
            if (!firstFailure)
                firstFailure = threads[i]->failure();
            threads[i].reset();
        } else if (i + 1 == created && callerFailure && !firstFailure) {
            firstFailure = callerFailure;
        }
    }
    if (!firstFailure)
        firstFailure = callerFailure;
    if (firstFailure)
        std::rethrow_exception(firstFailure);

    task.Finish(limit);
}
