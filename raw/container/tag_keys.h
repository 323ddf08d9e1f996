#pragma once
// The tag-key space of the EXIF callback: every entry the parsers find is reported under a 32-bit
// key made of the 16-bit tag number and the family of the directory that holds it.
// Constants only; safe to include anywhere.
//
//   bits  0..15  tag number as it stands in the directory
//   bits 16..19  directory family:
//                0x00000  IFD0 and its chain, SubIFDs, the Exif IFD (also the Exif of the JPEG
//                         embedded in a RAF file, so that dates are found under their usual keys)
//                0x10000  Interoperability IFD
//                0x20000  GPS IFD
//                0x30000  records of a RAF file's own directory (raw geometry, layout, levels);
//                         no TIFF-based file has any
//                0x40000  maker-note IFDs and the IFDs nested in them
//   bit  20      0x100000 fields of a RAF file's fixed header: 0x100001 is its 4-byte format
//                         version (type UNDEFINED, count 4, never zero)
//
// A receiver that wants only the tag number masks with 0xFFFF; the family bits 0x30000 both set
// occur only for RAF files, as does the key 0x100001. A RAF file therefore always reports both,
// and a TIFF-based file (CR2, NEF, PEF, ARW, DNG) neither.

#include <cstdint>

namespace raw::tagkeys {

constexpr std::uint32_t kTagMask = 0xFFFF;
constexpr std::uint32_t kFamilyMask = 0xF0000;

constexpr std::uint32_t kMainFamily = 0x00000;
constexpr std::uint32_t kInteropFamily = 0x10000;
constexpr std::uint32_t kGpsFamily = 0x20000;
constexpr std::uint32_t kRafDirectoryFamily = 0x30000;
constexpr std::uint32_t kMakerNoteFamily = 0x40000;
constexpr std::uint32_t kRafHeaderFamily = 0x100000;

// The RAF header's format version, reported as 4 bytes of type UNDEFINED.
constexpr std::uint32_t kRafFormatVersion = kRafHeaderFamily | 0x0001;

constexpr std::uint32_t makeKey(std::uint32_t family, std::uint16_t tag) { return family | tag; }

// TIFF field types as they appear in a directory entry.
enum TiffType : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
    kIfd = 13,
    kLong8 = 16,
    kSLong8 = 17,
    kIfd8 = 18,
};

// Bytes per value of a TIFF type; 0 for a type this library does not know.
constexpr unsigned typeSize(std::uint16_t type) {
    switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined: return 1;
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: case kIfd: return 4;
    case kRational: case kSRational: case kDouble: case kLong8: case kSLong8: case kIfd8: return 8;
    default: return 0;
    }
}

} // namespace raw::tagkeys
