// Writes every synthetic camera file into a folder (for probing outside decoders by hand and
// for the decode benchmark): make_synthetic OUT_DIR [SAMPLES_DIR]
#include "dct_jpeg_encoder.h"
#include "synthetic_raw.h"

#include <iostream>

// Exits with 2 on a usage error and with 1 when reading a sample or building any file throws.
// Otherwise it exits with 0 after all files are written.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_synthetic OUT_DIR [SAMPLES_DIR]\n";
        return 2;
    }
    const std::string outDir = argv[1];
    // Without a second argument, the samples folder comes from synth::samplesDir with a relative
    // default.
    const std::string samples = argc > 2 ? argv[2] : synth::samplesDir("../shared/samples");
    try {
        const auto d7100 = synth::readBinaryFile(samples + "/nef_nikon_d7100_truncated_imagemeta.nef");
        const auto d70 = synth::readBinaryFile(samples + "/nef_nikon_d70_stripped_exiftool.nef");
        const auto a55 = synth::readBinaryFile(samples + "/arw_sony_slt-a55v_truncated_imagemeta.arw");
        std::vector<synth::SyntheticRaw> files;
        using K = synth::NefKind;
        // Every kind listed here is built from the D7100 header with seed 7. Each kind's name goes
        // to stderr before it is built, so a kind that throws shows in the log just before the
        // exception message.
        for (K k : {K::Lossless14, K::Lossy14, K::Lossy14Split, K::Lossless12, K::Unpacked12,
                    K::Unpacked14, K::Packed12})
            { std::cerr << synth::nefKindName(k) << "\n"; files.push_back(synth::makeNef(d7100, k, 7)); }
        for (K k : {K::Lossy12, K::Lossy12Split, K::Lossless12})
            files.push_back(synth::makeNef(d70, k, 70));
        // A fixed byte range of the A55 file is copied out and handed to the PEF and ARW tile
        // builders as their JPEG argument.
        const std::vector<uint8_t> jpeg(a55.begin() + 163891, a55.begin() + 163891 + 1129868);
        using P = synth::PefKind;
        for (P k : {P::Huffman12MakerTable, P::Huffman14MakerTable, P::Huffman12FixedTable,
                    P::Packed12, P::Unpacked16})
            files.push_back(synth::makePef(k, 3936, 2624, 11, jpeg));
        files.push_back(synth::makeArwCompressed(a55, 1));
        files.push_back(synth::makeArwUncompressed(a55, 12, 3));
        files.push_back(synth::makeArwUncompressed(a55, 14, 4));
        files.push_back(synth::makeArwLosslessTiles(6000, 4000, 14, 5, jpeg));
        // The options keep their defaults (12-bit SOF1, 16-bit quantisation values, no restarts)
        // apart from a ramp with step 2. That ramp divides DC by 1 and the highest frequency by 1
        // + 2 * 14 = 29, so the files are lossy.
        synth::DctJpegOptions dct;
        dct.quant = synth::rampQuant(2);
        files.push_back(synth::makeBlackmagicDct(
            synth::readBinaryFile(samples + "/dng_blackmagic_pocket_twelvemonkeys.dng"), dct, 1));
        // Each file is written as NAME.raw, and its name and byte count go to stdout.
        for (const auto& f : files) {
            synth::writeBinaryFile(outDir + "/" + f.name + ".raw", f.bytes);
            if (!f.expected.empty()) {
                std::vector<uint8_t> pgm;
                // The reconstruction is written as a binary PGM with maxval 65535, whose samples
                // take two bytes each, most significant first.
                const std::string head = "P5\n" + std::to_string(f.width) + " " +
                                         std::to_string(f.height) + "\n65535\n";
                pgm.assign(head.begin(), head.end());
                for (uint16_t v : f.expected) {
                    pgm.push_back(static_cast<uint8_t>(v >> 8));
                    pgm.push_back(static_cast<uint8_t>(v));
                }
                synth::writeBinaryFile(outDir + "/" + f.name + ".expected.pgm", pgm);
            }
            std::cout << f.name << " " << f.bytes.size() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
