#pragma once
// SourceReader: the input of one file, read with positioned reads (pread) in fixed-size chunks
// the first time a parser touches them, never mapped: a file that shrinks or changes afterwards
// makes a read fail with RawError(Io) instead of ending the process. loadWhole() reads the whole
// source into a ReadBuffer in one go for a decoder, and refuses it when any byte read before
// differs from it, or the file read a second time does, so the bytes the parsers saw are the
// bytes decoded and they are one version of the file. Bytes in memory go through
// the same chunks. Reads are thread-safe; open/close/loadWhole are not. Not movable: views point
// at it.

#include "raw/io/byte_view.h"
#include "raw/io/read_buffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace raw {

// What a path names when it is not a regular file.
enum class FileKind { Regular, Folder, Pipe, Socket, Device, Other };

class SourceReader final : public ByteSource {
public:
    static constexpr std::size_t kDefaultChunkSize = std::size_t(64) << 10;
    // The most bytes of chunks and spans one reader keeps for the parsers, whatever a file's
    // header claims: a parser reads a file's structure, which is far smaller. A bulk copy goes
    // past it by reading straight into the caller's memory; a parser's read past it is refused
    // with RawError(TooLarge). Reading the whole file (loadWhole) is not counted.
    static constexpr std::size_t kMaxKeptBytes = std::size_t(24) << 20;

    // Sets the chunk size of the readers opened afterwards in this process (tests and fuzz
    // targets); 0 restores the default.
    static void setChunkSizeForTesting(std::size_t bytes);
    // Makes the files opened afterwards in this process fail to open with the system error
    // errorNumber (e.g. EACCES), as an unreadable file does even for a privileged test; 0 opens
    // them again.
    static void setOpenFailureForTesting(int errorNumber);
    // The calls a reader makes on an open file's descriptor; tests replace them to model a file
    // system (a change time that never moves, a write between two parts of one read). An empty
    // member is the system's own call.
    struct FileCalls {
        std::function<ssize_t(int fd, void* out, std::size_t size, off_t offset)> pread;
        std::function<int(int fd, struct stat* info)> fstat;
    };
    // Makes every reader use calls (kept by the caller until it is reset with null).
    static void setFileCallsForTesting(const FileCalls* calls);

    SourceReader() = default;
    ~SourceReader() override;
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Opens the file at path (UTF-8, passed to the system unchanged) and notes its size and
    // times; reads nothing yet. The path is opened without waiting (a named pipe with no writer
    // or a device never blocks) and refused unless it is a regular file, before any read.
    // Throws RawError(Io) when it cannot be opened or is not a regular file; refusedError() and
    // refusedKind() then say why.
    void openFile(const std::string& path);
    // After openFile threw: the system's error number of the refused open (0 when the path
    // opened but is not a regular file) and what the path names (Regular when unknown).
    int refusedError() const { return m_refusedError; }
    FileKind refusedKind() const { return m_refusedKind; }
    // Takes bytes already in memory as the source.
    void openMemory(std::vector<std::uint8_t> bytes);
    void close();

    bool isOpen() const { return m_open; }
    std::uint64_t size() const { return m_size; }
    // The whole source as a view whose bytes are read when first touched.
    ByteView view() const { return ByteView(this, 0, static_cast<std::size_t>(m_size)); }

    // Copies up to size bytes at offset into out and returns how many (fewer at the end), through
    // the chunks; a copy of 16 chunks or more, and any copy once kMaxKeptBytes are kept, reads
    // the bytes not already in a chunk straight into out without keeping them.
    // Throws RawError(Io) when a read fails or the file ends before its size.
    std::size_t copy(std::uint64_t offset, void* out, std::size_t size) const;

    // Reads the whole file into buffer in one go, after which every view of it is a pointer into
    // memory (bytes already in memory are used where they are). Throws RawError(TooLarge) for a
    // file above maxBytes (with both sizes in size() and limit()) and RawError(Io) when the read
    // fails, when the file has changed size or modification time since it was opened, when a
    // range read before (chunks, spans, bulk copies) differs from the same range of this read,
    // when the file's change time moved during this read while the file is still linked, or when
    // the file read once more through the same descriptor differs from this read (a write during
    // the read, also where the file system keeps no change time or the file was then renamed
    // away or deleted).
    void loadWhole(ReadBuffer& buffer, std::uint64_t maxBytes);
    bool isWhole() const { return m_whole.load() != nullptr; }

    // True when the opened file has since changed size or modification time, when loadWhole found
    // bytes that differ from those read before, or, once the file is whole, when its change time
    // moved since it was read whole while the path still names it (renaming the file away or
    // deleting it moves that time too, but leaves the opened bytes as they were); false for
    // memory.
    bool changedSinceOpen() const;
    // Modification and creation times (ns since 1970 UTC; creation 0 when the system does not
    // say) as they were at open; false for memory or when nothing is open.
    bool fileTimes(std::int64_t& lastWriteNs, std::int64_t& creationNs) const;

    // Bytes read from the file (or copied from memory) since open.
    std::uint64_t bytesRead() const;
    // Bytes of chunks and spans kept since open (at most kMaxKeptBytes).
    std::size_t keptBytes() const;

protected:
    const std::uint8_t* load(std::size_t offset, std::size_t size) const override;

private:
    // Chunk index, read and kept when first touched; RawError(TooLarge) when keeping it would
    // pass kMaxKeptBytes. With m_mutex held.
    const std::uint8_t* chunk(std::size_t index) const;
    // Counts size more kept bytes, or throws RawError(TooLarge) naming the range asked for.
    void keep(std::size_t size, std::size_t offset, std::size_t requested) const;
    void readAt(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;
    // Remembers a range copy() read straight into a caller's memory, by a digest of its bytes,
    // for loadWhole's comparison (with m_mutex held).
    void noteDirectRead(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size) const;
    // True when every range read before equals the same range of all (the whole file).
    bool matchesEarlierReads(const std::uint8_t* all) const;
    // True when the file, read again through the descriptor a block at a time (from the page
    // cache as a rule), equals all.
    bool matchesFileNow(const std::uint8_t* all) const;
    int statDescriptor(struct stat& info) const;

    bool m_open = false;
    int m_fd = -1;
    std::string m_path;
    std::vector<std::uint8_t> m_memory;
    std::uint64_t m_size = 0;
    std::int64_t m_mtimeNs = 0, m_birthNs = 0;
    // Change time of the version of the file in hand: at open, then as of the whole-file read.
    std::int64_t m_ctimeNs = 0;
    int m_refusedError = 0;
    FileKind m_refusedKind = FileKind::Regular;
    bool m_contentChanged = false;
    std::size_t m_chunkSize = kDefaultChunkSize;

    mutable std::mutex m_mutex;
    mutable std::unordered_map<std::size_t, std::unique_ptr<std::uint8_t[]>> m_chunks;
    // Ranges that cross a chunk boundary, read contiguously and kept by their start.
    struct Span {
        std::size_t size;
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    mutable std::multimap<std::size_t, Span> m_spans;
    mutable std::size_t m_keptBytes = 0; // chunks and spans
    struct DirectRead {
        std::uint64_t offset;
        std::size_t size;
        std::uint64_t digest;
    };
    mutable std::vector<DirectRead> m_directReads;
    mutable std::uint64_t m_bytesRead = 0;
    std::uint8_t m_empty = 0; // the address of an empty range
};

} // namespace raw
