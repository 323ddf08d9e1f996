#include "raw/io/source_reader.h"

#include "platform/file_attributes.h"
#include "platform/system_error_text.h"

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
std::atomic<int> g_testOpenFailure{0};
std::atomic<const SourceReader::FileCalls*> g_testCalls{nullptr};

// The bytes read at a time when the whole file is read again to compare it.
constexpr std::size_t kCompareBlock = std::size_t(1) << 20;

ssize_t readAtOffset(int fd, void* out, std::size_t size, off_t offset) {
    const SourceReader::FileCalls* calls = g_testCalls.load(std::memory_order_acquire);
    if (calls != nullptr && calls->pread)
        return calls->pread(fd, out, size, offset);
    return ::pread(fd, out, size, offset);
}

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

const char* kindText(FileKind kind) {
    switch (kind) {
    case FileKind::Folder: return " (a folder)";
    case FileKind::Pipe: return " (a named pipe)";
    case FileKind::Socket: return " (a socket)";
    case FileKind::Device: return " (a device)";
    default: return "";
    }
}

// Why the file did not open: a missing file says so alone, as the program's other messages
// about a source do; every other error follows "the file cannot be opened: ".
std::string openFailureText(int error) {
    if (error == ENOENT)
        return platform::systemErrorText(error);
    return "the file cannot be opened: " + platform::systemErrorText(error);
}

std::int64_t mtimeNs(const struct stat& info) {
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The change time moves with every write, truncation, time or permission change and link
// count change, and no user can set it back.
std::int64_t ctimeNs(const struct stat& info) {
    return std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

std::uint64_t sizeOf(const struct stat& info) {
    return static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

// True when the file described by info (an fstat of the open descriptor) is still linked and
// path still names it: neither deleted nor renamed away since it was opened.
bool pathNamesFile(const std::string& path, const struct stat& info) {
    if (info.st_nlink == 0)
        return false;
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && platform::isSameFile(named, info);
}

// A 64-bit digest of a range, eight bytes at a time. Every step maps the state one-to-one, so
// ranges that differ in a single word always differ in their digests.
std::uint64_t digestOf(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        state = (state ^ word) * 0xFF51AFD7ED558CCDull;
        state ^= state >> 32;
    }
    std::uint64_t tail = 0;
    if (i < size)
        std::memcpy(&tail, bytes + i, size - i);
    state = (state ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return state ^ (state >> 29);
}

[[noreturn]] void throwChanged(const char* how) {
    throw RawError(RawErrorKind::Io,
                   std::string("the file changed after it was opened (") + how + ")");
}

} // namespace

void SourceReader::setChunkSizeForTesting(std::size_t bytes) { g_testChunkSize = bytes; }

void SourceReader::setOpenFailureForTesting(int errorNumber) { g_testOpenFailure = errorNumber; }

void SourceReader::setFileCallsForTesting(const FileCalls* calls) { g_testCalls = calls; }

int SourceReader::statDescriptor(struct stat& info) const {
    const FileCalls* calls = g_testCalls.load(std::memory_order_acquire);
    if (calls != nullptr && calls->fstat)
        return calls->fstat(m_fd, &info);
    return ::fstat(m_fd, &info);
}

SourceReader::~SourceReader() { close(); }

void SourceReader::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_open = false;
    m_whole = nullptr;
    m_path.clear();
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_size = 0;
    m_mtimeNs = m_birthNs = m_ctimeNs = 0;
    m_contentChanged = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunks.clear();
    m_spans.clear();
    m_keptBytes = 0;
    m_directReads.clear();
    m_directReads.shrink_to_fit();
    m_bytesRead = 0;
}

void SourceReader::openFile(const std::string& path) {
    close();
    m_refusedError = 0;
    m_refusedKind = FileKind::Regular;
    const std::size_t testChunk = g_testChunkSize;
    m_chunkSize = testChunk != 0 ? testChunk : kDefaultChunkSize;
    const int refused = g_testOpenFailure;
    // O_NONBLOCK: opening a named pipe waits for a writer and opening some devices waits for
    // the device without it; whatever the path names, nothing is read before it is known to be
    // a regular file. O_NOCTTY: a terminal never becomes this process's controlling terminal.
    if (refused != 0)
        errno = refused;
    else
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        const int error = errno;
        // A socket refuses to be opened (ENXIO): say what it is rather than the system's text.
        struct stat named {};
        if (refused == 0 && ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            m_refusedKind = kindOf(named.st_mode);
            throw RawError(RawErrorKind::Io,
                           std::string("not a regular file") + kindText(m_refusedKind));
        }
        m_refusedError = error;
        throw RawError(RawErrorKind::Io, openFailureText(error));
    }
    struct stat info {};
    if (statDescriptor(info) != 0) {
        const int error = errno;
        close();
        m_refusedError = error;
        throw RawError(RawErrorKind::Io,
                       "the file cannot be checked: " + platform::systemErrorText(error));
    }
    if (!S_ISREG(info.st_mode)) {
        close();
        m_refusedKind = kindOf(info.st_mode);
        throw RawError(RawErrorKind::Io, std::string("not a regular file") + kindText(m_refusedKind));
    }
    // Reads of a regular file never wait for data; the flag goes all the same, so that every
    // read is an ordinary blocking read.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close();
        m_refusedError = error;
        throw RawError(RawErrorKind::Io, openFailureText(error));
    }
    m_path = path;
    m_size = sizeOf(info);
    m_mtimeNs = mtimeNs(info);
    m_ctimeNs = ctimeNs(info);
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
            const ssize_t n = readAtOffset(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw RawError(RawErrorKind::Io,
                               "cannot read the file: " + platform::systemErrorText(errno));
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
        throwTooLarge("reading " + std::to_string(requested) + " bytes at offset " +
                      std::to_string(offset) + " would keep more than the " +
                      std::to_string(kMaxKeptBytes) + " bytes kept for reading a file's structure");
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
                           " lies outside the " + std::to_string(m_size) + "-byte input",
                       view().sourceEnd(offset, size));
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
        if (direct) {
            readAt(at, target + done, length);
            noteDirectRead(at, target + done, length);
        } else {
            std::memcpy(target + done, chunk(index) + within, length);
        }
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
        throwTooLarge("File of " + std::to_string(m_size) + " bytes exceeds the " +
                          std::to_string(maxBytes) + "-byte buffer limit",
                      m_size, maxBytes);
    const std::size_t size = static_cast<std::size_t>(m_size);
    struct stat before {};
    if (statDescriptor(before) != 0)
        throw RawError(RawErrorKind::Io,
                       "cannot check the file: " + platform::systemErrorText(errno));
    // One byte more than the size, so that an empty file still has a valid pointer.
    std::uint8_t* bytes = buffer.reserve(size + 1);
    readAt(0, bytes, size);
    bytes[size] = 0;
    // The parsers judged the file by the ranges read so far, the decoder gets this read: a range
    // that differs means two versions of the file, even when its size and times were put back.
    if (!matchesEarlierReads(bytes)) {
        m_contentChanged = true;
        throwChanged("bytes read before differ from the whole file");
    }
    struct stat after {};
    if (statDescriptor(after) != 0 || sizeOf(after) != m_size || after.st_size < 0 ||
        mtimeNs(after) != m_mtimeNs)
        throwChanged("its size or modification time");
    // A write while this read ran may have left parts of two versions in the buffer, whatever
    // the compared ranges hold. Deleting the file or renaming it away moves its change time
    // too but leaves the bytes of the open descriptor alone.
    if (ctimeNs(after) != ctimeNs(before) && pathNamesFile(m_path, after)) {
        m_contentChanged = true;
        throwChanged("it was written while it was read whole");
    }
    // A write during the read that the change time does not show (file systems that keep none,
    // such as FAT and exFAT, or a file renamed away or deleted after it was written) leaves the
    // file different from the bytes in hand: read once more, the descriptor gives the file as
    // it is now, and anything but these bytes means they are not one version of it.
    if (!matchesFileNow(bytes)) {
        m_contentChanged = true;
        throwChanged("it was written while it was read whole");
    }
    m_ctimeNs = ctimeNs(after);
    m_whole = bytes;
}

void SourceReader::noteDirectRead(std::uint64_t offset, const std::uint8_t* bytes,
                                  std::size_t size) const {
    m_directReads.push_back(DirectRead{offset, size, digestOf(bytes, size)});
}

bool SourceReader::matchesEarlierReads(const std::uint8_t* all) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_chunks) {
        const std::uint64_t start = std::uint64_t(entry.first) * m_chunkSize;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_chunkSize, m_size - start));
        if (std::memcmp(all + start, entry.second.get(), length) != 0)
            return false;
    }
    for (const auto& entry : m_spans)
        if (std::memcmp(all + entry.first, entry.second.bytes.get(), entry.second.size) != 0)
            return false;
    for (const DirectRead& read : m_directReads)
        if (digestOf(all + read.offset, read.size) != read.digest)
            return false;
    return true;
}

bool SourceReader::matchesFileNow(const std::uint8_t* all) const {
    if (m_size == 0)
        return true;
    const std::size_t size = static_cast<std::size_t>(m_size);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::min(size, kCompareBlock)]);
    for (std::size_t at = 0; at < size; at += kCompareBlock) {
        const std::size_t length = std::min(kCompareBlock, size - at);
        // A file cut short since fails here as the first read would (RawError(Io)).
        readAt(at, block.get(), length);
        if (std::memcmp(block.get(), all + at, length) != 0)
            return false;
    }
    return true;
}

bool SourceReader::changedSinceOpen() const {
    if (m_fd < 0)
        return false;
    if (m_contentChanged)
        return true;
    struct stat info {};
    if (statDescriptor(info) != 0)
        return true;
    if (sizeOf(info) != m_size || info.st_size < 0 || mtimeNs(info) != m_mtimeNs)
        return true;
    // Before the whole-file read, a rewrite that kept the size and times shows in the bytes,
    // which loadWhole compares; once the file is whole, any later change moves the change time.
    return isWhole() && ctimeNs(info) != m_ctimeNs && pathNamesFile(m_path, info);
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
