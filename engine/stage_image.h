#pragma once
// The worker's stage image: one plane of 16-bit or float samples of the frame's size, its memory
// kept from one file to the next and grown when a larger file comes, and filled from the frame.
// Owned by one worker; used on its thread only.

#include "gain_surface.h"
#include "levels.h"
#include "raw_frame_view.h"

#include <array>
#include <memory>

class dng_host;
class dng_simple_image;

// Makes stageImage a frameRows x frameColumns image of ttFloat (floatSamples) or ttShort samples,
// in the memory of the one it holds when that is large enough. False, with stageImage empty,
// when the image cannot be allocated.
bool allocateImage(std::unique_ptr<dng_simple_image>& stageImage, const RawFrameView& frame,
                   bool floatSamples, dng_host& host);

// Writes every frame sample into image as fillStagePlane does, on the host's threads when a
// host is given.
void fillDngImage(dng_simple_image& image, const RawFrameView& frame, const LevelTable& table,
                  int flags, const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                  dng_host* host = nullptr);
