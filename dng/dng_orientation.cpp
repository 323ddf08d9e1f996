#include "dng_orientation.h"

std::uint32_t dng_orientation::GetTIFF() const {
    // TIFF numbers the eight layouts by where row 0 and column 0 end up when displayed.
    static const std::uint32_t kTiff[8] = {1, 6, 3, 8, 2, 7, 4, 5};
    return kTiff[m_adobe];
}
