#pragma once
// TemporaryFile: the one owner of an output file from its creation under a temporary name
// beside its final name until it is published under that name or removed. Nothing else opens
// the temporary by name: it is created new (never over a name that exists, never through a
// link), locked, written through its descriptor, flushed to the disk and then renamed, and it
// is removed only while its name is still the file it created. One thread at a time.

#include "file_attributes.h"
#include "file_publish.h"

#include <string>

namespace platform {

class TemporaryFile {
  public:
    // How many temporary names create() tries before it gives up.
    static constexpr int kNameTries = 64;

    TemporaryFile() = default;
    // Removes a temporary that was not published (see remove()).
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new, empty temporary file beside finalPath, named by temporaryPathFor (mode
    // 0666 less the umask), opens it for writing and takes the writer's lock on it (see
    // temporary_lock.h). A name that exists, whatever it is (a file, a link, a folder), is
    // left alone and the next name is tried, at most kNameTries names. False when no file
    // was created: error() is the errno, EEXIST when every name tried was taken.
    bool create(const std::string& finalPath);

    // The open file, for writing; -1 when none.
    int descriptor() const { return m_fd; }
    // The temporary's path while it is one, its final path once published.
    const std::string& path() const { return m_path; }
    // The errno of the last failure of create() or publish().
    int error() const { return m_error; }
    // Whether the last publish() failed because the temporary's name no longer names the file
    // this object created (someone renamed or replaced it): nothing was moved.
    bool nameReplaced() const { return m_nameReplaced; }

    // Sets the file's last-write time and clears its write permissions, through the descriptor
    // (see setFileTimes and setReadOnly in file_attributes.h).
    bool setTimes(const FileTimes& times);
    bool setReadOnly();

    // Makes the file durable and gives it its final name, in this order: the file's data reach
    // the disk (fsync), the output folder is checked to be still the folder at finalPath's
    // folder path (one moved away and another made in its place gives Failed with EXDEV, and
    // nothing is renamed), the file is renamed to finalPath, the folder is flushed so that the
    // new name survives a power cut too. A flush interrupted by a signal (EINTR) is tried again,
    // up to five times. Only a file on the disk ever replaces an existing file.
    // With replace an existing file of that name (or a symbolic link, which is replaced as a
    // name and never followed) is replaced atomically; without it nothing existing is replaced
    // (NameTaken) and publish() may be called again with another name. On a file system without
    // an atomic no-replace move (FAT and exFAT through FUSE) the name is checked and then the
    // file renamed under a lock that every publisher of this program on this computer takes: a
    // file that another program creates at the name in the moment before the rename is still
    // replaced (see publishFileAt). finalPath must be in the temporary's folder. After Published
    // the file is closed and its lock released.
    // A folder flush that fails for any reason but "not offered here" (see notOffered in
    // file_calls.h) gives NameUnconfirmed: the file has its final name and is closed as after
    // Published, and error() says why the name may not survive a power cut.
    PublishResult publish(const std::string& finalPath, bool replace);

    // Removes the temporary when its name still names the file this object created (same
    // device and inode), then closes it; a file someone else put under the name stays. False
    // when nothing was removed. Does nothing after publish() succeeded.
    bool remove();

  private:
    void close();
    // Whether name, in the temporary's folder, is the file this object created.
    bool nameIsOurs(const std::string& name) const;
    // Whether the folder path of finalPath still names the folder the temporary was created in;
    // false with error() set (EXDEV: another folder) when not.
    bool folderStillAtPath(const std::string& finalPath);

    int m_fd = -1;
    int m_folderFd = -1;
    std::string m_path;
    std::string m_name; // the temporary's name in its folder
    bool m_synced = false;
    bool m_nameReplaced = false;
    int m_error = 0;
};

} // namespace platform
