#pragma once
// RafContainer: the fixed header of a Fujifilm RAF file, its embedded JPEG (which carries the
// file's Exif) and the records of its raw-data directory. Refers to the file's bytes and must not
// outlive them; parse() is pure apart from the sink's calls.

#include "raw/container/tiff_directory.h"
#include "raw/io/byte_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace raw {

struct RafRecord {
    std::uint16_t tag = 0;
    ByteView data; // the record's bytes (big-endian values)
    std::size_t offset = 0; // file offset of the data
};

struct RafContainer {
    std::string formatVersion; // 4 characters at +16, e.g. "0201"
    std::string cameraId;      // 8 characters at +20
    std::string model;         // up to 32 characters at +28
    std::string directoryVersion; // 4 characters at +60
    std::size_t jpegOffset = 0, jpegLength = 0;           // +84, +88
    std::size_t directoryOffset = 0, directoryLength = 0; // +92, +96
    std::size_t rawOffset = 0, rawLength = 0;             // +100, +104
    std::vector<RafRecord> records;

    static constexpr std::size_t kHeaderSize = 108;
    static constexpr std::size_t kMaxRecords = 1000;

    static bool hasSignature(ByteView file);

    // Reads the header and the directory records; reports the format version (key 0x100001) and
    // every record (keys 0x30000 | tag) to the sink. Throws RawError when the header is cut off.
    static RafContainer parse(ByteView file, const TagSink& sink);

    const RafRecord* find(std::uint16_t tag) const;

    // File offset of the TIFF header inside the embedded JPEG's Exif segment, if there is one.
    std::optional<std::size_t> exifTiffOffset(ByteView file) const;
};

} // namespace raw
