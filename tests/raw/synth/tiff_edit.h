#pragma once
// Test-side TIFF helpers: TiffEditor finds and patches entries of an existing camera file
// (IFD0 chain, SubIFDs, Exif IFD and a Nikon maker note) and appends data; TiffBuilder writes a
// new TIFF from IFDs, data blobs and maker notes. Not thread-safe; each owns its bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct TiffEntryRef {
    std::string ifd;      // "IFD0", "IFD1", "SubIFD0", "SubIFD1", "Exif", "MakerNote"
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    size_t entryPos = 0;  // absolute offset of the 12-byte entry
    size_t valuePos = 0;  // absolute offset of the value (inline or out of line)
    size_t base = 0;      // what the entry's offsets are relative to
    bool little = true;
};

class TiffEditor {
public:
    explicit TiffEditor(std::vector<uint8_t> bytes);

    const std::vector<TiffEntryRef>& entries() const { return m_entries; }
    const TiffEntryRef& find(const std::string& ifd, uint16_t tag) const;
    bool has(const std::string& ifd, uint16_t tag) const;

    uint32_t value(const TiffEntryRef& e, size_t index = 0) const;
    // Rewrites a SHORT or LONG value in place (the entry keeps its type).
    void setValue(const TiffEntryRef& e, uint32_t v, size_t index = 0);
    // Points an entry at `count` items of its type at absolute offset `at`.
    void relocate(const TiffEntryRef& e, uint32_t count, size_t at);
    void setType(const TiffEntryRef& e, uint16_t type);

    // Appends `data` at an even offset at or past `minOffset` (zero fill) and returns its offset.
    size_t append(const std::vector<uint8_t>& data, size_t minOffset = 0);
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    uint16_t u16(size_t pos, bool little) const;
    uint32_t u32(size_t pos, bool little) const;
    void put16(size_t pos, uint16_t v, bool little);
    void put32(size_t pos, uint32_t v, bool little);
    void walk(size_t ifdPos, size_t base, bool little, const std::string& name, int depth);

    std::vector<uint8_t> m_bytes;
    std::vector<TiffEntryRef> m_entries;
};

enum TiffType : uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSRational = 10
};

class TiffBuilder {
public:
    explicit TiffBuilder(bool little) : m_little(little) {}

    int addIfd();                       // an IFD written at top level
    void chain(int ifd, int next);      // next-IFD link

    void addShorts(int ifd, uint16_t tag, std::vector<uint16_t> values);
    void addLongs(int ifd, uint16_t tag, std::vector<uint32_t> values);
    void addAscii(int ifd, uint16_t tag, const std::string& text);
    void addBytes(int ifd, uint16_t tag, uint16_t type, std::vector<uint8_t> bytes);
    void addRational(int ifd, uint16_t tag, uint32_t num, uint32_t den);
    // LONG entry holding the offsets of other top-level IFDs (SubIFDs, Exif).
    void addIfdPointers(int ifd, uint16_t tag, std::vector<int> children);
    int addBlob(std::vector<uint8_t> data);
    // LONG entries: offsets of the blobs and their byte counts.
    void addBlobs(int ifd, uint16_t offsetTag, uint16_t countTag, std::vector<int> blobs);
    // UNDEFINED entry (0x927c) made of `prefix` followed by the embedded IFD `makerIfd` with its
    // values; its offsets are relative to the file start or to the maker note start.
    void addMakerNote(int ifd, uint16_t tag, std::vector<uint8_t> prefix, int makerIfd,
                      bool offsetsFromMakerNote);

    std::vector<uint8_t> build() const;

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> data;   // plain value
        std::vector<int> ifds;       // IFD pointers
        std::vector<int> blobs;      // blob offsets (or counts when countOf)
        bool blobCounts = false;
        int makerIfd = -1;
        bool makerRelative = false;
    };
    struct Ifd {
        std::vector<Entry> entries;
        int next = -1;
        bool embedded = false;
    };
    size_t ifdSize(int ifd) const;
    void writeIfd(std::vector<uint8_t>& out, int ifd, size_t at, size_t base,
                  const std::vector<size_t>& ifdPos, const std::vector<size_t>& blobPos) const;
    std::vector<uint8_t> encode16(const std::vector<uint16_t>& v) const;
    std::vector<uint8_t> encode32(const std::vector<uint32_t>& v) const;

    bool m_little;
    std::vector<Ifd> m_ifds;
    std::vector<std::vector<uint8_t>> m_blobs;
};

} // namespace synth
