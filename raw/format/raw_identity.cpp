/*
 * Sizes the frame buffer, turns filter colours into CFA layouts and mosaic codes, spreads a black
 * tile into the identity's per-colour and per-position table, and maps orientation and model
 * names. bayerLayout and xtransLayout return an empty layout (rows 0) on bad input, and
 * mosaicCodeOf turns that into 0. setBlackTile reads cfa, so the layout must be set before it is
 * called.
 */
#include "raw/format/raw_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace raw {

void RawFrame::allocate(std::uint32_t frameWidth, std::uint32_t frameHeight) {
    const std::size_t count = std::size_t(frameWidth) * frameHeight;
    // Freeing a too-small buffer before resize means the old and new buffers are never held
    // together.
    if (count > samples.capacity())
        release();
    width = frameWidth;
    height = frameHeight;
    samples.clear();
    samples.resize(count);
#ifdef ORVANE_SANITIZE_BUILD
    // A pattern no test expects, so that a decoder leaving samples unwritten shows up in the
    // checked builds' comparisons.
    std::fill(samples.begin(), samples.end(), std::uint16_t(0xA5A5));
#endif
}

std::uint32_t mosaicCodeOf(const CfaLayout& cfa) {
    if (cfa.rows == 6 && cfa.columns == 6)
        return 9;
    // The tile is stored 6 wide, so row 1 starts at index 6. RGGB gives indices 0,1,3,2, so the
    // code is 1000 + 0 + 16 + 12 + 2 = 1030.
    if (cfa.rows == 2 && cfa.columns == 2)
        return 1000u + 64u * cfa.colors[0] + 16u * cfa.colors[1] + 4u * cfa.colors[6] +
               cfa.colors[7];
    return 0;
}

CfaLayout bayerLayout(const std::array<std::uint8_t, 4>& rgb) {
    CfaLayout cfa;
    int reds = 0, greens = 0, blues = 0;
    for (std::uint8_t c : rgb) {
        reds += c == 0;
        greens += c == 1;
        blues += c == 2;
    }
    if (reds != 1 || greens != 2 || blues != 1)
        return cfa;
    std::array<std::uint8_t, 4> index{};
    // For GBRG {1,2,0,1}, row 0 holds blue, so its green becomes 3 and the indices are {3,2,0,1}.
    for (int row = 0; row < 2; ++row) {
        const bool blueRow = rgb[row * 2] == 2 || rgb[row * 2 + 1] == 2;
        for (int col = 0; col < 2; ++col) {
            const std::uint8_t c = rgb[row * 2 + col];
            index[row * 2 + col] = c == 1 && blueRow ? 3 : c;
        }
    }
    // Repeats the 2 x 2 tile across the 6 x 6 table, so at() needs no knowledge of the pattern
    // size.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            cfa.colors[r * 6 + c] = index[(r % 2) * 2 + c % 2];
    cfa.rows = cfa.columns = 2;
    return cfa;
}

CfaLayout xtransLayout(const std::array<std::uint8_t, 36>& rgb) {
    CfaLayout cfa;
    bool seen[3] = {false, false, false};
    for (std::uint8_t c : rgb) {
        if (c > 2)
            return cfa;
        seen[c] = true;
    }
    if (!seen[0] || !seen[1] || !seen[2])
        return cfa;
    cfa.colors = rgb;
    cfa.rows = cfa.columns = 6;
    return cfa;
}

void RawIdentity::setBlackTile(const std::vector<std::uint32_t>& values, unsigned rows,
                               unsigned columns) {
    blackPattern.fill(0);
    // Too few values leave every entry 0 and blackBase unchanged.
    if (values.empty() || rows == 0 || columns == 0 || values.size() < std::size_t(rows) * columns)
        return;
    // Example: a 2 x 2 tile {600,602,601,603} gives base 600 and offsets 0,2,1,3.
    blackBase = *std::min_element(values.begin(), values.begin() + rows * columns);
    blackPattern[4] = rows;
    blackPattern[5] = columns;
    bool colourSet[4] = {false, false, false, false};
    for (unsigned r = 0; r < 6; ++r) {
        for (unsigned c = 0; c < 6; ++c) {
            const std::uint32_t v = values[(r % rows) * columns + c % columns] - blackBase;
            blackPattern[6 + r * 6 + c] = v;
            // Each colour takes the offset of its first position in row order. With no mosaic,
            // every position counts as colour 0, so [0] gets the value at (0,0).
            const std::uint8_t colour = cfa.rows != 0 ? cfa.at(r, c) : 0;
            if (colour < 4 && !colourSet[colour]) {
                blackPattern[colour] = v;
                colourSet[colour] = true;
            }
        }
    }
}

int orientationFromExif(std::uint32_t exifOrientation) {
    switch (exifOrientation) {
    case 3: // turned by 180 degrees
    case 4: // turned by 180 degrees and mirrored
        return 3;
    case 5: // mirrored, top edge at the stored first column
    case 6: // top edge at the stored first column
        return 6;
    case 7: // mirrored, top edge at the stored last column
    case 8: // top edge at the stored last column
        return 5;
    default: // 1 upright, 2 mirrored, anything else unknown
        return 0;
    }
}

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    // An empty prefix never matches, so an empty make strips nothing.
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

} // namespace

std::string modelWithoutMake(const std::string& make, const std::string& model) {
    const std::string firstWord = make.substr(0, make.find(' '));
    // The whole make is tried first, then its first word. For make "NIKON CORPORATION" and model
    // "NIKON D7100", only "NIKON" matches, giving "D7100".
    for (const std::string& maker : {make, firstWord}) {
        if (!startsWithNoCase(model, maker) || model.size() <= maker.size() ||
            model[maker.size()] != ' ')
            continue;
        const std::size_t rest = model.find_first_not_of(' ', maker.size());
        // A model with only blanks after the make yields npos and is kept whole.
        if (rest != std::string::npos)
            return model.substr(rest);
    }
    return model;
}

} // namespace raw
