// rawdump: prints what the raw library identifies in a file as key=value lines, and optionally
// writes the decoded visible area (--pgm) or whole frame (--frame-pgm) as a 16-bit binary PGM with
// big-endian samples. Exit status: 0 success, 1 the file does not open, 2 it does not decode.

#include "raw/kavorin.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: rawdump [--pgm OUT.pgm | --frame-pgm OUT.pgm] FILE\n";
    return 64;
}

std::string dateText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

bool writePgm(const std::string& path, const Kavorin& raw, unsigned top, unsigned left,
              unsigned rows, unsigned columns) {
    std::ofstream out(path, std::ios::binary);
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
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    std::string pgm;
    bool wholeFrame = false;
    int i = 1;
    if (i < argc && (std::strcmp(argv[i], "--pgm") == 0 || std::strcmp(argv[i], "--frame-pgm") == 0)) {
        wholeFrame = std::strcmp(argv[i], "--frame-pgm") == 0;
        if (i + 1 >= argc)
            return usage();
        pgm = argv[i + 1];
        i += 2;
    }
    if (i + 1 != argc)
        return usage();

    Kavorin raw;
    if (raw.open_file(argv[i]) != 0) {
        std::cout << "error=" << raw.lastError() << "\n";
        return 1;
    }
    std::cout << "make=" << raw.makeText << "\n"
              << "model=" << raw.modelText << "\n"
              << "bodySerial=" << raw.bodySerialText << "\n"
              << "internalSerial=" << raw.internalSerialText << "\n"
              << "software=" << raw.softwareText << "\n"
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
            status = 2;
        } else if (wholeFrame) {
            writePgm(pgm, raw, 0, 0, raw.frameRows, raw.frameColumns);
        } else {
            writePgm(pgm, raw, raw.visibleTop, raw.visibleLeft, raw.visibleRows, raw.visibleColumns);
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
