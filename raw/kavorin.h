#pragma once
// Kavorin: the camera-raw library's main class. One object decodes one file at a time: open_file
// identifies it (reporting every tag to the EXIF callback), unpack decodes its frame, COLOR names
// the filter colour of a frame position. Not thread-safe: one object per worker thread; objects on
// different threads are independent. No exception leaves it: failures return non-zero and keep
// their reason in lastError().

#include <cstddef>
#include <cstdint>
#include <memory>

// The stream an EXIF callback reads a tag's value from: positioned at the value, positions are
// offsets in the whole file. Valid only during the callback.
class Kavorin_abstract_datastream {
public:
    virtual ~Kavorin_abstract_datastream() = default;
    // Reads up to count items of size bytes; returns the number of whole items read.
    virtual std::size_t read(void* buffer, std::size_t size, std::size_t count) = 0;
    // The current read position (file offset).
    virtual std::int64_t tell() const = 0;
    // The next byte (0..255), or -1 at the end of the data.
    virtual int get_char() = 0;
    // Moves to offset from the start (whence 0), the current position (1) or the end (2);
    // returns 0, or -1 for a position outside the data.
    virtual int seek(std::int64_t offset, int whence) = 0;
};

// Called for every tag while a file is opened: (context, tag key (see raw/container/tag_keys.h),
// TIFF type, value count, byte order 0x4949 or 0x4D4D, stream at the value, base offset of the
// directory's offsets).
using exif_parser_callback = void (*)(void* context, int tag, int type, int count,
                                      unsigned int byteOrder, Kavorin_abstract_datastream* stream,
                                      std::int64_t base);

// What about the source file itself made the last open_file or unpack fail, for a caller that
// words the failure itself: the file could not be opened (systemError), is no regular file
// (fileType), is empty, is shorter than its structure says (size of needed bytes), or changed
// after it was opened. kNone when the file's content is at fault, or nothing failed.
struct Kavorin_source_fault {
    enum Kind { kNone, kSystemError, kNotRegularFile, kEmpty, kEndsEarly, kChanged };
    enum FileType { kOtherType, kFolder, kPipe, kSocket, kDevice };
    Kind kind = kNone;
    int systemError = 0;          // kSystemError: the system's error number (ENOENT, EACCES ...)
    FileType fileType = kOtherType; // kNotRegularFile: what the path names
    std::uint64_t size = 0;       // kEndsEarly: the file's length in bytes
    std::uint64_t needed = 0;     // kEndsEarly: the length its structure needs
};

class Kavorin {
public:
    // Results of the operations: 0 success, negative failure.
    enum Result {
        kOk = 0,
        kErrorIo = -1,          // the file cannot be read, or changed after it was opened
        kErrorUnsupported = -2, // not a supported raw format, or data this library does not decode
        kErrorCorrupt = -3,     // damaged structure or data
        kErrorTruncated = -4,   // the data ends early
        kErrorTooLarge = -5,    // the frame exceeds the size caps or the buffer limit
        kErrorNotOpen = -6,     // no file is open (or its input was closed)
        kErrorOutOfMemory = -7,
        kErrorOpen = -8,        // the file cannot be opened: missing, no permission, not a file
    };

    // The callers' limit on one buffer (250 MiB).
    static constexpr std::int64_t kDefaultBufferLimit = 262144000;

    explicit Kavorin(unsigned optionFlags = 0);
    virtual ~Kavorin();
    Kavorin(const Kavorin&) = delete;
    Kavorin& operator=(const Kavorin&) = delete;

    void set_exifparser_handler(exif_parser_callback callback, void* context);

    // Opens and identifies a file; path is UTF-8 (wide paths are converted to UTF-8). Only the
    // byte ranges the parsers touch are read (positioned reads in chunks, never a mapping), so a
    // file of any size opens and a file that shrinks or disappears later cannot end the process.
    // No buffer the library allocates for this file will exceed maxBuffer bytes: unpack, which
    // reads the whole file, refuses a file larger than that as too large. kErrorOpen when the
    // system does not let it open the path (missing, no permission) or the path is not a
    // regular file (a folder, named pipe, socket or device: refused before any read, never
    // waited on); source_fault() then says which.
    int open_file(const char* path, std::int64_t maxBuffer = kDefaultBufferLimit);
    int open_file(const wchar_t* path, std::int64_t maxBuffer = kDefaultBufferLimit);
    // The same for a file already in memory (the bytes are copied).
    int open_buffer(const void* data, std::size_t size, std::int64_t maxBuffer = kDefaultBufferLimit);

    // Closes the input; the identification fields stay valid, unpack is no longer possible.
    void recycle_datastream();
    // Copies the embedded JPEG into thumbBytes.
    int unpack_thumb();
    // Reads the whole file into the buffer kept for reading files (kErrorTooLarge above
    // maxBuffer, see source_over_limit), decodes the frame into frameSamples and completes the
    // level fields. Fails (kErrorIo) when the opened file has changed since open_file: its size
    // or modification time, any byte read before (the structure, the EXIF callbacks'
    // and read_source's reads, the embedded JPEG), its change time during the read, or its bytes
    // read a second time through the same descriptor (a write during the read, also where the
    // file system keeps no change time or the file was then renamed away or deleted).
    int unpack();
    // Colour index 0..3 of frame position (row, column): 1 and 3 are the two greens of a Bayer
    // mosaic; X-Trans uses 0..2. 0 for a file without a mosaic.
    int COLOR(int row, int column) const;
    // Frees everything of the current file and resets the fields. The memory the files are read
    // into and the memory of the frame and of the embedded JPEG are kept for the next file.
    void recycle();
    // recycle(), and gives back the memory kept for reading files, their frames and embedded
    // JPEGs (at the end of a batch).
    void releaseReadBuffer();

    // The reason of the last failure, or an empty text.
    const char* lastError() const;

    // Size in bytes of the opened input, or -1 when none is open.
    std::int64_t source_size() const;
    // Copies up to size bytes of the opened input at offset into buffer, through the same reader
    // and descriptor the parsers use; returns the number copied (fewer at the end), or -1 when no
    // input is open, the read fails, or the file has changed since open_file (size or
    // modification time); lastError() then says which.
    std::int64_t read_source(std::int64_t offset, void* buffer, std::size_t size);
    // Last-write and creation times (ns since 1970 UTC; creation 0 when unknown) of the opened
    // file as fstat/statx of its descriptor gave them at open_file; false for a buffer or when
    // none is open.
    bool source_times(std::int64_t& lastWriteNs, std::int64_t& creationNs) const;
    // True when the opened file has changed since open_file: its size or modification time, the
    // bytes unpack compared, or, after unpack read it whole, its change time while the path
    // still names it.
    bool source_changed() const;
    // Why the last open_file or unpack that failed did so, where the file itself is the cause.
    // A file that changed since it was opened is kChanged as long as it is open.
    Kavorin_source_fault source_fault() const;
    // After unpack failed with kErrorTooLarge because the opened file is larger than the buffer
    // limit: true, with the file's size and the limit in bytes. False after any other outcome.
    bool source_over_limit(std::uint64_t& size, std::uint64_t& limit) const;
    // Bytes read from the opened input since it was opened (chunks, the whole-file read of
    // unpack and read_source copies included).
    std::uint64_t source_bytes_read() const;
    // The most threads one unpack uses (0: one per logical processor). Output never depends on it.
    void setMaxThreads(unsigned threads);

    // Frame: every sample the file holds, margins included; the visible area inside it.
    std::uint16_t frameRows = 0, frameColumns = 0;
    std::uint16_t visibleRows = 0, visibleColumns = 0, visibleTop = 0, visibleLeft = 0;
    std::uint32_t frameRowBytes = 0;
    // How the frame is to be turned for display: 0 not at all, 3 by 180 degrees, 5 by 90 degrees
    // counter-clockwise, 6 by 90 degrees clockwise (a mirrored Exif orientation gets its turn).
    int orientationCode = 0;
    // modelText is the camera's model without a leading copy of the maker's name ("EOS 30D" of
    // a "Canon" whose files say "Canon EOS 30D").
    char makeText[128] = {}, modelText[128] = {}, softwareText[128] = {};
    char bodySerialText[128] = {}, internalSerialText[128] = {};
    int colorCount = 0;           // 1 monochrome, 3 RGB
    // 9 X-Trans; 1000 and above Bayer: 1000 + 64 c(0,0) + 16 c(0,1) + 4 c(1,0) + c(1,1) with
    // the colour indices of COLOR (RGGB 1030); 0 no mosaic.
    std::uint32_t mosaicCode = 0;
    std::uint32_t blackBase = 0;
    // [0..3] per colour index, [4] pattern rows, [5] pattern columns, [6..41] per position of a
    // 6 x 6 tile anchored at frame row 0, column 0, last position first: entry 41 - n holds
    // position n = row * 6 + column; all added to blackBase.
    std::uint32_t blackPattern[42] = {};
    std::uint32_t sampleMaximum = 0;
    std::int32_t linearMaximum = 0; // 0 when the file gives none
    float exposureSeconds = 0, apertureFNumber = 0;
    std::int64_t shotTimeSeconds = 0; // the camera's local time, counted as if it were UTC
    int thumbKind = 0;                // 1 JPEG
    std::uint32_t thumbSize = 0;
    const std::uint8_t* thumbBytes = nullptr;
    std::uint16_t* frameSamples = nullptr;
    bool zeroMeansDefective = false; // zero samples mark defective pixels
    int imageIndex = 0;

private:
    int fail(int code, const char* message);
    int openLoaded();
    void clearFields();

    struct Impl;
    std::unique_ptr<Impl> m;
};
