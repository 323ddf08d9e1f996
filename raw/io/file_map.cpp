/*
 * Reads one input file whole into memory when it is opened, into a caller's ReadBuffer or into an
 * array the map owns, or takes over a vector already in memory. The descriptor stays open after
 * the read, so that changedSinceOpen can compare the file's size and nanosecond modification time
 * with those recorded at open. A move hands over the bytes, the descriptor and the recorded stat,
 * and leaves the source with no data, no descriptor and nothing owned, so its destructor closes
 * nothing of the new owner's.
 */
#include "raw/io/file_map.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raw {

namespace {

std::int64_t mtimeNs(const struct stat& info) {
    // Seconds scaled to nanoseconds plus the nanosecond part: 5 s and 250 ns give 5000000250, so
    // two writes within the same second still compare different.
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

FileMap::~FileMap() { close(); }

FileMap::FileMap(FileMap&& other) noexcept { *this = std::move(other); }

FileMap& FileMap::operator=(FileMap&& other) noexcept {
    if (this != &other) {
        // The target's own descriptor and bytes are released before they are overwritten.
        close();
        m_buffer = std::move(other.m_buffer);
        m_read = std::move(other.m_read);
        m_size = other.m_size;
        m_owned = other.m_owned;
        m_data = other.m_data;
        m_fd = other.m_fd;
        m_openedSize = other.m_openedSize;
        m_openedMtimeNs = other.m_openedMtimeNs;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_owned = false;
        other.m_fd = -1;
    }
    return *this;
}

void FileMap::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_size = 0;
    m_owned = false;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_read.reset();
}

bool FileMap::changedSinceOpen() const {
    if (m_fd < 0)
        return false;
    struct stat info {};
    // A failed fstat counts as a change, since the file can no longer be compared.
    if (::fstat(m_fd, &info) != 0)
        return true;
    return info.st_size != m_openedSize || mtimeNs(info) != m_openedMtimeNs;
}

std::uint8_t* ReadBuffer::reserve(std::size_t size) {
    if (size > m_capacity || !m_bytes) {
        // Whole mebibytes, so that files of about the same size share one allocation.
        constexpr std::size_t kStep = std::size_t(1) << 20;
        // Rounds up to a whole multiple of kStep: a request of 1 byte gets 1 MiB, and 1 MiB + 1
        // gets 2 MiB. checkedAdd throws TooLarge rather than let the rounding wrap.
        const std::size_t capacity = checkedAdd(size, kStep - 1, "read buffer") / kStep * kStep;
        // The capacity is zeroed before the new allocation, so a throwing new leaves an empty
        // buffer rather than a stale capacity.
        m_bytes.reset();
        m_capacity = 0;
        m_bytes.reset(new std::uint8_t[capacity]);
        m_capacity = capacity;
    }
    return m_bytes.get();
}

void ReadBuffer::release() {
    m_bytes.reset();
    m_capacity = 0;
}

FileMap FileMap::open(const std::string& path, std::uint64_t maxBytes, ReadBuffer* reuse) {
    FileMap map;
    map.m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (map.m_fd < 0)
        throw RawError(RawErrorKind::Io, "cannot open \"" + path + "\": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(map.m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw RawError(RawErrorKind::Io, "\"" + path + "\" is not a regular file");
    // Both checks come before any allocation, so a declared size over maxBytes allocates nothing.
    if (info.st_size < 0 || std::uint64_t(info.st_size) > maxBytes)
        throwTooLarge("\"" + path + "\" holds " + std::to_string(info.st_size) +
                      " bytes, more than the buffer limit");
    map.m_openedSize = info.st_size;
    map.m_openedMtimeNs = mtimeNs(info);
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    // One byte more than the size, so that an empty file still has a valid pointer.
    std::uint8_t* bytes = nullptr;
    if (reuse != nullptr) {
        bytes = reuse->reserve(size + 1);
    } else {
        map.m_read.reset(new std::uint8_t[size + 1]);
        bytes = map.m_read.get();
    }
    std::size_t done = 0;
    // read may return fewer bytes than asked. EINTR is retried, and 0 means the file shrank after
    // fstat.
    while (done < size) {
        const ssize_t n = ::read(map.m_fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RawError(RawErrorKind::Io, "cannot read \"" + path + "\": " + std::strerror(errno));
        if (n == 0)
            throw RawError(RawErrorKind::Io, "\"" + path + "\" ended after " + std::to_string(done) +
                                                 " of its " + std::to_string(size) +
                                                 " bytes while it was read");
        done += static_cast<std::size_t>(n);
    }
    // The extra zero byte lies past m_size, so view() never includes it.
    bytes[size] = 0;
    // With reuse the bytes belong to the ReadBuffer, and isOpen still holds through m_data.
    map.m_owned = reuse == nullptr;
    map.m_size = size;
    map.m_data = bytes;
    return map;
}

FileMap FileMap::fromBuffer(std::vector<std::uint8_t> bytes) {
    FileMap map;
    map.m_owned = true;
    map.m_size = bytes.size();
    map.m_buffer = std::move(bytes);
    // m_size stays 0 while the data pointer is non-null.
    if (map.m_buffer.empty())
        map.m_buffer.assign(1, 0); // a valid pointer for an empty input
    map.m_data = map.m_buffer.data();
    return map;
}

} // namespace raw
