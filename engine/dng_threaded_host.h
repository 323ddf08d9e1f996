#pragma once
// dng_threaded_host: a dng_host that cuts each area task into up to 24 groups of whole tiles
// and runs every group on a short-lived thread of its own, waiting for all before it returns.
// Used by one worker at a time; the threads share only the task and the host's sniffer.

#include "dng/dng_host.h"

#include <cstdint>

class cppThread;

class dng_threaded_host : public dng_host {
public:
    // Most threads one area task runs on.
    static constexpr std::uint32_t kMaxAreaThreads = 24;

    // `threadCount` threads per area task (capped at kMaxAreaThreads, at least 1).
    explicit dng_threaded_host(std::int32_t threadCount);

    // Runs `task` over `area` on the groups' threads. A group whose thread cannot be started
    // runs on the calling thread. When any group fails, the first failure (in group order) is
    // raised here after every thread has been joined, and the task is not finished.
    void PerformAreaTask(dng_area_task& task, const dng_rect& area) override;
    // min(thread count, 24).
    std::uint32_t PerformAreaTaskThreads() override;

protected:
    // Starts one group's thread: 0, or -1 when it could not be started.
    virtual std::int32_t startThread(cppThread& thread);

private:
    std::int32_t m_threadCount;
};
