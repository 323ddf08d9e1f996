/*
 * Starts threads through pthreads: start hands the entry and argument to the new thread in a heap
 * block that the thread frees, and join or the destructor's detach gives up the handle.
 */
#include "os_thread.h"

#include <new>

#include <pthread.h>
#include <unistd.h>

namespace platform {

struct OsThread::Start {
    ThreadEntry entry;
    void* argument;
    static void* trampoline(void* raw) {
        // Copied and freed before entry runs, so the block is released even if entry never
        // returns.
        Start start = *static_cast<Start*>(raw);
        delete static_cast<Start*>(raw);
        start.entry(start.argument);
        return nullptr;
    }
};

OsThread::~OsThread() {
    if (m_started)
        pthread_detach(static_cast<pthread_t>(m_handle));
}

bool OsThread::start(ThreadEntry entry, void* argument) {
    if (m_started || entry == nullptr)
        return false;
    auto* start = new (std::nothrow) Start{entry, argument};
    if (start == nullptr)
        return false;
    pthread_t thread;
    // The thread never ran, so the block is still ours to free.
    if (pthread_create(&thread, nullptr, &Start::trampoline, start) != 0) {
        delete start;
        return false;
    }
    m_handle = static_cast<std::uintptr_t>(thread);
    m_started = true;
    return true;
}

bool OsThread::join() {
    if (!m_started)
        return false;
    m_started = false;
    return pthread_join(static_cast<pthread_t>(m_handle), nullptr) == 0;
}

unsigned logicalProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1u;
}

} // namespace platform
