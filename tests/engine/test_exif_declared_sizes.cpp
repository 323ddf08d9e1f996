// The conversion's tag store reading real files whose one entry claims gigabytes (a sparse
// 1.5 GiB copy with the entry's count raised): the store keeps a bounded amount, a maker note
// that claims gigabytes keeps its first 8 MiB, and the entries the inflation does not touch
// are stored as for the unmodified file.

#include "kavorin_exif.h"

#include "support/samples.h"
#include "support/sparse_inflate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {


std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

// What the store holds after opening a file: the maker note's length on the first line, then
// the open's result, the text of a few tags and how many tags there are.
std::string storeSummary(const std::string& path) {
    Kavorin_EXIF raw;
    const int result = raw.open_file(path.c_str());
    const ExifTagHash& tags = raw.exifStore.tags;
    std::ostringstream out;
    out << raw.exifStore.makerNote.size() << "\nresult " << result << " make \""
        << tagText(tags, 271).toStdString() << "\" model \"" << tagText(tags, 272).toStdString()
        << "\" date \"" << tagText(tags, 36867).toStdString() << "\" tags " << tags.size();
    return out.str();
}

struct StoreCase {
    const char* name;
    const char* sample;
    const char* ifd;
    std::uint16_t tag;
    int makerNoteBytes; // what the store keeps of the inflated maker note
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class InflatedStoreEntry : public ::testing::TestWithParam<StoreCase> {};

TEST_P(InflatedStoreEntry, StoresWithinTheMemoryBound) {
    const StoreCase& c = GetParam();
    const std::string samplePath = rawtest::samplePath(c.sample);
    if (!rawtest::fileExists(samplePath))
        GTEST_SKIP() << "sample missing: " << samplePath;
    const std::string path = tempPath(std::string(c.name) + ".raw");
    ASSERT_TRUE(rawtest::writeSparse(path, rawtest::withInflatedEntry(rawtest::readFile(samplePath), c.ifd, c.tag)));

    const rawtest::ChildOutcome inflated = rawtest::runInChild([&] { return storeSummary(path); });
    const rawtest::ChildOutcome plain = rawtest::runInChild([&] { return storeSummary(samplePath); });
    std::remove(path.c_str());
    ASSERT_TRUE(inflated.exited);
    ASSERT_TRUE(plain.exited);
    std::printf("%s: peak %llu KiB\n", c.name, static_cast<unsigned long long>(inflated.peakKiB));
    EXPECT_GT(inflated.peakKiB, 0u);
    EXPECT_LT(inflated.peakKiB, rawtest::kPeakLimitKiB) << inflated.text;

    const std::size_t inflatedBreak = inflated.text.find('\n'), plainBreak = plain.text.find('\n');
    ASSERT_NE(inflatedBreak, std::string::npos);
    ASSERT_NE(plainBreak, std::string::npos);
    // Every tag but the inflated one is stored as for the unmodified file.
    EXPECT_EQ(inflated.text.substr(inflatedBreak), plain.text.substr(plainBreak));
    EXPECT_NE(plain.text.substr(0, plainBreak), "0");
    EXPECT_EQ(inflated.text.substr(0, inflatedBreak), std::to_string(c.makerNoteBytes));
}

INSTANTIATE_TEST_SUITE_P(
    RealSamples, InflatedStoreEntry,
    ::testing::Values(
        // A maker note claiming 1.4 GB keeps its first 8 MiB; the other tags are as in the plain file.
        StoreCase{"nef_maker_note", "nef_nikon_d7100_truncated_imagemeta.nef", "Exif", 0x927C, 8 << 20},
        StoreCase{"cr2_maker_note", "cr2_canon_eos30d_rawtran.cr2", "Exif", 0x927C, 8 << 20}),
    [](const ::testing::TestParamInfo<StoreCase>& param) { return std::string(param.param.name); });

} // namespace
