/*
 * Builds a synthetic raw frame for step tests. The constructor sizes a sample buffer, points a
 * RawFrameView at it, fills in the frame and visible-area geometry and writes the 36-entry colour
 * table. Tests then write samples through at() or fill(), both of which address rows through the
 * view's row stride, and pass view to the step under test.
 */
#pragma once
// A synthetic raw frame for the engine's step tests: owns its samples and hands out the view
// the steps read. Bayer colours are laid out R G / G2 B (0 1 / 3 2).

#include "raw_frame_view.h"

#include <cstdint>
#include <functional>
#include <vector>

class TestFrame {
public:
    TestFrame(int rows, int columns, int top, int left, int visibleRows, int visibleColumns,
              int padColumns = 0)
        : m_samples(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns + padColumns)) {
        view.frameSamples = m_samples.data();
        // Row stride in bytes, two per 16-bit sample: 100 columns plus 4 pad columns give 208.
        view.frameRowBytes = static_cast<std::uint32_t>((columns + padColumns) * 2);
        view.frameRows = static_cast<std::uint16_t>(rows);
        view.frameColumns = static_cast<std::uint16_t>(columns);
        view.visibleTop = static_cast<std::uint16_t>(top);
        view.visibleLeft = static_cast<std::uint16_t>(left);
        view.visibleRows = static_cast<std::uint16_t>(visibleRows);
        view.visibleColumns = static_cast<std::uint16_t>(visibleColumns);
        view.mosaicCode = 1000;
        view.sampleMaximum = 4095;
        setBayerColors();
    }

    void setBayerColors() {
        for (int n = 0; n < 36; ++n) {
            const int r = n / 6;
            const int c = n % 6;
            // Index n is row * 6 + column of the 6 x 6 table; for example n = 7 is row 1, column
            // 1, odd and odd, so colour 2.
            view.patternColor[n] = (r % 2 == 0) ? (c % 2 == 0 ? 0 : 1) : (c % 2 == 0 ? 3 : 2);
        }
    }

    // A 6 x 6 X-Trans layout: 0 red, 1 green, 2 blue.
    void setXTransColors() {
        static const char* const kRows[6] = {"GGRGGB", "GGBGGR", "BRGRBG",
                                             "GGBGGR", "GGRGGB", "RBGBRG"};
        for (int n = 0; n < 36; ++n) {
            const char c = kRows[n / 6][n % 6];
            view.patternColor[n] = c == 'R' ? 0 : (c == 'G' ? 1 : 2);
        }
        view.mosaicCode = 9;
    }

    std::uint16_t& at(int row, int column) { return view.row(static_cast<std::size_t>(row))[column]; }

    // Covers every frame row and column, the area outside the visible window included, but never
    // the padding columns.
    void fill(const std::function<std::uint16_t(int row, int column)>& value) {
        for (int r = 0; r < view.frameRows; ++r)
            for (int c = 0; c < view.frameColumns; ++c)
                at(r, c) = value(r, c);
    }

    RawFrameView view;

private:
    // view.frameSamples points into this buffer, so it must not be resized once the constructor
    // has run.
    std::vector<std::uint16_t> m_samples;
};
