/*
 * Shared helpers for the per-maker readers, plus locate, which tries each reader in a fixed order
 * and returns the first layout accepted; make-only fallbacks sit in readers behind signature
 * checks, so a matching header wins.
 */
#include "raw/makernote/maker_note.h"

#include <cctype>
#include <cstring>

namespace raw::makernote {

// True only when length fits in the note, the note's first length bytes equal magic, and the file
// holds that whole range.
bool startsWith(const MakerNoteInput& note, const char* magic, std::size_t length) {
    return length <= note.size && note.file.clip(note.offset, length).startsWith(magic, length) &&
           note.file.contains(note.offset, length);
}

// Case-insensitive prefix test; a make shorter than prefix never matches.
bool makeStartsWith(const std::string& make, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (make.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(make[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::optional<ByteOrder> orderMark(const MakerNoteInput& note, std::size_t at) {
    // Testing size first keeps note.size - 2 from wrapping; with size 10, at 8 reads the last two
    // bytes and at 9 is refused.
    if (note.size < 2 || at > note.size - 2)
        return std::nullopt;
    if (startsWith(MakerNoteInput{note.file, note.offset + at, note.size - at, note.outerOrder,
                                  note.outerBase},
                   "II", 2))
        return ByteOrder::Little;
    if (startsWith(MakerNoteInput{note.file, note.offset + at, note.size - at, note.outerOrder,
                                  note.outerBase},
                   "MM", 2))
        return ByteOrder::Big;
    return std::nullopt;
}

std::optional<MakerNoteLayout> locate(const MakerNoteInput& note, const std::string& make) {
    if (note.size < 2)
        return std::nullopt;
    // Readers with a signature of their own come first; headerless notes are told by the make.
    for (auto reader : {&nikon, &fujifilm, &pentax, &sony, &canon})
        if (auto layout = reader(note, make))
            return layout;
    return std::nullopt;
}

bool isNestedIfdTag(const std::string& make, std::uint16_t tag) {
    // Nikon keeps its preview image's own IFD under tag 0x0011.
    return makeStartsWith(make, "NIKON") && tag == 0x0011;
}

} // namespace raw::makernote
