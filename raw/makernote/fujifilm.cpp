// Fujifilm maker notes start with "FUJIFILM" and a little-endian 32-bit offset at +8 to the IFD;
// the IFD is always little-endian and its offsets are relative to the start of the maker note.

#include "raw/makernote/maker_note.h"

namespace raw::makernote {

std::optional<MakerNoteLayout> fujifilm(const MakerNoteInput& note, const std::string&) {
    if (!startsWith(note, "FUJIFILM", 8) || note.size < 12)
        return std::nullopt;
    ByteStream s(note.file.sub(note.offset + 8, 4), ByteOrder::Little);
    return MakerNoteLayout{checkedAdd(note.offset, s.getU32()), ByteOrder::Little, note.offset};
}

} // namespace raw::makernote
