// Canon maker notes have no header: the IFD starts at the first byte of the note, in the byte
// order of the file, and its offsets are relative to the file's TIFF header like the Exif IFD's.

#include "raw/makernote/maker_note.h"

namespace raw::makernote {

std::optional<MakerNoteLayout> canon(const MakerNoteInput& note, const std::string& make) {
    if (!makeStartsWith(make, "Canon"))
        return std::nullopt;
    return MakerNoteLayout{note.offset, note.outerOrder, note.outerBase};
}

} // namespace raw::makernote
