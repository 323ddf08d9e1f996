#pragma once
// Test-side writer of synthetic Fujifilm RAF files in the layouts real bodies write: the 160-byte
// header, an embedded JPEG preview carrying the camera's EXIF, the big-endian metadata directory
// and the raw section (a small TIFF whose sub-directory 0xF000 locates the samples). Pure functions.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rawtest {

// How the raw section stores its samples.
enum class RafSamples {
    Words16LE,  // one little-endian 16-bit word per sample (X-Trans II/III bodies, GFX)
    Packed12,   // 12-bit samples, two in three bytes, low bits first (X-Trans I bodies)
    Compressed, // Fujifilm's lossless compressed stream, supplied ready-made
};

struct RafBody {
    std::string model;    // header camera name, EXIF Model, e.g. "X-T2"
    std::string cameraId; // 8 characters at header offset 20
    std::uint16_t frameColumns = 0, frameRows = 0; // 0x100 and 0xF001/0xF002: whole frame
    std::uint16_t imageColumns = 0, imageRows = 0; // 0x121: the image dcraw keeps
    std::uint16_t cropTop = 0, cropLeft = 0, cropColumns = 0, cropRows = 0; // 0x110 / 0x111
    int bits = 14;                                 // 0xF003
    RafSamples samples = RafSamples::Words16LE;
    bool xtrans = true;
    // Colour (0 red, 1 green, 2 blue) of each position of the 6 x 6 tile anchored at frame row 0,
    // column 0, row-major. The file's 0x131 tag lists the same tile from the last position back.
    std::array<std::uint8_t, 36> xtransTile{};
    // Colour of the 2 x 2 tile at the frame origin (Bayer bodies), row-major.
    std::array<std::uint8_t, 4> bayerTile{};
    // 0xF00A black levels: 36 (6 x 6, X-Trans) or 4 (2 x 2, Bayer) values in tile order, or none.
    std::vector<std::uint32_t> black;
    std::uint16_t orientation = 1;
    std::string bodySerial = "81A12345";
    std::string internalSerial = "FF02B1234567     Y5412345 2018:03:01 B32330305D6B";
    std::string dateTimeOriginal = "2018:05:19 14:03:27";
    // ExposureTime numerator/denominator and FNumber numerator/denominator.
    std::uint32_t exposure[2] = {1, 250};
    std::uint32_t fNumber[2] = {56, 10};
};

// Real bodies, scaled down to small frames (the tests stay fast); header, tags, tile and sample
// layout as the body writes them.
RafBody xt2Body(std::uint16_t columns, std::uint16_t rows);      // X-Trans III, 14-bit words
RafBody xt3Body(std::uint16_t columns, std::uint16_t rows);      // X-Trans IV, 14-bit words
RafBody xe2Body(std::uint16_t columns, std::uint16_t rows);      // X-Trans II, 14-bit words
RafBody xpro1Body(std::uint16_t columns, std::uint16_t rows);    // X-Trans I, 12-bit packed
RafBody gfx50sBody(std::uint16_t columns, std::uint16_t rows);   // Bayer, 14-bit words

// The colour of frame position (row, column) under the body's tile.
int bodyColor(const RafBody& body, unsigned row, unsigned column);

// A RAF whose raw section holds frame (frameRows x frameColumns samples, row-major) stored as
// body.samples says (Words16LE or Packed12).
std::vector<std::uint8_t> buildRaf(const RafBody& body, const std::vector<std::uint16_t>& frame);

// A RAF whose raw section holds the given payload bytes as the strip (a compressed stream).
std::vector<std::uint8_t> buildRafWithPayload(const RafBody& body,
                                              const std::vector<std::uint8_t>& payload);

// A baseline grey JPEG of the given size with an APP1 EXIF segment right after its start marker.
std::vector<std::uint8_t> buildExifJpeg(const RafBody& body, int width, int height);

// Seeded pseudo-random frame whose values stay within bits.
std::vector<std::uint16_t> randomFrame(std::size_t count, int bits, std::uint32_t seed);

} // namespace rawtest
