#pragma once
// FileMap: the read-only bytes of one input file, memory-mapped (or held in a buffer for data that
// came from memory). Owns the mapping; move-only; the bytes stay valid until it is destroyed.

#include "raw/io/byte_view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace raw {

class FileMap {
public:
    FileMap() = default;
    ~FileMap();
    FileMap(FileMap&& other) noexcept;
    FileMap& operator=(FileMap&& other) noexcept;
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the file at path (UTF-8, passed to the system unchanged) for reading only.
    // Throws RawError(Io) when it cannot be opened or is not a regular file.
    static FileMap open(const std::string& path);

    // Takes ownership of bytes already in memory.
    static FileMap fromBuffer(std::vector<std::uint8_t> bytes);

    ByteView view() const { return ByteView(m_data, m_size); }
    std::size_t size() const { return m_size; }
    bool isOpen() const { return m_data != nullptr || m_size != 0 || m_owned; }

    void close();

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    void* m_mapping = nullptr; // non-null when m_data comes from mmap
    bool m_owned = false;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace raw
