#pragma once
// Publishing a finished output file: a file is written under a temporary name beside its final
// name and moved there only when complete, so an interrupted write never leaves a file under
// the final name. Free functions; safe from any thread. Paths in the file system's encoding.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class PublishResult {
    Published,       // the file now has the final name
    NameTaken,       // a file of the final name exists and was kept (no-replace publishing)
    Failed,          // the move failed, or could not be made without risk to a file at the
                     // name (errno says why); the temporary file is still there
    NameUnconfirmed  // the file has the final name, but the folder holding that name could not
                     // be flushed: after a power cut the name may be gone (and an older file
                     // it replaced back); the file stays where it is (TemporaryFile::publish)
};

// The longest file name, in bytes, that folder's file system takes (255 when it cannot say).
std::size_t fileNameLimit(const std::string& folder);

// A host name as it appears in temporary names: its first 15 bytes with lower-case ASCII
// letters, digits and '-' kept, upper-case letters lowered and other bytes as '_', then '_' and
// eight hex digits of a hash of the exact name, so that names differing only in letter case or
// punctuation get different tags. At most 24 bytes.
std::string hostTagFor(const std::string& hostName);

// This computer's host tag; computed once.
const std::string& hostTag();

// A name in the final file's folder that no other writer of this process, of another process or
// of another computer sharing the folder uses: "<final>.tmp-<host>-<pid>-<n>". When that would
// pass the folder's name limit (or 255 bytes, the limit of most file systems counted in
// characters), the final name's stem is shortened in the temporary name only, never within a
// UTF-8 sequence; the extension and the folder stay.
std::string temporaryPathFor(const std::string& finalPath);

// Moves from, in the folder open as fromFolder, to to in toFolder (either folder may be
// AT_FDCWD). With replace an existing file of that name is replaced atomically. Without it an
// existing file is kept (NameTaken): the move is one step that fails on an existing name, a
// rename that never replaces (renameat2 RENAME_NOREPLACE) or, where the file system does not
// offer that, a hard link followed by the removal of the temporary name, so even a file created
// a moment ago by another writer is kept. Only where the file system says it offers neither
// (see notOffered in file_calls.h: FAT and exFAT through FUSE) the name is checked and the file
// then renamed, both while an exclusive lock (flock) on the folder is held, which every
// publisher of this program on this computer takes there: threads of one process and other
// processes (two windows, a window and a script) never publish one name twice. What stays open
// is another program (or this program on another computer) creating a file at the name in the
// moment between the check and the rename: that file is replaced and lost, and the result is
// Published. A file system that keeps no locks leaves that moment open between publishers of
// this program too. Only "no such file" from the check means the name is free; any other
// failure of the check, and a failure of the no-replace rename or of the link other than "not
// offered" (no room, a quota, a failing disk, too many links), gives Failed with errno set,
// and nothing is moved. The final name never holds an empty or partial file in any case. A
// symbolic link at either name is moved or replaced as a name, never followed. The move makes
// nothing durable: TemporaryFile::publish flushes around it.
PublishResult publishFileAt(int fromFolder, const std::string& from, int toFolder,
                            const std::string& to, bool replace);

// Removes from folder the temporary files that a writer of this program on this computer left
// behind when it died before publishing them: regular files named
// "<name>.dng.tmp-<host>-<pid>-<n>" (".dng" in any letter case, host equal to hostTag(), pid
// and n decimal without leading zeros) whose change time (st_ctime, which a writer cannot set
// back as it can the modification time) is ten minutes old and on which no writer holds its lock
// (see temporary_lock.h), whatever process id the name holds. Where the file system keeps no locks, a file whose process id runs here stays too.
// Everything else stays: other names, links, folders, the temporaries of a writer holding its
// lock (this process, another PID namespace or another computer of the same name), those of
// another computer, and names without a host, whose writer cannot be told. Returns how many
// files were removed.
int removeStaleTemporaries(const std::string& folder);

// The same for a folder whose entry names were read already; the removed ones are taken out of
// names, so that the listing stays current without reading the folder again.
int removeStaleTemporaries(const std::string& folder, std::vector<std::string>& names);

} // namespace platform
