/*
 * Reads a TIFF structure from a file's bytes into a tree of directories, where every entry records
 * where its value lies in the file. TiffParser::parse checks the header and follows the IFD chain
 * from the header's first offset. parseDirectory reads each directory's entries and reports each
 * one to the sink. parseChildren then follows pointer tags through addChild into SubIFD, Exif,
 * GPS, Interoperability and maker note directories, and does so recursively. m_visited is shared
 * by every directory read through one parser, so a parser reads each offset at most once, even
 * across calls to parse. TiffEntry decodes its values on demand, and TiffTree searches the
 * finished tree depth first.
 */
#include "raw/container/tiff_directory.h"

#include "raw/makernote/maker_note.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace raw {

namespace {

constexpr std::uint16_t kTagSubIfds = 0x014A;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagGpsIfd = 0x8825;
constexpr std::uint16_t kTagInteropIfd = 0xA005;
constexpr std::uint16_t kTagMakerNote = 0x927C;
constexpr std::uint16_t kTagMake = 0x010F;
// Caps how many pointers of a single SubIFDs entry are followed, whatever count the entry claims.
constexpr unsigned kMaxSubIfds = 32;

} // namespace

std::uint64_t TiffEntry::byteSize() const {
    // The product is taken in 64 bits: a count of 0xFFFFFFFF with an 8-byte type still fits, so a
    // huge claimed count cannot wrap to a small size.
    return std::uint64_t(tagkeys::typeSize(type)) * count;
}

std::uint32_t TiffEntry::u32(std::size_t index) const {
    switch (type) {
    case tagkeys::kByte:
    case tagkeys::kUndefined:
    case tagkeys::kAscii:
        return ByteStream(value.sub(index, 1), order).getU8();
    case tagkeys::kSByte:
        // A signed byte is sign-extended and then reinterpreted, so -1 comes back as 0xFFFFFFFF;
        // i32 casts it back to -1.
        return static_cast<std::uint32_t>(ByteStream(value.sub(index, 1), order).getI8());
    case tagkeys::kShort:
        return ByteStream(value.sub(checkedMul(index, 2), 2), order).getU16();
    case tagkeys::kSShort:
        return static_cast<std::uint32_t>(ByteStream(value.sub(checkedMul(index, 2), 2), order).getI16());
    case tagkeys::kLong:
    case tagkeys::kSLong:
    case tagkeys::kIfd:
        return ByteStream(value.sub(checkedMul(index, 4), 4), order).getU32();
    case tagkeys::kRational:
    case tagkeys::kSRational:
    case tagkeys::kFloat:
    case tagkeys::kDouble: {
        const double v = real(index);
        // NaN fails the v >= 0 test, so NaN, negative values and values above 32 bits all give 0
        // rather than an undefined conversion; 2.9 gives 2.
        if (!(v >= 0) || v > 4294967295.0)
            return 0;
        return static_cast<std::uint32_t>(v);
    }
    default:
        throwCorrupt("TIFF: tag " + std::to_string(tag) + " has type " + std::to_string(type) +
                     ", not a number");
    }
}

std::int32_t TiffEntry::i32(std::size_t index) const {
    switch (type) {
    case tagkeys::kSByte:
    case tagkeys::kSShort:
    case tagkeys::kSLong:
        // Signed integer types go through u32 and are cast back, which restores the sign: SSHORT
        // -2 becomes 0xFFFFFFFE and then -2 again.
        return static_cast<std::int32_t>(u32(index));
    case tagkeys::kRational:
    case tagkeys::kSRational:
    case tagkeys::kFloat:
    case tagkeys::kDouble: {
        const double v = real(index);
        // The negated test also rejects NaN, so out-of-range and NaN values give 0.
        if (!(v >= -2147483648.0 && v <= 2147483647.0))
            return 0;
        return static_cast<std::int32_t>(v);
    }
    default:
        return static_cast<std::int32_t>(u32(index));
    }
}

double TiffEntry::real(std::size_t index) const {
    switch (type) {
    case tagkeys::kRational: {
        ByteStream s(value.sub(checkedMul(index, 8), 8), order);
        const std::uint32_t num = s.getU32();
        const std::uint32_t den = s.getU32();
        // A RATIONAL of 3/2 gives 1.5; num/0 gives 0 instead of infinity.
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case tagkeys::kSRational: {
        ByteStream s(value.sub(checkedMul(index, 8), 8), order);
        const std::int32_t num = s.getI32();
        const std::int32_t den = s.getI32();
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case tagkeys::kFloat:
        return ByteStream(value.sub(checkedMul(index, 4), 4), order).getFloat();
    case tagkeys::kDouble:
        return ByteStream(value.sub(checkedMul(index, 8), 8), order).getDouble();
    case tagkeys::kSByte:
    case tagkeys::kSShort:
    case tagkeys::kSLong:
        // These calls cannot loop: i32 sends signed integer types to u32, and u32 calls real only
        // for the rational and float types handled above.
        return i32(index);
    default:
        return u32(index);
    }
}

std::string TiffEntry::text() const {
    // Read in small pieces up to the NUL: a count raised to gigabytes costs no more than the
    // text that is really there.
    constexpr std::size_t kPiece = 1024;
    // The read stops at the clipped value size or at kMaxTextBytes, whichever is smaller.
    const std::size_t limit = std::min(value.size(), kMaxTextBytes);
    std::string out;
    for (std::size_t at = 0; at < limit;) {
        const std::size_t length = std::min(kPiece, limit - at);
        const auto* p = reinterpret_cast<const char*>(value.bytes(at, length));
        const auto* end = static_cast<const char*>(std::memchr(p, '\0', length));
        // When a NUL is found, only the bytes before it are kept and reading stops; otherwise the
        // whole piece is appended and the next piece is read.
        out.append(p, end != nullptr ? static_cast<std::size_t>(end - p) : length);
        if (end != nullptr)
            break;
        at += length;
    }
    // Only trailing blanks are removed; leading blanks stay.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

const TiffEntry* TiffDirectory::find(std::uint16_t tag) const {
    // When a tag appears more than once, the first entry in directory order wins.
    for (const TiffEntry& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

std::uint32_t TiffDirectory::valueOr(std::uint16_t tag, std::uint32_t fallback) const {
    const TiffEntry* e = find(tag);
    // An entry that is present but has a count of 0 also gives the fallback.
    if (e == nullptr || e->count == 0)
        return fallback;
    // A truncated value or a non-numeric type throws inside u32, and that throw is turned into the
    // fallback.
    try {
        return e->u32(0);
    } catch (const RawError&) {
        return fallback;
    }
}

namespace {
void collect(const TiffDirectory& dir, std::vector<const TiffDirectory*>& out) {
    // Pre-order: a directory comes before its children, and the children come in the order they
    // were added.
    out.push_back(&dir);
    for (const TiffDirectory& child : dir.children)
        collect(child, out);
}
} // namespace

// The list is rebuilt on each call, so findFirst and makerNote each walk the whole tree every
// time.
std::vector<const TiffDirectory*> TiffTree::allDirectories() const {
    std::vector<const TiffDirectory*> out;
    for (const TiffDirectory& dir : chain)
        collect(dir, out);
    return out;
}

const TiffEntry* TiffTree::findFirst(std::uint16_t tag) const {
    for (const TiffDirectory* dir : allDirectories())
        if (const TiffEntry* e = dir->find(tag))
            return e;
    return nullptr;
}

const TiffEntry* TiffTree::findFirst(std::uint16_t tag, DirectoryKind kind) const {
    for (const TiffDirectory* dir : allDirectories())
        if (dir->kind == kind)
            if (const TiffEntry* e = dir->find(tag))
                return e;
    return nullptr;
}

const TiffDirectory* TiffTree::makerNote() const {
    for (const TiffDirectory* dir : allDirectories())
        if (dir->kind == DirectoryKind::MakerNote)
            return dir;
    return nullptr;
}

TiffParser::TiffParser(ByteView file, TagSink sink) : m_file(file), m_sink(std::move(sink)) {}

bool TiffParser::hasTiffHeader(ByteView file, std::size_t tiffBase) {
    if (!file.contains(tiffBase, 4))
        return false;
    // 42 follows the byte-order mark in the header's own byte order: 42,0 for "II" and 0,42 for
    // "MM".
    const std::uint8_t* p = file.bytes(tiffBase, 4);
    return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

std::uint32_t TiffParser::familyOf(DirectoryKind kind) {
    switch (kind) {
    case DirectoryKind::Interop: return tagkeys::kInteropFamily;
    case DirectoryKind::Gps: return tagkeys::kGpsFamily;
    case DirectoryKind::MakerNote:
    case DirectoryKind::MakerNoteSub: return tagkeys::kMakerNoteFamily;
    default: return tagkeys::kMainFamily;
    }
}

TiffTree TiffParser::parse(std::size_t tiffBase) {
    if (!hasTiffHeader(m_file, tiffBase))
        throwCorrupt("TIFF: no TIFF header at offset " + std::to_string(tiffBase));
    TiffTree tree;
    tree.base = tiffBase;
    tree.order = m_file.at(tiffBase) == 'I' ? ByteOrder::Little : ByteOrder::Big;
    ByteStream header(m_file.sub(tiffBase), tree.order);
    header.skip(4);
    // The first IFD offset is relative to the header; adding it to tiffBase gives the absolute
    // position.
    std::size_t next = checkedAdd(tiffBase, header.getU32());
    std::string make;
    // The chain ends after kMaxChainLength directories or when an offset points back at the header
    // itself.
    for (unsigned i = 0; i < kMaxChainLength && next != tiffBase; ++i) {
        // For IFD0 the visited check is skipped, so a repeated offset makes parseDirectory throw
        // and that error is rethrown. A later directory that was already seen just ends the chain.
        if (i > 0 && m_visited.count(next) != 0)
            break; // the chain loops back
        try {
            TiffDirectory dir = parseDirectory(next, tree.order, tiffBase, DirectoryKind::Main);
            // Only IFD0's Make is read, and it is passed down so that maker notes can be
            // interpreted by camera make.
            if (i == 0)
                if (const TiffEntry* e = dir.find(kTagMake))
                    make = e->text();
            // The next-IFD link follows the 2-byte count and the 12-byte entries; an IFD at 8 with
            // 10 entries has its link at 130. It is computed before dir is moved into the chain.
            const std::size_t nextField = dir.offset + 2 + 12 * dir.entries.size();
            parseChildren(dir, 0, make);
            tree.chain.push_back(std::move(dir));
            ByteStream link(m_file, tree.order);
            // A file cut off before the link keeps the directories read so far.
            if (!m_file.contains(nextField, 4))
                break;
            link.seek(nextField);
            const std::uint32_t relative = link.getU32();
            if (relative == 0)
                break;
            next = checkedAdd(tiffBase, relative);
        } catch (const RawError&) {
            if (i == 0)
                throw; // without IFD0 there is nothing to identify
            break;
        }
    }
    // A first-directory offset of 0 (or one pointing back at the header) ends the chain before
    // it starts: such a file has no IFD0 to identify.
    if (tree.chain.empty())
        throwCorrupt("TIFF: no image directory after the header at offset " + std::to_string(tiffBase));
    return tree;
}

TiffDirectory TiffParser::parseDirectory(std::size_t offset, ByteOrder order, std::size_t base,
                                         DirectoryKind kind) {
    // insert returns false for an offset that was already parsed, which stops cycles between chain
    // and child directories.
    if (!m_visited.insert(offset).second)
        throwCorrupt("TIFF: directory at " + std::to_string(offset) + " is reached twice");
    ByteStream s(m_file, order);
    s.seek(offset);
    const std::uint16_t count = s.getU16();
    // The count is rejected above kMaxEntries before any entry is read.
    if (count > kMaxEntries)
        throwCorrupt("TIFF: directory at " + std::to_string(offset) + " claims " +
                     std::to_string(count) + " entries");
    TiffDirectory dir;
    dir.kind = kind;
    dir.offset = offset;
    dir.order = order;
    dir.base = base;
    const std::uint32_t family = familyOf(kind);
    for (unsigned i = 0; i < count; ++i) {
        // When the file ends, s.remaining() falls below 12 and the loop stops, so only whole
        // entries are kept.
        if (s.remaining() < 12)
            break; // a directory cut off by the end of the file keeps its complete entries
        TiffEntry e;
        e.order = order;
        const std::size_t entryPos = s.position();
        e.tag = s.getU16();
        e.type = s.getU16();
        e.count = s.getU32();
        const std::uint64_t size = e.byteSize();
        // A value of at most 4 bytes sits inside the entry's own 4-byte field at entryPos + 8. A
        // larger value has that field hold an offset relative to base. peekU32 does not advance
        // the stream, so skip(4) moves to the next entry in both cases.
        if (size <= 4) {
            e.valueOffset = entryPos + 8;
        } else {
            e.valueOffset = checkedAdd(base, s.peekU32());
        }
        s.skip(4);
        // The size is clamped to the file size before narrowing to size_t; clip then cuts the
        // value to the bytes actually present.
        const std::size_t want = size > m_file.size() ? m_file.size() : static_cast<std::size_t>(size);
        e.value = m_file.clip(e.valueOffset, want);
        dir.entries.push_back(e);
        if (m_sink)
            m_sink(TagReport{family | e.tag, e.type, e.count, order, e.valueOffset, base});
    }
    return dir;
}

void TiffParser::addChild(TiffDirectory& parent, std::size_t offset, ByteOrder order,
                          std::size_t base, DirectoryKind kind, unsigned depth,
                          const std::string& make) {
    // Any RawError from the child or its descendants discards the whole child subtree, and the
    // parent keeps its other children.
    try {
        TiffDirectory child = parseDirectory(offset, order, base, kind);
        parseChildren(child, depth, make);
        parent.children.push_back(std::move(child));
    } catch (const RawError&) {
        // A damaged or looping sub-directory is left out; the rest of the file still counts.
    }
}

void TiffParser::parseChildren(TiffDirectory& dir, unsigned depth, const std::string& make) {
    // Directories in the chain are at depth 0 and their direct children at depth 1, so at most
    // kMaxDepth levels are read below the chain.
    if (depth + 1 > kMaxDepth)
        return;
    const unsigned childDepth = depth + 1;
    // Copy the entries that point to directories first: adding children may not disturb them.
    const std::vector<TiffEntry> entries = dir.entries;
    for (const TiffEntry& e : entries) {
        // An entry with a count of 0 has no value to use as a pointer.
        if (e.count == 0)
            continue;
        try {
            // Inside a maker note, only nested-IFD tags of the top maker note directory are
            // followed; a MakerNoteSub never has children.
            if (dir.kind == DirectoryKind::MakerNote || dir.kind == DirectoryKind::MakerNoteSub) {
                if (dir.kind == DirectoryKind::MakerNote &&
                    makernote::isNestedIfdTag(make, e.tag) &&
                    (e.type == tagkeys::kLong || e.type == tagkeys::kIfd))
                    addChild(dir, checkedAdd(dir.base, e.u32(0)), dir.order, dir.base,
                             DirectoryKind::MakerNoteSub, childDepth, make);
                continue;
            }
            switch (e.tag) {
            case kTagSubIfds:
                // Each value of the SubIFDs entry is its own directory offset; a failure on one
                // still lets later ones be tried.
                for (std::uint32_t i = 0; i < e.count && i < kMaxSubIfds; ++i)
                    addChild(dir, checkedAdd(dir.base, e.u32(i)), dir.order, dir.base,
                             DirectoryKind::SubIfd, childDepth, make);
                break;
            case kTagExifIfd:
                addChild(dir, checkedAdd(dir.base, e.u32(0)), dir.order, dir.base,
                         DirectoryKind::Exif, childDepth, make);
                break;
            case kTagGpsIfd:
                addChild(dir, checkedAdd(dir.base, e.u32(0)), dir.order, dir.base,
                         DirectoryKind::Gps, childDepth, make);
                break;
            case kTagInteropIfd:
                // An Interoperability pointer is followed only inside the Exif directory.
                if (dir.kind == DirectoryKind::Exif)
                    addChild(dir, checkedAdd(dir.base, e.u32(0)), dir.order, dir.base,
                             DirectoryKind::Interop, childDepth, make);
                break;
            case kTagMakerNote:
                // The maker note is followed only from Exif and only when its whole value lies in
                // the file. locate decides the offset, byte order and base, and when it returns
                // nothing no child is added.
                if (dir.kind == DirectoryKind::Exif && e.complete()) {
                    const auto layout = makernote::locate(
                        makernote::MakerNoteInput{m_file, e.valueOffset, e.value.size(), dir.order, dir.base},
                        make);
                    if (layout)
                        addChild(dir, layout->ifdOffset, layout->order, layout->base,
                                 DirectoryKind::MakerNote, childDepth, make);
                }
                break;
            default:
                break;
            }
        } catch (const RawError&) {
            // An unreadable pointer leaves that sub-directory out.
        }
    }
}

} // namespace raw
