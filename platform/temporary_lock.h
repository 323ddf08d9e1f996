#pragma once
// Advisory locks on temporary output files. A writer holds an exclusive lock on its temporary
// from creation until the file is published or removed (see temporary_file.h); the sweep of
// leftover temporaries removes a file only while it holds a shared lock on it. The locks belong
// to an open file description, so they work between processes of different PID namespaces, in
// one process between two opens of a file and, on shares that keep locks, between computers.
// Free functions; thread-safe.

namespace platform {

// What a request for a shared lock found.
enum class SharedLock {
    Taken,       // this file system keeps locks and no writer holds one: the lock is now held
    WriterHolds, // a writer holds its lock
    NotKept      // this file system keeps no locks (or refuses them): nothing can be told
};

// Takes the writer's exclusive lock on the file open as fd; false when the file system keeps
// no locks or another holds one. The lock lasts until the last descriptor of that open is
// closed.
bool takeWriterLock(int fd);

// Takes a shared lock on the file open as fd (for reading suffices), which fails while a writer
// holds its lock. The lock lasts until fd is closed.
SharedLock takeSharedLock(int fd);

} // namespace platform
