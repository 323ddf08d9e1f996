/*
 * Builds synthetic Fujifilm RAF files byte by byte for tests. Bytes collects output in either byte
 * order, and Entry with writeIfd lays out TIFF directories whose out-of-line values follow each
 * directory; ifdSize predicts that length so an offset can be fixed before anything is written.
 * assemble joins a 160-byte header, a grey noise JPEG carrying an EXIF APP1 segment, the
 * big-endian metadata directory and a big-endian TIFF raw section whose strip sits at 2048, then
 * patches the section offsets and lengths into the header. The body factories fill RafBody with
 * per-model sizes, tiles and black levels, and buildRaf packs a frame into the strip before
 * assembling.
 */
#include "raf_builder.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace rawtest {
namespace {

// Growing byte buffer with big- and little-endian writers and back-patching.
class Bytes {
public:
    std::vector<std::uint8_t> data;

    std::size_t size() const { return data.size(); }
    void u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    // Writes the low 16 bits of v; le puts the low byte first, so 0x1234 gives 34 12 little-endian
    // and 12 34 big-endian.
    void u16(unsigned v, bool le) {
        if (le) {
            u8(v & 0xFF);
            u8((v >> 8) & 0xFF);
        } else {
            u8((v >> 8) & 0xFF);
            u8(v & 0xFF);
        }
    }
    // Built from two u16 halves in matching order, so 0x11223344 little-endian is 44 33 22 11.
    void u32(std::uint32_t v, bool le) {
        if (le) {
            u16(v & 0xFFFF, true);
            u16(v >> 16, true);
        } else {
            u16(v >> 16, false);
            u16(v & 0xFFFF, false);
        }
    }
    // Writes exactly width bytes, cutting s off or zero-filling it, so "Exif" at width 6 becomes
    // Exif followed by two zero bytes.
    void text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    void append(const std::vector<std::uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
    }
    // Zero-fills up to the absolute size to; does nothing when the buffer is already that long.
    void pad(std::size_t to) {
        while (data.size() < to)
            u8(0);
    }
    // Overwrites four bytes already written, big-endian; at() throws std::out_of_range when at + 3
    // lies past the end.
    void put32be(std::size_t at, std::uint32_t v) {
        data.at(at) = static_cast<std::uint8_t>(v >> 24);
        data.at(at + 1) = static_cast<std::uint8_t>(v >> 16);
        data.at(at + 2) = static_cast<std::uint8_t>(v >> 8);
        data.at(at + 3) = static_cast<std::uint8_t>(v);
    }
};

// One TIFF directory entry with its value bytes already in the directory's byte order.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    // count is in units of the TIFF type and value holds the raw bytes; writeIfd stores value
    // inline only when it is at most 4 bytes.
    std::uint32_t count;
    std::vector<std::uint8_t> value;
};

// ASCII (type 2) with the terminating zero counted, so "X-T2" has count 5.
Entry ascii(std::uint16_t tag, const std::string& s) {
    std::vector<std::uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(v.size()), v};
}

Entry undefinedBytes(std::uint16_t tag, const std::vector<std::uint8_t>& v) {
    return {tag, 7, static_cast<std::uint32_t>(v.size()), v};
}

// SHORT entry (type 3), two bytes per value in the requested order.
Entry shorts(std::uint16_t tag, const std::vector<unsigned>& values, bool le) {
    Bytes b;
    for (unsigned v : values)
        b.u16(v, le);
    return {tag, 3, static_cast<std::uint32_t>(values.size()), b.data};
}

Entry longs(std::uint16_t tag, const std::vector<std::uint32_t>& values, bool le) {
    Bytes b;
    for (std::uint32_t v : values)
        b.u32(v, le);
    return {tag, 4, static_cast<std::uint32_t>(values.size()), b.data};
}

// RATIONAL (type 5) is one eight-byte value, so writeIfd always stores it out of line.
Entry rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den, bool le) {
    Bytes b;
    b.u32(num, le);
    b.u32(den, le);
    return {tag, 5, 1, b.data};
}

// Bytes a directory of these entries takes, its out-of-line values included.
std::size_t ifdSize(const std::vector<Entry>& entries) {
    // Count field, 12-byte entries and the next-directory offset; each value over 4 bytes adds its
    // length rounded up to even, so 9 bytes take 10, matching the padding writeIfd writes.
    std::size_t size = 2 + 12 * entries.size() + 4;
    for (const Entry& e : entries)
        if (e.value.size() > 4)
            size += (e.value.size() + 1) & ~std::size_t(1);
    return size;
}

// Appends a directory placed at offset `at` (offsets in the file are relative to the TIFF
// header, which the caller's buffer starts with); its long values follow the directory.
void writeIfd(Bytes& out, std::vector<Entry> entries, bool le, std::uint32_t next = 0) {
    // Sorts the copy by tag, since TIFF directories list tags in ascending order; the order the
    // caller lists them in does not matter.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const std::size_t at = out.size();
    // Out-of-line values start right after the next-directory offset; positions are absolute in
    // out, which match TIFF offsets because out begins with the TIFF header or with padding of the
    // same length.
    std::size_t dataAt = at + 2 + 12 * entries.size() + 4;
    out.u16(static_cast<unsigned>(entries.size()), le);
    for (const Entry& e : entries) {
        out.u16(e.tag, le);
        out.u16(e.type, le);
        out.u32(e.count, le);
        // Values of up to 4 bytes are left-justified in the 4-byte field and zero-padded.
        if (e.value.size() <= 4) {
            for (std::size_t i = 0; i < 4; ++i)
                out.u8(i < e.value.size() ? e.value[i] : 0);
        } else {
            out.u32(static_cast<std::uint32_t>(dataAt), le);
            dataAt += (e.value.size() + 1) & ~std::size_t(1);
        }
    }
    out.u32(next, le);
    // Values are written in the same order their offsets were assigned above, each padded to even
    // length, so every offset lands on its value.
    for (const Entry& e : entries)
        if (e.value.size() > 4) {
            out.data.insert(out.data.end(), e.value.begin(), e.value.end());
            if (e.value.size() & 1)
                out.u8(0);
        }
}

// The EXIF block (little-endian TIFF) Fujifilm bodies put in the preview's APP1 segment:
// IFD0 with make, model, orientation and date, the Exif IFD with exposure, aperture, body serial
// and the maker note ("FUJIFILM", offset 12, then an IFD whose offsets count from "FUJIFILM").
std::vector<std::uint8_t> exifTiff(const RafBody& body) {
    const bool le = true;
    Bytes note;
    note.text("FUJIFILM", 8);
    note.u32(12, le);
    std::vector<Entry> noteEntries = {undefinedBytes(0x0000, {'0', '1', '3', '0'}),
                                      ascii(0x0010, body.internalSerial)};
    {
        // The maker note's own offsets start at "FUJIFILM": its IFD sits at 12.
        Bytes ifd;
        // Padding the scratch buffer by 12 makes writeIfd count offsets from its start, that is
        // from "FUJIFILM", with the IFD at 12; the padding is then dropped and only the directory
        // bytes follow the 12-byte note header.
        ifd.pad(12);
        writeIfd(ifd, noteEntries, le);
        note.data.resize(12);
        note.data.insert(note.data.end(), ifd.data.begin() + 12, ifd.data.end());
    }

    std::vector<Entry> exif = {rational(0x829A, body.exposure[0], body.exposure[1], le),
                               rational(0x829D, body.fNumber[0], body.fNumber[1], le),
                               shorts(0x8827, {200}, le),
                               undefinedBytes(0x9000, {'0', '2', '3', '0'}),
                               ascii(0x9003, body.dateTimeOriginal),
                               ascii(0x9004, body.dateTimeOriginal),
                               undefinedBytes(0x927C, note.data),
                               ascii(0xA431, body.bodySerial)};
    std::vector<Entry> ifd0 = {ascii(0x010F, "FUJIFILM"),
                               ascii(0x0110, body.model),
                               shorts(0x0112, {body.orientation}, le),
                               ascii(0x0131, "Digital Camera " + body.model + " Ver1.00"),
                               ascii(0x0132, body.dateTimeOriginal),
                               longs(0x8769, {0}, le)};
    // IFD0 starts at 8 after the TIFF header and the Exif IFD follows it together with its values,
    // so the Exif offset is 8 plus IFD0's full size; the replacement keeps that size because a
    // single LONG is stored inline.
    const std::uint32_t exifAt = static_cast<std::uint32_t>(8 + ifdSize(ifd0));
    // Relies on the 0x8769 entry being the last element of ifd0.
    ifd0.back() = longs(0x8769, {exifAt}, le);

    Bytes tiff;
    tiff.text("II", 2);
    tiff.u16(42, le);
    tiff.u32(8, le);
    // The Exif IFD is appended directly after IFD0, landing at exifAt, while IFD0's next-directory
    // offset stays 0.
    writeIfd(tiff, ifd0, le);
    writeIfd(tiff, exif, le);
    return tiff.data;
}

// Encodes a grayscale baseline JPEG of random noise at quality 92; the fixed seed 7 makes the
// bytes the same on every run.
std::vector<std::uint8_t> greyJpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets buffer and size during compression; the bytes
    // are copied out and the buffer released with std::free after the compressor is destroyed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::mt19937 rng(7);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    // Writes one scanline per call; next_scanline advances with each row written.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (auto& v : row)
            v = static_cast<JSAMPLE>(rng() & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Big-endian metadata directory: a 32-bit entry count, then (tag, size, value) records.
std::vector<std::uint8_t> metaDirectory(const RafBody& body) {
    Bytes dir;
    unsigned count = 0;
    Bytes entries;
    // Each record is the tag, the payload length in bytes, then the payload; for 16-bit values the
    // length is twice the value count.
    auto add16 = [&](unsigned tag, std::vector<unsigned> values) {
        entries.u16(tag, false);
        entries.u16(static_cast<unsigned>(values.size() * 2), false);
        for (unsigned v : values)
            entries.u16(v, false);
        ++count;
    };
    auto addBytes = [&](unsigned tag, const std::vector<std::uint8_t>& values) {
        entries.u16(tag, false);
        entries.u16(static_cast<unsigned>(values.size()), false);
        entries.append(values);
        ++count;
    };
    add16(0x100, {body.frameRows, body.frameColumns});
    add16(0x110, {body.cropTop, body.cropLeft});
    add16(0x111, {body.cropRows, body.cropColumns});
    add16(0x115, {3, 2});
    add16(0x121, {body.imageRows, body.imageColumns});
    // Layout byte 0: bit 3 set for sensors stored in plain rows and columns (not SuperCCD).
    // Layout bytes: byte 1 bit 3 set marks a sensor stored in plain rows and columns (clear on
    // SuperCCD bodies, whose rows run diagonally).
    addBytes(0x130, {0x00, 0x08, 0x00, 0x00});
    // The 0x131 tag lists the tile reversed: layout[0] is tile position 35 (row 5, column 5) and
    // layout[35] is position 0.
    if (body.xtrans) {
        std::vector<std::uint8_t> layout(36);
        for (int i = 0; i < 36; ++i)
            layout[static_cast<std::size_t>(i)] = body.xtransTile[static_cast<std::size_t>(35 - i)];
        addBytes(0x131, layout);
    }
    add16(0x2ff0, {302, 528, 302, 694});
    // The 32-bit record count precedes the records, so it is written only after every record was
    // added.
    dir.u32(count, false);
    dir.append(entries.data);
    return dir.data;
}

std::vector<std::uint8_t> rawSection(const RafBody& body, const std::vector<std::uint8_t>& strip) {
    const bool le = false; // the raw section's TIFF is big-endian ("MM")
    // Strip offset relative to the section start; both directories must fit before it.
    constexpr std::uint32_t kStripAt = 2048;
    std::vector<Entry> sub = {longs(0xF001, {body.frameColumns}, le),
                              longs(0xF002, {body.frameRows}, le),
                              longs(0xF003, {static_cast<std::uint32_t>(body.bits)}, le),
                              longs(0xF007, {kStripAt}, le),
                              longs(0xF008, {static_cast<std::uint32_t>(strip.size())}, le),
                              longs(0xF00E, {302, 528, 694}, le)};
    // Only Packed12 bodies get tag 0xF006.
    if (body.samples == RafSamples::Packed12)
        sub.push_back(longs(0xF006, {0}, le));
    // Black levels are written only when present; at 36 or 4 LONGs they go out of line after the
    // sub-directory.
    if (!body.black.empty())
        sub.push_back(longs(0xF00A, body.black, le));
    // IFD0 at 8 holds one entry, 2 + 12 + 4 = 18 bytes, so the sub-directory it points to starts
    // at 26.
    std::vector<Entry> ifd0 = {longs(0xF000, {8 + 18}, le)};
    Bytes s;
    s.text("MM", 2);
    s.u16(42, le);
    s.u32(8, le);
    writeIfd(s, ifd0, le);
    writeIfd(s, sub, le);
    // Throws rather than let the directories overlap the strip.
    if (s.size() > kStripAt)
        throw std::logic_error("raw section directory too large");
    s.pad(kStripAt);
    s.append(strip);
    return s.data;
}

std::vector<std::uint8_t> assemble(const RafBody& body, const std::vector<std::uint8_t>& strip) {
    const std::vector<std::uint8_t> jpeg = buildExifJpeg(body, 160, 120);
    const std::vector<std::uint8_t> meta = metaDirectory(body);
    const std::vector<std::uint8_t> raw = rawSection(body, strip);

    Bytes f;
    f.text("FUJIFILMCCD-RAW ", 16);
    f.text("0201", 4);
    f.text(body.cameraId, 8);
    f.text(body.model, 32);
    f.text("0100", 4);
    // The header is filled through byte 64, then zeroed up to 160, where the JPEG starts.
    f.pad(160);
    const std::size_t jpegAt = f.size();
    f.append(jpeg);
    // The metadata directory starts at the next multiple of 16: a JPEG ending at 5160 leaves it at
    // 5168.
    f.pad((f.size() + 15) & ~std::size_t(15));
    const std::size_t metaAt = f.size();
    f.append(meta);
    // The raw section starts at the next multiple of 2048.
    f.pad((f.size() + 2047) & ~std::size_t(2047));
    const std::size_t rawAt = f.size();
    f.append(raw);
    // Offsets and lengths go into the zeroed header big-endian once the positions are known, as
    // pairs at 84, 92 and 100 for the JPEG, metadata and raw section.
    f.put32be(84, static_cast<std::uint32_t>(jpegAt));
    f.put32be(88, static_cast<std::uint32_t>(jpeg.size()));
    f.put32be(92, static_cast<std::uint32_t>(metaAt));
    f.put32be(96, static_cast<std::uint32_t>(meta.size()));
    f.put32be(100, static_cast<std::uint32_t>(rawAt));
    f.put32be(104, static_cast<std::uint32_t>(raw.size()));
    return f.data;
}

// The X-Trans tile of the bodies below at the frame origin (0 red, 1 green, 2 blue).
constexpr std::array<std::uint8_t, 36> kXTransTile = {
    1, 1, 0, 1, 1, 2, //
    1, 1, 2, 1, 1, 0, //
    2, 0, 1, 0, 2, 1, //
    1, 1, 2, 1, 1, 0, //
    1, 1, 0, 1, 1, 2, //
    0, 2, 1, 2, 0, 1};

// Rotates the base tile so position (r, c) takes the base colour at ((r + rows) % 6, (c + columns)
// % 6); shiftedTile(3, 2) puts base position (3, 2), blue, at the origin.
std::array<std::uint8_t, 36> shiftedTile(int rows, int columns) {
    std::array<std::uint8_t, 36> t{};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            t[static_cast<std::size_t>(r * 6 + c)] =
                kXTransTile[static_cast<std::size_t>(((r + rows) % 6) * 6 + (c + columns) % 6)];
    return t;
}

RafBody baseBody(const std::string& model, const std::string& id, std::uint16_t columns,
                 std::uint16_t rows) {
    RafBody b;
    b.model = model;
    b.cameraId = id;
    b.frameColumns = columns;
    b.frameRows = rows;
    // The bodies record an image a little narrower than the frame (right margin) and a
    // recommended crop inside it.
    b.imageColumns = static_cast<std::uint16_t>(columns - 48);
    b.imageRows = rows;
    b.cropTop = 4;
    b.cropLeft = 8;
    // Columns above 64 and rows above 8 keep these uint16 subtractions from wrapping; with 120 x
    // 80 the image is 72 x 80 and the crop 56 x 72 at (4, 8), leaving 8 columns and 4 rows on each
    // side.
    b.cropColumns = static_cast<std::uint16_t>(columns - 48 - 16);
    b.cropRows = static_cast<std::uint16_t>(rows - 8);
    return b;
}

} // namespace

RafBody xt2Body(std::uint16_t columns, std::uint16_t rows) {
    RafBody b = baseBody("X-T2", "FF129502", columns, rows);
    b.bits = 14;
    b.xtrans = true;
    b.xtransTile = kXTransTile;
    // assign sizes the list to 36, then the loop gives tile position i the level 1016 + (i * 7) %
    // 17, ranging 1016 to 1032, so position 3 gets 1020.
    b.black.assign(36, 1024);
    for (std::size_t i = 0; i < 36; ++i)
        b.black[i] = static_cast<std::uint32_t>(1016 + (i * 7) % 17);
    return b;
}

RafBody xt3Body(std::uint16_t columns, std::uint16_t rows) {
    // Keeps the X-T2 tile and depth, renames the body and sets all 36 black levels to 1024.
    RafBody b = xt2Body(columns, rows);
    b.model = "X-T3";
    b.cameraId = "FF159502";
    b.black.assign(36, 1024);
    return b;
}

RafBody xe2Body(std::uint16_t columns, std::uint16_t rows) {
    RafBody b = baseBody("X-E2", "FF119503", columns, rows);
    b.bits = 14;
    b.xtrans = true;
    b.xtransTile = shiftedTile(3, 2);
    b.black.assign(36, 1024);
    return b;
}

RafBody xpro1Body(std::uint16_t columns, std::uint16_t rows) {
    RafBody b = baseBody("X-Pro1", "FF119201", columns, rows);
    b.bits = 12;
    b.samples = RafSamples::Packed12;
    b.xtrans = true;
    b.xtransTile = shiftedTile(1, 4);
    b.black.assign(36, 256);
    return b;
}

RafBody gfx50sBody(std::uint16_t columns, std::uint16_t rows) {
    RafBody b = baseBody("GFX 50S", "FF309501", columns, rows);
    b.bits = 14;
    b.xtrans = false;
    b.bayerTile = {0, 1, 1, 2}; // RGGB at the frame origin
    b.black = {1024, 1025, 1026, 1027};
    return b;
}

int bodyColor(const RafBody& body, unsigned row, unsigned column) {
    // Reduces the position modulo the tile: row 7, column 8 under the X-T2 tile is index 1 * 6 + 2
    // = 8, blue.
    if (body.xtrans)
        return body.xtransTile[(row % 6) * 6 + column % 6];
    return body.bayerTile[(row % 2) * 2 + column % 2];
}

std::vector<std::uint8_t> buildExifJpeg(const RafBody& body, int width, int height) {
    const std::vector<std::uint8_t> plain = greyJpeg(width, height);
    const std::vector<std::uint8_t> tiff = exifTiff(body);
    Bytes out;
    out.u8(0xFF);
    out.u8(0xD8);
    out.u8(0xFF);
    out.u8(0xE1);
    // The APP1 length counts its own two bytes, the six-byte Exif identifier and the TIFF block,
    // written big-endian, and must fit in 16 bits.
    out.u16(static_cast<unsigned>(2 + 6 + tiff.size()), false);
    out.text("Exif", 6);
    out.append(tiff);
    out.data.insert(out.data.end(), plain.begin() + 2, plain.end()); // without its own SOI
    return out.data;
}

std::vector<std::uint8_t> buildRaf(const RafBody& body, const std::vector<std::uint16_t>& frame) {
    // Counted in size_t so the product of two 16-bit dimensions cannot overflow; the frame must
    // match it exactly.
    const std::size_t count = std::size_t(body.frameColumns) * body.frameRows;
    if (frame.size() != count)
        throw std::invalid_argument("frame size does not match the body");
    Bytes strip;
    if (body.samples == RafSamples::Words16LE) {
        for (std::uint16_t v : frame)
            strip.u16(v, true);
    } else if (body.samples == RafSamples::Packed12) {
        if (body.frameColumns % 2)
            throw std::invalid_argument("12-bit packing needs an even width");
        // Each pair becomes three bytes: a = 0xABC and b = 0x123 give BC 3A 12, the low nibble of
        // b sharing the middle byte with the high nibble of a.
        for (std::size_t i = 0; i < count; i += 2) {
            const unsigned a = frame[i] & 0xFFF, b = frame[i + 1] & 0xFFF;
            strip.u8(a & 0xFF);
            strip.u8((a >> 8) | ((b & 0xF) << 4));
            strip.u8(b >> 4);
        }
    } else {
        // Compressed bodies go through buildRafWithPayload, which takes the strip as given.
        throw std::invalid_argument("compressed bodies take a payload");
    }
    return assemble(body, strip.data);
}

std::vector<std::uint8_t> buildRafWithPayload(const RafBody& body,
                                              const std::vector<std::uint8_t>& payload) {
    return assemble(body, payload);
}

std::vector<std::uint16_t> randomFrame(std::size_t count, int bits, std::uint32_t seed) {
    // Seeded so that a given seed always yields the same frame.
    std::mt19937 rng(seed);
    std::vector<std::uint16_t> out(count);
    // bits 14 gives mask 0x3FFF; the shift needs bits below 32.
    const std::uint32_t mask = (1u << bits) - 1;
    for (auto& v : out)
        v = static_cast<std::uint16_t>(rng() & mask);
    return out;
}

} // namespace rawtest
