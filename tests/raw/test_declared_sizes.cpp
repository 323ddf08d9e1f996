// Real camera files whose one directory entry claims a value of gigabytes (a sparse 1.5 GiB copy
// with the entry's count raised): classifying them stays within a fixed memory peak, and where
// the inflated entry is not needed the result is that of the unmodified file. Each case runs in
// a forked child so that the peaks of the cases do not add up.

#include "raw/kavorin.h"
#include "raw/io/source_reader.h"

#include "support/samples.h"
#include "support/sparse_inflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr std::uint64_t kCallbackReadBytes = std::uint64_t(160) << 20;

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

// What classification answers about a file, as one comparable text.
std::string classify(const std::string& path, bool readValuesInCallback) {
    Kavorin raw;
    if (readValuesInCallback) {
        // Reads each reported value in pieces, as a tag store reading a maker note does, up to
        // kCallbackReadBytes (several times the reader's budget), and keeps nothing.
        raw.set_exifparser_handler(
            [](void*, int, int type, int count, unsigned, Kavorin_abstract_datastream* stream, std::int64_t) {
                char piece[65536];
                std::uint64_t left = std::min(kCallbackReadBytes,
                                              std::uint64_t(static_cast<unsigned>(count)) *
                                                  rawtest::tiffTypeBytes(static_cast<std::uint16_t>(type)));
                while (left > 0) {
                    const std::size_t want = left < sizeof piece ? static_cast<std::size_t>(left) : sizeof piece;
                    if (stream->read(piece, 1, want) != want)
                        break;
                    left -= want;
                }
            },
            nullptr);
    }
    const int result = raw.open_file(path.c_str());
    std::ostringstream out;
    out << "result " << result << " make \"" << raw.makeText << "\" model \"" << raw.modelText
        << "\" software \"" << raw.softwareText << "\" serial \"" << raw.bodySerialText
        << "\" frame " << raw.frameColumns << "x" << raw.frameRows << " colours " << raw.colorCount
        << " mosaic " << raw.mosaicCode << " white " << raw.sampleMaximum << " shot "
        << raw.shotTimeSeconds << " thumb " << raw.thumbSize;
    return out.str();
}

struct InflatedCase {
    const char* name;
    const char* sample;
    const char* ifd;     // directory of the entry, as the TIFF editor names it
    std::uint16_t tag;
    bool sameResult;     // the entry's value is not needed beyond what the file really holds
    bool callbackReads;  // an EXIF callback reads each value to its end
};

void PrintTo(const InflatedCase& c, std::ostream* os) { *os << c.name; }

class InflatedEntry : public ::testing::TestWithParam<InflatedCase> {};

TEST_P(InflatedEntry, ClassifiesWithinTheMemoryBound) {
    const InflatedCase& c = GetParam();
    const std::string samplePath = rawtest::samplePath(c.sample);
    if (!rawtest::fileExists(samplePath))
        GTEST_SKIP() << "sample missing: " << samplePath;
    const std::string path = tempPath(std::string(c.name) + ".raw");
    ASSERT_TRUE(rawtest::writeSparse(path, rawtest::withInflatedEntry(rawtest::readFile(samplePath), c.ifd, c.tag)));

    const rawtest::ChildOutcome inflated = rawtest::runInChild([&] { return classify(path, c.callbackReads); });
    std::remove(path.c_str());
    ASSERT_TRUE(inflated.exited);
    std::printf("%s: peak %llu KiB\n", c.name, static_cast<unsigned long long>(inflated.peakKiB));
    EXPECT_GT(inflated.peakKiB, 0u);
    EXPECT_LT(inflated.peakKiB, rawtest::kPeakLimitKiB) << inflated.text;

    if (c.sameResult) {
        const rawtest::ChildOutcome plain =
            rawtest::runInChild([&] { return classify(samplePath, c.callbackReads); });
        ASSERT_TRUE(plain.exited);
        EXPECT_EQ(inflated.text, plain.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealSamples, InflatedEntry,
    ::testing::Values(
        // Text values: read up to their NUL, never to the claimed length.
        InflatedCase{"cr2_make", "cr2_canon_eos30d_rawtran.cr2", "IFD0", 0x010F, true, false},
        InflatedCase{"cr2_date_original", "cr2_canon_eos30d_rawtran.cr2", "Exif", 0x9003, true, false},
        InflatedCase{"nef_model", "nef_nikon_d7100_truncated_imagemeta.nef", "IFD0", 0x0110, true, false},
        InflatedCase{"arw_software", "arw_sony_slt-a55v_truncated_imagemeta.arw", "IFD0", 0x0131, true, false},
        // The filter pattern array: its inline value becomes an offset into the empty extension,
        // so the result differs, but only the pattern's first positions are read.
        InflatedCase{"dng_cfa_pattern", "dng_blackmagic_pocket_twelvemonkeys.dng", "IFD0", 0x828E, false, false},
        // The maker note, located and walked by the parser.
        InflatedCase{"nef_maker_note", "nef_nikon_d7100_truncated_imagemeta.nef", "Exif", 0x927C, true, false},
        // A callback that reads each reported value to its end through the reader's stream:
        // the reader keeps no chunks past its budget.
        InflatedCase{"nef_maker_note_read", "nef_nikon_d7100_truncated_imagemeta.nef", "Exif", 0x927C, true, true},
        InflatedCase{"cr2_model_read", "cr2_canon_eos30d_rawtran.cr2", "IFD0", 0x0110, true, true}),
    [](const ::testing::TestParamInfo<InflatedCase>& param) { return std::string(param.param.name); });

// The reader's own bound: reads across chunks of any length are refused before anything is
// allocated once they would pass the budget, and a long copy keeps no chunks past it.
TEST(SourceReaderBudget, KeepsAtMostItsBudget) {
    const std::string path = tempPath("budget.raw");
    ASSERT_TRUE(rawtest::writeSparse(path, std::vector<std::uint8_t>(16, 7)));
    raw::SourceReader source;
    source.openFile(path);
    const raw::ByteView all = source.view();
    EXPECT_THROW(all.bytes(1, std::size_t(1) << 30), raw::RawError);
    EXPECT_EQ(source.keptBytes(), 0u);
    EXPECT_EQ(all.bytes(0, 16)[15], 7);

    std::vector<std::uint8_t> out(std::size_t(1) << 20);
    for (std::uint64_t at = 0; at < (std::uint64_t(64) << 20); at += out.size())
        ASSERT_EQ(source.copy(at + 3, out.data(), out.size()), out.size());
    EXPECT_LE(source.keptBytes(), raw::SourceReader::kMaxKeptBytes);
    // Bytes already kept and bytes read straight from the file agree.
    EXPECT_EQ(source.copy(0, out.data(), 16), 16u);
    EXPECT_EQ(out[15], 7);
    std::remove(path.c_str());
}

} // namespace
