#include "stage_fill.h"

#include "records.h"

#include <algorithm>
#include <cstring>

// What a row needs per column phase (frame column mod 6). A gain surface along one row is a
// quadratic in x: (a x + b) x + c with a = c0, b = c1 + c2 y, c = c3 y + c4 y^2 + c5.
struct StageRowTables {
    std::int32_t black[6];
    float blackF[6];
    double gain[6];
    double a[6];
    double b[6];
    double c[6];
    double left; // visible-area x of frame column 0 is -left
};

namespace {

using RowTables = StageRowTables;

inline std::uint16_t clampToSample(double value) {
    // Clamped to 0..65535 without branches; NaN fails the comparison and becomes 0.
    const double positive = value > 0.0 ? value : 0.0;
    return static_cast<std::uint16_t>(std::min(positive, 65535.0));
}

// One sample of column phase k at frame column `column`, written to out[index].
template <bool FloatOut, bool Subtract, bool Gains, bool Surface>
inline void fillSample(void* out, std::size_t index, std::uint32_t column, std::uint16_t v,
                       std::uint32_t k, const RowTables& t) {
    auto* outShort = static_cast<std::uint16_t*>(out);
    auto* outFloat = static_cast<float*>(out);
    if constexpr (!Gains) {
        if constexpr (FloatOut) {
            if constexpr (Subtract)
                outFloat[index] = std::max(static_cast<float>(v) - t.blackF[k], 0.0f);
            else
                outFloat[index] = static_cast<float>(v);
        } else {
            const std::int32_t b = t.black[k];
            outShort[index] = static_cast<std::uint16_t>(v > b ? v - b : 0);
        }
    } else {
        const float d = std::max(static_cast<float>(v) - t.blackF[k], 0.0f);
        double g;
        if constexpr (Surface) {
            const double x = static_cast<double>(column) - t.left;
            g = (t.a[k] * x + t.b[k]) * x + t.c[k];
        } else {
            g = t.gain[k];
        }
        const double scaled = g * static_cast<double>(d);
        if constexpr (FloatOut) {
            if constexpr (Subtract)
                outFloat[index] = static_cast<float>(scaled);
            else
                outFloat[index] = static_cast<float>(scaled + static_cast<double>(t.blackF[k]));
        } else {
            if constexpr (Subtract)
                outShort[index] = clampToSample(scaled);
            else
                outShort[index] = clampToSample(scaled + t.black[k]);
        }
    }
}

// Frame columns [first, end) of one row into out[0 .. end - first): up to the next multiple of
// six one by one, then in groups of six columns, so that each column phase's black and gain
// stay fixed within the unrolled group, then the last partial group.
template <bool FloatOut, bool Subtract, bool Gains, bool Surface>
void fillSpan(void* out, const std::uint16_t* in, std::uint32_t first, std::uint32_t end,
              const RowTables& t) {
    std::uint32_t c = first;
    for (; c < end && c % 6 != 0; ++c)
        fillSample<FloatOut, Subtract, Gains, Surface>(out, c - first, c, in[c], c % 6, t);
    for (; c + 6 <= end; c += 6) {
        for (std::uint32_t k = 0; k < 6; ++k)
            fillSample<FloatOut, Subtract, Gains, Surface>(out, c + k - first, c + k, in[c + k],
                                                           k, t);
    }
    for (std::uint32_t k = 0; c < end; ++c, ++k)
        fillSample<FloatOut, Subtract, Gains, Surface>(out, c - first, c, in[c], k, t);
}

using SpanFill = StageSpanFill::Fill;

template <bool FloatOut, bool Subtract>
SpanFill chooseGainFill(bool gains, bool surface) {
    if (!gains)
        return &fillSpan<FloatOut, Subtract, false, false>;
    if (surface)
        return &fillSpan<FloatOut, Subtract, true, true>;
    return &fillSpan<FloatOut, Subtract, true, false>;
}

} // namespace

void fillStagePlane(const StagePlane& out, const RawFrameView& frame, const LevelTable& table,
                    int flags, const std::array<double, 4>& gains, const GainSurfaces& surfaces) {
    fillStageRows(out, frame, table, flags, gains, surfaces, 0, out.rows);
}

void fillStageRows(const StagePlane& out, const RawFrameView& frame, const LevelTable& table,
                   int flags, const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                   std::uint32_t firstRow, std::uint32_t endRow) {
    if (out.pixels == nullptr || frame.frameSamples == nullptr)
        return;
    const std::uint32_t rows = std::min<std::uint32_t>({out.rows, frame.frameRows, endRow});
    const std::uint32_t columns = std::min<std::uint32_t>(out.columns, frame.frameColumns);
    const StageSpanFill fill(frame, table, flags, gains, surfaces, out.floatSamples);
    for (std::uint32_t r = firstRow; r < rows; ++r)
        fill.fill(static_cast<unsigned char*>(out.pixels) + std::ptrdiff_t(r) * out.rowBytes, r,
                  0, columns);
}

StageSpanFill::StageSpanFill(const RawFrameView& frame, const LevelTable& table, int flags,
                             const std::array<double, 4>& gains, const GainSurfaces& surfaces,
                             bool floatSamples)
    : m_frame(frame), m_table(table), m_gains(gains), m_surfaces(surfaces),
      m_floatSamples(floatSamples) {
    const bool subtract = (flags & JobSubtractBlack) != 0;
    const bool applyGains = (flags & JobSuppressMosaic) != 0;
    const bool surface = applyGains && (flags & JobEqualize) != 0;
    // No function (null) for a plain copy of the 16-bit samples.
    if (floatSamples)
        m_fill = subtract ? chooseGainFill<true, true>(applyGains, surface)
                          : chooseGainFill<true, false>(applyGains, surface);
    else if (subtract)
        m_fill = chooseGainFill<false, true>(applyGains, surface);
    else if (applyGains)
        m_fill = chooseGainFill<false, false>(true, surface);
}

void StageSpanFill::fill(void* out, std::uint32_t row, std::uint32_t firstColumn,
                         std::uint32_t endColumn) const {
    const std::uint16_t* in = m_frame.row(row);
    if (m_fill == nullptr) {
        std::memcpy(out, in + firstColumn, std::size_t{endColumn - firstColumn} * sizeof(std::uint16_t));
        return;
    }
    StageRowTables tables{};
    tables.left = m_frame.visibleLeft;
    for (std::uint32_t k = 0; k < 6; ++k) {
        const int pos = patternPosition(row, k);
        const auto channel = static_cast<std::size_t>(m_table.positionColor[pos] & 3);
        tables.black[k] = m_table.positionBlack[pos];
        tables.blackF[k] = m_table.positionBlackF[pos];
        tables.gain[k] = m_gains[channel];
        const std::array<double, 6>& s = m_surfaces[channel].c;
        const double y = static_cast<double>(row) - m_frame.visibleTop;
        tables.a[k] = s[0];
        tables.b[k] = s[1] + s[2] * y;
        tables.c[k] = s[3] * y + s[4] * y * y + s[5];
    }
    m_fill(out, in, firstColumn, endColumn, tables);
}
