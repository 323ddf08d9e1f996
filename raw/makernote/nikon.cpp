// Nikon maker notes come in three layouts:
//   "Nikon\0" 0x02 ..: an embedded TIFF header at +10 (its own byte order); the IFD offset at +14
//                      and every offset inside are relative to that header.
//   "Nikon\0" 0x01 ..: the IFD at +8, offsets relative to the file's TIFF header.
//   no header (early models): the IFD at +0, offsets relative to the file's TIFF header.

#include "raw/makernote/maker_note.h"

namespace raw::makernote {

std::optional<MakerNoteLayout> nikon(const MakerNoteInput& note, const std::string& make) {
    if (startsWith(note, "Nikon\0", 6)) {
        if (note.size < 18)
            return std::nullopt;
        const std::uint8_t version = note.file.at(note.offset + 6);
        if (version == 0x01)
            return MakerNoteLayout{note.offset + 8, note.outerOrder, note.outerBase};
        const auto order = orderMark(note, 10);
        if (!order)
            return std::nullopt;
        const std::size_t header = note.offset + 10;
        ByteStream s(note.file.sub(header, 8), *order);
        s.skip(4);
        return MakerNoteLayout{checkedAdd(header, s.getU32()), *order, header};
    }
    if (makeStartsWith(make, "NIKON"))
        return MakerNoteLayout{note.offset, note.outerOrder, note.outerBase};
    return std::nullopt;
}

} // namespace raw::makernote
