#pragma once
// dng_file_stream: a buffered stream over a file opened for reading or for writing (created or
// truncated), or over a file the caller has open. Paths are UTF-8 (or wide characters), so
// non-ASCII names work. One thread at a time; closes its file when destroyed.

#include "dng_stream.h"

#include <cstdio>
#include <string>

class dng_file_stream : public dng_stream {
public:
    // Throws dng_exception(dng_error_open_file) when the file cannot be opened; failed file
    // operations throw with the errno they failed with (dng_exception::SystemError).
    explicit dng_file_stream(const char* filename, bool output = false,
                             std::uint32_t bufferSize = kDefaultBufferSize);
    explicit dng_file_stream(const wchar_t* filename, bool output = false,
                             std::uint32_t bufferSize = kDefaultBufferSize);
    // A stream over the file the caller has open as descriptor, from its start. The stream
    // works on a duplicate of the descriptor, so the caller's stays open (with any lock on the
    // file) after Close(); nothing is truncated.
    dng_file_stream(int descriptor, bool output, std::uint32_t bufferSize = kDefaultBufferSize);
    // Flushes and closes; a failure here cannot be reported, so writers call Close() first.
    ~dng_file_stream() override;

    // Flushes and closes the file; dng_error_write_file with the first failure's errno when
    // either fails. Idempotent.
    void Close();

protected:
    std::uint64_t DoGetLength() override;
    void DoRead(void* data, std::uint32_t count, std::uint64_t offset) override;
    void DoSetLength(std::uint64_t length) override;
    void DoWrite(const void* data, std::uint32_t count, std::uint64_t offset) override;

private:
    void open(const std::string& utf8Path, bool output);
    void seekTo(std::uint64_t offset);

    std::FILE* m_file = nullptr;
    bool m_output = false;
    // Where the OS file position is, so sequential access needs no seek.
    std::uint64_t m_filePosition = 0;
};

// UTF-8 form of a wide-character string (UTF-16 or UTF-32 code units, as wchar_t holds).
std::string dng_utf8_from_wide(const wchar_t* text);
