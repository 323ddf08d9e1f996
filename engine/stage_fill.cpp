#include "stage_fill.h"

#include "records.h"

#include <algorithm>
#include <cstring>

namespace {

// What a row needs per column phase (frame column mod 6). A gain surface along one row is a
// quadratic in x: (a x + b) x + c with a = c0, b = c1 + c2 y, c = c3 y + c4 y^2 + c5.
struct RowTables {
    std::int32_t black[6];
    float blackF[6];
    double gain[6];
    double a[6];
    double b[6];
    double c[6];
    double left; // visible-area x of frame column 0 is -left
};

inline std::uint16_t clampToSample(double value) {
    // Clamped to 0..65535 without branches; NaN fails the comparison and becomes 0.
    const double positive = value > 0.0 ? value : 0.0;
    return static_cast<std::uint16_t>(std::min(positive, 65535.0));
}

// One sample of column phase k at frame column `column`.
template <bool FloatOut, bool Subtract, bool Gains, bool Surface>
inline void fillSample(void* outRow, std::uint32_t column, std::uint16_t v, std::uint32_t k,
                       const RowTables& t) {
    auto* outShort = static_cast<std::uint16_t*>(outRow);
    auto* outFloat = static_cast<float*>(outRow);
    if constexpr (!Gains) {
        if constexpr (FloatOut) {
            if constexpr (Subtract)
                outFloat[column] = std::max(static_cast<float>(v) - t.blackF[k], 0.0f);
            else
                outFloat[column] = static_cast<float>(v);
        } else {
            const std::int32_t b = t.black[k];
            outShort[column] = static_cast<std::uint16_t>(v > b ? v - b : 0);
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
                outFloat[column] = static_cast<float>(scaled);
            else
                outFloat[column] = static_cast<float>(scaled + static_cast<double>(t.blackF[k]));
        } else {
            if constexpr (Subtract)
                outShort[column] = clampToSample(scaled);
            else
                outShort[column] = clampToSample(scaled + t.black[k]);
        }
    }
}

// The row in groups of six columns, so that each column phase's black and gain stay fixed
// within the unrolled group, then the last partial group.
template <bool FloatOut, bool Subtract, bool Gains, bool Surface>
void fillRow(void* outRow, const std::uint16_t* in, std::uint32_t columns, const RowTables& t) {
    std::uint32_t c = 0;
    for (; c + 6 <= columns; c += 6) {
        for (std::uint32_t k = 0; k < 6; ++k)
            fillSample<FloatOut, Subtract, Gains, Surface>(outRow, c + k, in[c + k], k, t);
    }
    for (std::uint32_t k = 0; c < columns; ++c, ++k)
        fillSample<FloatOut, Subtract, Gains, Surface>(outRow, c, in[c], k, t);
}

using RowFill = void (*)(void*, const std::uint16_t*, std::uint32_t, const RowTables&);

template <bool FloatOut, bool Subtract>
RowFill chooseGainFill(bool gains, bool surface) {
    if (!gains)
        return &fillRow<FloatOut, Subtract, false, false>;
    if (surface)
        return &fillRow<FloatOut, Subtract, true, true>;
    return &fillRow<FloatOut, Subtract, true, false>;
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
    const bool subtract = (flags & JobSubtractBlack) != 0;
    const bool applyGains = (flags & JobSuppressMosaic) != 0;
    const bool surface = applyGains && (flags & JobEqualize) != 0;

    RowFill fill = nullptr; // null: plain copy of the 16-bit row
    if (out.floatSamples)
        fill = subtract ? chooseGainFill<true, true>(applyGains, surface)
                        : chooseGainFill<true, false>(applyGains, surface);
    else if (subtract)
        fill = chooseGainFill<false, true>(applyGains, surface);
    else if (applyGains)
        fill = chooseGainFill<false, false>(true, surface);

    RowTables tables{};
    tables.left = frame.visibleLeft;
    for (std::uint32_t r = firstRow; r < rows; ++r) {
        void* outRow = static_cast<unsigned char*>(out.pixels) + std::ptrdiff_t(r) * out.rowBytes;
        const std::uint16_t* in = frame.row(r);
        if (fill == nullptr) {
            std::memcpy(outRow, in, std::size_t{columns} * sizeof(std::uint16_t));
            continue;
        }
        for (std::uint32_t k = 0; k < 6; ++k) {
            const int pos = patternPosition(r, k);
            const auto channel = static_cast<std::size_t>(table.positionColor[pos] & 3);
            tables.black[k] = table.positionBlack[pos];
            tables.blackF[k] = table.positionBlackF[pos];
            tables.gain[k] = gains[channel];
            const std::array<double, 6>& s = surfaces[channel].c;
            const double y = static_cast<double>(r) - frame.visibleTop;
            tables.a[k] = s[0];
            tables.b[k] = s[1] + s[2] * y;
            tables.c[k] = s[3] * y + s[4] * y * y + s[5];
        }
        fill(outRow, in, columns, tables);
    }
}
