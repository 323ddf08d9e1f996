#pragma once
// Quadratic gain surfaces per colour channel, fitted by weighted least squares over the zone
// gains, and the gain a single sample gets. Plain functions; the fit runs on the caller's thread.

#include "levels.h"
#include "raw_frame_view.h"
#include "zone_statistics.h"

#include <array>
#include <cstdint>

// The model handed to the fit: the gain with coefficients c[0..5] at visible-area position
// (x, y), c0*x*x + c1*x + c2*x*y + c3*y + c4*y*y + c5.
inline double surfaceModel(const double* c, double x, double y) {
    return c[0] * x * x + c[1] * x + c[2] * x * y + c[3] * y + c[4] * y * y + c[5];
}

// One channel's gain surface; the constant surface 1 is (0, 0, 0, 0, 0, 1).
struct GainSurface {
    std::array<double, 6> c{};

    static GainSurface constant() { return GainSurface{{0, 0, 0, 0, 0, 1}}; }
    double at(double x, double y) const { return surfaceModel(c.data(), x, y); }
};

using GainSurfaces = std::array<GainSurface, 4>;

// Termination code of a successful fit (the step fell below EpsX).
constexpr int kFitConverged = 2;
// Returned when the fitting library raised an error; the surface is then the constant 1.
constexpr int kFitRaisedError = -100;

// Fits channel's surface to the 100 zone gains weighted by the zones' weights. Returns the
// fit's termination code; anything but kFitConverged leaves the constant surface 1.
int fitEqualizationSurface(const ZoneStatistics& zones, int channel, GainSurface& surface);

// Fits channels 0..3 in order; the first failure and every later channel get the constant 1.
bool fitAllChannels(const ZoneStatistics& zones, GainSurfaces& surfaces);

// The gain of the sample at frame row and column: its channel's global gain, or with
// JobEqualize its channel's surface at the sample's visible-area position (margins included).
double pixelGain(const RawFrameView& frame, const LevelTable& table, int frameRow,
                 int frameColumn, int flags, const std::array<double, 4>& gains,
                 const GainSurfaces& surfaces);
