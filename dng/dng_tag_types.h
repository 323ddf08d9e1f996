#pragma once
// TIFF field types (the numbers stored in an IFD entry) and their sizes in bytes. Also the pixel
// types of dng_image (ttByte, ttShort, ttFloat ...).

#include <cstdint>

enum : std::uint32_t {
    ttByte = 1,
    ttAscii = 2,
    ttShort = 3,
    ttLong = 4,
    ttRational = 5,
    ttSByte = 6,
    ttUndefined = 7,
    ttSShort = 8,
    ttSLong = 9,
    ttSRational = 10,
    ttFloat = 11,
    ttDouble = 12,
    ttIFD = 13
};

// Bytes of one value of a TIFF field type; 0 for an unknown type.
inline std::uint32_t TagTypeSize(std::uint32_t tagType) {
    switch (tagType) {
    case ttByte: case ttAscii: case ttSByte: case ttUndefined: return 1;
    case ttShort: case ttSShort: return 2;
    case ttLong: case ttSLong: case ttFloat: case ttIFD: return 4;
    case ttRational: case ttSRational: case ttDouble: return 8;
    default: return 0;
    }
}
