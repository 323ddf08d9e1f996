// rawdump: prints what the raw library identifies in a file as key=value lines, and optionally
// writes the decoded visible area (--pgm) or whole frame (--frame-pgm) as a 16-bit binary PGM with
// big-endian samples. --help explains the options, the keys and the exit statuses.

#include "raw/declared_text.h"
#include "raw/kavorin.h"
#include "standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kExitOpenFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDecodeFailed = 3;
constexpr int kExitWriteFailed = 4;
constexpr int kExitOutputFailed = 5;

// The exit statuses and what they mean: the one list the help is built from.
struct ExitStatus {
    int code;
    const char* meaning;
};
const ExitStatus kExitStatuses[] = {
    {0, "success"},
    {kExitOpenFailed, "FILE does not open"},
    {kExitUsage, "usage error"},
    {kExitDecodeFailed, "FILE does not decode"},
    {kExitWriteFailed, "the PGM cannot be written (the reason goes to standard error)"},
    {kExitOutputFailed, "standard output cannot be written, whatever else happened (the reason "
                        "goes to standard error)"},
};

const char kSynopsis[] = "usage: rawdump [--pgm OUT.pgm | --frame-pgm OUT.pgm] [--] FILE\n"
                         "       rawdump --help\n";

const char kHelp[] =
    "\nPrints what the raw library identifies in FILE, one key=value line each, in this order:\n"
    "  error            why FILE does not open (then nothing else is printed)\n"
    "  make, model      the camera's make and model texts\n"
    "  bodySerial, internalSerial   the body's serial number and the camera's internal one\n"
    "  software         the firmware or program text\n"
    "                   (these five as the file gives them, but with control characters and bytes\n"
    "                   that are no UTF-8 shown as escapes such as \\n, \\x1b and \\xff)\n"
    "  colorCount       1 for a monochrome sensor, 3 for RGB\n"
    "  mosaicCode       0 no mosaic, 9 X-Trans, Bayer: 1000 + 64 c(0,0) + 16 c(0,1) + 4 c(1,0)\n"
    "                   + c(1,1) with the colours c of the top left 2 x 2 sites (RGGB: 1030)\n"
    "  frameColumns, frameRows      size of the whole frame in samples, margins included\n"
    "  visibleLeft, visibleTop, visibleColumns, visibleRows   the visible area in the frame\n"
    "  colors           the colours of the frame's top left 2 x 2 sites, row by row (0 red,\n"
    "                   1 green, 2 blue, 3 the second green; all 0 without a mosaic)\n"
    "  orientationCode  0 upright, 3 turn by 180 degrees, 5 by 90 counter-clockwise, 6 by 90\n"
    "                   clockwise\n"
    "  exposureSeconds, apertureFNumber   exposure time in seconds and the f-number\n"
    "  shotTime         the camera's date and time, YYYY-MM-DD HH:MM:SS (empty: none)\n"
    "  thumbKind, thumbSize         the embedded preview: kind (0 none, 1 JPEG), size in bytes\n"
    "  unpackError      why the samples do not decode (with --pgm or --frame-pgm only)\n"
    "  blackBase        the black level common to all samples (complete only after a decode)\n"
    "  blackPattern     what colours 0 to 3 add to blackBase, then the rows and the columns\n"
    "                   of the black pattern\n"
    "  sampleMaximum, linearMaximum the largest sample value; the end of the linear range\n"
    "                   (0: the file gives none)\n"
    "\nOptions:\n"
    "  --pgm OUT.pgm        decode FILE and write its visible area to OUT.pgm\n"
    "  --frame-pgm OUT.pgm  decode FILE and write its whole frame to OUT.pgm\n"
    "                       (a 16-bit binary PGM, big-endian samples)\n"
    "  -h, --help           print this help and exit\n"
    "  --                   end of the options: the next argument is FILE, even one that starts\n"
    "                       with -\n";

void printHelp() {
    std::cout << kSynopsis << kHelp << "\nExit status:\n";
    for (const ExitStatus& status : kExitStatuses)
        std::cout << "  " << status.code << " " << status.meaning << "\n";
}

int usageError(const std::string& message) {
    std::cerr << "rawdump: " << message << "\n"
              << kSynopsis << "Try 'rawdump --help' for more information.\n";
    return kExitUsage;
}

std::string dateText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Writes the PGM; false, with errno telling why, when the file cannot be created or written.
bool writePgm(const std::string& path, const Kavorin& raw, unsigned top, unsigned left,
              unsigned rows, unsigned columns) {
    errno = 0;
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    out << "P5\n" << columns << ' ' << rows << "\n65535\n";
    std::vector<unsigned char> line(std::size_t(columns) * 2);
    const std::size_t pitch = raw.frameRowBytes / 2;
    for (unsigned y = 0; y < rows; ++y) {
        const std::uint16_t* row = raw.frameSamples + std::size_t(top + y) * pitch + left;
        for (unsigned x = 0; x < columns; ++x) {
            line[2 * x] = static_cast<unsigned char>(row[x] >> 8);
            line[2 * x + 1] = static_cast<unsigned char>(row[x] & 0xFF);
        }
        out.write(reinterpret_cast<const char*>(line.data()), static_cast<std::streamsize>(line.size()));
    }
    // Closing writes the last buffered bytes, which can fail too (a full disk).
    out.close();
    return !out.fail();
}

// Prints what the library identifies in the FILE of the command line and writes its PGM;
// returns the exit status.
int dump(int argc, char** argv) {
    std::string pgm;
    bool wholeFrame = false;
    std::string file;
    bool haveFile = false;
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (filesOnly || argument == "-" || argument.empty() || argument[0] != '-') {
            if (haveFile)
                return usageError("more than one FILE given");
            file = argument;
            haveFile = true;
        } else if (argument == "--") {
            filesOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            printHelp();
            return 0;
        } else if (argument == "--pgm" || argument == "--frame-pgm") {
            // A missing value, or another option in its place, is not taken as the value.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
                return usageError(argument + " needs a file name");
            if (!pgm.empty())
                return usageError("only one of --pgm and --frame-pgm may be given");
            wholeFrame = argument == "--frame-pgm";
            pgm = argv[++i];
        } else {
            return usageError("unknown option " + argument);
        }
    }
    if (!haveFile)
        return usageError("no FILE given");

    Kavorin raw;
    if (raw.open_file(file.c_str()) != 0) {
        std::cout << "error=" << raw.lastError() << "\n";
        return kExitOpenFailed;
    }
    // The texts are the file's own: shown with escapes for control characters and bytes that are
    // no UTF-8, so each stays one line whatever the file holds.
    std::cout << "make=" << raw::declaredText(raw.makeText, 0) << "\n"
              << "model=" << raw::declaredText(raw.modelText, 0) << "\n"
              << "bodySerial=" << raw::declaredText(raw.bodySerialText, 0) << "\n"
              << "internalSerial=" << raw::declaredText(raw.internalSerialText, 0) << "\n"
              << "software=" << raw::declaredText(raw.softwareText, 0) << "\n"
              << "colorCount=" << raw.colorCount << "\n"
              << "mosaicCode=" << raw.mosaicCode << "\n"
              << "frameColumns=" << raw.frameColumns << "\n"
              << "frameRows=" << raw.frameRows << "\n"
              << "visibleLeft=" << raw.visibleLeft << "\n"
              << "visibleTop=" << raw.visibleTop << "\n"
              << "visibleColumns=" << raw.visibleColumns << "\n"
              << "visibleRows=" << raw.visibleRows << "\n";
    std::cout << "colors=";
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            std::cout << raw.COLOR(r, c);
    std::cout << "\n";
    std::cout << "orientationCode=" << raw.orientationCode << "\n"
              << "exposureSeconds=" << raw.exposureSeconds << "\n"
              << "apertureFNumber=" << raw.apertureFNumber << "\n"
              << "shotTime=" << (raw.shotTimeSeconds != 0 ? dateText(raw.shotTimeSeconds) : "") << "\n"
              << "thumbKind=" << raw.thumbKind << "\n"
              << "thumbSize=" << raw.thumbSize << "\n";

    int status = 0;
    if (!pgm.empty()) {
        if (raw.unpack() != 0) {
            std::cout << "unpackError=" << raw.lastError() << "\n";
            status = kExitDecodeFailed;
        } else {
            const bool written =
                wholeFrame ? writePgm(pgm, raw, 0, 0, raw.frameRows, raw.frameColumns)
                           : writePgm(pgm, raw, raw.visibleTop, raw.visibleLeft, raw.visibleRows,
                                      raw.visibleColumns);
            if (!written) {
                // Creating OUT.pgm makes a name: a missing folder or a name the disk refuses
                // is said as such.
                std::cerr << "rawdump: cannot write " << pgm << ": "
                          << (errno != 0 ? platform::nameErrorText(errno) : "write error")
                          << "\n";
                status = kExitWriteFailed;
            }
        }
    }
    // The level fields are complete after an unpack (some come from the decoded samples).
    std::cout << "blackBase=" << raw.blackBase << "\n" << "blackPattern=";
    for (int k = 0; k < 6; ++k)
        std::cout << (k ? " " : "") << raw.blackPattern[k];
    std::cout << "\n"
              << "sampleMaximum=" << raw.sampleMaximum << "\n"
              << "linearMaximum=" << raw.linearMaximum << "\n";
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which is reported with
    // exit status 4 or 5, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    StandardOutput output;
    std::streambuf* const previous = std::cout.rdbuf(&output);
    const int status = dump(argc, argv);
    std::cout.rdbuf(previous);
    return closeStandardOutput("rawdump", output) ? status : kExitOutputFailed;
}
