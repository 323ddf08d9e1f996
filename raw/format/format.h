#pragma once
// The format steps: each one answers "what is in this file?" for one raw format (identity and the
// codec bound to its data) and never decodes bits itself. Pure functions over the file's bytes.

#include "raw/container/raf_container.h"
#include "raw/container/tiff_directory.h"
#include "raw/format/raw_identity.h"

#include <memory>
#include <string>

namespace raw {

struct FormatInput {
    ByteView file;
    const TiffTree* tiff = nullptr;        // TIFF-based formats
    const RafContainer* raf = nullptr;     // RAF
    const TiffTree* rafExif = nullptr;     // RAF: the embedded JPEG's Exif, when present
};

struct FormatResult {
    RawIdentity identity;
    std::unique_ptr<FrameDecoder> decoder; // null when the pixels cannot be decoded
    std::string noDecoderReason;           // why, when decoder is null
    RawErrorKind noDecoderKind = RawErrorKind::Unsupported; // and what kind of failure that is
    // When the raw data lie (partly) past the end of the file: the length the file would need.
    std::uint64_t noDecoderNeeded = 0;
};

// Reads the file's structure (reporting every tag to sink), recognises its format and runs that
// format's step. Throws RawError(Unsupported) for a file of no known raw format.
FormatResult identifyFile(ByteView file, const TagSink& sink);

FormatResult identifyArw(const FormatInput& in);
FormatResult identifyCr2(const FormatInput& in);
FormatResult identifyDng(const FormatInput& in);
FormatResult identifyNef(const FormatInput& in);
FormatResult identifyPef(const FormatInput& in);
FormatResult identifyRaf(const FormatInput& in);

} // namespace raw

namespace raw {

// Runs makeDecoder and stores its decoder in result; a RawError it throws becomes the reason why
// the file has no decoder (identification still succeeds: the metadata stay usable).
template <class MakeDecoder>
void bindDecoder(FormatResult& result, MakeDecoder&& makeDecoder) {
    try {
        result.decoder = makeDecoder();
        if (!result.decoder && result.noDecoderReason.empty())
            result.noDecoderReason = result.identity.format + ": no decoder for this raw data";
    } catch (const RawError& e) {
        result.decoder.reset();
        result.noDecoderReason = e.what();
        result.noDecoderKind = e.kind();
        result.noDecoderNeeded = e.needed();
    }
}

} // namespace raw
