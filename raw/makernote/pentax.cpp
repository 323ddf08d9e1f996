// Pentax maker notes:
//   "AOC\0" + "MM"/"II" (or two blanks: the file's order): the IFD at +6, offsets relative to the
//            file's TIFF header.
//   "PENTAX \0" + "MM"/"II": the IFD at +10, offsets relative to the start of the maker note.

#include "raw/makernote/maker_note.h"

namespace raw::makernote {

std::optional<MakerNoteLayout> pentax(const MakerNoteInput& note, const std::string&) {
    if (startsWith(note, "AOC\0", 4)) {
        const ByteOrder order = orderMark(note, 4).value_or(note.outerOrder);
        return MakerNoteLayout{note.offset + 6, order, note.outerBase};
    }
    if (startsWith(note, "PENTAX \0", 8)) {
        const auto order = orderMark(note, 8);
        if (!order)
            return std::nullopt;
        return MakerNoteLayout{note.offset + 10, *order, note.offset};
    }
    return std::nullopt;
}

} // namespace raw::makernote
