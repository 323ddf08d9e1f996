#pragma once
// writeDng: builds the negative of one conversion (fixed rendering hints, levels, crop, the
// private maker-note block, previews) and writes it as a single-channel DNG 1.4 file through
// the worker's host. Runs on the worker's thread; any failure is an exception.

#include "kavorin_exif.h"
#include "levels.h"

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <memory>

class dng_exif;
class dng_host;
class dng_memory_block;
class dng_rect;
class dng_image;

// The private data block that keeps the source's maker notes: "Adobe", 0, "MakN", the count of
// the bytes that follow (n + 6), the byte-order mark of the EXIF structure that held the maker
// note, its offset in the source file, the n maker-note bytes, and a zero pad byte when n + 6 is
// odd (not counted); numbers big-endian. Null when the maker note has fewer than 2 bytes.
std::unique_ptr<dng_memory_block> makerNoteBlock(const ExifTagStore& bundle, dng_host& host);

// The rectangle that cropping margins leave of the active area: top-left moved in by topLeft
// (x = left, y = top), bottom-right moved in by bottomRight. Each edge is worked out in 64 bits
// and held to the int32 range, so no margin can overflow it; margins that leave nothing give an
// empty or inverted rectangle.
dng_rect cropRectangle(const dng_rect& activeArea, const QPoint& topLeft,
                       const QPoint& bottomRight);

// Writes the DNG into the empty file open for writing as outputDescriptor, which stays open
// (the caller owns it, see platform::TemporaryFile). stageImage is lent: it is back in the
// caller's pointer when writeDng returns; after a failure the caller drops it. exif is taken
// over (the caller's pointer is empty afterwards) once the file's metadata is assembled. The
// image is a filled one, or one that works its samples out from the frame as they are written.
void writeDng(int outputDescriptor, const QString& sourceFileName, int flags,
              const LevelTable& levelTable, int whiteLevel, const dng_rect& activeArea,
              const QPoint& cropTopLeft, const QPoint& cropBottomRight, int orientation,
              const QString& uniqueCameraModel, const QByteArray& previewBytes,
              const ExifTagStore& makerNoteBundle, std::unique_ptr<dng_image>& stageImage,
              std::unique_ptr<dng_exif>& exif, dng_host& host);
