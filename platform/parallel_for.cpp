/*
 * Hands out unit indices from one atomic counter to the calling thread and up to maxThreads minus
 * one helper OsThreads, all running the same loop over a SharedWork on the caller's stack. The
 * caller joins every helper before it returns or rethrows, which keeps that work and the body
 * alive while helpers use them.
 */
#include "parallel_for.h"

#include "os_thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

struct SharedWork {
    std::size_t count;
    const std::function<void(std::size_t)>* body;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;

    void runUnits() {
        for (;;) {
            if (failed.load(std::memory_order_relaxed))
                return;
            // Each index goes to one thread; every thread stops at its first claim at or past
            // count, e.g. claims 3 and 4 for count 3 on two threads.
            const std::size_t unit = next.fetch_add(1, std::memory_order_relaxed);
            if (unit >= count)
                return;
            try {
                (*body)(unit);
            } catch (...) {
                std::lock_guard<std::mutex> guard(errorLock);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    }

    static unsigned entry(void* self) {
        static_cast<SharedWork*>(self)->runUnits();
        return 0;
    }
};

} // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 unsigned maxThreads) {
    if (count == 0)
        return;
    unsigned threads = maxThreads == 0 ? logicalProcessorCount() : maxThreads;
    // No more threads than units, so count 2 with 8 processors starts one helper.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

    SharedWork work;
    work.count = count;
    work.body = &body;

    // Helper threads that cannot be started simply leave their share to the others.
    std::vector<std::unique_ptr<OsThread>> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        auto thread = std::make_unique<OsThread>();
        if (thread->start(&SharedWork::entry, &work))
            helpers.push_back(std::move(thread));
    }
    work.runUnits();
    for (auto& thread : helpers)
        thread->join();
    if (work.error)
        std::rethrow_exception(work.error);
}

} // namespace platform
