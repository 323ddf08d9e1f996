#pragma once
// Publishing a finished output file: a file is written under a temporary name beside its final
// name and moved there only when complete, so an interrupted write never leaves a file under
// the final name. Free functions; safe from any thread. Paths in the file system's encoding.

#include <string>

namespace platform {

enum class PublishResult {
    Published, // the file now has the final name
    NameTaken, // a file of the final name exists and was kept (no-replace publishing)
    Failed     // the move failed for another reason; the temporary file is still there
};

// A name in the final file's folder that no other writer of this process or of another process
// uses: "<final>.tmp-<pid>-<n>".
std::string temporaryPathFor(const std::string& finalPath);

// Moves temporary to finalPath. With replace an existing file of that name is replaced
// atomically; without it an existing file is never replaced, even one created a moment ago by
// another writer.
PublishResult publishFile(const std::string& temporary, const std::string& finalPath,
                          bool replace);

// Removes a file; false when it could not be removed (or did not exist).
bool removeFile(const std::string& path);

// Removes from folder the temporary files that a writer of this program left behind when its
// process died before publishing them: regular files named "<name>.dng.tmp-<pid>-<n>" (".dng"
// in any letter case, pid and n decimal without leading zeros) whose process no longer runs on
// this machine. Everything else stays: other names, links, folders, and the temporaries of a
// running process, this one included. Returns how many files were removed.
int removeStaleTemporaries(const std::string& folder);

} // namespace platform
