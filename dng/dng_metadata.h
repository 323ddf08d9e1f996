#pragma once
// dng_metadata: the descriptive metadata of a negative: the base orientation and the EXIF
// (dng_exif, owned). Copies are deep. One owner; not shared between threads.

#include "dng_orientation.h"

#include <memory>

class dng_exif;
class dng_memory_allocator;

class dng_metadata {
public:
    dng_metadata();
    ~dng_metadata();
    dng_metadata(const dng_metadata& other);
    dng_metadata& operator=(const dng_metadata&) = delete;

    void SetBaseOrientation(const dng_orientation& orientation) { m_baseOrientation = orientation; }
    const dng_orientation& BaseOrientation() const { return m_baseOrientation; }

    // The EXIF; null only after ResetExif(nullptr).
    dng_exif* GetExif() { return m_exif.get(); }
    const dng_exif* GetExif() const { return m_exif.get(); }
    // Installs `exif` (taken over) in place of the current EXIF.
    void ResetExif(dng_exif* exif);
    void ResetExif(std::unique_ptr<dng_exif> exif);

    // Reconciles the EXIF with the other metadata blocks. This toolkit keeps no XMP or IPTC
    // block, so there is nothing to reconcile and both calls leave the metadata unchanged;
    // they exist so that the construction steps read the same as with a fuller toolkit.
    void SynchronizeMetadata() {}
    void RebuildIPTC(bool padForTIFF = false) { (void)padForTIFF; }

    // A deep copy; memory comes from the system allocator like every other object here.
    std::unique_ptr<dng_metadata> Clone(dng_memory_allocator& allocator) const;

private:
    dng_orientation m_baseOrientation;
    std::unique_ptr<dng_exif> m_exif;
};
