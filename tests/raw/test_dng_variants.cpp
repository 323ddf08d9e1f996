// Synthetic DNGs in the layouts cameras write: our decoder must give the samples we encoded, and
// dcraw, an independent decoder, must read the same samples from the same file.

#include "raw/kavorin.h"

#include "support/samples.h"
#include "support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using rawtest::DngSpec;

// Names the file after the process id and the variant, so parallel runs of the suite never share a
// path. The stream is closed, and so flushed, when the function returns, before the decoder opens
// the path.
std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name + ".dng";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

DngSpec spec(const char* name, unsigned bits, bool lossless) {
    DngSpec s;
    s.name = name;
    s.bits = bits;
    s.lossless = lossless;
    return s;
}

// Each later variant is built by assigning a fresh spec() to s, so width, tiles or byte order set
// for one variant do not carry into the next.
std::vector<DngSpec> variants() {
    std::vector<DngSpec> v;
    v.push_back(spec("uncompressed_8bit_one_strip", 8, false));
    auto s = spec("uncompressed_10bit_packed_padded_rows", 10, false);
    // At 10 bits a row of 61 samples is 610 bits, which is not a whole number of bytes.
    s.width = 61; // rows end with padding bits
    v.push_back(s);
    s = spec("uncompressed_10bit_packed_strips", 10, false);
    s.rowsPerStrip = 7; // the last strip is shorter
    v.push_back(s);
    s = spec("uncompressed_12bit_packed_big_endian", 12, false);
    s.littleEndian = false;
    s.width = 66;
    v.push_back(s);
    s = spec("uncompressed_14bit_packed", 14, false);
    s.width = 70;
    v.push_back(s);
    s = spec("uncompressed_16bit_tiles", 16, false);
    s.width = 70;
    s.height = 50;
    // Covering 70 by 50 with 32 by 16 tiles takes 3 tiles across and 4 down, so the right and
    // bottom tiles reach past the frame.
    s.tileWidth = 32;
    s.tileHeight = 16;
    s.dcrawReadsIt = false; // dcraw takes the tile offset table for the samples
    v.push_back(s);
    s = spec("uncompressed_16bit_little_endian", 16, false);
    v.push_back(s);
    s = spec("uncompressed_16bit_big_endian", 16, false);
    s.littleEndian = false;
    v.push_back(s);
    s = spec("ljpeg_12bit_one_component_tiles", 12, true);
    s.width = 80;
    s.height = 40;
    // Covering 80 by 40 with 32 by 32 tiles takes 3 by 2 tiles, again partly outside the frame.
    s.tileWidth = 32;
    s.tileHeight = 32;
    v.push_back(s);
    s = spec("ljpeg_14bit_two_components_tiles", 14, true);
    s.components = 2;
    s.width = 96;
    s.height = 36;
    s.tileWidth = 64;
    s.tileHeight = 16;
    v.push_back(s);
    s = spec("ljpeg_16bit_one_strip", 16, true);
    v.push_back(s);
    s = spec("ljpeg_12bit_several_strips", 12, true);
    s.rowsPerStrip = 16;
    s.dcrawReadsIt = false; // dcraw reads the first JPEG strip only
    v.push_back(s);
    s = spec("linearization_table_10bit", 10, false);
    // The table has one entry for each 10-bit code. The value i * i / 16 rises from 0 to 65408 at
    // i = 1023, which still fits in 16 bits.
    for (unsigned i = 0; i < 1024; ++i)
        s.linearization.push_back(static_cast<std::uint16_t>(i * i / 16));
    v.push_back(s);
    s = spec("xtrans_6x6_14bit", 14, false);
    s.cfaSize = 6;
    s.width = 72;
    v.push_back(s);
    s = spec("black_levels_2x2", 12, false);
    s.blackLevels = {256, 258, 257, 255};
    s.blackRepeat = 2;
    v.push_back(s);
    return v;
}

class DngVariant : public ::testing::TestWithParam<DngSpec> {};

TEST_P(DngVariant, DecodesWhatWasEncodedAndWhatDcrawReads) {
    const DngSpec& s = GetParam();
    const rawtest::DngFile dng = rawtest::buildDng(s);
    const std::string path = writeTemp(s.name, dng.bytes);

    Kavorin raw;
    ASSERT_EQ(raw.open_file(path.c_str()), 0) << raw.lastError();
    EXPECT_EQ(raw.frameColumns, s.width);
    EXPECT_EQ(raw.frameRows, s.height);
    // The expected code depends only on whether the pattern is 6 by 6.
    EXPECT_EQ(raw.mosaicCode, s.cfaSize == 6 ? 9u : 1030u);
    ASSERT_EQ(raw.unpack(), 0) << raw.lastError();
    // Every sample must match. ASSERT stops at the first mismatch and reports its row and column.
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x)
            ASSERT_EQ(raw.frameSamples[std::size_t(y) * s.width + x], dng.frame[std::size_t(y) * s.width + x])
                << "row " << y << " column " << x;

    if (s.cfaSize == 6) {
        const auto pattern = rawtest::xtransPattern();
        // Rows are shifted by 6 and columns by 12, both whole periods of the 6 by 6 pattern, so
        // COLOR must repeat it. For example, n = 7 checks row 7, column 13 against pattern entry
        // 7.
        for (int n = 0; n < 36; ++n)
            EXPECT_EQ(raw.COLOR(n / 6 + 6, n % 6 + 12), pattern[static_cast<std::size_t>(n)]);
    }
    if (!s.blackLevels.empty()) {
        // Positions RGGB: red 256, green 258, green (blue rows) 257, blue 255.
        EXPECT_EQ(raw.blackBase, 255u);
        // blackBase is the smallest of the four levels, 255, and each pattern entry holds a
        // level's excess over it: 256 gives 1 and 258 gives 3.
        EXPECT_EQ(raw.blackPattern[0], 1u);
        EXPECT_EQ(raw.blackPattern[1], 3u);
        EXPECT_EQ(raw.blackPattern[3], 2u);
        EXPECT_EQ(raw.blackPattern[2], 0u);
        EXPECT_EQ(raw.blackPattern[41 - 7], 0u); // position (1, 1), blue
    }

    // The comparison with dcraw runs only for layouts dcraw decodes and only when a dcraw program
    // is found. Otherwise the case passes without it.
    if (s.dcrawReadsIt && rawtest::haveProgram("dcraw")) {
        const rawtest::Pgm reference = rawtest::dcrawRawDump(path);
        ASSERT_EQ(reference.width, s.width);
        ASSERT_EQ(reference.height, s.height);
        // Finds the first sample where dcraw differs. A difference at index 130 with width 61 is
        // reported as row 2, column 8.
        std::size_t firstDifference = 0;
        while (firstDifference < dng.frame.size() && reference.samples[firstDifference] == dng.frame[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, dng.frame.size())
            << "dcraw reads other samples from this file, from row " << firstDifference / s.width << " column "
            << firstDifference % s.width;
    }
    // This line is reached only when no ASSERT above has failed, so a failing case leaves its file
    // behind.
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DngVariant, ::testing::ValuesIn(variants()),
                         [](const ::testing::TestParamInfo<DngSpec>& p) { return std::string(p.param.name); });

} // namespace
