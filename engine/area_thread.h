#pragma once
// areaThread: a cppThread that processes one sub-area of a dng_area_task with its thread index.
// The task and sniffer are borrowed and must outlive the thread. An exception of the processing
// is caught on the thread, reported on standard output and kept for the host to raise after
// the join.

#include "cpp_thread.h"

#include "dng/dng_area_task.h"

#include <cstdint>
#include <exception>

class dng_abort_sniffer;

class areaThread : public cppThread {
public:
    areaThread(dng_area_task& task, std::uint32_t threadIndex, const dng_rect& area,
               const dng_point& tileSize, dng_abort_sniffer* sniffer);

    // The exception that ended the processing, or null. Read only after join().
    std::exception_ptr failure() const { return m_failure; }

protected:
    void run() override;

private:
    dng_area_task& m_task;
    std::uint32_t m_threadIndex;
    dng_rect m_area;
    dng_point m_tileSize;
    dng_abort_sniffer* m_sniffer;
    std::exception_ptr m_failure;
};
