#pragma once
// TIFF structures: TiffEntry (one directory entry with its value located in the file),
// TiffDirectory (an IFD and the IFDs it points to) and TiffParser, which walks IFD chains, SubIFDs,
// the Exif, GPS and Interoperability IFDs and the maker notes, and reports every entry to a sink.
// A parsed tree refers to the file's bytes and must not outlive them; not thread-safe while parsing.

#include "raw/container/tag_keys.h"
#include "raw/io/byte_stream.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace raw {

// One entry as the EXIF callback sees it: positions are offsets in the whole file.
struct TagReport {
    std::uint32_t key;     // tag number | directory family (tag_keys.h)
    std::uint16_t type;    // TIFF type
    std::uint32_t count;   // number of values
    ByteOrder order;       // byte order of the directory
    std::size_t valueOffset; // where the value starts (may lie past the end of a cut file)
    std::size_t base;      // the offset that the directory's offsets are relative to
};

using TagSink = std::function<void(const TagReport&)>;

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    ByteOrder order = ByteOrder::Little;
    std::size_t valueOffset = 0; // absolute offset of the value in the file
    ByteView value;              // the value's bytes, cut to what the file holds

    // Bytes the value should take: count x the type's size (0 for an unknown type).
    std::uint64_t byteSize() const;
    bool complete() const { return value.size() == byteSize(); }

    // Value i of an integer type (BYTE, SHORT, LONG, their signed forms, IFD), or of RATIONAL
    // rounded down. Throws RawError(Truncated) when it is missing, (Corrupt) for other types.
    std::uint32_t u32(std::size_t index = 0) const;
    std::int32_t i32(std::size_t index = 0) const;
    // Value i of any numeric type as a double; a zero denominator gives 0.
    double real(std::size_t index = 0) const;
    // An ASCII (or UNDEFINED) value up to its first NUL or kMaxTextBytes, trailing blanks
    // removed. Reads only the bytes it returns (and the NUL), whatever the count claims.
    std::string text() const;
    static constexpr std::size_t kMaxTextBytes = std::size_t(64) << 10;
    // The value as a stream in the entry's byte order.
    ByteStream stream() const { return ByteStream(value, order); }
};

enum class DirectoryKind { Main, SubIfd, Exif, Gps, Interop, MakerNote, MakerNoteSub };

struct TiffDirectory {
    DirectoryKind kind = DirectoryKind::Main;
    std::size_t offset = 0; // absolute file offset of the entry count
    ByteOrder order = ByteOrder::Little;
    std::size_t base = 0;   // offsets inside are relative to this file offset
    std::vector<TiffEntry> entries;
    std::vector<TiffDirectory> children;

    const TiffEntry* find(std::uint16_t tag) const;
    // Integer value 0 of a tag, or fallback when absent or unreadable.
    std::uint32_t valueOr(std::uint16_t tag, std::uint32_t fallback) const;
};

struct TiffTree {
    ByteOrder order = ByteOrder::Little;
    std::size_t base = 0;               // file offset of the TIFF header
    std::vector<TiffDirectory> chain;   // IFD0, IFD1, ... with their sub-directories

    // Every directory, depth first in file order (IFD0, its children, IFD1, ...).
    std::vector<const TiffDirectory*> allDirectories() const;
    // The first entry with this tag in that order, optionally only in directories of one kind.
    const TiffEntry* findFirst(std::uint16_t tag) const;
    const TiffEntry* findFirst(std::uint16_t tag, DirectoryKind kind) const;
    const TiffDirectory* makerNote() const;
};

class TiffParser {
public:
    static constexpr unsigned kMaxDepth = 4;
    static constexpr unsigned kMaxEntries = 1000;
    static constexpr unsigned kMaxChainLength = 64;

    // sink may be empty; it receives every entry of every directory walked.
    TiffParser(ByteView file, TagSink sink);

    // True when a TIFF header ("II*\0" or "MM\0*") starts at tiffBase.
    static bool hasTiffHeader(ByteView file, std::size_t tiffBase);

    // Parses the TIFF structure whose header is at tiffBase. Throws RawError when the header or
    // IFD0 cannot be read (an empty chain included); damaged later directories are skipped. A
    // returned tree always holds IFD0.
    TiffTree parse(std::size_t tiffBase);

private:
    TiffDirectory parseDirectory(std::size_t offset, ByteOrder order, std::size_t base,
                                 DirectoryKind kind);
    void parseChildren(TiffDirectory& dir, unsigned depth, const std::string& make);
    void addChild(TiffDirectory& parent, std::size_t offset, ByteOrder order, std::size_t base,
                  DirectoryKind kind, unsigned depth, const std::string& make);
    static std::uint32_t familyOf(DirectoryKind kind);

    ByteView m_file;
    TagSink m_sink;
    std::set<std::size_t> m_visited;
};

} // namespace raw
