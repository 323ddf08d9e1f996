#pragma once
// cppThread: a thin wrapper around one operating-system thread that calls the virtual run() on
// it. Start and join it from one owning thread; destroying it without join() lets the thread
// run on detached (it does not wait).

#include "platform/os_thread.h"

#include <cstdint>

class cppThread {
public:
    cppThread() = default;
    cppThread(const cppThread&) = delete;
    cppThread& operator=(const cppThread&) = delete;
    virtual ~cppThread() = default;

    // Starts run() at once on a new thread with the default stack size: 0, or -1 when no
    // thread could be made.
    std::int32_t start();
    // Waits for the thread to end and releases it: 0, or -1 when there was no thread or the
    // wait failed.
    std::int32_t join();
    bool hasThread() const { return m_thread.running(); }

    // The thread's entry: calls object->run() and returns 0.
    static unsigned threadProc(void* object);

protected:
    virtual void run() {}

private:
    platform::OsThread m_thread;
};
