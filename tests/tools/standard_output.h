#pragma once
// StandardOutput and closeStandardOutput: how a command-line tool prints its results. Whatever
// it prints goes through StandardOutput, a buffer that writes to the descriptor of standard output
// and keeps the errno of the first write that failed; closeStandardOutput, the tool's last step,
// writes what is still buffered and closes the descriptor, so that a failure to write any of it
// (a full disk, a file-size limit) ends the tool with a failing exit status and its reason in
// words, instead of being lost at exit.

#include "platform/system_error_text.h"

#include <cerrno>
#include <cstdio>
#include <streambuf>
#include <unistd.h>

class StandardOutput : public std::streambuf {
public:
    StandardOutput() { setp(m_buffer, m_buffer + sizeof m_buffer); }
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // The errno of the first failed write; 0 while everything reached standard output.
    int error() const { return m_error; }

protected:
    int overflow(int c) override {
        drain();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return m_error == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    // Writes the buffer out; after a failure the rest is dropped, as it cannot arrive whole.
    bool drain() {
        const char* at = pbase();
        const char* const end = pptr();
        while (at < end && m_error == 0) {
            const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(end - at));
            if (written > 0)
                at += written;
            else if (written < 0 && errno != EINTR)
                m_error = errno;
            else if (written == 0)
                m_error = EIO;
        }
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return m_error == 0;
    }

    char m_buffer[4096];
    int m_error = 0;
};

// True when everything written to output reached standard output; else false, with
// "TOOL: cannot write the standard output: REASON" on standard error ("no space left on the
// disk"). Call it once, after the last write.
inline bool closeStandardOutput(const char* tool, StandardOutput& output) {
    output.pubsync();
    int error = output.error();
    // A disk that reports a failed write only when the file is closed (a network share) is
    // heard here.
    if (::close(STDOUT_FILENO) != 0 && error == 0)
        error = errno;
    if (error != 0)
        std::fprintf(stderr, "%s: cannot write the standard output: %s\n", tool,
                     platform::systemErrorText(error).c_str());
    return error == 0;
}
