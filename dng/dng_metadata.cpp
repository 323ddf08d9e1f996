/*
 * Holds a negative's orientation and owned EXIF; copying duplicates the EXIF object, and Clone
 * turns a failed system allocation into the toolkit's memory-full error.
 */
#include "dng_metadata.h"

#include "dng_exceptions.h"
#include "dng_exif.h"

#include <new>

dng_metadata::dng_metadata() : m_exif(new dng_exif) {}

dng_metadata::~dng_metadata() = default;

dng_metadata::dng_metadata(const dng_metadata& other)
    : m_baseOrientation(other.m_baseOrientation),
      m_exif(other.m_exif ? new dng_exif(*other.m_exif) : nullptr) {}

std::unique_ptr<dng_metadata> dng_metadata::Clone(dng_memory_allocator&) const {
    try {
        return std::make_unique<dng_metadata>(*this);
    } catch (const std::bad_alloc&) {
        ThrowMemoryFull();
    }
}

void dng_metadata::ResetExif(dng_exif* exif) { m_exif.reset(exif); }

void dng_metadata::ResetExif(std::unique_ptr<dng_exif> exif) { m_exif = std::move(exif); }
