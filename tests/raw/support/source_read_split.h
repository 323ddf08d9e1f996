#pragma once
// Test scaffolding for sources that change while they are read: a file system modelled through
// the source reader's file calls, on which a write falls between the two halves of the
// whole-file read, and a wait that lets the next change of a file move its change time.
// Shared by the raw library's reader tests and the engine's conversion tests.

#include "raw/io/source_reader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace rawtest {

// A file system modelled by the test: the whole-file read (one read of the file's size at 0)
// returns its first half only, after which `between` changes the file, so the rest comes from
// the changed file, as when a write falls between two reads; and, where asked, a file system
// that keeps no change time (FAT, exFAT: fstat reports the modification time as the change
// time). Every source reader uses it while the object lives.
class SplitWholeRead {
public:
    SplitWholeRead(std::uint64_t size, std::function<void()> between, bool noChangeTime)
        : m_size(size), m_between(std::move(between)) {
        m_calls.pread = [this](int fd, void* out, std::size_t count, off_t offset) -> ssize_t {
            if (offset == 0 && count == m_size && !m_split.exchange(true)) {
                const ssize_t got = ::pread(fd, out, count / 2, 0);
                m_between();
                return got;
            }
            return ::pread(fd, out, count, offset);
        };
        if (noChangeTime)
            m_calls.fstat = [](int fd, struct stat* info) {
                const int result = ::fstat(fd, info);
                info->st_ctim = info->st_mtim;
                return result;
            };
        raw::SourceReader::setFileCallsForTesting(&m_calls);
    }
    ~SplitWholeRead() { raw::SourceReader::setFileCallsForTesting(nullptr); }
    SplitWholeRead(const SplitWholeRead&) = delete;
    SplitWholeRead& operator=(const SplitWholeRead&) = delete;
    // Whether the whole-file read was split.
    bool split() const { return m_split; }

private:
    std::uint64_t m_size;
    std::function<void()> m_between;
    std::atomic<bool> m_split{false};
    raw::SourceReader::FileCalls m_calls;
};

// Waits until the clock that stamps file changes has passed the change time of the file at
// path, so that its next change moves that time even where changes are stamped at the
// resolution of a clock tick (a write that keeps the size and times then shows only there).
// False when the file cannot be read.
inline bool waitPastChangeTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    for (int tries = 0; tries < 5000; ++tries) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_ctim.tv_sec ||
            (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
            return true;
        ::usleep(1000);
    }
    return true;
}

} // namespace rawtest
