#pragma once
// The names in a folder, read with one pass over the folder and no look at the entries
// themselves. Free function; safe from any thread. Names in the file system's encoding.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The names of folder's entries of every kind, without "." and "..", in no particular order;
// empty when the folder cannot be read.
std::vector<std::string> folderEntryNames(const std::string& folder);

// How many times this process has called folderEntryNames, so that tests and benchmarks can
// count the listings of a folder that a batch reads.
std::size_t folderListingsRead();

} // namespace platform
