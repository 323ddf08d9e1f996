/*
 * Fits a quadratic gain surface per colour channel to the 100 zone gains by weighted nonlinear
 * least squares with ALGLIB's lsfit, and gives the gain a single sample gets.
 * fitEqualizationSurface copies zone centres, gains and weights into ALGLIB arrays, starts from
 * the constant surface 1 and keeps the fitted coefficients only when the fit converges.
 * fitAllChannels runs it for channels 0..3 in order and stops at the first failure. pixelGain
 * finds a sample's channel through the level table and returns either the channel's global gain or
 * its surface value at the sample's visible-area position.
 */
#include "gain_surface.h"

#include "records.h"

#include <interpolation.h>

#include <new>

namespace {

constexpr int kZoneCount = 100;
constexpr double kDifferentiationStep = 0.01;
constexpr double kStepTolerance = 1e-14;
constexpr int kMaxIterations = 100000;

// ALGLIB calls this for each point with the current coefficients c and the point x (centre x,
// centre y); the context pointer is unused.
void surfaceCallback(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                     double& value, void*) {
    value = surfaceModel(c.getcontent(), x[0], x[1]);
}

} // namespace

int fitEqualizationSurface(const ZoneStatistics& zones, int channel, GainSurface& surface) {
    // Set before any return, so every error path leaves the constant surface 1.
    surface = GainSurface::constant();
    if (channel < 0 || channel > 3)
        return kFitRaisedError;
    try {
        alglib::real_2d_array points;
        alglib::real_1d_array values;
        alglib::real_1d_array weights;
        points.setlength(kZoneCount, 2);
        values.setlength(kZoneCount);
        weights.setlength(kZoneCount);
        for (int i = 0; i < kZoneCount; ++i) {
            // Zones are read from index 1: fit point i comes from zones[i + 1], so zones[1..100]
            // are used here.
            const ZoneRecord& zone = zones[static_cast<std::size_t>(i + 1)];
            points(i, 0) = zone.centreX;
            points(i, 1) = zone.centreY;
            values(i) = zone.gain[static_cast<std::size_t>(channel)];
            weights(i) = zone.weight;
        }
        alglib::real_1d_array coefficients;
        // The start is the constant surface 1, so the fit begins from no correction.
        const double start[6] = {0, 0, 0, 0, 0, 1};
        coefficients.setcontent(6, start);

        alglib::lsfitstate state;
        alglib::lsfitreport report;
        // A weighted fit from function values only; gradients come from numerical differentiation
        // with step kDifferentiationStep.
        alglib::lsfitcreatewf(points, values, weights, coefficients, kDifferentiationStep, state);
        alglib::lsfitsetcond(state, kStepTolerance, kMaxIterations);
        alglib::lsfitfit(state, surfaceCallback);
        alglib::ae_int_t code = 0;
        alglib::lsfitresults(state, code, coefficients, report);
        // Any other code, for example the iteration limit being reached, leaves the constant
        // surface set at the start.
        if (code == kFitConverged) {
            for (int k = 0; k < 6; ++k)
                surface.c[static_cast<std::size_t>(k)] = coefficients(k);
        }
        return static_cast<int>(code);
    } catch (const alglib::ap_error&) {
        // Degenerate data (all weights zero, non-finite gains): no surface, the job goes on.
        return kFitRaisedError;
    } catch (const std::bad_alloc&) {
        return kFitRaisedError;
    }
}

bool fitAllChannels(const ZoneStatistics& zones, GainSurfaces& surfaces) {
    for (int channel = 0; channel < 4; ++channel) {
        if (fitEqualizationSurface(zones, channel, surfaces[static_cast<std::size_t>(channel)]) !=
            kFitConverged) {
            // Channels before the failing one keep their fitted surfaces.
            for (int rest = channel; rest < 4; ++rest)
                surfaces[static_cast<std::size_t>(rest)] = GainSurface::constant();
            return false;
        }
    }
    return true;
}

double pixelGain(const RawFrameView& frame, const LevelTable& table, int frameRow,
                 int frameColumn, int flags, const std::array<double, 4>& gains,
                 const GainSurfaces& surfaces) {
    // The & 3 keeps the index in 0..3, so it always indexes gains and surfaces.
    const auto channel = static_cast<std::size_t>(
        table.positionColor[patternPosition(static_cast<std::size_t>(frameRow),
                                            static_cast<std::size_t>(frameColumn))] & 3);
    if ((flags & JobEqualize) == 0)
        return gains[channel];
    // Samples in the margins left of or above the visible area get negative x or y, so the surface
    // is extrapolated there.
    const double x = frameColumn - frame.visibleLeft;
    const double y = frameRow - frame.visibleTop;
    return surfaces[channel].at(x, y);
}
