#include "raw/kavorin.h"

#include "raw/format/format.h"
#include "raw/io/file_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A Kavorin_abstract_datastream over the whole file, for one callback.
class ViewDatastream : public Kavorin_abstract_datastream {
public:
    ViewDatastream(raw::ByteView file, std::size_t position) : m_file(file), m_pos(position) {}

    std::size_t read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || m_pos >= m_file.size())
            return 0;
        const std::size_t items = std::min(count, (m_file.size() - m_pos) / size);
        std::memcpy(buffer, m_file.data() + m_pos, items * size);
        m_pos += items * size;
        return items;
    }
    std::int64_t tell() const override { return static_cast<std::int64_t>(m_pos); }
    int get_char() override {
        if (m_pos >= m_file.size())
            return -1;
        return m_file.data()[m_pos++];
    }
    int seek(std::int64_t offset, int whence) override {
        std::int64_t origin = whence == 0 ? 0 : whence == 1 ? static_cast<std::int64_t>(m_pos)
                                                            : static_cast<std::int64_t>(m_file.size());
        // Compared before adding: an offset near the 64-bit limits must not overflow.
        const std::int64_t size = static_cast<std::int64_t>(m_file.size());
        if (offset < -origin || offset > size - origin)
            return -1;
        m_pos = static_cast<std::size_t>(origin + offset);
        return 0;
    }

private:
    raw::ByteView m_file;
    std::size_t m_pos;
};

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
    for (std::size_t n = 0; n < 36; ++n)
        out[41 - n] = identified[6 + n];
}

// Copies text into a fixed field, cut at a whole UTF-8 character, always NUL-terminated.
template <std::size_t N>
void copyText(char (&field)[N], const std::string& text) {
    std::size_t n = std::min(text.size(), N - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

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

struct Kavorin::Impl {
    exif_parser_callback callback = nullptr;
    void* context = nullptr;
    unsigned maxThreads = 0;
    std::int64_t maxBuffer = kDefaultBufferLimit;
    // Declared before the map that views it, so that it outlives the map.
    raw::ReadBuffer readBuffer;
    raw::FileMap file;
    bool inputOpen = false;
    // The opened file's times as its descriptor gave them at open_file.
    bool haveTimes = false;
    std::int64_t lastWriteNs = 0, creationNs = 0;
    raw::FormatResult format;
    bool identified = false;
    raw::RawFrame frame;
    std::vector<std::uint8_t> thumb;
    std::string error;
};

Kavorin::Kavorin(unsigned) : m(std::make_unique<Impl>()) {}

Kavorin::~Kavorin() = default;

void Kavorin::set_exifparser_handler(exif_parser_callback callback, void* context) {
    m->callback = callback;
    m->context = context;
}

const char* Kavorin::lastError() const { return m->error.c_str(); }

void Kavorin::setMaxThreads(unsigned threads) { m->maxThreads = threads; }

int Kavorin::fail(int code, const char* message) {
    m->error = message;
    return code;
}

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

void Kavorin::recycle() {
    m->file.close();
    m->inputOpen = false;
    m->haveTimes = false;
    m->format = raw::FormatResult();
    m->identified = false;
    m->frame = raw::RawFrame();
    m->thumb.clear();
    m->thumb.shrink_to_fit();
    m->error.clear();
    clearFields();
}

void Kavorin::releaseReadBuffer() {
    recycle();
    m->readBuffer.release();
}

void Kavorin::recycle_datastream() {
    // The decoder refers to the input's bytes: it goes with them.
    m->format.decoder.reset();
    if (m->format.noDecoderReason.empty())
        m->format.noDecoderReason = "the input was closed";
    m->file.close();
    m->inputOpen = false;
    m->haveTimes = false;
}

int Kavorin::open_file(const char* path, std::int64_t maxBuffer) {
    recycle();
    if (path == nullptr)
        return fail(kErrorIo, "no path given");
    m->maxBuffer = maxBuffer;
    try {
        // The whole file is read now: what unpack decodes can no longer change under it.
        m->file = raw::FileMap::open(path, static_cast<std::uint64_t>(std::max<std::int64_t>(maxBuffer, 0)),
                                     &m->readBuffer);
    } catch (const raw::RawError& e) {
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        return fail(kErrorOutOfMemory, "out of memory for the input");
    }
    // The times come from the descriptor that was read, never from the path again: the file at
    // the path may be another one by now.
    struct statx info {};
    if (statx(m->file.descriptor(), "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME, &info) == 0 &&
        (info.stx_mask & STATX_MTIME) != 0) {
        const auto nanoseconds = [](const struct statx_timestamp& stamp) {
            return std::int64_t(stamp.tv_sec) * 1000000000 + std::int64_t(stamp.tv_nsec);
        };
        m->lastWriteNs = nanoseconds(info.stx_mtime);
        m->creationNs = (info.stx_mask & STATX_BTIME) != 0 ? nanoseconds(info.stx_btime) : 0;
        m->haveTimes = true;
    }
    return openLoaded();
}

int Kavorin::open_file(const wchar_t* path, std::int64_t maxBuffer) {
    if (path == nullptr) {
        recycle();
        return fail(kErrorIo, "no path given");
    }
    return open_file(utf8FromWide(path).c_str(), maxBuffer);
}

int Kavorin::open_buffer(const void* data, std::size_t size, std::int64_t maxBuffer) {
    recycle();
    m->maxBuffer = maxBuffer;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m->file = raw::FileMap::fromBuffer(std::vector<std::uint8_t>(bytes, bytes + (bytes ? size : 0)));
    } catch (const std::bad_alloc&) {
        return fail(kErrorOutOfMemory, "out of memory for the input");
    }
    return openLoaded();
}

int Kavorin::openLoaded() {
    m->inputOpen = true;
    const raw::ByteView file = m->file.view();
    raw::TagSink sink;
    if (m->callback != nullptr) {
        sink = [this, file](const raw::TagReport& r) {
            ViewDatastream stream(file, r.valueOffset);
            m->callback(m->context, static_cast<int>(r.key), r.type, static_cast<int>(r.count),
                        r.order == raw::ByteOrder::Little ? 0x4949u : 0x4D4Du, &stream,
                        static_cast<std::int64_t>(r.base));
        };
    }
    try {
        m->format = raw::identifyFile(file, sink);
    } catch (const raw::RawError& e) {
        m->format = raw::FormatResult();
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        m->format = raw::FormatResult();
        return fail(kErrorOutOfMemory, "out of memory while reading the file's structure");
    } catch (const std::exception& e) {
        m->format = raw::FormatResult();
        return fail(kErrorCorrupt, e.what());
    }
    const raw::RawIdentity& id = m->format.identity;
    if (id.frameColumns == 0 || id.frameRows == 0)
        return fail(kErrorTruncated, (id.format + ": the file describes no raw image").c_str());
    if (id.frameColumns > 65535 || id.frameRows > 65535)
        return fail(kErrorTooLarge, "frame too large");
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
    thumbSize = static_cast<std::uint32_t>(std::min<std::size_t>(id.thumbSize, 0xFFFFFFFFu));
    zeroMeansDefective = id.zeroMeansDefective;
    return kOk;
}

int Kavorin::unpack_thumb() {
    if (!m->identified || !m->inputOpen)
        return fail(kErrorNotOpen, "no file is open");
    const raw::RawIdentity& id = m->format.identity;
    if (id.thumbKind == 0 || id.thumbSize == 0)
        return fail(kErrorUnsupported, "the file has no embedded JPEG");
    if (static_cast<std::int64_t>(id.thumbSize) > m->maxBuffer)
        return fail(kErrorTooLarge, "embedded JPEG larger than the buffer limit");
    try {
        const raw::ByteView bytes = m->file.view().sub(id.thumbOffset, id.thumbSize);
        m->thumb.assign(bytes.data(), bytes.data() + bytes.size());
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

int Kavorin::unpack() {
    if (!m->identified)
        return fail(kErrorNotOpen, "no file is open");
    if (!m->inputOpen)
        return fail(kErrorNotOpen, "the input was closed");
    if (!m->format.decoder)
        return fail(codeOf(m->format.noDecoderKind), m->format.noDecoderReason.c_str());
    // The bytes in memory are complete, but a source that changed since it was read (a copy still
    // being written, a file cut short) no longer matches them: it fails rather than converts.
    if (m->file.changedSinceOpen())
        return fail(kErrorIo, "the file changed after it was opened");
    raw::RawIdentity& id = m->format.identity;
    const std::uint64_t bytes = std::uint64_t(id.frameColumns) * id.frameRows * 2;
    if (id.frameColumns == 0 || id.frameRows == 0)
        return fail(kErrorCorrupt, "the file gives no frame size");
    if (static_cast<std::int64_t>(bytes) > m->maxBuffer)
        return fail(kErrorTooLarge, ("a frame of " + std::to_string(bytes) +
                                     " bytes exceeds the buffer limit").c_str());
    try {
        m->frame = raw::RawFrame();
        m->frame.allocate(id.frameColumns, id.frameRows);
        m->format.decoder->decode(m->frame, m->maxThreads);
        m->format.decoder->finish(m->frame, id);
    } catch (const raw::RawError& e) {
        m->frame = raw::RawFrame();
        return fail(codeOf(e.kind()), e.what());
    } catch (const std::bad_alloc&) {
        m->frame = raw::RawFrame();
        return fail(kErrorOutOfMemory, "out of memory for the frame");
    } catch (const std::exception& e) {
        m->frame = raw::RawFrame();
        return fail(kErrorCorrupt, e.what());
    }
    frameSamples = m->frame.samples.data();
    frameRowBytes = id.frameColumns * 2u;
    blackBase = id.blackBase;
    publishBlackPattern(id.blackPattern, blackPattern);
    sampleMaximum = id.sampleMaximum;
    linearMaximum = id.linearMaximum;
    zeroMeansDefective = id.zeroMeansDefective;
    return kOk;
}

std::int64_t Kavorin::source_size() const {
    if (!m->inputOpen)
        return -1;
    return static_cast<std::int64_t>(m->file.size());
}

std::int64_t Kavorin::read_source(std::int64_t offset, void* buffer, std::size_t size) {
    if (!m->inputOpen) {
        fail(kErrorNotOpen, "no file is open");
        return -1;
    }
    if (m->file.changedSinceOpen()) {
        fail(kErrorIo, "the file changed after it was opened");
        return -1;
    }
    const std::size_t total = m->file.size();
    if (offset < 0 || static_cast<std::uint64_t>(offset) > total) {
        fail(kErrorIo, "read outside the file");
        return -1;
    }
    const std::size_t start = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(size, total - start);
    if (count != 0)
        std::memcpy(buffer, m->file.view().data() + start, count);
    return static_cast<std::int64_t>(count);
}

bool Kavorin::source_times(std::int64_t& lastWriteNs, std::int64_t& creationNs) const {
    if (!m->inputOpen || !m->haveTimes)
        return false;
    lastWriteNs = m->lastWriteNs;
    creationNs = m->creationNs;
    return true;
}

bool Kavorin::source_changed() const { return m->inputOpen && m->file.changedSinceOpen(); }

int Kavorin::COLOR(int row, int column) const {
    const raw::CfaLayout& cfa = m->format.identity.cfa;
    if (!m->identified || cfa.rows == 0)
        return 0;
    const auto wrap = [](int v) { return static_cast<std::uint32_t>(((v % 6) + 6) % 6); };
    return cfa.at(wrap(row), wrap(column));
}
