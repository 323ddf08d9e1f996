#pragma once
// Advisory locks on temporary output files. A writer holds an exclusive lock on its temporary from
// creation until the file is published or removed; the sweep of leftover temporaries removes a
// file only when it can take a shared lock on it. The locks belong to an open file description,
// so they work between processes of different PID namespaces and, on shares that keep locks,
// between computers. TemporaryFileLock: one thread at a time; the free function is thread-safe.

#include <string>

namespace platform {

class TemporaryFileLock {
public:
    TemporaryFileLock() = default;
    ~TemporaryFileLock();
    TemporaryFileLock(const TemporaryFileLock&) = delete;
    TemporaryFileLock& operator=(const TemporaryFileLock&) = delete;

    // Creates path, which must not exist yet (mode 0666 less the umask), and takes the writer's
    // lock on it. False when the file could not be created. A file system that keeps no locks
    // leaves the file created but unlocked: true, and locked() is false.
    bool create(const std::string& path);
    bool locked() const { return m_locked; }
    // Gives the lock up and closes the file; the file itself stays. Also done by the destructor.
    void release();

private:
    int m_fd = -1;
    bool m_locked = false;
};

// Takes a shared lock on the file open as fd (for reading suffices), which fails while a writer
// holds its lock. The lock lasts until fd is closed.
bool lockUnlessWriterHolds(int fd);

} // namespace platform
