/*
 * Builds and runs frame decoders for images stored as strips or tiles. stripJobs cuts a strip list
 * into TileJobs, and uncompressedStripDecoder picks the sample packing for uncompressed strips.
 * TiledFrameDecoder checks its jobs when built, checks tile headers when decode runs, decodes into
 * the frame and then maps every sample through an optional linearization table.
 */
#include "raw/format/tiled_frame_decoder.h"

#include "raw/format/block_checks.h"
#include "raw/format/tiff_metadata.h"

#include "platform/parallel_for.h"

namespace raw {

TiledFrameDecoder::TiledFrameDecoder(std::vector<TileJob> tiles, TileCodec codec,
                                     std::vector<std::uint16_t> linearization, const char* format)
    : m_tiles(std::move(tiles)), m_codec(codec), m_linearization(std::move(linearization)),
      m_format(format) {
    checkTileJobs(m_tiles, m_codec, format);
}

void TiledFrameDecoder::decode(RawFrame& frame, unsigned maxThreads) {
    checkTileHeaders(m_tiles, m_codec, m_format);
    decodeTiles(m_tiles, m_codec, frame, maxThreads);
    if (m_linearization.empty())
        return;
    // Values past the end of the table take its last entry.
    const std::size_t last = m_linearization.size() - 1;
    // With 4096 entries, a sample of 5000 reads table[4095]. Rows are mapped independently, so
    // parallelFor may give them to separate threads; with an empty table the samples were left as
    // decoded above.
    const std::uint16_t* table = m_linearization.data();
    platform::parallelFor(
        frame.height,
        [&](std::size_t y) {
            std::uint16_t* row = frame.row(static_cast<std::uint32_t>(y));
            for (std::uint32_t x = 0; x < frame.width; ++x)
                row[x] = table[row[x] < last ? row[x] : last];
        },
        maxThreads);
}

std::vector<TileJob> stripJobs(ByteView file, ByteOrder order, const std::vector<std::size_t>& offsets,
                               const std::vector<std::size_t>& sizes, std::uint32_t width,
                               std::uint32_t height, std::uint32_t rowsPerStrip, const char* format) {
    if (width == 0 || height == 0)
        throwCorrupt(std::string(format) + ": empty frame");
    // A RowsPerStrip of 0, or one taller than the frame, makes the whole frame a single strip.
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    // The strip count rounds up: 100 rows at 16 per strip give 7 strips, the last with 4 rows.
    // Offsets beyond that count are ignored.
    const std::size_t needed = (std::size_t(height) + rowsPerStrip - 1) / rowsPerStrip;
    if (offsets.size() < needed || sizes.size() < needed)
        throwCorrupt(std::string(format) + ": " + std::to_string(offsets.size()) + " strips where " +
                     std::to_string(needed) + " are needed");
    std::vector<TileJob> jobs;
    for (std::size_t i = 0; i < needed; ++i) {
        TileJob job;
        job.top = static_cast<std::uint32_t>(i * rowsPerStrip);
        job.left = 0;
        job.width = width;
        job.height = std::min<std::uint32_t>(rowsPerStrip, height - job.top);
        job.data = ByteStream(file.sub(offsets[i], sizes[i]), order);
        jobs.push_back(job);
    }
    return jobs;
}

} // namespace raw

namespace raw {

std::unique_ptr<FrameDecoder> uncompressedStripDecoder(ByteView file, const TiffDirectory& dir,
                                                       std::uint32_t width, std::uint32_t height,
                                                       unsigned bits, const char* format) {
    if (bits < 1 || bits > 16)
        throwUnsupported(std::string(format) + ": " + std::to_string(bits) + " bits per sample");
    const std::vector<DataBlock> strips = stripBlocks(dir);
    if (strips.empty())
        throwCorrupt(std::string(format) + ": no raw strips");
    std::vector<std::size_t> offsets, sizes;
    std::size_t total = 0;
    for (const DataBlock& b : strips) {
        offsets.push_back(b.offset);
        sizes.push_back(b.size);
        total = checkedAdd(total, b.size);
    }
    // When the tag is absent, its value defaults to height, so the frame is one strip.
    const std::uint32_t rowsPerStrip = dir.valueOr(0x0116, height);
    TileCodec codec;
    codec.bits = bits;
    // Samples wider than 8 bits are read as 16-bit words in the directory's byte order when the
    // strips hold at least two bytes per sample; 4000 x 3000 needs 24,000,000 bytes. With fewer
    // bytes, or 8 bits or less, rows are bit-packed high bit first.
    codec.packing = bits > 8 && total >= checkedMul(checkedMul(width, height), 2)
                        ? SamplePacking::Words16
                        : SamplePacking::MsbFirst;
    return std::make_unique<TiledFrameDecoder>(
        stripJobs(file, dir.order, offsets, sizes, width, height, rowsPerStrip, format), codec,
        std::vector<std::uint16_t>(), format);
}

} // namespace raw
