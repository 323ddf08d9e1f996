#pragma once
// Kavorin_EXIF: the raw library's main class with a tag store that keeps every EXIF and
// maker-note tag the library's parser reports while a file is opened, the MakerNote bytes and
// two marker flags. One object per worker, used on that worker's thread only.

#include "exif_tag_entry.h"

#include "raw/kavorin.h"

#include <QByteArray>
#include <QDateTime>

struct ExifTagStore {
    ExifTagHash tags;
    QByteArray makerNote;       // bytes of the MakerNote tag (37500)
    int makerNoteOffset = 0;    // their position in the source file
    // Byte order of the EXIF structure that held the MakerNote tag.
    bool makerNoteBigEndian = false;
    // Bit 0: a RAF header's format version was reported; bit 1: a RAF directory record was.
    // 3 means the file is a RAF, whose EXIF lives in its embedded JPEG.
    int flags = 0;
    // Values (or bytes) stored in tags so far, which the callback keeps within its budget.
    qint64 storedValues = 0;
};

class Kavorin_EXIF : public Kavorin {
public:
    Kavorin_EXIF();
    ~Kavorin_EXIF() override;

    // Empties the store, then frees the library's data of the current file.
    void recycle();

    // The callback registered with the library, the store as context.
    static void exifCallback(void* context, int tag, int type, int count, unsigned int byteOrder,
                             Kavorin_abstract_datastream* stream, std::int64_t base);

    ExifTagStore exifStore;
};

// The shot date of a tag store: DateTimeOriginal, else DateTimeDigitized, else DateTime, read as
// "yyyy:MM:dd hh:mm:ss" and then as ISO 8601; a null date when no date tag has 10 characters.
QDateTime captureDateFromExif(const ExifTagHash& tags);
