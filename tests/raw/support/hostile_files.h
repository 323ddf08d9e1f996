#pragma once
// Files built to break a raw reader, each named after what it tries: a TIFF whose directory chain
// is empty, a DNG whose directories point back at themselves and hold no raw image, a DNG whose
// strips all use the bytes of one row, and a DNG whose lossless JPEG data is far too small for the
// frame it claims. Used by the library's and the engine's tests and written out as fuzz
// reproducers by make_fuzz_inputs.

#include "support/tiff_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rawtest {

// "MM\0*" and a first-directory offset of 0: a TIFF header with no directory at all.
inline std::vector<std::uint8_t> tiffWithoutDirectories() {
    return {'M', 'M', 0, 42, 0, 0, 0, 0};
}

// A DNG IFD0 whose SubIFD and next-directory links lead back to itself, and whose only other
// directory (a SubIFD that links to IFD0 again) is a preview: no raw image directory.
inline std::vector<std::uint8_t> dngLoopingWithoutRawDirectory() {
    TiffBuilder b(true);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS 5D");
    b.longs(0, 0x00FE, {1});
    const int sub = b.addIfd();
    b.longs(sub, 0x00FE, {1});
    b.longs(sub, 0x0100, {4000});
    b.longs(sub, 0x0101, {3000});
    b.shorts(sub, 0x0106, {2});
    b.pointer(0, 0x014A, sub);
    b.pointer(sub, 0x014A, 0);
    b.chain(0, 0);
    return b.build();
}

// Frame size and strip layout of dngStripsOnOneRow: 10000 x 6250 16-bit samples (125 MB) in
// strips of one row, every strip pointing at the same 20000 bytes; about 75 KB in all.
constexpr std::uint32_t kOneRowWidth = 10000, kOneRowHeight = 6250;

inline std::vector<std::uint8_t> dngStripsOnOneRow() {
    TiffBuilder b(true);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS 5D");
    b.ascii(0, 0xC614, "Canon EOS 5D");
    b.longs(0, 0x00FE, {0});
    b.longs(0, 0x0100, {kOneRowWidth});
    b.longs(0, 0x0101, {kOneRowHeight});
    b.shorts(0, 0x0102, {16});
    b.shorts(0, 0x0103, {1});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x0115, {1});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, {0, 1, 1, 2});
    b.longs(0, 0xC61D, {4095});
    std::vector<std::uint8_t> row(std::size_t(kOneRowWidth) * 2);
    for (std::size_t i = 0; i < row.size(); i += 2)
        row[i + 1] = 0x04; // 1024 in every sample
    const int blob = b.blob(row);
    b.longs(0, 0x0116, {1});
    b.blobOffsets(0, 0x0111, std::vector<int>(kOneRowHeight, blob), 0x0117);
    return b.build();
}

// A 6000 x 4000 14-bit DNG in one lossless JPEG strip whose frame header is sound but whose
// coded data is 64 bytes: lossless JPEG needs at least one bit per sample (3 MB here).
inline std::vector<std::uint8_t> dngLosslessDataTooSmall() {
    std::vector<std::uint8_t> jpeg = {
        0xFF, 0xD8,                                                                  // SOI
        0xFF, 0xC3, 0x00, 0x0B, 14, 0x0F, 0xA0, 0x17, 0x70, 0x01, 0x01, 0x11, 0x00, // SOF3
        0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // DHT
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00};                // SOS
    jpeg.insert(jpeg.end(), 64, 0x00);
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    TiffBuilder b(true);
    b.bytes(0, 0xC612, {1, 4, 0, 0});
    b.ascii(0, 0x010F, "Canon");
    b.ascii(0, 0x0110, "Canon EOS 5D");
    b.longs(0, 0x00FE, {0});
    b.longs(0, 0x0100, {6000});
    b.longs(0, 0x0101, {4000});
    b.shorts(0, 0x0102, {14});
    b.shorts(0, 0x0103, {7});
    b.shorts(0, 0x0106, {32803});
    b.shorts(0, 0x0115, {1});
    b.shorts(0, 0x828D, {2, 2});
    b.bytes(0, 0x828E, {0, 1, 1, 2});
    b.longs(0, 0x0116, {4000});
    b.blobOffsets(0, 0x0111, {b.blob(jpeg)}, 0x0117);
    return b.build();
}

struct HostileFile {
    const char* name; // also the reproducer's file name
    std::vector<std::uint8_t> bytes;
};

// Every file above, under its reproducer file name.
inline std::vector<HostileFile> hostileFiles() {
    return {{"tiff_first_directory_offset_zero.tif", tiffWithoutDirectories()},
            {"dng_looping_directories_no_raw_image.dng", dngLoopingWithoutRawDirectory()},
            {"dng_strips_all_on_one_row.dng", dngStripsOnOneRow()},
            {"dng_lossless_data_too_small.dng", dngLosslessDataTooSmall()}};
}

} // namespace rawtest
