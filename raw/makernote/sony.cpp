// Sony maker notes start with "SONY DSC \0\0\0" or "SONY CAM \0\0\0" (12 bytes) before the IFD,
// or with the IFD itself; either way in the file's byte order, offsets relative to the file's
// TIFF header.

#include "raw/makernote/maker_note.h"

namespace raw::makernote {

std::optional<MakerNoteLayout> sony(const MakerNoteInput& note, const std::string& make) {
    if (startsWith(note, "SONY DSC \0\0\0", 12) || startsWith(note, "SONY CAM \0\0\0", 12))
        return MakerNoteLayout{note.offset + 12, note.outerOrder, note.outerBase};
    if (makeStartsWith(make, "SONY"))
        return MakerNoteLayout{note.offset, note.outerOrder, note.outerBase};
    return std::nullopt;
}

} // namespace raw::makernote
