/*
 * Lists a folder's entry names with opendir and readdir, and counts every call, failed opens
 * included, in one process-wide atomic counter.
 */
#include "folder_entries.h"

#include <atomic>

#include <dirent.h>

namespace platform {

namespace {
std::atomic<std::size_t> gListingsRead{0};
} // namespace

std::vector<std::string> folderEntryNames(const std::string& folder) {
    // Counted before the open, so an unreadable folder still counts as a listing.
    ++gListingsRead;
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    return names;
}

std::size_t folderListingsRead() { return gListingsRead.load(); }

} // namespace platform
