#pragma once
// dng_host: the toolkit's services for one user of it: memory, the abort sniffer, running area
// tasks and making the objects a DNG is built from. Runs area tasks on the calling thread;
// dng_threaded_host (engine/) shares them among threads. One owner; not shared between threads.

#include "dng_area_task.h"
#include "dng_memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class dng_abort_sniffer;
class dng_exif;
class dng_negative;

class dng_host {
public:
    // Neither is owned; null means the default allocator and no sniffer.
    explicit dng_host(dng_memory_allocator* allocator = nullptr, dng_abort_sniffer* sniffer = nullptr);
    virtual ~dng_host();
    dng_host(const dng_host&) = delete;
    dng_host& operator=(const dng_host&) = delete;

    // The host's allocator, else the default one.
    dng_memory_allocator& Allocator() { return m_allocator != nullptr ? *m_allocator : gDefaultDNGMemoryAllocator(); }
    // A zeroed block of `logicalSize` bytes; dng_exception(dng_error_memory) on failure.
    std::unique_ptr<dng_memory_block> Allocate(std::size_t logicalSize);

    dng_abort_sniffer* Sniffer() { return m_sniffer; }
    // Throws dng_exception(dng_error_user_canceled) when the sniffer asks to stop.
    void SniffForAbort();

    // Runs `task` over `area`; returns when it is finished. This host: on the calling thread.
    virtual void PerformAreaTask(dng_area_task& task, const dng_rect& area);
    // Threads that PerformAreaTask may use at once. This host: 1.
    virtual std::uint32_t PerformAreaTaskThreads();

    // A new negative with the defaults: scale 1/1, one colour channel, crop origin 0/1, no crop
    // size, white level 65535, no black level.
    virtual std::unique_ptr<dng_negative> Make_dng_negative();
    // A new EXIF with every field unset.
    virtual std::unique_ptr<dng_exif> Make_dng_exif();

private:
    dng_memory_allocator* m_allocator;
    dng_abort_sniffer* m_sniffer;
};
