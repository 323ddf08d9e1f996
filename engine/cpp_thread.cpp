/*
 * Maps the OS thread's start and join results to 0 or -1, and routes the new thread into the
 * object's run().
 */
#include "cpp_thread.h"

std::int32_t cppThread::start() { return m_thread.start(&cppThread::threadProc, this) ? 0 : -1; }

std::int32_t cppThread::join() { return m_thread.join() ? 0 : -1; }

unsigned cppThread::threadProc(void* object) {
    // The pointer is the `this` that start() passed, so the cast recovers the object.
    static_cast<cppThread*>(object)->run();
    return 0;
}
