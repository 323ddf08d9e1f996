/*
 * Implements dng_file_stream over C stdio and POSIX calls: the constructors open a FILE by UTF-8
 * path (wide paths are converted first) or over a duplicate of a caller's descriptor, and the Do
 * overrides read, write, size and truncate it at absolute offsets. m_filePosition mirrors the
 * stdio position so that sequential accesses skip fseeko, and a failed seek makes the next access
 * seek again. Failures throw dng_exception with the errno caught at the failing call; Close
 * reports the first failure of its flush and fclose.
 */
#include "dng_file_stream.h"

#include "dng_exceptions.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes; values past U+10FFFF and lone surrogates, which
// have no UTF-8 form, become U+FFFD. Example: U+00E9 is below 0x800, so it gives 0xC0 | (0xE9 >>
// 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

std::string dng_utf8_from_wide(const wchar_t* text) {
    std::string out;
    if (text == nullptr)
        return out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        auto unit = static_cast<std::uint32_t>(*p);
        // A UTF-16 surrogate pair (where wchar_t is 16 bits) becomes one code point.
        if (unit >= 0xD800 && unit <= 0xDBFF && p[1] != 0) {
            const auto low = static_cast<std::uint32_t>(p[1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
                // surrogate without a low one stays as it is, and appendUtf8 turns it into U+FFFD.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++p;
            }
        }
        appendUtf8(out, unit);
    }
    return out;
}

dng_file_stream::dng_file_stream(const char* filename, bool output, std::uint32_t bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize) {
    open(filename != nullptr ? std::string(filename) : std::string(), output);
}

dng_file_stream::dng_file_stream(const wchar_t* filename, bool output, std::uint32_t bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize) {
    open(dng_utf8_from_wide(filename), output);
}

dng_file_stream::dng_file_stream(int descriptor, bool output, std::uint32_t bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize), m_output(output) {
    // Preset so that a negative descriptor, which skips fcntl, still reports EBADF.
    errno = EBADF;
    // The duplicate, marked close-on-exec, is what fdopen and the later fclose own, so the
    // caller's descriptor stays open.
    const int duplicate = descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        ThrowFileError(dng_error_open_file, errno);
    // Rewinds to 0 to match m_filePosition's starting value; "wb" in fdopen does not truncate. On
    // failure errno is saved before close can change it, and the duplicate is closed here because
    // no FILE owns it yet.
    if (lseek(duplicate, 0, SEEK_SET) != 0 ||
        (m_file = fdopen(duplicate, output ? "wb" : "rb")) == nullptr) {
        const int error = errno;
        close(duplicate);
        ThrowFileError(dng_error_open_file, error);
    }
}

void dng_file_stream::open(const std::string& utf8Path, bool output) {
    m_output = output;
    if (utf8Path.empty())
        ThrowOpenFile();
    // Linux file names are byte strings, so the UTF-8 bytes name the file as given.
    errno = 0;
    m_file = std::fopen(utf8Path.c_str(), output ? "wb" : "rb");
    if (m_file == nullptr)
        ThrowFileError(dng_error_open_file, errno);
}

dng_file_stream::~dng_file_stream() {
    try {
        Close();
    } catch (...) {
        // Destructors cannot report; callers that need the result call Close() themselves.
    }
}

void dng_file_stream::Close() {
    if (m_file == nullptr)
        return;
    // The first failure is the one reported, with the errno it failed with: the buffered bytes
    // that fclose writes out can fail as well (a disk that filled up with the last block).
    bool failed = false;
    int systemError = 0;
    try {
        Flush();
    } catch (const dng_exception& error) {
        failed = true;
        systemError = error.SystemError();
    } catch (...) {
        failed = true;
    }
    errno = 0;
    // fclose runs even after a failed flush so the FILE is released; its errno is used only when
    // the flush supplied none.
    if (std::fclose(m_file) != 0 && systemError == 0) {
        failed = true;
        systemError = errno;
    }
    // Cleared before any throw, so a repeated Close or the destructor returns at once.
    m_file = nullptr;
    if (failed)
        ThrowFileError(dng_error_write_file, systemError);
}

void dng_file_stream::seekTo(std::uint64_t offset) {
    if (offset == m_filePosition)
        return;
    errno = 0;
    // An offset beyond off_t's range cannot be passed to fseeko. After a failure the position is
    // unknown, so it is set to the maximum, which makes the next call seek; writers report the
    // errno, readers a plain read error.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        m_filePosition = std::numeric_limits<std::uint64_t>::max();
        if (m_output)
            ThrowFileError(dng_error_write_file, errno);
        ThrowReadFile();
    }
    m_filePosition = offset;
}

std::uint64_t dng_file_stream::DoGetLength() {
    if (m_file == nullptr)
        return 0;
    // Seeking writes out what the C library buffers, so on an output file a failure here is a
    // failed write (a full disk) and keeps its errno.
    errno = 0;
    if (fseeko(m_file, 0, SEEK_END) != 0)
        ThrowFileError(m_output ? dng_error_write_file : dng_error_read_file, errno);
    const off_t end = ftello(m_file);
    if (end < 0)
        ThrowFileError(m_output ? dng_error_write_file : dng_error_read_file, errno);
    m_filePosition = static_cast<std::uint64_t>(end);
    return static_cast<std::uint64_t>(end);
}

void dng_file_stream::DoRead(void* data, std::uint32_t count, std::uint64_t offset) {
    if (m_file == nullptr)
        ThrowReadFile();
    seekTo(offset);
    const std::size_t got = std::fread(data, 1, count, m_file);
    // Advances by the bytes actually read; a short read is end of file when feof is set and a read
    // error otherwise.
    m_filePosition = offset + got;
    if (got != count) {
        if (std::feof(m_file))
            ThrowEndOfFile();
        ThrowReadFile();
    }
}

void dng_file_stream::DoSetLength(std::uint64_t length) {
    if (m_file == nullptr || !m_output)
        ThrowWriteFile();
    errno = 0;
    // fflush first hands stdio's buffered bytes to the descriptor so that ftruncate sees them; a
    // length beyond off_t fails like a failed call.
    if (std::fflush(m_file) != 0 ||
        length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ftruncate(fileno(m_file), static_cast<off_t>(length)) != 0)
        ThrowFileError(dng_error_write_file, errno);
}

void dng_file_stream::DoWrite(const void* data, std::uint32_t count, std::uint64_t offset) {
    if (m_file == nullptr || !m_output)
        ThrowWriteFile();
    seekTo(offset);
    errno = 0;
    const std::size_t put = std::fwrite(data, 1, count, m_file);
    m_filePosition = offset + put;
    if (put != count)
        ThrowFileError(dng_error_write_file, errno);
}
