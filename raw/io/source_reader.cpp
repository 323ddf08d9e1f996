#include "raw/io/source_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raw {

namespace {

std::atomic<std::size_t> g_testChunkSize{0};

std::int64_t mtimeNs(const struct stat& info) {
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// 314572800 as "314,572,800".
std::string groupedDigits(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, ',');
    return digits;
}

} // namespace

void SourceReader::setChunkSizeForTesting(std::size_t bytes) { g_testChunkSize = bytes; }

SourceReader::~SourceReader() { close(); }

void SourceReader::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_open = false;
    m_whole = nullptr;
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_size = 0;
    m_mtimeNs = m_birthNs = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunks.clear();
    m_spans.clear();
    m_keptBytes = 0;
    m_bytesRead = 0;
}

void SourceReader::openFile(const std::string& path) {
    close();
    const std::size_t testChunk = g_testChunkSize;
    m_chunkSize = testChunk != 0 ? testChunk : kDefaultChunkSize;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw RawError(RawErrorKind::Io, "cannot open \"" + path + "\": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        throw RawError(RawErrorKind::Io, "\"" + path + "\" is not a regular file");
    }
    m_size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    m_mtimeNs = mtimeNs(info);
#ifdef STATX_BTIME
    struct statx extended {};
    if (::statx(m_fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0)
        m_birthNs = std::int64_t(extended.stx_btime.tv_sec) * 1000000000 + extended.stx_btime.tv_nsec;
#endif
    m_open = true;
}

void SourceReader::openMemory(std::vector<std::uint8_t> bytes) {
    close();
    const std::size_t testChunk = g_testChunkSize;
    m_chunkSize = testChunk != 0 ? testChunk : kDefaultChunkSize;
    m_memory = std::move(bytes);
    m_size = m_memory.size();
    m_memory.reserve(1); // a valid pointer for an empty input
    m_open = true;
}

void SourceReader::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t size) const {
    if (size == 0)
        return;
    if (m_fd < 0) {
        std::memcpy(out, m_memory.data() + offset, size);
    } else {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw RawError(RawErrorKind::Io, std::string("cannot read the file: ") + std::strerror(errno));
            if (n == 0)
                throw RawError(RawErrorKind::Io, "the file ended at byte " + std::to_string(offset + done) +
                                                     " of its " + std::to_string(m_size) +
                                                     ": it changed after it was opened");
            done += static_cast<std::size_t>(n);
        }
    }
    m_bytesRead += size;
}

void SourceReader::keep(std::size_t size, std::size_t offset, std::size_t requested) const {
    if (size > kMaxKeptBytes - m_keptBytes)
        throwTooLarge("reading " + groupedDigits(requested) + " bytes at offset " + groupedDigits(offset) +
                      " would keep more than the " + groupedDigits(kMaxKeptBytes) +
                      " bytes kept for reading a file's structure");
    m_keptBytes += size;
}

const std::uint8_t* SourceReader::chunk(std::size_t index) const {
    auto found = m_chunks.find(index);
    if (found != m_chunks.end())
        return found->second.get();
    const std::uint64_t start = std::uint64_t(index) * m_chunkSize;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(m_chunkSize, m_size - start));
    keep(length, static_cast<std::size_t>(start), length);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length]);
    try {
        readAt(start, bytes.get(), length);
    } catch (...) {
        m_keptBytes -= length;
        throw;
    }
    return m_chunks.emplace(index, std::move(bytes)).first->second.get();
}

const std::uint8_t* SourceReader::load(std::size_t offset, std::size_t size) const {
    if (offset > m_size || size > m_size - offset)
        throwTruncated("range " + std::to_string(offset) + "+" + std::to_string(size) +
                       " lies outside the " + std::to_string(m_size) + "-byte input");
    if (size == 0)
        return &m_empty;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t first = offset / m_chunkSize, last = (offset + size - 1) / m_chunkSize;
    if (first == last)
        return chunk(first) + (offset - first * m_chunkSize);
    // A range across chunks needs contiguous bytes of its own, counted against the same budget
    // as the chunks: a range a header declares cannot make the reader allocate it.
    for (auto it = m_spans.begin(); it != m_spans.end() && it->first <= offset; ++it)
        if (size <= it->second.size && offset - it->first <= it->second.size - size)
            return it->second.bytes.get() + (offset - it->first);
    keep(size, offset, size);
    try {
        Span span{size, std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size])};
        readAt(offset, span.bytes.get(), size);
        return m_spans.emplace(offset, std::move(span))->second.bytes.get();
    } catch (...) {
        m_keptBytes -= size;
        throw;
    }
}

std::size_t SourceReader::copy(std::uint64_t offset, void* out, std::size_t size) const {
    if (!m_open || offset >= m_size)
        return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
    auto* target = static_cast<std::uint8_t*>(out);
    if (const std::uint8_t* all = m_whole.load(std::memory_order_acquire)) {
        std::memcpy(target, all + offset, count);
        return count;
    }
    // A bulk copy (an embedded preview, a whole-file read by a caller) reads the chunks nobody has
    // read yet straight into out; smaller ones go through the chunks, which the parsers share,
    // until the chunks kept reach their budget: from then on bytes not in a chunk are read
    // straight into out, so a long value read in pieces keeps nothing.
    const bool bulk = count >= 16 * m_chunkSize;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        const std::size_t index = static_cast<std::size_t>(at / m_chunkSize);
        const std::size_t within = static_cast<std::size_t>(at - std::uint64_t(index) * m_chunkSize);
        const std::size_t length = std::min(count - done, m_chunkSize - within);
        const bool kept = m_chunks.count(index) != 0;
        const bool direct = !kept && ((bulk && within == 0 && length == m_chunkSize) ||
                                      m_chunkSize > kMaxKeptBytes - m_keptBytes);
        if (direct)
            readAt(at, target + done, length);
        else
            std::memcpy(target + done, chunk(index) + within, length);
        done += length;
    }
    return count;
}

void SourceReader::loadWhole(ReadBuffer& buffer, std::uint64_t maxBytes) {
    if (!m_open)
        throw RawError(RawErrorKind::Io, "no input is open");
    if (m_whole.load() != nullptr)
        return;
    if (m_fd < 0) {
        m_whole = m_memory.data(); // already in memory: nothing to allocate
        return;
    }
    if (m_size > maxBytes)
        throwTooLarge("File of " + groupedDigits(m_size) + " bytes exceeds the " +
                      groupedDigits(maxBytes) + "-byte buffer limit");
    const std::size_t size = static_cast<std::size_t>(m_size);
    // One byte more than the size, so that an empty file still has a valid pointer.
    std::uint8_t* bytes = buffer.reserve(size + 1);
    readAt(0, bytes, size);
    bytes[size] = 0;
    // A file that changed while or before it was read no longer matches what the parsers read.
    if (changedSinceOpen())
        throw RawError(RawErrorKind::Io, "the file changed after it was opened");
    m_whole = bytes;
}

bool SourceReader::changedSinceOpen() const {
    if (m_fd < 0)
        return false;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return true;
    return static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)) != m_size ||
           info.st_size < 0 || mtimeNs(info) != m_mtimeNs;
}

bool SourceReader::fileTimes(std::int64_t& lastWriteNs, std::int64_t& creationNs) const {
    if (m_fd < 0)
        return false;
    lastWriteNs = m_mtimeNs;
    creationNs = m_birthNs;
    return true;
}

std::size_t SourceReader::keptBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keptBytes;
}

std::uint64_t SourceReader::bytesRead() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesRead;
}

} // namespace raw
