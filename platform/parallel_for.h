#pragma once
// Runs independent units of work (tiles, rows, blocks) on several threads and waits for all.
// The first exception thrown by any unit is rethrown on the calling thread after every unit
// has ended; the remaining units are skipped once one has failed.

#include <cstddef>
#include <functional>

namespace platform {

// Calls body(i) for every i in [0, count), on up to maxThreads threads (0: one per logical
// processor). The calling thread takes part. The result must not depend on the thread count.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 unsigned maxThreads = 0);

} // namespace platform
