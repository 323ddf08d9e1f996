/*
 * Implements dng_host's default services: memory comes from the host's allocator or the default
 * one, abort checks go to the sniffer given at construction, and area tasks run on the calling
 * thread, which is why the thread count is 1. The factories turn std::bad_alloc into the toolkit's
 * memory-full dng_exception.
 */
#include "dng_host.h"

#include "dng_abort_sniffer.h"
#include "dng_exceptions.h"
#include "dng_exif.h"
#include "dng_negative.h"

#include <new>

dng_host::dng_host(dng_memory_allocator* allocator, dng_abort_sniffer* sniffer)
    : m_allocator(allocator), m_sniffer(sniffer) {}

dng_host::~dng_host() = default;

std::unique_ptr<dng_memory_block> dng_host::Allocate(std::size_t logicalSize) {
    return Allocator().Allocate(logicalSize);
}

void dng_host::SniffForAbort() { dng_abort_sniffer::SniffForAbort(m_sniffer); }

void dng_host::PerformAreaTask(dng_area_task& task, const dng_rect& area) {
    dng_area_task::Perform(task, area, &Allocator(), Sniffer());
}

std::uint32_t dng_host::PerformAreaTaskThreads() { return 1; }

std::unique_ptr<dng_negative> dng_host::Make_dng_negative() {
    try {
        return std::make_unique<dng_negative>();
    } catch (const std::bad_alloc&) {
        ThrowMemoryFull();
    }
}

std::unique_ptr<dng_exif> dng_host::Make_dng_exif() {
    try {
        return std::make_unique<dng_exif>();
    } catch (const std::bad_alloc&) {
        ThrowMemoryFull();
    }
}
