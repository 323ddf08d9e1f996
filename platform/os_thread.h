#pragma once
// Operating-system threads: a handle that starts a function on a new thread with the default
// stack size and is joined once. Not thread-safe itself; one owner per handle.

#include <cstdint>

namespace platform {

using ThreadEntry = unsigned (*)(void* argument);

class OsThread {
public:
    OsThread() = default;
    OsThread(const OsThread&) = delete;
    OsThread& operator=(const OsThread&) = delete;
    // Detaches a thread still held: destruction never waits.
    ~OsThread();

    // Starts entry(argument) at once on a new thread. False when no thread could be made.
    bool start(ThreadEntry entry, void* argument);
    // Waits for the thread to end and releases it. False when there was no thread or the wait failed.
    bool join();
    bool running() const { return m_started; }

private:
    struct Start;
    std::uintptr_t m_handle = 0;
    bool m_started = false;
};

// Number of logical processors, at least 1.
unsigned logicalProcessorCount();

} // namespace platform
