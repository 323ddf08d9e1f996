#include "raw/io/file_map.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raw {

FileMap::~FileMap() { close(); }

FileMap::FileMap(FileMap&& other) noexcept { *this = std::move(other); }

FileMap& FileMap::operator=(FileMap&& other) noexcept {
    if (this != &other) {
        close();
        m_buffer = std::move(other.m_buffer);
        m_mapping = other.m_mapping;
        m_size = other.m_size;
        m_owned = other.m_owned;
        m_data = m_owned ? m_buffer.data() : other.m_data;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_mapping = nullptr;
        other.m_owned = false;
    }
    return *this;
}

void FileMap::close() {
    if (m_mapping != nullptr)
        ::munmap(m_mapping, m_size);
    m_mapping = nullptr;
    m_data = nullptr;
    m_size = 0;
    m_owned = false;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

FileMap FileMap::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RawError(RawErrorKind::Io, "cannot open \"" + path + "\": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw RawError(RawErrorKind::Io, "\"" + path + "\" is not a regular file");
    }
    FileMap map;
    map.m_size = static_cast<std::size_t>(info.st_size);
    map.m_owned = false;
    if (map.m_size == 0) {
        // An empty file maps to nothing; keep a one-byte buffer so the map counts as open.
        ::close(fd);
        map.m_owned = true;
        map.m_buffer.assign(1, 0);
        map.m_data = map.m_buffer.data();
        return map;
    }
    void* mapping = ::mmap(nullptr, map.m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        map.m_size = 0;
        throw RawError(RawErrorKind::Io, "cannot map \"" + path + "\": " + std::strerror(mapError));
    }
    map.m_mapping = mapping;
    map.m_data = static_cast<const std::uint8_t*>(mapping);
    return map;
}

FileMap FileMap::fromBuffer(std::vector<std::uint8_t> bytes) {
    FileMap map;
    map.m_owned = true;
    map.m_size = bytes.size();
    map.m_buffer = std::move(bytes);
    if (map.m_buffer.empty())
        map.m_buffer.assign(1, 0); // a valid pointer for an empty input
    map.m_data = map.m_buffer.data();
    return map;
}

} // namespace raw
