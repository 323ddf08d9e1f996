// rawdump's command line: key=value identification, the visible-area and whole-frame PGMs (the
// visible one compared with dcraw's raw dump), its exit statuses, the help and usage errors.

#include "declared_text_files.h"
#include "support/synthetic_dng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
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

// Standard output and standard error of one run, whole.
struct ToolRun {
    int status = -1;
    std::string output;
    std::string errors;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// shellPrefix runs in the same shell before rawdump (e.g. "ulimit -f 8;"). Standard output goes
// to outputTarget when one is given (then the run's output is empty).
ToolRun runRawdump(const std::string& arguments, const std::string& shellPrefix = "",
                   const std::string& outputTarget = "") {
    const std::string base = ::testing::TempDir() + "/rawdump-" + std::to_string(::getpid());
    const std::string out = base + ".out", err = base + ".err";
    const std::string command = "cd '" + ::testing::TempDir() + "' && " + shellPrefix + " " +
                                RAWDUMP_PATH + " " + arguments + " >'" +
                                (outputTarget.empty() ? out : outputTarget) + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.output = fileText(out);
    run.errors = fileText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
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
    EXPECT_EQ(stripped.status, 3);
    EXPECT_EQ(stripped.keys.at("make"), "Canon");
    EXPECT_EQ(stripped.keys.count("unpackError"), 1u);
    std::remove(out.c_str());
}

// Where --frame-pgm writes decides the exit status: a picture that cannot be written (its
// folder missing, the disk full) is a failure with the reason on standard error, never 0.
struct PictureCase {
    const char* name;
    std::string target; // "{tmp}" stands for the test's temporary folder
    int status;
    std::string errors; // what standard error starts with
    std::string shellPrefix = "";
};

void PrintTo(const PictureCase& row, std::ostream* out) {
    *out << row.name;
}

class RawdumpPicture : public ::testing::TestWithParam<PictureCase> {};

const PictureCase kPictures[] = {
    {"written", "{tmp}/frame.pgm", 0, ""},
    // Creating the picture makes its name: here the words of a name that cannot be made.
    {"folder_missing", "{tmp}/no/such/folder/frame.pgm", 4,
     "rawdump: cannot write {tmp}/no/such/folder/frame.pgm: the folder is gone or the name is "
     "not allowed\n"},
    {"disk_full", "/dev/full", 4, "rawdump: cannot write /dev/full: no space left on the disk\n"},
    // A file-size limit of a few kilobytes, far below the picture's size.
    {"file_size_limit", "{tmp}/limited.pgm", 4, "rawdump: cannot write {tmp}/limited.pgm: ",
     "ulimit -f 8;"},
};

TEST_P(RawdumpPicture, ExitStatusSaysWhetherItWasWritten) {
    const PictureCase& row = GetParam();
    if (::access((samples() + "/" + k30d).c_str(), R_OK) != 0)
        GTEST_SKIP() << "sample folder missing";
    if (row.target == "/dev/full" && ::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full not available";
    const std::string tmp = ::testing::TempDir() + "/rawdump-picture-" + std::to_string(::getpid());
    auto expand = [&](std::string text) {
        for (std::size_t at = text.find("{tmp}"); at != std::string::npos; at = text.find("{tmp}"))
            text.replace(at, 5, tmp);
        return text;
    };
    const std::string target = expand(row.target);
    ::mkdir(tmp.c_str(), 0700);
    const ToolRun run = runRawdump("--frame-pgm '" + target + "' '" + samples() + "/" + k30d + "'",
                                   row.shellPrefix);
    std::remove(expand("{tmp}/limited.pgm").c_str());
    EXPECT_EQ(run.status, row.status);
    const std::string errors = expand(row.errors);
    EXPECT_EQ(run.errors.compare(0, errors.size(), errors), 0) << run.errors;
    if (row.status == 0) {
        EXPECT_EQ(run.errors, "");
        unsigned width = 0, height = 0;
        std::size_t data = 0;
        EXPECT_TRUE(pgmHeader(readAll(target), width, height, data));
        std::remove(target.c_str());
    } else {
        // The reason follows the name.
        EXPECT_GT(run.errors.size(), errors.rfind(": ") + 3) << run.errors;
    }
    ::rmdir(tmp.c_str());
}

INSTANTIATE_TEST_SUITE_P(Rows, RawdumpPicture, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureCase>& row) {
                             return std::string(row.param.name);
                         });

struct CommandLineCase {
    const char* name;
    std::string arguments;
    int status;
    std::string output; // what standard output starts with
    std::string errors; // what standard error starts with ("" : nothing written there)
};

void PrintTo(const CommandLineCase& row, std::ostream* out) {
    *out << row.name;
}

class RawdumpCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// The help goes to standard output; a usage error writes its reason and the synopsis to standard
// error and exits 2, whatever comes after it; a FILE that starts with "-" follows "--".
const CommandLineCase kCommandLine[] = {
    {"help", "--help", 0, "usage: rawdump", ""},
    {"short_help", "-h", 0, "usage: rawdump", ""},
    {"help_after_a_file", "some.cr2 --help", 0, "usage: rawdump", ""},
    {"unknown_option", "--fast some.cr2", 2, "", "rawdump: unknown option --fast\nusage: rawdump"},
    {"pgm_without_a_value", "some.cr2 --pgm", 2, "", "rawdump: --pgm needs a file name\nusage: rawdump"},
    {"pgm_followed_by_an_option", "--frame-pgm --help some.cr2", 2, "",
     "rawdump: --frame-pgm needs a file name\nusage: rawdump"},
    {"two_pictures", "--pgm a.pgm --frame-pgm b.pgm some.cr2", 2, "",
     "rawdump: only one of --pgm and --frame-pgm may be given\nusage: rawdump"},
    {"no_file", "", 2, "", "rawdump: no FILE given\nusage: rawdump"},
    {"two_files", "a.cr2 b.cr2", 2, "", "rawdump: more than one FILE given\nusage: rawdump"},
    {"dash_file_after_the_end_of_options", "-- -x.cr2", 1, "error=", ""},
    // The run's folder exists: the file is what is missing, and the error says so.
    {"missing_file_in_an_existing_folder", "no-such-file.cr2", 1,
     "error=the file does not exist\n", ""},
    {"dash_file_as_an_option", "-x.cr2", 2, "", "rawdump: unknown option -x.cr2\nusage: rawdump"},
};

TEST_P(RawdumpCommandLine, StatusAndTexts) {
    const CommandLineCase& row = GetParam();
    const ToolRun run = runRawdump(row.arguments);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.output.compare(0, row.output.size(), row.output), 0) << run.output;
    if (row.output.empty()) {
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.errors.compare(0, row.errors.size(), row.errors), 0) << run.errors;
    if (row.errors.empty()) {
        EXPECT_EQ(run.errors, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RawdumpCommandLine, ::testing::ValuesIn(kCommandLine),
                         [](const ::testing::TestParamInfo<CommandLineCase>& row) {
                             return std::string(row.param.name);
                         });

// Printed lines that cannot be written (standard output on a full disk) fail the run with 5
// and the reason on standard error, whatever the run gave otherwise; the picture is still
// written.
struct FullOutputCase {
    const char* name;
    std::string arguments; // "{sample}" the EOS 30D sample, "{tmp}" the temporary folder
    bool needsSample;
};

void PrintTo(const FullOutputCase& row, std::ostream* out) { *out << row.name; }

class RawdumpFullOutput : public ::testing::TestWithParam<FullOutputCase> {};

const FullOutputCase kFullOutputs[] = {
    {"help", "--help", false},
    {"file_does_not_open", "'{tmp}/no-such-file.cr2'", false},
    {"identification", "'{sample}'", true},
    {"identification_and_picture", "--pgm '{tmp}/full-output.pgm' '{sample}'", true},
};

TEST_P(RawdumpFullOutput, FailsWithTheReason) {
    const FullOutputCase& row = GetParam();
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full not available";
    const std::string sample = samples() + "/" + k30d;
    if (row.needsSample && ::access(sample.c_str(), R_OK) != 0)
        GTEST_SKIP() << "sample folder missing";
    const std::string tmp = ::testing::TempDir();
    std::string arguments = row.arguments;
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"{sample}", sample},
                                       std::pair<std::string, std::string>{"{tmp}", tmp}})
        for (std::size_t at = arguments.find(field); at != std::string::npos;
             at = arguments.find(field))
            arguments.replace(at, field.size(), value);
    const ToolRun run = runRawdump(arguments, "", "/dev/full");
    EXPECT_EQ(run.status, 5);
    // The reason in words, not the C library's "write error".
    EXPECT_EQ(run.errors, "rawdump: cannot write the standard output: no space left on the disk\n");
    if (arguments.find("--pgm") != std::string::npos) {
        unsigned width = 0, height = 0;
        std::size_t data = 0;
        EXPECT_TRUE(pgmHeader(readAll(tmp + "/full-output.pgm"), width, height, data));
        std::remove((tmp + "/full-output.pgm").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RawdumpFullOutput, ::testing::ValuesIn(kFullOutputs),
                         [](const ::testing::TestParamInfo<FullOutputCase>& row) {
                             return std::string(row.param.name);
                         });

// Standard output that refuses every write with EINVAL (an epoll descriptor, which has no write):
// the run fails with 5 and says what the system said, an invalid argument, not a name refused.
TEST(Rawdump, OutputRefusedWithAnInvalidArgumentSaysSo) {
    const std::string errorsPath =
        ::testing::TempDir() + "/rawdump-einval-" + std::to_string(::getpid()) + ".err";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int refusing = ::epoll_create1(0);
        const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (refusing < 0 || errors < 0 || ::dup2(refusing, STDOUT_FILENO) < 0 ||
            ::dup2(errors, STDERR_FILENO) < 0)
            ::_exit(99);
        ::execl(RAWDUMP_PATH, "rawdump", "--help", static_cast<char*>(nullptr));
        ::_exit(98);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(fileText(errorsPath), "rawdump: cannot write the standard output: invalid argument\n");
    std::remove(errorsPath.c_str());
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class RawdumpHostileMake : public ::testing::TestWithParam<rawtest::DeclaredMakeCase> {};

// A file whose make holds a line break, an escape sequence, bytes that are no UTF-8 or 200,000
// characters does not open; its error= line is the whole output: one short printable line.
TEST_P(RawdumpHostileMake, ErrorIsOneShortLine) {
    const std::string path = ::testing::TempDir() + "/hostile-make-" + std::to_string(::getpid()) +
                             "-" + GetParam().name + ".tif";
    writeFile(path, rawtest::tiffWithMake(GetParam().make));
    const ToolRun run = runRawdump("'" + path + "'");
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.output.rfind("error=TIFF file from \"", 0), 0u) << run.output;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_EQ(rawtest::lineFault(run.output.substr(0, run.output.size() - 1), 120), "")
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Files, RawdumpHostileMake,
                         ::testing::ValuesIn(rawtest::declaredMakeCases()),
                         [](const ::testing::TestParamInfo<rawtest::DeclaredMakeCase>& row) {
                             return std::string(row.param.name);
                         });

// The texts of a file that opens are printed with escapes, each on its own line.
TEST(Rawdump, TextsOfTheFileAreEscaped) {
    rawtest::DngSpec spec;
    std::vector<std::uint8_t> bytes = rawtest::buildDng(spec).bytes;
    // The make "Synthetic" becomes "Syn\nh\x1b" plus a byte that is no UTF-8, at the same length.
    const std::string make("Synthetic", 10);
    const auto at = std::search(bytes.begin(), bytes.end(), make.begin(), make.end());
    ASSERT_NE(at, bytes.end());
    const std::string hostile("Syn\nh\x1b\xff" "ic", 10);
    std::copy(hostile.begin(), hostile.end(), at);
    const std::string path =
        ::testing::TempDir() + "/escaped-make-" + std::to_string(::getpid()) + ".dng";
    writeFile(path, bytes);
    const ToolRun run = runRawdump("'" + path + "'");
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("make=Syn\\nh\\x1b\\xffic\nmodel=Test Body\n", 0), 0u)
        << run.output;
}

// The help names both options and every key that a run prints, and each exit status.
TEST(Rawdump, HelpExplainsEveryKey) {
    const ToolRun help = runRawdump("--help");
    ASSERT_EQ(help.status, 0);
    for (const char* text :
         {"--pgm OUT.pgm", "--frame-pgm OUT.pgm", "-h, --help", "\n  --  ", "0 success",
          "1 FILE does not open", "2 usage error", "3 FILE does not decode",
          "4 the PGM cannot be written", "5 standard output cannot be written"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    if (::access((samples() + "/" + k30d).c_str(), R_OK) != 0)
        GTEST_SKIP() << "sample folder missing";
    const DumpResult run = rawdump("--pgm /dev/null '" + samples() + "/" + k30d + "'");
    ASSERT_EQ(run.status, 0);
    ASSERT_GT(run.keys.size(), 20u);
    for (const auto& entry : run.keys)
        EXPECT_NE(help.output.find(entry.first), std::string::npos) << entry.first;
    for (const char* key : {"error", "unpackError"})
        EXPECT_NE(help.output.find(key), std::string::npos) << key;
}

} // namespace
