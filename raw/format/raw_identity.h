#pragma once
// RawIdentity (what a format step found in a file: names, geometry, levels, times, preview),
// CfaLayout, RawFrame (the decoded samples) and FrameDecoder (a codec bound to one file's data).
// Plain values; a FrameDecoder is used by one thread at a time and may run parallel work inside.

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/large_memory.h"

namespace raw {

// Largest frame accepted, in samples per row and in samples; the callers' buffer limit caps the
// allocation as well.
constexpr std::uint32_t kMaxFrameWidth = 16384;
constexpr std::uint32_t kMaxFrameHeight = 16384;
constexpr std::uint64_t kMaxFramePixels = 120000000;
// Largest embedded JPEG preview taken: a camera's full-size preview is a fraction of it, and a
// length a header declares beyond it is not read into memory.
constexpr std::size_t kMaxPreviewBytes = std::size_t(64) << 20;

// Colour index of each position of a repeating filter pattern, stored tiled to 6 x 6 so that
// position (row % 6, column % 6) always works. Bayer indices: 0 red, 1 the green in red's rows,
// 2 blue, 3 the green in blue's rows. X-Trans indices: 0 red, 1 green, 2 blue.
struct CfaLayout {
    std::array<std::uint8_t, 36> colors{};
    unsigned rows = 0; // pattern height: 2 (Bayer) or 6 (X-Trans); 0 when there is no mosaic
    unsigned columns = 0;

    std::uint8_t at(std::uint32_t row, std::uint32_t column) const {
        return colors[(row % 6) * 6 + column % 6];
    }
};

// The mosaic code of a layout: 9 for a 6 x 6 X-Trans layout; for Bayer
// 1000 + 64 * c(0,0) + 16 * c(0,1) + 4 * c(1,0) + c(1,1) with the colour indices above
// (RGGB 1030, BGGR 1180, GRBG 1075, GBRG 1225); 0 for anything else.
std::uint32_t mosaicCodeOf(const CfaLayout& cfa);

// A 2 x 2 layout from the filter colours of its four positions (0 red, 1 green, 2 blue, in row
// order); the green that shares a row with blue becomes index 3. Empty (rows 0) unless the four
// hold one red, two greens and one blue.
CfaLayout bayerLayout(const std::array<std::uint8_t, 4>& rgb);

// A 6 x 6 layout from 36 filter colours 0..2 in row order; empty unless all three occur.
CfaLayout xtransLayout(const std::array<std::uint8_t, 36>& rgb);

// The library's orientation code of an Exif/TIFF Orientation value (1..8): 0 upright, 3 turned
// by 180 degrees, 5 to be turned 90 degrees counter-clockwise, 6 to be turned 90 degrees
// clockwise. A mirrored value gets the turn that brings its top edge up (only left and right stay
// exchanged): 2 gives 0, 4 gives 3, 5 gives 6, 7 gives 5. Unknown values give 0.
int orientationFromExif(std::uint32_t exifOrientation);

// The model as the library reports it: the camera's model text without a leading copy of the
// maker's name ("Canon EOS 30D" of make "Canon" becomes "EOS 30D", "NIKON D7100" of make
// "NIKON CORPORATION" becomes "D7100"). The maker's name is its whole make text or its first word,
// compared regardless of letter case and followed by a blank in the model; a model that would be
// left empty is kept whole.
std::string modelWithoutMake(const std::string& make, const std::string& model);

struct RawIdentity {
    std::string format; // "CR2", "DNG", "NEF", "PEF", "ARW", "RAF"
    std::string make, model, software, bodySerial, internalSerial;
    int colorCount = 0;
    std::uint32_t mosaicCode = 0;
    CfaLayout cfa;
    std::uint32_t frameColumns = 0, frameRows = 0;
    std::uint32_t visibleLeft = 0, visibleTop = 0, visibleColumns = 0, visibleRows = 0;
    std::uint32_t blackBase = 0;
    // [0..3] per colour index, [4] pattern rows, [5] pattern columns, [6..41] per position of a
    // 6 x 6 tile in row order; all relative to blackBase.
    std::array<std::uint32_t, 42> blackPattern{};
    std::uint32_t sampleMaximum = 0;
    std::int32_t linearMaximum = 0;
    float exposureSeconds = 0, apertureFNumber = 0;
    std::int64_t shotTimeSeconds = 0;
    int orientationCode = 0;
    int thumbKind = 0; // 1 JPEG
    std::size_t thumbOffset = 0, thumbSize = 0;
    bool zeroMeansDefective = false;

    // Sets the visible area to the whole frame.
    void visibleIsFrame() {
        visibleLeft = visibleTop = 0;
        visibleColumns = frameColumns;
        visibleRows = frameRows;
    }
    // Sets blackBase and blackPattern from one black value per position of a repeating tile of
    // rows x columns (1 x 1, 2 x 2 or 6 x 6; values in row order), using cfa for the colours.
    void setBlackTile(const std::vector<std::uint32_t>& values, unsigned rows, unsigned columns);
};

// An allocator whose new elements are left uninitialised: a frame's decoder writes every sample,
// so clearing the buffer first would only add a serial pass over memory. Large frames take whole
// huge pages from the system (platform/large_memory.h), so that the decoder's first writes fault
// in 2 MiB at a time instead of 4 KiB.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* memory = platform::allocateLargeMemory(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t count) noexcept {
        platform::releaseLargeMemory(memory, count * sizeof(T));
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct RawFrame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint16_t, UninitializedAllocator<std::uint16_t>> samples; // row by row

    // Sizes the frame to frameWidth x frameHeight samples whose values are undefined until a
    // decoder writes them. The memory of an earlier frame is used again when it is large
    // enough, else given back before a larger buffer is taken.
    void allocate(std::uint32_t frameWidth, std::uint32_t frameHeight);
    // No samples; the memory is kept for the next allocate.
    void clear() {
        width = height = 0;
        samples.clear();
    }
    // No samples and no memory.
    void release() {
        clear();
        decltype(samples)().swap(samples);
    }

    std::uint16_t* row(std::uint32_t y) { return samples.data() + std::size_t(y) * width; }
    const std::uint16_t* row(std::uint32_t y) const { return samples.data() + std::size_t(y) * width; }
};

// A codec bound to the data of one file, chosen by its format step.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Writes every sample of frame, already sized to the identity's frame (its contents are
    // undefined on entry). Throws RawError on bad data. maxThreads 0 means one per logical
    // processor; the result never depends on it.
    virtual void decode(RawFrame& frame, unsigned maxThreads) = 0;
    // Fills identity fields that only the samples tell (e.g. black from masked borders).
    virtual void finish(const RawFrame& frame, RawIdentity& identity) {
        (void)frame;
        (void)identity;
    }
};

} // namespace raw
