#include "area_thread.h"

#include <cstdio>

areaThread::areaThread(dng_area_task& task, std::uint32_t threadIndex, const dng_rect& area,
                       const dng_point& tileSize, dng_abort_sniffer* sniffer)
    : m_task(task), m_threadIndex(threadIndex), m_area(area), m_tileSize(tileSize),
      m_sniffer(sniffer) {}

void areaThread::run() {
    try {
        m_task.ProcessOnThread(m_threadIndex, m_area, m_tileSize, m_sniffer);
    } catch (...) {
        // Nothing may leave a thread's entry. The failure is kept so that the host can fail
        // the whole task once every thread has ended, instead of finishing it with a tile
        // missing.
        std::printf("areaThread catches something\n");
        std::fflush(stdout);
        m_failure = std::current_exception();
    }
}
