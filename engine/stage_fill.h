#pragma once
// Writes the decoded frame into the one-plane stage image that the DNG writer stores: 16-bit
// or 32-bit float samples, optionally black-subtracted and gain-corrected. A plain function
// over caller-owned memory; one call per conversion on the worker's thread.

#include "gain_surface.h"
#include "levels.h"
#include "raw_frame_view.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The destination plane: rows * columns samples of uint16_t or float, rows rowBytes apart.
struct StagePlane {
    void* pixels = nullptr;
    std::ptrdiff_t rowBytes = 0;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    bool floatSamples = false;
};

// Every frame sample (margins included) to the same row and column of out. With
// JobSubtractBlack the position's black is taken off (never below 0); with JobSuppressMosaic
// each sample is multiplied by pixelGain (the global gain of its channel, or its channel's
// surface with JobEqualize, evaluated along the row as a quadratic in x, equal to pixelGain up to
// rounding in the last bit) above its black. 16-bit results are truncated toward zero and
// clamped to 0..65535.
void fillStagePlane(const StagePlane& out, const RawFrameView& frame, const LevelTable& table,
                    int flags, const std::array<double, 4>& gains, const GainSurfaces& surfaces);

// The same for the rows [firstRow, endRow) only; rows of one plane may be filled on several
// threads at once.
void fillStageRows(const StagePlane& out, const RawFrameView& frame, const LevelTable& table,
                   int flags, const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                   std::uint32_t firstRow, std::uint32_t endRow);

struct StageRowTables;

// The same samples as fillStagePlane writes, for any part of a row at a time: made once per
// conversion, then asked for spans of rows in any order, on several threads at once (it only
// reads the frame and its own settings). The frame, table, gains and surfaces are borrowed and
// must outlive it.
class StageSpanFill {
public:
    StageSpanFill(const RawFrameView& frame, const LevelTable& table, int flags,
                  const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                  bool floatSamples);

    // The samples of frame row `row`, columns [firstColumn, endColumn), into out[0 ..
    // endColumn - firstColumn) as uint16_t or float.
    void fill(void* out, std::uint32_t row, std::uint32_t firstColumn,
              std::uint32_t endColumn) const;

    bool floatSamples() const { return m_floatSamples; }

    using Fill = void (*)(void*, const std::uint16_t*, std::uint32_t, std::uint32_t,
                          const StageRowTables&);

private:
    const RawFrameView& m_frame;
    const LevelTable& m_table;
    const std::array<double, 4>& m_gains;
    const GainSurfaces& m_surfaces;
    bool m_floatSamples;
    Fill m_fill = nullptr;
};
