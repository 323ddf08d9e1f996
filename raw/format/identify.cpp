// Recognises a file's raw format from its first bytes and its IFD0: the RAF signature; a TIFF
// header with DNGVersion (DNG); otherwise the make names the format (Canon CR2, Nikon NEF, Pentax
// or Ricoh PEF, Sony ARW).

#include "raw/declared_text.h"
#include "raw/format/format.h"
#include "raw/makernote/maker_note.h"

#include <optional>

namespace raw {

namespace {
constexpr std::uint16_t kDngVersion = 0xC612;
constexpr std::uint16_t kMake = 0x010F;
constexpr std::uint16_t kModel = 0x0110;
} // namespace

FormatResult identifyFile(ByteView file, const TagSink& sink) {
    if (RafContainer::hasSignature(file)) {
        const RafContainer raf = RafContainer::parse(file, sink);
        std::optional<TiffTree> exif;
        if (const auto offset = raf.exifTiffOffset(file)) {
            try {
                exif = TiffParser(file, sink).parse(*offset);
            } catch (const RawError&) {
                // A damaged Exif leaves the container's own fields.
            }
        }
        FormatInput in;
        in.file = file;
        in.raf = &raf;
        in.rafExif = exif ? &*exif : nullptr;
        return identifyRaf(in);
    }
    if (!TiffParser::hasTiffHeader(file, 0))
        throwUnsupported("not a raw file of a supported format");
    const TiffTree tree = TiffParser(file, sink).parse(0);
    FormatInput in;
    in.file = file;
    in.tiff = &tree;
    if (tree.chain.empty())
        throwCorrupt("TIFF: no image directory");
    const TiffDirectory& ifd0 = tree.chain.front();
    if (ifd0.find(kDngVersion) != nullptr)
        return identifyDng(in);
    const TiffEntry* makeEntry = ifd0.find(kMake);
    const std::string make = makeEntry != nullptr ? makeEntry->text() : std::string();
    const TiffEntry* modelEntry = ifd0.find(kModel);
    const std::string model = modelEntry != nullptr ? modelEntry->text() : std::string();
    using makernote::makeStartsWith;
    if (makeStartsWith(make, "Canon"))
        return identifyCr2(in);
    if (makeStartsWith(make, "NIKON"))
        return identifyNef(in);
    if (makeStartsWith(make, "PENTAX") || makeStartsWith(make, "RICOH") || makeStartsWith(model, "PENTAX"))
        return identifyPef(in);
    if (makeStartsWith(make, "SONY"))
        return identifyArw(in);
    throwUnsupported("TIFF file" +
                     (make.empty() ? std::string() : " from \"" + declaredText(make) + "\"") +
                     " is not a supported raw format");
}

} // namespace raw
