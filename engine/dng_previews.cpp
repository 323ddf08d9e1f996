#include "dng_previews.h"

#include "records.h"

#include "dng_host.h"
#include "dng_pixel_buffer.h"
#include "dng_preview.h"
#include "dng_simple_image.h"
#include "dng_tag_types.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kMinimumPreviewSide = 128;
constexpr int kThumbnailSide = 256;
constexpr int kMinimumPreviewBytes = 16;

// The compressor and its output, kept outside the function that sets the error jump so that
// their values are well defined after a jump back. libjpeg's standard error handler ends the
// process; leaveEncoder returns to the encoder's caller instead.
struct JpegEncoder {
    jpeg_compress_struct info;
    jpeg_error_mgr errorManager;
    std::jmp_buf jump;
    unsigned char* data = nullptr; // malloc'ed by libjpeg; released by the owner of the encoder
    unsigned long size = 0;

    ~JpegEncoder() { std::free(data); }
};

void leaveEncoder(j_common_ptr info) {
    JpegEncoder* encoder = static_cast<JpegEncoder*>(info->client_data);
    std::longjmp(encoder->jump, 1);
}

// Encodes height rows of width * components bytes (1: grey, 3: RGB) with libjpeg's default
// settings into encoder.data. False when libjpeg reported an error.
bool encodeJpeg(JpegEncoder& encoder, const unsigned char* rows, unsigned width, unsigned height,
                int components) {
    jpeg_compress_struct& info = encoder.info;
    info.err = jpeg_std_error(&encoder.errorManager);
    encoder.errorManager.error_exit = &leaveEncoder;
    info.client_data = &encoder;
    if (setjmp(encoder.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.client_data = &encoder;
    jpeg_mem_dest(&info, &encoder.data, &encoder.size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(width) * std::size_t(components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + std::size_t(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::unique_ptr<dng_memory_block> copyToBlock(dng_host& host, const void* data, std::size_t size) {
    std::unique_ptr<dng_memory_block> block = host.Allocate(size);
    std::memcpy(block->Buffer(), data, size);
    return block;
}

// The picture's rows in grey, one byte per pixel or three equal bytes, without row gaps.
std::vector<unsigned char> greyRows(const QImage& rgb, int components) {
    const int width = rgb.width();
    const int height = rgb.height();
    std::vector<unsigned char> rows(std::size_t(width) * std::size_t(height) *
                                    std::size_t(components));
    unsigned char* out = rows.data();
    for (int y = 0; y < height; ++y) {
        const uchar* in = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x, in += 3) {
            const unsigned char g = greyValue(in[0], in[1], in[2]);
            for (int k = 0; k < components; ++k)
                *out++ = g;
        }
    }
    return rows;
}

} // namespace

void addPreviews(dng_preview_list& previews, const QByteArray& jpeg, int flags, dng_host& host) {
    if (jpeg.size() < kMinimumPreviewBytes)
        return;
    const QImage picture = QImage::fromData(jpeg, "JPEG");
    if (picture.width() < kMinimumPreviewSide || picture.height() < kMinimumPreviewSide)
        return;
    const bool convert = (flags & JobConvertPreview) != 0;
    // A one-plane preview only comes from a conversion; the camera's own JPEG has colour.
    const bool monochrome = convert && (flags & JobMonochromePreview) != 0;
    const int components = monochrome ? 1 : 3;

    auto preview = std::make_unique<dng_jpeg_preview>();
    preview->fPreviewSize = dng_point(picture.height(), picture.width());
    if (monochrome) {
        preview->fPhotometricInterpretation = piBlackIsZero;
    } else {
        preview->fPhotometricInterpretation = piYCbCr;
        preview->fYCbCrSubSampling = dng_point(2, 2);
    }
    if (!convert) {
        preview->fCompressedData = copyToBlock(host, jpeg.constData(), std::size_t(jpeg.size()));
    } else {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        const std::vector<unsigned char> rows = greyRows(rgb, components);
        JpegEncoder encoder{};
        if (encodeJpeg(encoder, rows.data(), unsigned(rgb.width()), unsigned(rgb.height()),
                       components) &&
            encoder.data != nullptr)
            preview->fCompressedData = copyToBlock(host, encoder.data, encoder.size);
    }
    if (preview->fCompressedData)
        previews.Append(std::move(preview));

    if (picture.width() <= kThumbnailSide && picture.height() <= kThumbnailSide)
        return;
    const QImage scaled =
        (picture.width() > picture.height()
             ? picture.scaledToWidth(kThumbnailSide, Qt::FastTransformation)
             : picture.scaledToHeight(kThumbnailSide, Qt::FastTransformation))
            .convertToFormat(QImage::Format_RGB888);
    const auto width = std::uint32_t(scaled.width());
    const auto height = std::uint32_t(scaled.height());
    const auto planes = std::uint32_t(components);
    std::vector<unsigned char> pixels;
    if (convert) {
        pixels = greyRows(scaled, components);
    } else {
        pixels.resize(std::size_t(width) * height * 3);
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(&pixels[std::size_t(y) * width * 3], scaled.constScanLine(int(y)),
                        std::size_t(width) * 3);
    }
    auto thumbnail = std::make_unique<dng_image_preview>();
    const dng_rect area(height, width);
    thumbnail->fImage = std::make_unique<dng_simple_image>(area, planes, ttByte, host.Allocator());
    dng_pixel_buffer buffer(area, 0, planes, ttByte, pcInterleaved, pixels.data());
    thumbnail->fImage->Put(buffer);
    previews.Append(std::move(thumbnail));
}
