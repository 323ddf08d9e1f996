// Bytes read to classify each file: every real sample and a 24-megapixel NEF, PEF, ARW, RAF and
// DNG written by the test-side generators, each opened as the metadata pass opens it
// (Kavorin::open_file with an EXIF callback that reads every tag's value, no decode). Prints the file size, the bytes read and their share of the
// file, against the target of at most 1 MiB, or at most 3 % of a file that keeps metadata past
// its first MiB. The generated files are written to a folder (kept with --keep DIR, for the
// analysis benchmark's folder).
//
//   classify_bytes [--keep DIR] [FILE ...]

#include "raw/kavorin.h"

#include "support/raf_builder.h"
#include "support/synthetic_dng.h"
#include "synth/synthetic_raw.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Generated {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Generated> generateFiles(const std::string& samples) {
    std::vector<Generated> files;
    const auto d7100 = synth::readBinaryFile(samples + "/nef_nikon_d7100_truncated_imagemeta.nef");
    const auto a55 = synth::readBinaryFile(samples + "/arw_sony_slt-a55v_truncated_imagemeta.arw");
    // The A55's embedded preview JPEG serves as the PEF's and the tiled ARW's preview.
    const std::vector<std::uint8_t> jpeg(a55.begin() + 163891, a55.begin() + 163891 + 1129868);
    files.push_back({"synthetic_d7100_lossless14.NEF", synth::makeNef(d7100, synth::NefKind::Lossless14, 7).bytes});
    files.push_back({"synthetic_k1_huffman14.PEF",
                     synth::makePef(synth::PefKind::Huffman14MakerTable, 6016, 4000, 11, jpeg).bytes});
    files.push_back({"synthetic_lossless_tiles14.ARW", synth::makeArwLosslessTiles(6000, 4000, 14, 5, jpeg).bytes});
    files.push_back({"synthetic_a55_compressed.ARW", synth::makeArwCompressed(a55, 1).bytes});
    const rawtest::RafBody xt2 = rawtest::xt2Body(6000, 4000);
    files.push_back({"synthetic_xt2_words16.RAF",
                     rawtest::buildRaf(xt2, rawtest::randomFrame(std::size_t(6000) * 4000, 14, 3))});
    rawtest::DngSpec dng;
    dng.width = 6000;
    dng.height = 4000;
    dng.bits = 14;
    dng.lossless = true;
    dng.tileWidth = 256;
    dng.tileHeight = 256;
    dng.smooth = true;
    files.push_back({"synthetic_lossless_tiles14.DNG", rawtest::buildDng(dng).bytes});
    return files;
}

std::vector<std::string> samplePaths(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && name != "MANIFEST.md" && name != "SHA256SUMS")
                paths.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Reads the value of every tag as the program's tag store does: count values of the type's size,
// for counts up to 65536.
void readEveryValue(void*, int, int type, int count, unsigned, Kavorin_abstract_datastream* stream,
                    std::int64_t) {
    static const std::size_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    if (count < 1 || count > 65536 || type < 1 || type > 12)
        return;
    std::vector<std::uint8_t> value(std::size_t(count) * kTypeBytes[type]);
    stream->read(value.data(), 1, value.size());
}

void classify(const std::string& path) {
    Kavorin raw;
    raw.set_exifparser_handler(&readEveryValue, nullptr);
    const int result = raw.open_file(path.c_str());
    const double size = double(raw.source_size());
    const double read = double(raw.source_bytes_read());
    const double share = size > 0 ? 100.0 * read / size : 0.0;
    const bool met = read <= 1048576.0 || share <= 3.0;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::string what = result == 0 ? std::string(raw.makeText) + " " + raw.modelText + ", " +
                                         std::to_string(raw.frameColumns) + " x " + std::to_string(raw.frameRows)
                                   : std::string("open failed: ") + raw.lastError();
    std::printf("| %-48s | %12.0f | %10.0f | %6.2f %% | %-3s | %s |\n", name.c_str(), size, read, share,
                met ? "yes" : "NO", what.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::string keep;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
            paths.push_back(arg);
    }
    std::string folder = keep;
    if (paths.empty()) {
        const std::string samples = synth::samplesDir(ORVANE_SAMPLES_DIR);
        paths = samplePaths(samples);
        if (folder.empty()) {
            char pattern[] = "/tmp/classify_bytes-XXXXXX";
            if (::mkdtemp(pattern) == nullptr)
                return 1;
            folder = pattern;
        }
        try {
            for (const Generated& g : generateFiles(samples)) {
                synth::writeBinaryFile(folder + "/" + g.name, g.bytes);
                paths.push_back(folder + "/" + g.name);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot generate the synthetic files: %s\n", e.what());
            return 1;
        }
    }
    std::printf("| %-48s | %12s | %10s | %8s | %-3s | %s |\n", "file", "size", "read", "share", "met",
                "classified as");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(14, '-').c_str(),
                std::string(12, '-').c_str(), std::string(10, '-').c_str(), std::string(5, '-').c_str(),
                std::string(15, '-').c_str());
    for (const std::string& path : paths)
        classify(path);
    if (keep.empty() && !folder.empty())
        for (const std::string& path : paths)
            if (path.rfind(folder + "/", 0) == 0)
                std::remove(path.c_str());
    if (keep.empty() && !folder.empty())
        ::rmdir(folder.c_str());
    return 0;
}
