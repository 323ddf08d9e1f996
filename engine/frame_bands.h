#pragma once
// Runs per-frame work (histogram, zone statistics, fill) as an area task of the worker's DNG
// host, so that it uses the host's threads: all of them with the threaded host, the calling
// thread alone with a plain host (or none).

#include <cstdint>
#include <functional>

class dng_host;

// Calls body(thread, begin, end) for consecutive ranges of at most `unitsPerRange` units that
// together cover [0, count) once. Ranges may run at the same time on different threads; thread
// is below bandThreads(host) and no two ranges with the same thread run at the same time.
// The first exception of a range is raised here after all have ended.
void forEachBand(dng_host* host, std::uint32_t count, std::uint32_t unitsPerRange,
                 const std::function<void(std::uint32_t thread, std::uint32_t begin,
                                          std::uint32_t end)>& body);

// Most threads forEachBand may use with this host: 1 without a host.
std::uint32_t bandThreads(dng_host* host);
