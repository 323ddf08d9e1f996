// Every real sample, cut at a spread of lengths and with bytes changed by fixed seeds, must open
// with a non-zero result or decode: never crash, hang or read outside its data (this suite also
// runs under AddressSanitizer and UndefinedBehaviorSanitizer).

#include "raw/kavorin.h"

#include "support/samples.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const char* const kFiles[] = {
    "cr2_canon_eos30d_rawtran.cr2",
    "cr2_canon_1dsmk3_truncated_imagemeta.cr2",
    "cr2_canon_350d_stripped_exiftool.cr2",
    "cr2_canon_70d_truncated_trackerminers.cr2",
    "dng_blackmagic_pocket_twelvemonkeys.dng",
    "dng_google_pixel7_small_pigallery2.dng",
    "dng_apple_iphone12pro_linearraw_stripped_exiv2.dng",
    "gpr_gopro_hero6_vc5_gpr.gpr",
    "nef_nikon_d70_stripped_exiftool.nef",
    "nef_nikon_d7100_truncated_imagemeta.nef",
    "arw_sony_slt-a55v_truncated_imagemeta.arw",
    "raf_fujifilm_s5pro_stripped_exiftool.raf",
};

// Opens and, when that works, unpacks; the results must be consistent whatever they are.
void exercise(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    Kavorin raw;
    raw.setMaxThreads(2);
    const int opened = raw.open_buffer(bytes.data(), bytes.size());
    if (opened != 0) {
        EXPECT_LT(opened, 0) << what;
        EXPECT_EQ(raw.frameSamples, nullptr) << what;
        return;
    }
    EXPECT_GT(raw.frameColumns, 0) << what;
    if (raw.unpack_thumb() == 0)
        EXPECT_NE(raw.thumbBytes, nullptr) << what;
    if (raw.unpack() == 0) {
        ASSERT_NE(raw.frameSamples, nullptr) << what;
        // Touch the first and last sample: the frame must be whole.
        volatile std::uint16_t first = raw.frameSamples[0];
        volatile std::uint16_t last =
            raw.frameSamples[std::size_t(raw.frameRows) * raw.frameColumns - 1];
        (void)first;
        (void)last;
    } else {
        EXPECT_EQ(raw.frameSamples, nullptr) << what;
    }
}

class Robustness : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_bytes = rawtest::readFile(rawtest::samplePath(GetParam()));
        if (m_bytes.empty())
            GTEST_SKIP() << "sample folder missing: " << rawtest::samplesDir();
    }
    std::vector<std::uint8_t> m_bytes;
};

TEST_P(Robustness, TruncatedCopiesFailCleanly) {
    const std::size_t size = m_bytes.size();
    std::vector<std::size_t> lengths = {0, 1, 4, 8, 15, 16, 100, 512, 4096};
    for (int k = 1; k < 12; ++k)
        lengths.push_back(size * static_cast<std::size_t>(k) / 12);
    lengths.push_back(size - 1);
    for (std::size_t length : lengths) {
        if (length > size)
            continue;
        exercise(std::vector<std::uint8_t>(m_bytes.begin(), m_bytes.begin() + static_cast<long>(length)),
                 "cut to " + std::to_string(length));
    }
}

TEST_P(Robustness, MutatedCopiesFailCleanlyOrDecode) {
    const std::size_t size = m_bytes.size();
    const std::size_t header = std::min<std::size_t>(size, 65536);
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::uint8_t> copy = m_bytes;
        // Most changes hit the structures near the start, some the data anywhere.
        for (int n = 0; n < 24; ++n) {
            const std::size_t at = n % 4 == 3 ? rng() % size : rng() % header;
            copy[at] = static_cast<std::uint8_t>(rng());
        }
        exercise(copy, "seed " + std::to_string(seed));
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Robustness, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
