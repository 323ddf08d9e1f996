#pragma once
// Metadata shared by the TIFF-based formats: names, times, exposure, orientation, the raw image's
// directory, the filter pattern tags and the largest embedded JPEG preview. Pure functions.

#include "raw/container/tiff_directory.h"
#include "raw/format/raw_identity.h"

#include <array>
#include <optional>

namespace raw {

// Make, model, software, orientation, exposure time, f-number, shot time and the Exif body
// serial from IFD0 and the Exif IFD.
void readCommonMetadata(const TiffTree& tree, RawIdentity& id);

// The directory (IFD0 chain or SubIFD) holding the full raw image: NewSubFileType 0 and a colour
// filter (or linear raw) photometric interpretation, the largest such; null when there is none.
const TiffDirectory* findRawDirectory(const TiffTree& tree);

// The filter layout from CFARepeatPatternDim / CFAPattern of dir (TIFF/EP and DNG form), else from
// the Exif CFAPattern. Empty when neither is there or the pattern is neither Bayer nor X-Trans.
CfaLayout readCfaLayout(const TiffTree& tree, const TiffDirectory& dir);

// Sets thumbKind, thumbOffset and thumbSize to the largest baseline JPEG found in the file's
// directories (JPEGInterchangeFormat pairs and JPEG-compressed single strips).
void findLargestPreview(const TiffTree& tree, ByteView file, RawIdentity& id);

// Frame size from ImageWidth / ImageLength of dir, checked against the frame caps.
void readFrameSize(const TiffDirectory& dir, RawIdentity& id, const char* format);

// The largest sample of a raw directory's BitsPerSample (12 when absent).
void readSampleMaximum(const TiffDirectory& dir, RawIdentity& id);

// A maker-note black level of four values per colour in the order red, green (red rows),
// green (blue rows), blue, laid out on the 2 x 2 mosaic. Nothing when the entry is missing,
// short or the mosaic is not 2 x 2.
void setColourOrderBlack(RawIdentity& id, const TiffEntry* entry);

// Seconds since 1970 of an Exif "YYYY:MM:DD HH:MM:SS" text, taken as UTC; nothing when it is not
// a valid date.
std::optional<std::int64_t> parseExifDate(const std::string& text);

// Throws RawError(TooLarge) for a frame beyond the caps.
void checkFrameCaps(std::uint64_t width, std::uint64_t height, const char* format);

// The single strip or tile data of dir as (offset, size), or nothing.
struct DataBlock {
    std::size_t offset = 0;
    std::size_t size = 0;
};
std::vector<DataBlock> stripBlocks(const TiffDirectory& dir);
std::vector<DataBlock> tileBlocks(const TiffDirectory& dir);

} // namespace raw
