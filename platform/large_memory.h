#pragma once
// Memory for the large buffers of a conversion (the decoded frame, the stage image, the file
// read whole): taken straight from the system, 2 MiB-aligned and marked for transparent huge
// pages, so that the first touch faults in 2 MiB at a time instead of 4 KiB and the kernel's
// page tables stay small. Smaller requests go to the C library. The memory is
// zero until it is written, as the system gives it. Plain functions; any thread.

#include <cstddef>

namespace platform {

// Requests of at least this many bytes are served by whole, aligned huge pages.
constexpr std::size_t kLargeMemoryThreshold = std::size_t(8) << 20;

// size bytes (at least 1), all zero, or null when the system has no memory for them. Give them
// back with releaseLargeMemory and the same size.
void* allocateLargeMemory(std::size_t size);
void releaseLargeMemory(void* memory, std::size_t size);

} // namespace platform
