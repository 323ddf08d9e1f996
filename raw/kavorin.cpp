/*
 * Exposes a raw-file reader through the Kavorin class. open_file or open_buffer opens a
 * SourceReader, and openLoaded identifies the format (passing each tag report to an optional
 * callback through a SourceDatastream) and copies the identity into public fields. unpack_thumb
 * copies the embedded preview, and unpack loads the whole file and runs the format's decoder into
 * a frame. Errors become integer codes with a message in m->error, and Impl keeps why the last
 * open or unpack failed so that source_fault and source_over_limit can report it later. recycle
 * clears all per-file state before each open, dropping the format result before the reader because
 * its views point at the reader.
 */
#include "raw/kavorin.h"

#include "raw/format/format.h"
#include "raw/io/source_reader.h"

#include "platform/utf8_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// A Kavorin_abstract_datastream over the whole input, for one callback. A read that fails (a file
// cut short since it was opened) reads nothing rather than throwing through the callback.
class SourceDatastream : public Kavorin_abstract_datastream {
public:
    // Holds the reader by reference, so a stream must not outlive it; openLoaded makes one on the
    // stack for a single callback call, starting at the tag value's offset.
    SourceDatastream(const raw::SourceReader& source, std::size_t position)
        : m_source(source), m_pos(position) {}

    // Works like fread: it returns whole items only, clamped to the bytes left. For example, with
    // size 4, count 10 and 6 bytes left, items is 1, so 4 bytes are copied and the position moves
    // by 4. Size 0 or a position at or past the end returns 0.
    std::size_t read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || m_pos >= m_source.size())
            return 0;
        // items * size never passes the bytes left, so the product cannot overflow and the copy
        // never runs past the source's end.
        const std::size_t items = static_cast<std::size_t>(
            std::min<std::uint64_t>(count, (m_source.size() - m_pos) / size));
        // Reader errors and allocation failures stay inside the stream; the position is left
        // unchanged, so the callback only sees a short read.
        try {
            m_source.copy(m_pos, buffer, items * size);
        } catch (const raw::RawError&) {
            return 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
        m_pos += items * size;
        return items;
    }
    std::int64_t tell() const override { return static_cast<std::int64_t>(m_pos); }
    // Like fgetc, returns -1 at the end or on a failed read, otherwise the byte as 0..255.
    int get_char() override {
        std::uint8_t byte = 0;
        if (read(&byte, 1, 1) != 1)
            return -1;
        return byte;
    }
    // A whence of 0 counts from the start, 1 from the current position, and any other value from
    // the end. A target before 0 or past the size returns -1 and leaves the position as it was;
    // landing exactly at the size is allowed. For example, with size 100 and position 40,
    // seek(-50, 1) is refused because -50 < -40.
    int seek(std::int64_t offset, int whence) override {
        const std::int64_t size = static_cast<std::int64_t>(m_source.size());
        const std::int64_t origin = whence == 0 ? 0 : whence == 1 ? static_cast<std::int64_t>(m_pos) : size;
        // Compared before adding: an offset near the 64-bit limits must not overflow.
        if (offset < -origin || offset > size - origin)
            return -1;
        m_pos = static_cast<std::size_t>(origin + offset);
        return 0;
    }

private:
    const raw::SourceReader& m_source;
    std::size_t m_pos;
};

// Maps a reader error kind to the public code; a value outside the enum falls back to
// kErrorCorrupt.
int codeOf(raw::RawErrorKind kind) {
    switch (kind) {
    case raw::RawErrorKind::Truncated: return Kavorin::kErrorTruncated;
    case raw::RawErrorKind::Corrupt: return Kavorin::kErrorCorrupt;
    case raw::RawErrorKind::Unsupported: return Kavorin::kErrorUnsupported;
    case raw::RawErrorKind::TooLarge: return Kavorin::kErrorTooLarge;
    case raw::RawErrorKind::Io: return Kavorin::kErrorIo;
    }
    return Kavorin::kErrorCorrupt;
}

// The public pattern keeps [0..5] as identified and lists the 36 positions of the 6 x 6 tile
// last first: entry 41 - n holds position n = row * 6 + column (frame coordinates), the order in
// which the conversion reads them.
void publishBlackPattern(const std::array<std::uint32_t, 42>& identified, std::uint32_t* out) {
    std::copy_n(identified.begin(), 6, out);
    // For example, identified[6] (position 0) goes to out[41], and identified[41] (position 35)
    // goes to out[6].
    for (std::size_t n = 0; n < 36; ++n)
        out[41 - n] = identified[6 + n];
}

// Copies text into a fixed field, cut at a whole UTF-8 character, always NUL-terminated.
template <std::size_t N>
void copyText(char (&field)[N], const std::string& text) {
    // n is at most N - 1, which leaves room for the terminator even when the text fills the field.
    const std::size_t n = platform::utf8Cut(text, N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Encodes each wchar_t to UTF-8. Where wchar_t is 2 bytes, a high surrogate followed by a low one
// is joined first: 0xD83D 0xDE00 gives 0x1F600, written as F0 9F 98 80. An unpaired surrogate is
// encoded as three bytes as it stands. The terminator is never inside the low-surrogate range, so
// p[1] is never read past it.
std::string utf8FromWide(const wchar_t* path) {
    std::string out;
    for (const wchar_t* p = path; *p != 0; ++p) {
        std::uint32_t c = static_cast<std::uint32_t>(*p);
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// State of the current file, plus settings (callback, thread count) that last across opens.
// maxBuffer is replaced by every open that gets past its null-path check.
struct Kavorin::Impl {
    exif_parser_callback callback = nullptr;
    void* context = nullptr;
    unsigned maxThreads = 0;
    std::int64_t maxBuffer = kDefaultBufferLimit;
    // Declared before the reader whose whole-file read it holds, and the reader before the
    // format result whose views point at it.
    raw::ReadBuffer readBuffer;
    raw::SourceReader source;
    bool inputOpen = false;
    raw::FormatResult format;
    bool identified = false;
    // Why the last open_file failed to open the path: the reader's refusal.
    bool openRefused = false;
    int refusedError = 0;
    raw::FileKind refusedKind = raw::FileKind::Regular;
    // The size of the file last opened (kept after its input is closed), whether the last
    // open_file or unpack failed, and the length its structure needed when that was past the
    // file's end (0 otherwise).
    bool sourceOpened = false;
    std::uint64_t openedSize = 0;
    bool failed = false;
    std::uint64_t neededEnd = 0;
    // The sizes of the last unpack refused for a file above the buffer limit (0 otherwise).
    std::uint64_t overLimitSize = 0, overLimitLimit = 0;
    raw::RawFrame frame;
    std::vector<std::uint8_t> thumb;
    std::string error;
};

// The argument is ignored.
Kavorin::Kavorin(unsigned) : m(std::make_unique<Impl>()) {}

Kavorin::~Kavorin() = default;

void Kavorin::set_exifparser_handler(exif_parser_callback callback, void* context) {
    m->callback = callback;
    m->context = context;
}

const char* Kavorin::lastError() const { return m->error.c_str(); }

void Kavorin::setMaxThreads(unsigned threads) { m->maxThreads = threads; }

// Copies the message into the owned string, so callers may pass a temporary's c_str(). It marks
// the call as failed and returns the code, so callers can write return fail(...).
int Kavorin::fail(int code, const char* message) {
    m->error = message;
    m->failed = true;
    return code;
}

// Zeroes every public field and pointer, so a failed open never leaves the previous file's values
// or pointers into freed samples.
void Kavorin::clearFields() {
    frameRows = frameColumns = visibleRows = visibleColumns = visibleTop = visibleLeft = 0;
    frameRowBytes = 0;
    orientationCode = 0;
    makeText[0] = modelText[0] = softwareText[0] = bodySerialText[0] = internalSerialText[0] = '\0';
    colorCount = 0;
    mosaicCode = 0;
    blackBase = 0;
    std::fill(std::begin(blackPattern), std::end(blackPattern), 0u);
    sampleMaximum = 0;
    linearMaximum = 0;
    exposureSeconds = apertureFNumber = 0;
    shotTimeSeconds = 0;
    thumbKind = 0;
    thumbSize = 0;
    thumbBytes = nullptr;
    frameSamples = nullptr;
    zeroMeansDefective = false;
}

// Resets per-file state and every failure record, but keeps the callback, the thread count and
// maxBuffer.
void Kavorin::recycle() {
    // The format result's views point at the reader: it goes first.
    m->format = raw::FormatResult();
    m->source.close();
    m->inputOpen = false;
    m->identified = false;
    // The frame's memory stays for the next file; the samples are gone.
    m->frame.clear();
    // The preview's memory, like the frame's, stays for the next file.
    m->thumb.clear();
    m->error.clear();
    m->overLimitSize = m->overLimitLimit = 0;
    m->openRefused = false;
    m->refusedError = 0;
    m->refusedKind = raw::FileKind::Regular;
    m->sourceOpened = false;
    m->openedSize = 0;
    m->failed = false;
    m->neededEnd = 0;
    clearFields();
}

// Unlike recycle, this gives memory back: the whole-file buffer and the frame are released, and
// the swap with an empty vector frees the preview's capacity.
void Kavorin::releaseReadBuffer() {
    recycle();
    m->readBuffer.release();
    m->frame.release();
    std::vector<std::uint8_t>().swap(m->thumb);
}

// Closes the input but keeps the identity and public fields readable. Afterwards unpack and
// unpack_thumb fail because inputOpen is false, and source_size and read_source see no open input.
void Kavorin::recycle_datastream() {
    // The decoder refers to the input's bytes: it goes with them.
    m->format.decoder.reset();
    if (m->format.noDecoderReason.empty())
        m->format.noDecoderReason = "the input was closed";
    m->source.close();
    m->inputOpen = false;
}

// Calls recycle first, so a failure leaves no state from the previous file. A null path fails
// before maxBuffer is replaced.
int Kavorin::open_file(const char* path, std::int64_t maxBuffer) {
    recycle();
    if (path == nullptr)
        return fail(kErrorOpen, "no path given");
    m->maxBuffer = maxBuffer;
    try {
        // Nothing is read yet: the parsers read the chunks they touch, unpack the rest.
        m->source.openFile(path);
    } catch (const raw::RawError& e) {
        // Only the system's refusal to open the path (or a path that is not a file) lands here.
        m->openRefused = true;
        m->refusedError = m->source.refusedError();
        m->refusedKind = m->source.refusedKind();
        return fail(kErrorOpen, e.what());
    } catch (const std::bad_alloc&) {
        return fail(kErrorOutOfMemory, "out of memory for the input");
    }
    return openLoaded();
}

// Handles a null path here, since utf8FromWide would dereference it; otherwise it converts the
// path and takes the narrow path's route.
int Kavorin::open_file(const wchar_t* path, std::int64_t maxBuffer) {
    if (path == nullptr) {
        recycle();
        return fail(kErrorOpen, "no path given");
    }
    return open_file(utf8FromWide(path).c_str(), maxBuffer);
}

// Copies the bytes into the reader, so the caller's buffer may be freed once this returns. Null
// data gives an empty source whatever size says.
int Kavorin::open_buffer(const void* data, std::size_t size, std::int64_t maxBuffer) {
    recycle();
    m->maxBuffer = maxBuffer;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m->source.openMemory(std::vector<std::uint8_t>(bytes, bytes + (bytes ? size : 0)));
    } catch (const std::bad_alloc&) {
        return fail(kErrorOutOfMemory, "out of memory for the input");
    }
    return openLoaded();
}

// The shared tail of both opens. The sink is set only when a callback is registered; each report
// then reaches the callback with a fresh stream and the byte order given as 0x4949 for
// little-endian and 0x4D4D otherwise.
int Kavorin::openLoaded() {
    m->inputOpen = true;
    m->sourceOpened = true;
    m->openedSize = m->source.size();
    const raw::ByteView file = m->source.view();
    raw::TagSink sink;
    if (m->callback != nullptr) {
        sink = [this](const raw::TagReport& r) {
            SourceDatastream stream(m->source, r.valueOffset);
            m->callback(m->context, static_cast<int>(r.key), r.type, static_cast<int>(r.count),
                        r.order == raw::ByteOrder::Little ? 0x4949u : 0x4D4Du, &stream,
                        static_cast<std::int64_t>(r.base));
        };
    }
    try {
        // Any exception resets the format so no partial result keeps views. neededEnd records how
        // far a truncated structure reached, for source_fault's kEndsEarly.
        m->format = raw::identifyFile(file, sink);
    } catch (const raw::RawError& e) {
        m->format = raw::FormatResult();
        m->neededEnd = e.needed();
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        m->format = raw::FormatResult();
        return fail(kErrorOutOfMemory, "out of memory while reading the file's structure");
    } catch (const std::exception& e) {
        m->format = raw::FormatResult();
        return fail(kErrorCorrupt, e.what());
    }
    const raw::RawIdentity& id = m->format.identity;
    // The public frame fields are 16-bit, so a dimension of zero or above 65535 fails here, before
    // identified is set.
    if (id.frameColumns == 0 || id.frameRows == 0)
        return fail(kErrorTruncated, (id.format + ": the file describes no raw image").c_str());
    if (id.frameColumns > 65535 || id.frameRows > 65535)
        return fail(kErrorTooLarge, "frame too large");
    // Only from here on do unpack and unpack_thumb accept the file.
    m->identified = true;
    frameRows = static_cast<std::uint16_t>(id.frameRows);
    frameColumns = static_cast<std::uint16_t>(id.frameColumns);
    visibleRows = static_cast<std::uint16_t>(id.visibleRows);
    visibleColumns = static_cast<std::uint16_t>(id.visibleColumns);
    visibleTop = static_cast<std::uint16_t>(id.visibleTop);
    visibleLeft = static_cast<std::uint16_t>(id.visibleLeft);
    orientationCode = id.orientationCode;
    copyText(makeText, id.make);
    copyText(modelText, raw::modelWithoutMake(id.make, id.model));
    copyText(softwareText, id.software);
    copyText(bodySerialText, id.bodySerial);
    copyText(internalSerialText, id.internalSerial);
    colorCount = id.colorCount;
    mosaicCode = id.mosaicCode;
    blackBase = id.blackBase;
    publishBlackPattern(id.blackPattern, blackPattern);
    sampleMaximum = id.sampleMaximum;
    linearMaximum = id.linearMaximum;
    exposureSeconds = id.exposureSeconds;
    apertureFNumber = id.apertureFNumber;
    shotTimeSeconds = id.shotTimeSeconds;
    thumbKind = id.thumbKind;
    // Clamps the field to 32 bits; unpack_thumb later sets the exact size it copied.
    thumbSize = static_cast<std::uint32_t>(std::min<std::size_t>(id.thumbSize, 0xFFFFFFFFu));
    zeroMeansDefective = id.zeroMeansDefective;
    return kOk;
}

// Checks run in order: open, preview present, size within maxBuffer (a negative maxBuffer refuses
// every preview), range inside the file. The range check comes before resize, so a size past the
// file's end allocates nothing.
int Kavorin::unpack_thumb() {
    if (!m->identified || !m->inputOpen)
        return fail(kErrorNotOpen, "no file is open");
    const raw::RawIdentity& id = m->format.identity;
    if (id.thumbKind == 0 || id.thumbSize == 0)
        return fail(kErrorUnsupported, "the file has no embedded JPEG");
    if (static_cast<std::int64_t>(id.thumbSize) > m->maxBuffer)
        return fail(kErrorTooLarge, "embedded JPEG larger than the buffer limit");
    try {
        if (!m->source.view().contains(id.thumbOffset, id.thumbSize))
            return fail(kErrorTruncated, "the embedded JPEG lies outside the file");
        m->thumb.resize(id.thumbSize);
        // Can still throw RawError(Io) when the file shrank after it was opened.
        m->source.copy(id.thumbOffset, m->thumb.data(), id.thumbSize);
    } catch (const raw::RawError& e) {
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        return fail(kErrorOutOfMemory, "out of memory for the embedded JPEG");
    }
    thumbKind = id.thumbKind;
    thumbSize = static_cast<std::uint32_t>(m->thumb.size());
    thumbBytes = m->thumb.data();
    return kOk;
}

// Clears the failure records first, so source_fault and source_over_limit describe this call. The
// cheap checks and the frame-size limit come before the whole-file load. For example, 6000 x 4000
// samples need 48,000,000 bytes, which a 32 MiB maxBuffer refuses before any read.
int Kavorin::unpack() {
    m->overLimitSize = m->overLimitLimit = 0;
    m->failed = false;
    m->neededEnd = 0;
    if (!m->identified)
        return fail(kErrorNotOpen, "no file is open");
    if (!m->inputOpen)
        return fail(kErrorNotOpen, "the input was closed");
    if (!m->format.decoder) {
        m->neededEnd = m->format.noDecoderNeeded;
        return fail(codeOf(m->format.noDecoderKind), m->format.noDecoderReason.c_str());
    }
    // A source that changed since it was opened (a copy still being written, a file cut short)
    // no longer matches what the parsers read: it fails rather than converts.
    if (m->source.changedSinceOpen())
        return fail(kErrorIo, "the file changed after it was opened");
    raw::RawIdentity& id = m->format.identity;
    const std::uint64_t bytes = std::uint64_t(id.frameColumns) * id.frameRows * 2;
    if (id.frameColumns == 0 || id.frameRows == 0)
        return fail(kErrorCorrupt, "the file gives no frame size");
    if (static_cast<std::int64_t>(bytes) > m->maxBuffer)
        return fail(kErrorTooLarge, ("a frame of " + std::to_string(bytes) +
                                     " bytes exceeds the buffer limit").c_str());
    try {
        // The decoders read the whole file from memory, loaded here in one read.
        m->source.loadWhole(m->readBuffer,
                            static_cast<std::uint64_t>(std::max<std::int64_t>(m->maxBuffer, 0)));
    } catch (const raw::RawError& e) {
        // Only a size refusal records the sizes that source_over_limit reports.
        if (e.kind() == raw::RawErrorKind::TooLarge) {
            m->overLimitSize = e.size();
            m->overLimitLimit = e.limit();
        }
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        return fail(kErrorOutOfMemory, "out of memory for the input");
    }
    try {
        m->frame.allocate(id.frameColumns, id.frameRows);
        m->format.decoder->decode(m->frame, m->maxThreads);
        m->format.decoder->finish(m->frame, id);
    } catch (const raw::RawError& e) {
        // A decode error clears the samples but keeps their memory; an allocation failure releases
        // it instead.
        m->frame.clear();
        m->neededEnd = e.needed();
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        m->frame.release();
        return fail(kErrorOutOfMemory, "out of memory for the frame");
    } catch (const std::exception& e) {
        m->frame.clear();
        return fail(kErrorCorrupt, e.what());
    }
    // Black levels and maxima are published again because finish receives the identity by
    // non-const reference and may have changed them.
    frameSamples = m->frame.samples.data();
    frameRowBytes = id.frameColumns * 2u;
    blackBase = id.blackBase;
    publishBlackPattern(id.blackPattern, blackPattern);
    sampleMaximum = id.sampleMaximum;
    linearMaximum = id.linearMaximum;
    zeroMeansDefective = id.zeroMeansDefective;
    return kOk;
}

// Returns -1 when no input is open, including after recycle_datastream.
std::int64_t Kavorin::source_size() const {
    return m->source.isOpen() ? static_cast<std::int64_t>(m->source.size()) : -1;
}

// Returns the bytes copied or -1 with a message. It does not set failed, so source_fault is not
// affected. Once the file has changed, every read is refused.
std::int64_t Kavorin::read_source(std::int64_t offset, void* buffer, std::size_t size) {
    if (!m->source.isOpen()) {
        m->error = "no input is open";
        return -1;
    }
    if (offset < 0 || (buffer == nullptr && size != 0)) {
        m->error = "read outside the input";
        return -1;
    }
    if (m->source.changedSinceOpen()) {
        m->error = "the file changed after it was opened";
        return -1;
    }
    try {
        return static_cast<std::int64_t>(m->source.copy(static_cast<std::uint64_t>(offset), buffer, size));
    } catch (const raw::RawError& e) {
        m->error = e.what();
    } catch (const std::bad_alloc&) {
        m->error = "out of memory while reading the input";
    }
    return -1;
}

bool Kavorin::source_times(std::int64_t& lastWriteNs, std::int64_t& creationNs) const {
    return m->source.isOpen() && m->source.fileTimes(lastWriteNs, creationNs);
}

bool Kavorin::source_changed() const { return m->source.isOpen() && m->source.changedSinceOpen(); }

// Checks in order of precedence: a refused open, then a change since open, then, only if the last
// open or unpack failed, an empty file or a structure that needed more bytes than the file had.
// For example, a 1000-byte file whose structure needed 1500 gives kEndsEarly with size 1000 and
// needed 1500. A path of kind Other is still kNotRegularFile, with fileType left at its default.
Kavorin_source_fault Kavorin::source_fault() const {
    Kavorin_source_fault fault;
    if (m->openRefused) {
        fault.systemError = m->refusedError;
        switch (m->refusedKind) {
        case raw::FileKind::Regular: fault.kind = Kavorin_source_fault::kSystemError; return fault;
        case raw::FileKind::Folder: fault.fileType = Kavorin_source_fault::kFolder; break;
        case raw::FileKind::Pipe: fault.fileType = Kavorin_source_fault::kPipe; break;
        case raw::FileKind::Socket: fault.fileType = Kavorin_source_fault::kSocket; break;
        case raw::FileKind::Device: fault.fileType = Kavorin_source_fault::kDevice; break;
        case raw::FileKind::Other: break;
        }
        fault.kind = Kavorin_source_fault::kNotRegularFile;
        return fault;
    }
    // A file that changed after it was opened may look empty or short now: that is the change.
    if (m->source.isOpen() && m->source.changedSinceOpen()) {
        fault.kind = Kavorin_source_fault::kChanged;
        return fault;
    }
    if (!m->failed)
        return fault;
    if (m->sourceOpened && m->openedSize == 0) {
        fault.kind = Kavorin_source_fault::kEmpty;
    } else if (m->neededEnd > m->openedSize) {
        fault.kind = Kavorin_source_fault::kEndsEarly;
        fault.size = m->openedSize;
        fault.needed = m->neededEnd;
    }
    return fault;
}

// Reports the sizes only when the last unpack recorded a size refusal.
bool Kavorin::source_over_limit(std::uint64_t& size, std::uint64_t& limit) const {
    if (m->overLimitLimit == 0 && m->overLimitSize == 0)
        return false;
    size = m->overLimitSize;
    limit = m->overLimitLimit;
    return true;
}

std::uint64_t Kavorin::source_bytes_read() const { return m->source.bytesRead(); }

// Gives 0 before identification or when there is no CFA. Otherwise row and column wrap into 0..5,
// negatives included: row -1 gives ((-1 % 6) + 6) % 6 = 5.
int Kavorin::COLOR(int row, int column) const {
    const raw::CfaLayout& cfa = m->format.identity.cfa;
    if (!m->identified || cfa.rows == 0)
        return 0;
    const auto wrap = [](int v) { return static_cast<std::uint32_t>(((v % 6) + 6) % 6); };
    return cfa.at(wrap(row), wrap(column));
}
