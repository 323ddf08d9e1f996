/*
 * Adds a preview, ignoring null ones and any beyond the cap.
 */
#include "dng_preview.h"

void dng_preview_list::Append(std::unique_ptr<dng_preview> preview) {
    if (preview && m_previews.size() < kMaxDNGPreviews)
        m_previews.push_back(std::move(preview));
}
