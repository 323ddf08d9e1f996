#pragma once
// FileMap: the read-only bytes of one input file, read into memory when it is opened (or held in
// a buffer for data that came from memory). A copy, not a mapping: a file that shrinks or changes
// afterwards cannot pull the bytes from under a decoder; changedSinceOpen() tells whether it did.
// Owns the bytes and the open descriptor; move-only; the bytes stay valid until it is destroyed.

#include "raw/io/byte_view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace raw {

// Memory kept from one file to the next for FileMap::open: reading into pages that are already
// mapped spares the page faults and the unmapping of a fresh allocation for every file, which
// cost as much as the read itself. Grows to the largest file read; release() gives it back.
class ReadBuffer {
public:
    // At least size bytes; what they held before is gone.
    std::uint8_t* reserve(std::size_t size);
    void release();
    std::size_t capacity() const { return m_capacity; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_capacity = 0;
};

class FileMap {
public:
    FileMap() = default;
    ~FileMap();
    FileMap(FileMap&& other) noexcept;
    FileMap& operator=(FileMap&& other) noexcept;
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Reads the file at path (UTF-8, passed to the system unchanged). Throws RawError(Io) when it
    // cannot be opened or read, is not a regular file or ends before its size while it is read,
    // and RawError(TooLarge) when it holds more than maxBytes; std::bad_alloc without memory.
    // With a ReadBuffer the bytes are read into it, and it must outlive the map and every view
    // of it; without one the map holds them itself.
    static FileMap open(const std::string& path, std::uint64_t maxBytes = UINT64_MAX,
                        ReadBuffer* reuse = nullptr);

    // Takes ownership of bytes already in memory.
    static FileMap fromBuffer(std::vector<std::uint8_t> bytes);

    ByteView view() const { return ByteView(m_data, m_size); }
    std::size_t size() const { return m_size; }
    bool isOpen() const { return m_data != nullptr || m_size != 0 || m_owned; }

    // True when the file read by open() has since changed size or modification time (a copy still
    // being written, a truncated file); always false for a buffer.
    bool changedSinceOpen() const;

    // The descriptor of a file read by open(), or -1 (a buffer, or closed). Owned by the map.
    int descriptor() const { return m_fd; }

    void close();

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_owned = false;
    std::vector<std::uint8_t> m_buffer;    // fromBuffer
    std::unique_ptr<std::uint8_t[]> m_read; // open: the file's bytes, not zero-filled first
    int m_fd = -1;                          // open: kept to tell whether the file changes
    std::int64_t m_openedSize = 0, m_openedMtimeNs = 0;
};

} // namespace raw
