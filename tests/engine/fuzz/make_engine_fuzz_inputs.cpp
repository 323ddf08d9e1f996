// Writes the generated inputs of the engine's fuzz targets: the seeds of each target (JPEGs with
// EXIF blocks, previews, small raw files, frames with their levels, a DNG the conversion takes)
// and the reproducers of files whose levels once overflowed the engine's arithmetic. Run through
// the build target engine_fuzz_inputs:
//
//   cmake --build build --target engine_fuzz_inputs
//
//   make_engine_fuzz_inputs SEEDS_DIR REPRODUCERS_DIR

#include "conversion_support.h"
#include "exif_writer.h"

#include "support/synthetic_dng.h"
#include "synth/synthetic_raw.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%d bytes)\n", qPrintable(path), int(bytes.size()));
    return true;
}

QByteArray bytesOf(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// A baseline JPEG of a colour (3 components) or grey (1) gradient, at low quality to stay small.
QByteArray gradientJpeg(unsigned width, unsigned height, int components) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 30, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * unsigned(components));
    while (info.next_scanline < height) {
        for (unsigned x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[x * unsigned(components) + unsigned(c)] =
                    static_cast<unsigned char>((x * 2 + info.next_scanline * (c + 1)) & 0xFF);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray jpeg(reinterpret_cast<const char*>(data), int(size));
    std::free(data);
    return jpeg;
}

// An EXIF segment with every IFD the reader follows: IFD0 (make, model, the Exif and GPS
// pointers), the Exif IFD (exposure, a UserComment, Panasonic maker notes in the other byte
// order, the Interoperability pointer), the GPS IFD and the Interoperability IFD.
QByteArray fullExifSegment(bool le) {
    ExifWriter w(le);
    const quint32 makerStart = w.here();
    w.append(QByteArray("Panasonic\0\0\0", 12));
    w.addIfd({ExifEntry::ascii(0x51, "LUMIX G 20/F1.7"), ExifEntry::ascii(0x52, "XA123456"),
              ExifEntry::numeric(0x01, 3, {2})},
             !le);
    const quint32 makerLength = w.here() - makerStart;
    const quint32 interop = w.addIfd({ExifEntry::ascii(1, "R98")});
    const quint32 gps = w.addIfd({ExifEntry::ascii(1, "N"), ExifEntry::numeric(2, 5, {52, 1, 31, 1, 1234, 100}),
                                  ExifEntry::ascii(3, "E"), ExifEntry::numeric(4, 5, {13, 1, 24, 1, 0, 1}),
                                  ExifEntry::numeric(6, 5, {3400, 100})});
    const quint32 exif = w.addIfd(
        {ExifEntry::numeric(33434, 5, {1, 250}), ExifEntry::numeric(33437, 5, {28, 10}),
         ExifEntry::ascii(36867, "2024:05:06 07:08:09"),
         ExifEntry::undefined(37510, QByteArray("ASCII\0\0\0a comment", 17)),
         ExifEntry::raw(37500, 7, makerLength, makerStart), ExifEntry::pointer(40965, interop)});
    w.setIfd0(w.addIfd({ExifEntry::ascii(0x010F, "Panasonic"), ExifEntry::ascii(0x0110, "DC-G9"),
                        ExifEntry::pointer(34665, exif), ExifEntry::pointer(34853, gps)}));
    return w.segment();
}

// A JPEG whose start-of-image is followed by an EXIF segment, as camera previews are.
QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& segment) {
    const int length = segment.size() + 2;
    QByteArray out = jpeg.left(2);
    out += QByteArray("\xFF\xE1", 2);
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += segment;
    out += jpeg.mid(2);
    return out;
}

// The levels fuzzer's input: a 64-byte header and the samples (see levels_zone_fuzz.cpp).
struct FrameSeed {
    const char* name;
    unsigned rows, columns;
    std::uint16_t top, left, visibleRows, visibleColumns;
    std::uint8_t choices;
    std::uint32_t blackBase, black, sampleMaximum;
};

QByteArray frameSeed(const FrameSeed& s) {
    QByteArray out(64, '\0');
    auto put16 = [&](int at, std::uint32_t v) {
        out[at] = char(v & 0xFF);
        out[at + 1] = char((v >> 8) & 0xFF);
    };
    auto put32 = [&](int at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = char(s.rows - 1);
    out[1] = char(s.columns - 1);
    put16(2, s.top);
    put16(4, s.left);
    put16(6, s.visibleRows);
    put16(8, s.visibleColumns);
    out[10] = char(s.choices);
    put32(12, s.blackBase);
    for (int i = 0; i < 4; ++i)
        put32(16 + 4 * i, s.black);
    put32(32, s.sampleMaximum);
    out[40] = char(0x1B); // colour bits of the pattern positions
    out[41] = char(0x6C);
    for (unsigned y = 0; y < s.rows; ++y)
        for (unsigned x = 0; x < s.columns; ++x) {
            const std::uint32_t v = s.black + 400 + x * 3 + y * 5 + ((x + y) % 2) * 40;
            out += char(v & 0xFF);
            out += char((v >> 8) & 0xFF);
        }
    return out;
}

// A flat 1024 x 512 lossless DNG without noise: the smallest frame a conversion takes, in about
// one bit per sample.
QByteArray conversionDng(std::uint32_t black, std::uint32_t whiteLevel) {
    conversiontest::MonochromeSpec spec;
    spec.width = 1024;
    spec.height = 512;
    spec.black = black;
    spec.whiteLevel = whiteLevel;
    spec.noise = 0.0;
    spec.flat = true;
    spec.lossless = true;
    for (int c = 0; c < 4; ++c)
        spec.gainLeft[c] = spec.gainRight[c] = 1.0;
    return bytesOf(conversiontest::monochromeDng(spec));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_engine_fuzz_inputs SEEDS_DIR REPRODUCERS_DIR\n");
        return 2;
    }
    const QString seeds = QString::fromLocal8Bit(argv[1]);
    const QString reproducers = QString::fromLocal8Bit(argv[2]);
    for (const char* target : {"jpeg_exif_fuzz", "kavorin_exif_fuzz", "preview_fuzz",
                               "levels_zone_fuzz", "conversion_fuzz"})
        QDir(seeds).mkpath(QString::fromLatin1(target));
    QDir(reproducers).mkpath(QStringLiteral("."));
    bool ok = true;

    const QByteArray colour = gradientJpeg(160, 136, 3);
    const QByteArray grey = gradientJpeg(300, 200, 1);
    ok = write(seeds + "/jpeg_exif_fuzz/exif_little_endian.jpg", jpegWithExif(colour, fullExifSegment(true))) && ok;
    ok = write(seeds + "/jpeg_exif_fuzz/exif_big_endian.jpg", jpegWithExif(colour, fullExifSegment(false))) && ok;

    const synth::SyntheticRaw pef =
        synth::makePef(synth::PefKind::Packed12, 64, 48, 3, std::vector<uint8_t>());
    ok = write(seeds + "/kavorin_exif_fuzz/pef_packed12_maker_note.pef", bytesOf(pef.bytes)) && ok;

    ok = write(seeds + "/preview_fuzz/kept_colour.bin", QByteArray(1, '\0') + colour) && ok;
    ok = write(seeds + "/preview_fuzz/converted_colour_with_exif.bin",
               QByteArray(1, '\1') + jpegWithExif(colour, fullExifSegment(true))) && ok;
    ok = write(seeds + "/preview_fuzz/converted_grey.bin", QByteArray(1, '\2') + grey) && ok;

    for (const FrameSeed& s :
         {FrameSeed{"bayer_inside_frame", 64, 64, 2, 2, 60, 60, 0x10 | 0x40, 0, 128, 4095},
          FrameSeed{"xtrans_6x6_blacks_equalised", 96, 96, 0, 0, 96, 96, 0x01 | 0x04 | 0x40 | 0x80, 16, 256, 16383},
          FrameSeed{"visible_area_past_frame", 48, 80, 40, 70, 300, 300, 0x02 | 0x20, 0, 64, 65535},
          FrameSeed{"white_level_2_32_less_1", 64, 64, 0, 0, 64, 64, 0x40, 0, 256, 0xFFFFFFFFu},
          FrameSeed{"black_level_2_31", 64, 64, 0, 0, 64, 64, 0x10 | 0x40, 0x80000000u, 0, 4095}})
        ok = write(seeds + "/levels_zone_fuzz/" + s.name + ".bin", frameSeed(s)) && ok;

    ok = write(seeds + "/conversion_fuzz/flat_lossless_1024x512.dng", conversionDng(256, 4095)) && ok;

    // Levels beyond the signed 32-bit range: the white level's three quarters, the top level's
    // scaled value and the black-subtracted samples once overflowed.
    ok = write(reproducers + "/dng_white_level_7fffffff.dng", conversionDng(256, 0x7FFFFFFFu)) && ok;
    ok = write(reproducers + "/dng_white_level_80000000.dng", conversionDng(256, 0x80000000u)) && ok;
    ok = write(reproducers + "/dng_white_level_ffffffff.dng", conversionDng(256, 0xFFFFFFFFu)) && ok;
    ok = write(reproducers + "/dng_black_level_80000000.dng", conversionDng(0x80000000u, 4095)) && ok;
    return ok ? 0 : 1;
}
