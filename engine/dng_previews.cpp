#include "dng_previews.h"

#include "records.h"

#include "dng_host.h"
#include "dng_pixel_buffer.h"
#include "dng_preview.h"
#include "dng_simple_image.h"
#include "dng_tag_types.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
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
// A JPEG header may claim up to 65535 x 65535 pixels whatever the size of the data behind it;
// decoding such a claim would take gigabytes. No camera's preview comes near this many pixels,
// the most a raw frame may have.
constexpr std::uint64_t kMaxPreviewPixels = 120000000;

bool previewSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width * height <= kMaxPreviewPixels;
}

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

// The camera's JPEG: its full size, and its pixels as RGB at the scale they were decoded at.
struct ScaledPicture {
    int width = 0;
    int height = 0;
    QImage image; // Format_RGB888
};

// The decompressor, kept outside the function that sets the error jump (see JpegEncoder).
struct JpegDecoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errorManager;
    std::jmp_buf jump;
};

void leaveDecoder(j_common_ptr info) {
    JpegDecoder* decoder = static_cast<JpegDecoder*>(info->client_data);
    std::longjmp(decoder->jump, 1);
}

// Warnings (a stream that ends early, for instance) leave the rest of the picture grey, as
// Qt's decoder does; they are not printed.
void ignoreMessage(j_common_ptr) {}

// Decodes jpeg with libjpeg's DCT scaling at the smallest of 1/8, 1/4, 1/2 and 1 that keeps the
// longer side at least minimumLongSide (0: the whole picture). False when libjpeg cannot decode
// the bytes into RGB.
bool decodeScaled(JpegDecoder& decoder, const QByteArray& jpeg, int minimumLongSide,
                  ScaledPicture& picture) {
    jpeg_decompress_struct& info = decoder.info;
    info.err = jpeg_std_error(&decoder.errorManager);
    decoder.errorManager.error_exit = &leaveDecoder;
    decoder.errorManager.output_message = &ignoreMessage;
    info.client_data = &decoder;
    if (setjmp(decoder.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.client_data = &decoder;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !previewSizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const unsigned longSide = std::max(info.image_width, info.image_height);
    unsigned denominator = minimumLongSide > 0 ? 8 : 1;
    while (denominator > 1 &&
           (longSide + denominator - 1) / denominator < static_cast<unsigned>(minimumLongSide))
        denominator /= 2;
    info.scale_num = 1;
    info.scale_denom = denominator;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (info.output_components != 3 || picture.image.isNull() ||
        (minimumLongSide == 0 && (info.output_width != info.image_width ||
                                  info.output_height != info.image_height))) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    picture.width = int(info.image_width);
    picture.height = int(info.image_height);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QSize thumbnailSize(int width, int height) {
    // Qt's fast scaling of the whole picture to 256 pixels on its longer side gives this size.
    const double factor =
        width > height ? double(kThumbnailSide) / width : double(kThumbnailSide) / height;
    return QSize(qRound(factor * width), qRound(factor * height));
}

void addPreviews(dng_preview_list& previews, const QByteArray& jpeg, int flags, dng_host& host) {
    if (jpeg.size() < kMinimumPreviewBytes)
        return;
    const bool convert = (flags & JobConvertPreview) != 0;
    // A one-plane preview only comes from a conversion; the camera's own JPEG has colour.
    const bool monochrome = convert && (flags & JobMonochromePreview) != 0;
    const int components = monochrome ? 1 : 3;

    // The picture is decoded whole only when it is re-encoded; otherwise only at the reduced
    // scale the thumbnail needs. Pictures libjpeg cannot deliver as RGB (CMYK, for instance)
    // go through Qt's decoder.
    ScaledPicture picture;
    JpegDecoder decoder;
    if (!decodeScaled(decoder, jpeg, convert ? 0 : kThumbnailSide, picture)) {
        QBuffer source;
        source.setData(jpeg);
        QImageReader reader(&source, "JPEG");
        const QSize claimed = reader.size();
        if (!claimed.isValid() || !previewSizeAllowed(std::uint64_t(claimed.width()),
                                                      std::uint64_t(claimed.height())))
            return;
        picture.image = reader.read().convertToFormat(QImage::Format_RGB888);
        picture.width = picture.image.width();
        picture.height = picture.image.height();
    }
    if (picture.width < kMinimumPreviewSide || picture.height < kMinimumPreviewSide)
        return;

    auto preview = std::make_unique<dng_jpeg_preview>();
    preview->fPreviewSize = dng_point(picture.height, picture.width);
    if (monochrome) {
        preview->fPhotometricInterpretation = piBlackIsZero;
    } else {
        preview->fPhotometricInterpretation = piYCbCr;
        preview->fYCbCrSubSampling = dng_point(2, 2);
    }
    if (!convert) {
        preview->fCompressedData = copyToBlock(host, jpeg.constData(), std::size_t(jpeg.size()));
    } else {
        const std::vector<unsigned char> rows = greyRows(picture.image, components);
        JpegEncoder encoder{};
        if (encodeJpeg(encoder, rows.data(), unsigned(picture.width), unsigned(picture.height),
                       components) &&
            encoder.data != nullptr)
            preview->fCompressedData = copyToBlock(host, encoder.data, encoder.size);
    }
    if (preview->fCompressedData)
        previews.Append(std::move(preview));

    if (picture.width <= kThumbnailSide && picture.height <= kThumbnailSide)
        return;
    const QSize size = thumbnailSize(picture.width, picture.height);
    const QImage scaled = picture.image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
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
