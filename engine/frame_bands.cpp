/*
 * Runs a body over consecutive ranges of [0, count), on the calling thread or as a host area task.
 * The task sees count as the rows of a one-column rectangle tiled unitsPerRange rows high, so each
 * tile's top and bottom become a range's begin and end.
 */
#include "frame_bands.h"

#include "dng/dng_area_task.h"
#include "dng/dng_host.h"

#include <algorithm>

namespace {

// A column of `count` one-unit-high rows cut into tiles of `unitsPerRange` rows.
class BandTask : public dng_area_task {
public:
    BandTask(std::uint32_t unitsPerRange,
             const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t)>& body)
        : dng_area_task(0x7FFFFFFF, dng_point(static_cast<std::int32_t>(unitsPerRange), 1)),
          m_body(body) {}

    void Process(std::uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer*) override {
        m_body(threadIndex, static_cast<std::uint32_t>(tile.t), static_cast<std::uint32_t>(tile.b));
    }

private:
    // A reference: the task must not outlive the body, which holds only while forEachBand runs.
    const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t)>& m_body;
};

} // namespace

std::uint32_t bandThreads(dng_host* host) {
    return host == nullptr ? 1u : std::max(1u, host->PerformAreaTaskThreads());
}

void forEachBand(dng_host* host, std::uint32_t count, std::uint32_t unitsPerRange,
                 const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t)>& body) {
    if (count == 0)
        return;
    // A range of 0 would never advance the loop; the upper bound keeps the tile height a positive
    // 32-bit value.
    unitsPerRange = std::clamp<std::uint32_t>(unitsPerRange, 1, 0x7FFFFFFF);
    if (host == nullptr || bandThreads(host) == 1) {
        for (std::uint32_t begin = 0; begin < count; begin += std::min(unitsPerRange, count - begin))
            body(0, begin, begin + std::min(unitsPerRange, count - begin));
        return;
    }
    BandTask task(unitsPerRange, body);
    host->PerformAreaTask(task, dng_rect(0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(count, 0x7FFFFFFF)), 1));
}
