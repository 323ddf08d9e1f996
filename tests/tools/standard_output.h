#pragma once
// closeStandardOutput: the last step of a command-line tool that prints its results. What
// standard output still buffers is written and its descriptor closed, so that a failure to
// write any of it (a full disk, a file-size limit) ends the tool with a failing exit status
// instead of being lost at exit. Call it once, after the last write to standard output.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// True when everything written to standard output reached it; else false, with
// "TOOL: cannot write the standard output: REASON" on standard error.
inline bool closeStandardOutput(const char* tool) {
    errno = 0;
    // ferror keeps an earlier failure (a write while the buffer was full) that a flush with an
    // empty buffer would not report again.
    bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    int error = errno;
    // The descriptor is closed, not the stream, which the C++ streams may still flush (empty)
    // at exit. A disk that reports a failed write only when the file is closed (a network
    // share) is heard here.
    if (close(STDOUT_FILENO) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        std::fprintf(stderr, "%s: cannot write the standard output: %s\n", tool,
                     error != 0 ? std::strerror(error) : "write error");
    return written;
}
