// rawdump's command line: key=value identification, the visible-area and whole-frame PGMs (the
// visible one compared with dcraw's raw dump) and its exit statuses.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string samples() {
    const char* env = std::getenv("ORVANE_SAMPLES_DIR");
    return env != nullptr && *env ? env : ORVANE_SAMPLES_DIR;
}

struct DumpResult {
    int status = -1;
    std::map<std::string, std::string> keys;
};

DumpResult rawdump(const std::string& arguments) {
    DumpResult run;
    FILE* pipe = ::popen((std::string(RAWDUMP_PATH) + " " + arguments + " 2>/dev/null").c_str(), "r");
    char line[4096];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        const auto eq = text.find('=');
        if (eq != std::string::npos)
            run.keys[text.substr(0, eq)] = text.substr(eq + 1);
    }
    const int raw = pipe != nullptr ? ::pclose(pipe) : -1;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Width, height and the offset of the samples of a binary PGM.
bool pgmHeader(const std::vector<unsigned char>& pgm, unsigned& width, unsigned& height, std::size_t& data) {
    unsigned maxValue = 0;
    int consumed = 0;
    const std::string head(pgm.begin(), pgm.begin() + static_cast<long>(std::min<std::size_t>(pgm.size(), 64)));
    if (std::sscanf(head.c_str(), "P5 %u %u %u%n", &width, &height, &maxValue, &consumed) != 3 || maxValue != 65535)
        return false;
    data = static_cast<std::size_t>(consumed) + 1;
    return pgm.size() == data + std::size_t(width) * height * 2;
}

const std::string k30d = "cr2_canon_eos30d_rawtran.cr2";

TEST(Rawdump, PrintsTheIdentification) {
    if (::access((samples() + "/" + k30d).c_str(), R_OK) != 0)
        GTEST_SKIP() << "sample folder missing";
    const DumpResult run = rawdump("'" + samples() + "/" + k30d + "'");
    EXPECT_EQ(run.status, 0);
    const std::map<std::string, std::string> expected = {
        {"make", "Canon"}, {"model", "EOS 30D"}, {"bodySerial", "1530910263"}, {"software", ""},
        {"colorCount", "3"}, {"mosaicCode", "1030"}, {"frameColumns", "3596"}, {"frameRows", "2360"},
        {"visibleLeft", "84"}, {"visibleTop", "19"}, {"visibleColumns", "3504"}, {"visibleRows", "2336"},
        {"shotTime", "2009-07-21 13:03:20"}, {"thumbKind", "1"}, {"thumbSize", "373174"}, {"sampleMaximum", "4095"}};
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(run.keys.count(key), 1u) << key;
        EXPECT_EQ(run.keys.at(key), value) << key;
    }
    EXPECT_EQ(run.keys.count("blackBase"), 1u);
}

TEST(Rawdump, VisibleAreaPgmLiesInsideDcrawsDump) {
    if (::access((samples() + "/" + k30d).c_str(), R_OK) != 0 || std::system("command -v dcraw >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sample folder or dcraw missing";
    const std::string dir = ::testing::TempDir() + "/" + std::to_string(::getpid());
    const std::string visible = dir + "-visible.pgm", frame = dir + "-frame.pgm", reference = dir + "-dcraw.pgm";
    ASSERT_EQ(rawdump("--pgm '" + visible + "' '" + samples() + "/" + k30d + "'").status, 0);
    ASSERT_EQ(rawdump("--frame-pgm '" + frame + "' '" + samples() + "/" + k30d + "'").status, 0);
    ASSERT_EQ(std::system(("dcraw -D -4 -t 0 -c '" + samples() + "/" + k30d + "' > '" + reference + "'").c_str()), 0);

    const auto ours = readAll(visible), whole = readAll(frame), theirs = readAll(reference);
    unsigned w = 0, h = 0, fw = 0, fh = 0, dw = 0, dh = 0;
    std::size_t od = 0, fd = 0, dd = 0;
    ASSERT_TRUE(pgmHeader(ours, w, h, od));
    ASSERT_TRUE(pgmHeader(whole, fw, fh, fd));
    ASSERT_TRUE(pgmHeader(theirs, dw, dh, dd));
    EXPECT_EQ(w, 3504u);
    EXPECT_EQ(h, 2336u);
    EXPECT_EQ(fw, 3596u);
    EXPECT_EQ(fh, 2360u);
    // dcraw keeps 3522 x 2348 from frame column 74, row 12: the visible area sits at (10, 7) in it.
    ASSERT_EQ(dw, 3522u);
    ASSERT_EQ(dh, 2348u);
    for (unsigned y = 0; y < h; ++y) {
        const auto* a = ours.data() + od + std::size_t(y) * w * 2;
        const auto* b = theirs.data() + dd + (std::size_t(y + 7) * dw + 10) * 2;
        ASSERT_TRUE(std::equal(a, a + w * 2, b)) << "row " << y;
    }
    std::remove(visible.c_str());
    std::remove(frame.c_str());
    std::remove(reference.c_str());
}

TEST(Rawdump, ExitStatusesNameTheFailure) {
    const DumpResult missing = rawdump("'" + samples() + "/no-such-file.cr2'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.keys.count("error"), 1u);
    if (::access((samples() + "/cr2_canon_350d_stripped_exiftool.cr2").c_str(), R_OK) != 0)
        GTEST_SKIP() << "sample folder missing";
    const std::string out = ::testing::TempDir() + "/" + std::to_string(::getpid()) + "-stripped.pgm";
    const DumpResult stripped = rawdump("--pgm '" + out + "' '" + samples() + "/cr2_canon_350d_stripped_exiftool.cr2'");
    EXPECT_EQ(stripped.status, 2);
    EXPECT_EQ(stripped.keys.at("make"), "Canon");
    EXPECT_EQ(stripped.keys.count("unpackError"), 1u);
    std::remove(out.c_str());
}

} // namespace
