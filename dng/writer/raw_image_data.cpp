#include "raw_image_data.h"

#include "deflate_fp.h"
#include "ljpeg_encoder.h"

#include "dng/dng_abort_sniffer.h"
#include "dng/dng_area_task.h"
#include "dng/dng_exceptions.h"
#include "dng/dng_host.h"
#include "dng/dng_image.h"
#include "dng/dng_simple_image.h"
#include "dng/dng_stream.h"
#include "dng/dng_tag_types.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <typeinfo>

namespace dng_detail {

namespace {

// Compresses every tile of the image into its own byte vector. Tiles are independent, so the
// host may run groups of them on several threads; each thread has its own encoder and sample
// buffer (indexed by thread), and the output of a tile depends on nothing but its samples.
class TileCompressTask : public dng_area_task {
public:
    TileCompressTask(const dng_image& image, const RawImageLayout& layout,
                     std::vector<std::vector<std::uint8_t>>& tiles)
        : dng_area_task(0x7FFFFFFF, dng_point(static_cast<std::int32_t>(layout.unitHeight),
                                              static_cast<std::int32_t>(layout.unitWidth))),
          m_image(image), m_layout(layout), m_tiles(tiles) {
        // Only a plain dng_simple_image: a derived image may deliver its samples otherwise.
        const auto* simple = typeid(image) == typeid(dng_simple_image)
                                 ? static_cast<const dng_simple_image*>(&image)
                                 : nullptr;
        if (simple != nullptr && layout.compression == RawCompression::LosslessJpeg &&
            image.PixelType() == ttShort && image.Planes() == 1) {
            simple->GetPixelBuffer(m_direct);
            if (!(m_direct.fArea == image.Bounds()))
                m_direct.fData = nullptr;
        }
    }

    void Start(std::uint32_t threadCount, const dng_point&, dng_memory_allocator*,
               dng_abort_sniffer*) override {
        m_threads.clear();
        m_threads.resize(threadCount);
    }

    void Process(std::uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer*) override {
        PerThread& mine = m_threads.at(threadIndex);
        const dng_rect& bounds = m_image.Bounds();
        const auto row = static_cast<std::uint32_t>(tile.t - bounds.t) / m_layout.unitHeight;
        const auto col = static_cast<std::uint32_t>(tile.l - bounds.l) / m_layout.unitWidth;
        const std::size_t index = static_cast<std::size_t>(row) * m_layout.unitsAcross + col;
        std::vector<std::uint8_t>& out = m_emit ? mine.tile : m_tiles.at(index);
        compress(mine, tile, out);
        if (m_emit)
            m_emit(index, out);
    }

    // Hands each tile to `emit` as soon as it is compressed instead of keeping it; only for a
    // task run on one thread, which compresses the tiles in order.
    void emitEachTile(std::function<void(std::size_t, const std::vector<std::uint8_t>&)> emit) {
        m_emit = std::move(emit);
    }

private:
    struct PerThread {
        LjpegEncoder ljpeg;
        DeflateFpEncoder deflate;
        // Samples of the current tile; 4-byte aligned through the allocator of std::vector.
        std::vector<std::uint8_t> samples;
        std::vector<std::uint8_t> tile; // the compressed tile, when tiles are emitted
    };

    void compress(PerThread& mine, const dng_rect& tile, std::vector<std::uint8_t>& out) {
        // Tiles are always full size (padded); a strip ends with the image.
        const std::uint32_t codedWidth = m_layout.unitWidth;
        const std::uint32_t codedHeight = m_layout.tiled ? m_layout.unitHeight : tile.H();

        const std::uint32_t width = tile.W();
        const std::uint32_t height = tile.H();
        out.clear();
        if (m_direct.fData != nullptr) {
            // 16-bit samples held in one block are encoded where they lie.
            mine.ljpeg.encode(m_direct.ConstPixel_uint16(tile.t, tile.l, 0), m_direct.fRowStep,
                              width, height, codedWidth, codedHeight, 16, out);
            return;
        }
        const std::size_t bytes = static_cast<std::size_t>(width) * height * m_image.PixelSize();
        if (mine.samples.size() < bytes)
            mine.samples.resize(bytes);
        dng_pixel_buffer buffer(tile, 0, 1, m_image.PixelType(), pcInterleaved, mine.samples.data());
        m_image.Get(buffer);

        if (m_layout.compression == RawCompression::LosslessJpeg) {
            mine.ljpeg.encode(reinterpret_cast<const std::uint16_t*>(mine.samples.data()), width,
                              width, height, codedWidth, codedHeight, 16, out);
        } else {
            mine.deflate.encode(reinterpret_cast<const float*>(mine.samples.data()), width, width,
                                height, codedWidth, codedHeight, out);
        }
    }

    const dng_image& m_image;
    const RawImageLayout& m_layout;
    std::vector<std::vector<std::uint8_t>>& m_tiles;
    std::vector<PerThread> m_threads;
    // The samples of a one-block 16-bit image, read in place; no data otherwise.
    dng_pixel_buffer m_direct;
    std::function<void(std::size_t, const std::vector<std::uint8_t>&)> m_emit;
};

std::uint32_t checkedOffset(dng_stream& stream) {
    stream.PadAlign2();
    const std::uint64_t position = stream.Position();
    if (position > std::numeric_limits<std::uint32_t>::max())
        ThrowException(dng_error_image_too_big_tiff);
    return static_cast<std::uint32_t>(position);
}

bool hostIsLittleEndian() {
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Puts `count` samples of `size` bytes in the stream's byte order.
void putSamples(dng_stream& stream, const std::uint8_t* data, std::size_t count, std::uint32_t size,
                std::vector<std::uint8_t>& swapped) {
    const std::size_t bytes = count * size;
    if (stream.LittleEndian() == hostIsLittleEndian() || size == 1) {
        stream.Put(data, static_cast<std::uint32_t>(bytes));
        return;
    }
    swapped.resize(bytes);
    for (std::size_t i = 0; i < count; ++i)
        for (std::uint32_t b = 0; b < size; ++b)
            swapped[i * size + b] = data[i * size + size - 1 - b];
    stream.Put(swapped.data(), static_cast<std::uint32_t>(bytes));
}

} // namespace

RawImageLayout planRawImage(const dng_image& image, RawCompression compression) {
    RawImageLayout layout;
    layout.compression = compression;
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    if (width == 0 || height == 0)
        ThrowProgramError("Empty raw image");
    if (compression == RawCompression::None) {
        // Strips of about 256 KiB: large enough for fast I/O, small enough for readers that
        // load one strip at a time.
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * image.PixelSize();
        layout.unitWidth = width;
        layout.unitHeight = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>((256 * 1024) / rowBytes, 1, height));
    } else if (width >= kRawTileSize) {
        layout.tiled = true;
        layout.unitWidth = kRawTileSize;
        layout.unitHeight = kRawTileSize;
    } else {
        layout.unitWidth = width;
        layout.unitHeight = std::min(kRawTileSize, height);
    }
    layout.unitsAcross = (width + layout.unitWidth - 1) / layout.unitWidth;
    layout.unitsDown = (height + layout.unitHeight - 1) / layout.unitHeight;
    const std::size_t units = static_cast<std::size_t>(layout.unitsAcross) * layout.unitsDown;
    layout.offsets.assign(units, 0);
    layout.byteCounts.assign(units, 0);
    return layout;
}

void writeRawImageData(dng_host& host, dng_stream& stream, const dng_image& image,
                       RawImageLayout& layout) {
    const dng_rect bounds = image.Bounds();
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    const std::uint32_t pixelSize = image.PixelSize();

    if (layout.compression == RawCompression::None) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelSize;
        std::vector<std::uint8_t> rows;
        std::vector<std::uint8_t> swapped;
        std::size_t index = 0;
        for (std::uint32_t top = 0; top < height; top += layout.unitHeight, ++index) {
            host.SniffForAbort();
            const std::uint32_t count = std::min(layout.unitHeight, height - top);
            const dng_rect strip(bounds.t + static_cast<std::int32_t>(top), bounds.l,
                                 bounds.t + static_cast<std::int32_t>(top + count), bounds.r);
            rows.resize(rowBytes * count);
            dng_pixel_buffer buffer(strip, 0, 1, image.PixelType(), pcInterleaved, rows.data());
            image.Get(buffer);
            layout.offsets.at(index) = checkedOffset(stream);
            putSamples(stream, rows.data(), static_cast<std::size_t>(width) * count, pixelSize, swapped);
            layout.byteCounts.at(index) = static_cast<std::uint32_t>(rows.size());
        }
        return;
    }

    const auto putTile = [&](std::size_t i, const std::vector<std::uint8_t>& tile) {
        if (tile.empty())
            ThrowProgramError("A raw tile was not compressed");
        if (tile.size() > std::numeric_limits<std::uint32_t>::max())
            ThrowException(dng_error_image_too_big_tiff);
        layout.offsets[i] = checkedOffset(stream);
        stream.Put(tile.data(), static_cast<std::uint32_t>(tile.size()));
        layout.byteCounts[i] = static_cast<std::uint32_t>(tile.size());
    };

    std::vector<std::vector<std::uint8_t>> tiles(layout.offsets.size());
    TileCompressTask task(image, layout, tiles);
    if (host.PerformAreaTaskThreads() <= 1) {
        // One thread compresses the tiles in file order: each goes to the stream at once, so
        // only one compressed tile is held at a time.
        task.emitEachTile(putTile);
        dng_area_task::Perform(task, bounds, &host.Allocator(), host.Sniffer());
        return;
    }
    host.PerformAreaTask(task, bounds);

    for (std::size_t i = 0; i < tiles.size(); ++i)
        putTile(i, tiles[i]);
}

} // namespace dng_detail
