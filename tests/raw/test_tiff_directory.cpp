/*
 * Builds small TIFF files with TiffBuilder and checks what TiffParser, and identifyFile for a RAF,
 * report through a TagSink and return as a tree. Collected stores every TagReport in arrival
 * order, and textAt reads a report's value straight from the file bytes, so a passing text check
 * means valueOffset is an absolute file offset. The expected keys show the reporting scheme: IFD0,
 * Exif, SubIFD and IFD1 tags keep their plain number, Interop adds 0x10000, GPS 0x20000, maker
 * notes 0x40000 and RAF records 0x30000. Other tests cover reference loops, the nesting cap,
 * oversized or cut directories, values past the end and six maker-note layouts.
 */
#include "raw/container/tiff_directory.h"
#include "raw/format/format.h"

#include "support/tiff_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using raw::ByteView;
using raw::RawError;
using raw::TagReport;
using raw::TiffParser;
using rawtest::TiffBuilder;

// The sink lambda captures this, so a Collected must stay alive and in place for as long as the
// parser may call its sink.
struct Collected {
    std::vector<TagReport> reports;
    raw::TagSink sink() {
        return [this](const TagReport& r) { reports.push_back(r); };
    }
    // Returns the first report with this key, or null; the pointer points into reports and becomes
    // invalid once another report is pushed.
    const TagReport* find(std::uint32_t key) const {
        for (const auto& r : reports)
            if (r.key == key)
                return &r;
        return nullptr;
    }
    // Counts every report with the key, so a directory reached twice shows up as a count above
    // one.
    int countOf(std::uint32_t key) const {
        int n = 0;
        for (const auto& r : reports)
            n += r.key == key;
        return n;
    }
};

// Stops at the file end, after count bytes, or at the first NUL, whichever comes first: "Canon"
// with count 6 gives five characters because the sixth byte is its terminator.
std::string textAt(const std::vector<std::uint8_t>& file, const TagReport& r) {
    std::string s;
    for (std::size_t i = r.valueOffset; i < file.size() && i < r.valueOffset + r.count && file[i] != 0; ++i)
        s += static_cast<char>(file[i]);
    return s;
}

// The parameter is true for a little-endian file and false for a big-endian one.
class TiffWalk : public ::testing::TestWithParam<bool> {};

// Every directory kind is walked and reported under its key family, with the value located.
TEST_P(TiffWalk, ReportsEveryDirectoryUnderItsFamily) {
    const bool little = GetParam();
    TiffBuilder b(little);
    // addIfd returns directory indices; index 0 is IFD0, which the builder calls take without
    // adding it.
    const int exif = b.addIfd(), interop = b.addIfd(), gps = b.addIfd(), maker = b.addIfd();
    const int sub = b.addIfd(), ifd1 = b.addIfd();
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS Test");
    b.pointer(0, 0x8769, exif);
    b.pointer(0, 0x8825, gps);
    b.pointer(0, 0x014A, sub);
    b.chain(0, ifd1);
    b.shorts(ifd1, 0x0103, {6});
    b.ascii(exif, 0x9003, "2015:03:01 12:00:00");
    b.rationals(exif, 0x829A, {{1, 400}});
    b.pointer(exif, 0xA005, interop);
    b.embedded(exif, 0x927C, maker, {});
    b.ascii(interop, 0x0001, "R98");
    b.ascii(gps, 0x0001, "N");
    b.longs(maker, 0x000C, {1530910263});
    b.shorts(sub, 0x00FE, {0});
    const auto file = b.build();

    Collected got;
    const raw::TiffTree tree = TiffParser(ByteView(file.data(), file.size()), got.sink()).parse(0);
    ASSERT_EQ(tree.chain.size(), 2u);
    const raw::ByteOrder order = little ? raw::ByteOrder::Little : raw::ByteOrder::Big;
    EXPECT_EQ(tree.order, order);

    const TagReport* make = got.find(0x010F);
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->type, 2);
    // Six is the five characters of "Canon" plus the NUL terminator.
    EXPECT_EQ(make->count, 6u);
    EXPECT_EQ(make->base, 0u);
    EXPECT_EQ(textAt(file, *make), "Canon");
    ASSERT_NE(got.find(0x9003), nullptr);
    EXPECT_EQ(textAt(file, *got.find(0x9003)), "2015:03:01 12:00:00");
    // Interop tag 0x0001 is expected as 0x10001, GPS tag 0x0001 as 0x20001 and maker-note tag
    // 0x000C as 0x4000C, so equal tags in different directories get different keys.
    ASSERT_NE(got.find(0x10001), nullptr);
    EXPECT_EQ(textAt(file, *got.find(0x10001)), "R98");
    ASSERT_NE(got.find(0x20001), nullptr);
    EXPECT_EQ(textAt(file, *got.find(0x20001)), "N");
    ASSERT_NE(got.find(0x4000C), nullptr);
    EXPECT_EQ(got.find(0x4000C)->order, order);
    EXPECT_EQ(got.find(0x4000C)->base, 0u);
    EXPECT_NE(got.find(0x927C), nullptr); // the MakerNote itself, as bytes
    EXPECT_NE(got.find(0x00FE), nullptr); // SubIFD
    EXPECT_NE(got.find(0x0103), nullptr); // IFD1
    // Both bits set means the RAF record family, which a plain TIFF must never produce.
    for (const TagReport& r : got.reports)
        EXPECT_NE(r.key & 0x30000, 0x30000u) << "a TIFF file reported RAF key " << std::hex << r.key;

    const raw::TiffDirectory* note = tree.makerNote();
    ASSERT_NE(note, nullptr);
    // The maker-note directory is searched by its own unprefixed tag, unlike the sink keys.
    EXPECT_EQ(note->find(0x000C)->u32(0), 1530910263u);
    EXPECT_DOUBLE_EQ(tree.findFirst(0x829A)->real(0), 1.0 / 400);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffWalk, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "little_endian" : "big_endian");
                         });

TEST(TiffParser, LoopsAreWalkedOnce) {
    TiffBuilder b;
    const int ifd1 = b.addIfd();
    b.shorts(0, 0x0100, {1});
    // Both the SubIFD pointer and the IFD1 chain lead back to IFD0; each tag reported once shows
    // every directory is walked at most once, and the chain keeps two entries.
    b.pointer(0, 0x014A, 0); // a SubIFD that is IFD0 itself
    b.shorts(ifd1, 0x0101, {2});
    b.chain(0, ifd1);
    b.chain(ifd1, 0); // the chain returns to IFD0
    const auto file = b.build();
    Collected got;
    const raw::TiffTree tree = TiffParser(ByteView(file.data(), file.size()), got.sink()).parse(0);
    EXPECT_EQ(tree.chain.size(), 2u);
    EXPECT_EQ(got.countOf(0x0100), 1);
    EXPECT_EQ(got.countOf(0x0101), 1);
}

TEST(TiffParser, NestingStopsAtTheDepthCap) {
    TiffBuilder b;
    int parent = 0;
    // Seven SubIFDs nested one inside the next, each tagged with its depth; the expectation holds
    // only while kMaxDepth is at most seven.
    for (int depth = 1; depth <= 7; ++depth) {
        const int child = b.addIfd();
        b.pointer(parent, 0x014A, child);
        b.shorts(child, 0x0100, {static_cast<std::uint32_t>(depth)});
        parent = child;
    }
    const auto file = b.build();
    Collected got;
    TiffParser(ByteView(file.data(), file.size()), got.sink()).parse(0);
    EXPECT_EQ(got.countOf(0x0100), static_cast<int>(TiffParser::kMaxDepth));
}

TEST(TiffParser, RefusesAnOversizedIfd0AndKeepsACutOne) {
    // Little-endian header with IFD0 at offset 8 and an entry count of 0x03E9, which is 1001; the
    // zero padding makes room for all 1001 entries, so the bytes themselves are not cut short.
    std::vector<std::uint8_t> huge = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xE9, 0x03}; // 1001 entries
    huge.resize(huge.size() + 1001 * 12, 0);
    EXPECT_THROW(TiffParser(ByteView(huge.data(), huge.size()), nullptr).parse(0), RawError);

    TiffBuilder b;
    for (std::uint16_t tag = 0x0100; tag < 0x0110; ++tag)
        b.shorts(0, tag, {tag});
    auto file = b.build();
    // 8 header bytes + 2 count bytes + 5 × 12 entry bytes + 6 bytes of the sixth entry = 76 bytes.
    file.resize(8 + 2 + 12 * 5 + 6); // five whole entries and half of the sixth
    Collected got;
    const raw::TiffTree tree = TiffParser(ByteView(file.data(), file.size()), got.sink()).parse(0);
    EXPECT_EQ(tree.chain.front().entries.size(), 5u);
    EXPECT_EQ(got.reports.size(), 5u);
}

TEST(TiffParser, ValuesPastTheEndAreReportedButEmpty) {
    TiffBuilder b;
    b.ascii(0, 0x010F, "A make far away");
    auto file = b.build();
    // The 16-byte value, 15 characters plus NUL, is too big for the entry's 4-byte field; cutting
    // 4 bytes off the end leaves it short, yet it is still reported.
    file.resize(file.size() - 4);
    Collected got;
    const raw::TiffTree tree = TiffParser(ByteView(file.data(), file.size()), got.sink()).parse(0);
    ASSERT_EQ(got.reports.size(), 1u);
    EXPECT_FALSE(tree.chain.front().entries.front().complete());
    // Reading from an incomplete value throws instead of returning bytes that are not there.
    EXPECT_THROW(tree.chain.front().entries.front().u32(15), RawError);
    // Three bytes are too few for a TIFF header, so parsing fails outright.
    EXPECT_THROW(TiffParser(ByteView(file.data(), 3), nullptr).parse(0), RawError);
}

// Bytes of a bare IFD with one ASCII entry whose value follows the IFD; offsets are counted from
// base (the IFD itself starts at ifdAt relative to that base).
std::vector<std::uint8_t> bareIfd(bool little, std::size_t ifdAt, std::uint16_t tag, const std::string& text) {
    // The builder is used only to write integers in the chosen byte order.
    TiffBuilder order(little);
    std::vector<std::uint8_t> b;
    order.put(b, 1, 2);
    order.put(b, tag, 2);
    order.put(b, 2, 2);
    order.put(b, static_cast<std::uint32_t>(text.size() + 1), 4);
    order.put(b, static_cast<std::uint32_t>(ifdAt + 18), 4);
    order.put(b, 0, 4);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

// The explicit length keeps embedded NUL bytes that a C-string copy would cut off.
std::vector<std::uint8_t> bytesOf(const char* s, std::size_t n) { return std::vector<std::uint8_t>(s, s + n); }

struct MakerNoteCase {
    const char* name;
    const char* make;
    std::uint16_t tag;
    const char* expected;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const MakerNoteCase& c, std::ostream* os) { *os << c.name; }

class MakerNoteLayouts : public ::testing::TestWithParam<MakerNoteCase> {};

// Each maker's note is found with its own header, byte order and offset base.
TEST_P(MakerNoteLayouts, FindsTheMakersIfd) {
    const MakerNoteCase& c = GetParam();
    const std::string name = c.name;
    TiffBuilder b(true);
    const int exif = b.addIfd();
    b.ascii(0, 0x010F, c.make);
    b.pointer(0, 0x8769, exif);
    if (name == "nikon_embedded_tiff") {
        // "Nikon\0" 2.10, then a big-endian TIFF whose offsets count from its own header.
        TiffBuilder inner(false);
        inner.ascii(0, c.tag, c.expected);
        auto note = bytesOf("Nikon\0\x02\x10\0\0", 10);
        const auto tiff = inner.build();
        note.insert(note.end(), tiff.begin(), tiff.end());
        b.bytes(exif, 0x927C, note, TiffBuilder::Undefined);
    } else if (name == "fujifilm") {
        // The four bytes after the 8-character header form little-endian 12, the IFD's offset
        // within the note; bareIfd(true, 12) counts value offsets from the note's start to match.
        auto note = bytesOf("FUJIFILM\x0C\0\0\0", 12);
        const auto ifd = bareIfd(true, 12, c.tag, c.expected);
        note.insert(note.end(), ifd.begin(), ifd.end());
        b.bytes(exif, 0x927C, note, TiffBuilder::Undefined);
    } else if (name == "pentax_own_base") {
        // The IFD starts right after the 10-byte header and is big-endian, and its offsets also
        // count from the note's start.
        auto note = bytesOf("PENTAX \0MM", 10);
        const auto ifd = bareIfd(false, 10, c.tag, c.expected);
        note.insert(note.end(), ifd.begin(), ifd.end());
        b.bytes(exif, 0x927C, note, TiffBuilder::Undefined);
    } else {
        const int maker = b.addIfd();
        b.ascii(maker, c.tag, c.expected);
        std::vector<std::uint8_t> prefix;
        if (name == "pentax_aoc")
            prefix = bytesOf("AOC\0II", 6);
        else if (name == "sony_dsc")
            prefix = bytesOf("SONY DSC \0\0\0", 12);
        // Canon gets no prefix; for the two prefixed cases the builder places the IFD after the
        // given header bytes.
        b.embedded(exif, 0x927C, maker, prefix);
    }
    const auto file = b.build();
    Collected got;
    const raw::TiffTree tree = TiffParser(ByteView(file.data(), file.size()), got.sink()).parse(0);
    const raw::TiffDirectory* note = tree.makerNote();
    ASSERT_NE(note, nullptr);
    const raw::TiffEntry* e = note->find(c.tag);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), c.expected);
    // textAt reads the file at valueOffset, so the report must have turned the note-relative
    // offset into a file offset.
    const TagReport* r = got.find(0x40000u | c.tag);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(textAt(file, *r), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Makers, MakerNoteLayouts,
    ::testing::Values(MakerNoteCase{"canon_headerless", "Canon", 0x0096, "F0423075"},
                      MakerNoteCase{"nikon_embedded_tiff", "NIKON CORPORATION", 0x001D, "7302381"},
                      MakerNoteCase{"sony_dsc", "SONY", 0x2031, "SONYSERIAL"},
                      MakerNoteCase{"pentax_aoc", "PENTAX Corporation", 0x0229, "4123456"},
                      MakerNoteCase{"pentax_own_base", "RICOH IMAGING COMPANY, LTD.", 0x0229, "5123456"},
                      MakerNoteCase{"fujifilm", "FUJIFILM", 0x0010, "FPX20582698"}),
    [](const ::testing::TestParamInfo<MakerNoteCase>& p) { return std::string(p.param.name); });

// A RAF file reports its header version (0x100001, non-zero) and its directory records
// (0x30000 family); its embedded JPEG's Exif comes under the plain keys.
TEST(RafContainer, ReportsHeaderRecordsAndTheJpegExif) {
    TiffBuilder exifTiff(false);
    const int exif = exifTiff.addIfd();
    exifTiff.ascii(0, 0x010F, "FUJIFILM");
    exifTiff.ascii(0, 0x0110, "X-T3");
    exifTiff.pointer(0, 0x8769, exif);
    exifTiff.ascii(exif, 0x9003, "2019:01:02 03:04:05");
    const auto tiff = exifTiff.build();

    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
    // The APP1 length counts its own 2 length bytes, the 6 bytes of "Exif\0\0" and the TIFF.
    const std::size_t app1 = 2 + 6 + tiff.size();
    jpeg.push_back(static_cast<std::uint8_t>(app1 >> 8));
    jpeg.push_back(static_cast<std::uint8_t>(app1));
    for (char ch : std::string("Exif\0\0", 6))
        jpeg.push_back(static_cast<std::uint8_t>(ch));
    jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});

    // The header is 108 bytes; be32 writes big-endian fields, with the JPEG starting right at
    // offset 108 and the record directory right after the JPEG.
    std::vector<std::uint8_t> file(108, 0);
    std::memcpy(file.data(), "FUJIFILMCCD-RAW 0201FF383501X-T3", 32);
    std::memcpy(file.data() + 60, "0100", 4);
    auto be32 = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    be32(84, file.size());
    be32(88, jpeg.size());
    const std::size_t directory = file.size() + jpeg.size();
    be32(92, directory);
    be32(96, 12);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    // One record: 0x0100, 4 bytes, height 4 and width 6.
    file.insert(file.end(), {0, 0, 0, 1, 0x01, 0x00, 0, 4, 0, 4, 0, 6});

    Collected got;
    const raw::FormatResult result = raw::identifyFile(ByteView(file.data(), file.size()), got.sink());
    EXPECT_EQ(result.identity.format, "RAF");
    EXPECT_EQ(result.identity.model, "X-T3");
    EXPECT_EQ(result.identity.frameColumns, 6u);
    EXPECT_EQ(result.identity.frameRows, 4u);
    const TagReport* version = got.find(0x100001);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->count, 4u);
    // The four version bytes sit at offsets 16 to 19 of the header string.
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "0201");
    ASSERT_NE(got.find(0x30100), nullptr);
    // 4 bytes of record count plus the record's 2-byte tag and 2-byte size put the value 8 bytes
    // into the directory.
    EXPECT_EQ(got.find(0x30100)->valueOffset, directory + 8);
    ASSERT_NE(got.find(0x9003), nullptr);
    EXPECT_EQ(textAt(file, *got.find(0x9003)), "2019:01:02 03:04:05");
    EXPECT_FALSE(result.decoder); // identified, but no decoder for these data
}

} // namespace
