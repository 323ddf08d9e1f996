#pragma once
// Where a maker's MakerNote keeps its IFD: each maker has its own header, byte order and base for
// the offsets inside. Pure functions over the file's bytes; thread-safe.

#include "raw/io/byte_stream.h"

#include <optional>
#include <string>

namespace raw::makernote {

struct MakerNoteInput {
    ByteView file;
    std::size_t offset;    // file offset of the MakerNote value
    std::size_t size;      // its byte count
    ByteOrder outerOrder;  // byte order of the Exif IFD that holds it
    std::size_t outerBase; // base of the Exif IFD's offsets (the TIFF header)
};

struct MakerNoteLayout {
    std::size_t ifdOffset; // file offset of the maker-note IFD's entry count
    ByteOrder order;       // byte order inside the maker note
    std::size_t base;      // file offset that the maker note's own offsets are relative to
};

// The layout of the maker note, chosen by its header and, for headerless notes, by the make;
// nothing when the maker note is of a kind this library does not read.
std::optional<MakerNoteLayout> locate(const MakerNoteInput& note, const std::string& make);

// True when tag in this maker's note points to a further IFD (as Nikon's preview IFD).
bool isNestedIfdTag(const std::string& make, std::uint16_t tag);

// One reader per maker; each returns nothing when the note is not of its kind.
std::optional<MakerNoteLayout> canon(const MakerNoteInput& note, const std::string& make);
std::optional<MakerNoteLayout> nikon(const MakerNoteInput& note, const std::string& make);
std::optional<MakerNoteLayout> sony(const MakerNoteInput& note, const std::string& make);
std::optional<MakerNoteLayout> pentax(const MakerNoteInput& note, const std::string& make);
std::optional<MakerNoteLayout> fujifilm(const MakerNoteInput& note, const std::string& make);

// Helpers shared by the readers.
bool startsWith(const MakerNoteInput& note, const char* magic, std::size_t length);
bool makeStartsWith(const std::string& make, const char* prefix);
std::optional<ByteOrder> orderMark(const MakerNoteInput& note, std::size_t at);

} // namespace raw::makernote
