// The DNG previews made from the camera's embedded JPEG: acceptance sizes, the kept and the
// re-encoded JPEG, the thumbnail and the grey formula; checked with Qt's reader and exiftool.

#include "dng_previews.h"
#include "records.h"

#include "dng_host.h"
#include "dng_pixel_buffer.h"
#include "dng_preview.h"
#include "dng_simple_image.h"
#include "dng_tag_types.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds an encoded picture in memory with Qt's JPEG writer at quality 95. The fill colour gives
// the flat areas the tests sample. Every 64th row, starting at row 0, is overwritten with a
// gradient, so rows 0, 64, 128 and so on differ from the fill.
QByteArray makeJpeg(int width, int height, QColor color = QColor(90, 140, 200)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // A little structure so that the picture is not one flat block.
    for (int y = 0; y < height; y += 64)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, 255 - x % 256, y % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The JPEG with its frame header claiming width x height pixels; the data behind it stays the
// real picture's, as in a damaged or crafted preview.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height) {
    // Finds the first frame marker. Without one, an empty array is returned, which the rows using
    // it would see as a refused preview.
    const int frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    // In a frame header the marker is followed by a two-byte length and a one-byte precision, so
    // offsets 5 to 8 hold the height and then the width, each high byte first. For example, 20000
    // is written as 0x4E then 0x20.
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// Returns null when the entry at index is not of the JPEG kind, so the tests check the entry's
// type by comparing with nullptr.
const dng_jpeg_preview* jpegPreview(const dng_preview_list& list, std::size_t index) {
    return dynamic_cast<const dng_jpeg_preview*>(&list.Preview(index));
}

// Same cast for the decoded-image kind that holds the thumbnail; the tests expect it at index 1,
// after the JPEG.
const dng_image_preview* imagePreview(const dng_preview_list& list, std::size_t index) {
    return dynamic_cast<const dng_image_preview*>(&list.Preview(index));
}

// Copies the block's logical size rather than its allocation, so comparisons see exactly the
// stored bytes.
QByteArray blockBytes(const dng_memory_block& block) {
    return QByteArray(static_cast<const char*>(block.Buffer()), int(block.LogicalSize()));
}

QString samplesDir() {
    // A non-empty ORVANE_SAMPLES_DIR at run time overrides the folder fixed at build time; an
    // empty variable counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("ORVANE_SAMPLES_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : fromEnvironment;
}

} // namespace

// Each slot is one test; a slot ending in _data supplies the rows its namesake is run with, once
// per row.
class TestPreviews : public QObject {
    Q_OBJECT
private slots:
    void greyFormula_data() {
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("grey");
        // The primaries' greys add up to 253 while white stays 255, so white's result is not the
        // sum of the three primaries' results; equal channels must map to themselves.
        QTest::newRow("red") << 255 << 0 << 0 << 53;
        QTest::newRow("green") << 0 << 255 << 0 << 183;
        QTest::newRow("blue") << 0 << 0 << 255 << 17;
        QTest::newRow("white") << 255 << 255 << 255 << 255;
        QTest::newRow("black") << 0 << 0 << 0 << 0;
        QTest::newRow("truncated") << 1 << 1 << 1 << 1;
        QTest::newRow("mid grey") << 128 << 128 << 128 << 128;
    }
    void greyFormula() {
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, grey);
        // The channels are passed as bytes and the result is compared as an int.
        QCOMPARE(int(greyValue(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue))), grey);
    }

    // Sizes are width x height. Expected: whether a JPEG preview is made, and the thumbnail's
    // size (0 x 0 for none).
    void acceptanceAndThumbnailSize_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QSize>("thumbnail");
        // The first 15 bytes of a valid file are refused, and the next row shows that 16 bytes are
        // refused too when they do not decode.
        QTest::newRow("15 bytes") << makeJpeg(200, 200).left(15) << 0 << false << QSize();
        QTest::newRow("16 bytes that do not decode")
            << QByteArray("\xFF\xD8\xFF\xE0 not a picture", 16) << 0 << false << QSize();
        // A side under 128 refuses the preview in either orientation, whether it is kept or
        // converted; 128 x 128 is accepted.
        QTest::newRow("127 x 500") << makeJpeg(127, 500) << 0 << false << QSize();
        QTest::newRow("500 x 127") << makeJpeg(500, 127) << int(JobConvertPreview) << false
                                   << QSize();
        QTest::newRow("128 x 128") << makeJpeg(128, 128) << 0 << true << QSize();
        // There is no thumbnail while both sides are at most 256. A side of 257 brings a thumbnail
        // 256 wide, and 200 * 256 / 257 = 199.2 gives 199 rows.
        QTest::newRow("256 x 256") << makeJpeg(256, 256) << 0 << true << QSize();
        QTest::newRow("257 x 200") << makeJpeg(257, 200) << 0 << true << QSize(256, 199);
        // The longer side becomes 256, and 1000 * 256 / 1500 = 170.7 gives 171 columns.
        QTest::newRow("1000 x 1500") << makeJpeg(1000, 1500) << int(JobConvertPreview) << true
                                     << QSize(171, 256);
        // A decodable file cut to 300 bytes is incomplete, and no preview is made from it.
        QTest::newRow("truncated picture") << makeJpeg(400, 300).left(300) << 0 << false << QSize();
        // A header may claim far more pixels than its data holds; past the most pixels a raw
        // frame may have, the preview is not decoded at all.
        QTest::newRow("claims 20000 x 20000, kept")
            << withClaimedSize(makeJpeg(300, 200), 20000, 20000) << 0 << false << QSize();
        QTest::newRow("claims 65535 x 65535, converted")
            << withClaimedSize(makeJpeg(300, 200), 65535, 65535) << int(JobConvertPreview) << false
            << QSize();
    }
    void acceptanceAndThumbnailSize() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, flags);
        QFETCH(bool, jpeg);
        QFETCH(QSize, thumbnail);
        dng_host host;
        dng_preview_list list;
        addPreviews(list, bytes, flags, host);
        // The JPEG counts as one entry and the thumbnail as another. Every row with a thumbnail
        // also expects the JPEG, which places the thumbnail at index 1.
        const std::size_t expected = (jpeg ? 1u : 0u) + (thumbnail.isValid() ? 1u : 0u);
        QCOMPARE(list.Count(), expected);
        if (jpeg)
            QVERIFY(jpegPreview(list, 0) != nullptr);
        if (thumbnail.isValid()) {
            const dng_image_preview* thumb = imagePreview(list, 1);
            QVERIFY(thumb != nullptr);
            QCOMPARE(int(thumb->fImage->Width()), thumbnail.width());
            QCOMPARE(int(thumb->fImage->Height()), thumbnail.height());
        }
    }

    // The thumbnail comes from a picture decoded at a reduced scale, but its size is the one
    // Qt's fast scaling of the whole picture gives.
    void thumbnailSizeAsWholePictureScaling_data() {
        QTest::addColumn<QSize>("picture");
        // The sizes cover both orientations, a square, odd ratios and sides just above 256, such
        // as 257 x 129, where a one-pixel rounding difference would show.
        for (const QSize size : {QSize(257, 200), QSize(6000, 4000), QSize(4000, 6000),
                                 QSize(6036, 4020), QSize(1728, 1152), QSize(999, 333),
                                 QSize(333, 999), QSize(300, 300), QSize(4928, 3280),
                                 QSize(1001, 1000), QSize(257, 129)})
            QTest::newRow(qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())))
                << size;
    }
    void thumbnailSizeAsWholePictureScaling() {
        QFETCH(QSize, picture);
        // A 1-bit picture keeps the largest size, 6036 x 4020, to about 3 MB; only its dimensions
        // are used.
        const QImage whole(picture, QImage::Format_Mono);
        // Landscape pictures are scaled to 256 columns, and square or portrait ones to 256 rows,
        // so 300 x 300 gives 256 x 256.
        const QImage scaled = picture.width() > picture.height()
                                  ? whole.scaledToWidth(256, Qt::FastTransformation)
                                  : whole.scaledToHeight(256, Qt::FastTransformation);
        // thumbnailSize takes width then height and must return exactly the QSize Qt produced,
        // rounding included.
        QCOMPARE(thumbnailSize(picture.width(), picture.height()), scaled.size());
    }

    // A large picture reduced by the decoder still gives a thumbnail of the right size and
    // colours.
    void thumbnailOfLargePicture() {
        // The thumbnail must still come out at 256 x 171, since 2000 * 256 / 3000 = 170.7.
        const QByteArray bytes = makeJpeg(3000, 2000);
        dng_host host;
        dng_preview_list list;
        addPreviews(list, bytes, 0, host);
        QCOMPARE(list.Count(), std::size_t(2));
        // dng_point holds the vertical coordinate first, so (2000, 3000) means 2000 rows by 3000
        // columns.
        QCOMPARE(jpegPreview(list, 0)->fPreviewSize, dng_point(2000, 3000));
        const dng_image_preview* thumb = imagePreview(list, 1);
        QCOMPARE(thumb->fImage->Width(), 256u);
        QCOMPARE(thumb->fImage->Height(), 171u);
        // The buffer describes three interleaved byte planes over the thumbnail's bounds and
        // starts with no storage. fData is pointed at a vector of BufferSize bytes before Get
        // copies the pixels in.
        dng_pixel_buffer pixels(thumb->fImage->Bounds(), 0, 3, ttByte, pcInterleaved, nullptr);
        std::vector<std::uint8_t> data(pixels.BufferSize());
        pixels.fData = data.data();
        thumb->fImage->Get(pixels);
        // This is row 12, column 3. The tolerance of 3 per channel allows for JPEG loss and
        // resampling.
        const std::uint8_t* p = pixels.ConstPixel_uint8(12, 3); // a flat area: (90, 140, 200)
        QVERIFY(qAbs(p[0] - 90) <= 3 && qAbs(p[1] - 140) <= 3 && qAbs(p[2] - 200) <= 3);
    }

    void keptPreviewIsTheCameraBytes() {
        const QByteArray bytes = makeJpeg(640, 480);
        dng_host host;
        dng_preview_list list;
        addPreviews(list, bytes, 0, host);
        QCOMPARE(list.Count(), std::size_t(2));
        const dng_jpeg_preview* preview = jpegPreview(list, 0);
        // With no conversion asked, the stored block must equal the input byte for byte.
        QCOMPARE(blockBytes(*preview->fCompressedData), bytes);
        QCOMPARE(preview->fPreviewSize, dng_point(480, 640));
        // 6 is the TIFF photometric value for YCbCr, recorded together with 2 x 2 subsampling for
        // the kept file.
        QCOMPARE(int(preview->fPhotometricInterpretation), 6);
        QCOMPARE(preview->fYCbCrSubSampling, dng_point(2, 2));
        // The thumbnail keeps the colours.
        const dng_image_preview* thumb = imagePreview(list, 1);
        QCOMPARE(thumb->fImage->Planes(), 3u);
        // 640 is the longer side, so the thumbnail is 256 wide and 480 * 256 / 640 = 192 rows
        // high.
        QCOMPARE(thumb->fImage->Height(), 192u);
        dng_pixel_buffer pixels(thumb->fImage->Bounds(), 0, 3, ttByte, pcInterleaved, nullptr);
        std::vector<std::uint8_t> data(pixels.BufferSize());
        pixels.fData = data.data();
        thumb->fImage->Get(pixels);
        const std::uint8_t* p = pixels.ConstPixel_uint8(12, 3); // a flat area: (90, 140, 200)
        QVERIFY(qAbs(p[0] - 90) <= 3 && qAbs(p[1] - 140) <= 3 && qAbs(p[2] - 200) <= 3);
    }

    // "Convert to BW RGB JPEG": three equal components (up to JPEG loss) and three equal planes;
    // "Convert to Monochrome JPEG": one component tagged BlackIsZero and one plane.
    void convertedPreviews_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("planes");
        // Monochrome is asked for by adding JobMonochromePreview to the convert flag. planes is
        // the thumbnail's expected plane count, and through the photometric value and the decoded
        // format it is also the JPEG's component count.
        QTest::newRow("grey RGB") << int(JobConvertPreview) << 3;
        QTest::newRow("monochrome") << int(JobConvertPreview | JobMonochromePreview) << 1;
    }
    void convertedPreviews() {
        QFETCH(int, flags);
        QFETCH(int, planes);
        // A pure red fill has a grey of 53 by the formula above. 1080 * 256 / 1616 = 171.1 gives
        // the thumbnail's 171 rows.
        const QByteArray bytes = makeJpeg(1616, 1080, QColor(255, 0, 0));
        dng_host host;
        dng_preview_list list;
        addPreviews(list, bytes, flags, host);
        QCOMPARE(list.Count(), std::size_t(2));
        const dng_jpeg_preview* preview = jpegPreview(list, 0);
        QCOMPARE(preview->fPreviewSize, dng_point(1080, 1616));
        // 1 is BlackIsZero for the one-component file; 6 is YCbCr for the three-component grey
        // one.
        QCOMPARE(int(preview->fPhotometricInterpretation), planes == 1 ? 1 : 6);
        const QImage decoded = QImage::fromData(blockBytes(*preview->fCompressedData), "JPEG");
        QCOMPARE(decoded.size(), QSize(1616, 1080));
        // Qt decodes a one-component JPEG to Grayscale8 and a three-component one to a colour
        // format.
        QCOMPARE(decoded.format() == QImage::Format_Grayscale8, planes == 1);
        for (int x : {0, 100, 1615}) {
            // Row 30 lies between the gradient rows 0 and 64, and the columns cover both edges and
            // the middle. Channels may differ by 2, and the grey by 3, for JPEG loss.
            const QRgb pixel = decoded.pixel(x, 30); // flat red area: grey 53
            QVERIFY(qAbs(qRed(pixel) - qGreen(pixel)) <= 2 && qAbs(qBlue(pixel) - qGreen(pixel)) <= 2);
            QVERIFY2(qAbs(qGreen(pixel) - 53) <= 3, qPrintable(QString::number(qGreen(pixel))));
        }

        const dng_image_preview* thumb = imagePreview(list, 1);
        QCOMPARE(int(thumb->fImage->Planes()), planes);
        QCOMPARE(thumb->fImage->Width(), 256u);
        QCOMPARE(thumb->fImage->Height(), 171u);
        dng_pixel_buffer pixels(thumb->fImage->Bounds(), 0, std::uint32_t(planes), ttByte,
                                pcInterleaved, nullptr);
        std::vector<std::uint8_t> data(pixels.BufferSize());
        pixels.fData = data.data();
        thumb->fImage->Get(pixels);
        // Every pixel's planes must be equal byte for byte; with one plane the inner loop does not
        // run.
        for (std::size_t i = 0; i < data.size(); i += std::size_t(planes))
            for (int k = 1; k < planes; ++k)
                QCOMPARE(data[i + std::size_t(k)], data[i]);
        const std::uint8_t* flat = pixels.ConstPixel_uint8(5, 10);
        // The thumbnail holds pixels rather than a re-encoded JPEG, and its flat area must lie
        // within 1 of 53.
        QVERIFY2(qAbs(int(flat[0]) - 53) <= 1, qPrintable(QString::number(flat[0])));
    }

    // The camera's real preview, re-encoded in grey and read back by exiftool.
    void realPreviewReadByExiftool() {
        const QString sample = samplesDir() + "/cr2_canon_eos30d_rawtran.cr2";
        // Without the sample or exiftool the test is skipped rather than failed.
        if (!QFileInfo::exists(sample))
            QSKIP("samples folder missing");
        QProcess exiftool;
        // -b writes the embedded preview's raw bytes to standard output; the wait allows up to 60
        // seconds.
        exiftool.start("exiftool", {"-b", "-PreviewImage", sample});
        if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0)
            QSKIP("exiftool not available");
        const QByteArray camera = exiftool.readAllStandardOutput();
        QVERIFY(camera.startsWith("\xFF\xD8"));

        dng_host host;
        dng_preview_list kept;
        addPreviews(kept, camera, 0, host);
        QCOMPARE(kept.Count(), std::size_t(2));
        // The camera preview is 1152 rows by 1728 columns and is kept unchanged.
        QCOMPARE(jpegPreview(kept, 0)->fPreviewSize, dng_point(1152, 1728));
        QCOMPARE(blockBytes(*jpegPreview(kept, 0)->fCompressedData), camera);

        dng_preview_list grey;
        // The same host serves a second list that asks for a single-component grey file.
        addPreviews(grey, camera, JobConvertPreview | JobMonochromePreview, host);
        QTemporaryDir dir;
        QFile out(dir.filePath("grey.jpg"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(blockBytes(*jpegPreview(grey, 0)->fCompressedData));
        out.close();
        QProcess check;
        // -s3 prints bare values, one per line, in the order the tags are asked for: width,
        // height, then component count.
        check.start("exiftool", {"-s3", "-ImageWidth", "-ImageHeight", "-ColorComponents",
                                 out.fileName()});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"1728", "1152", "1"}));
    }
};

// Creates a GUI application object before running the slots, under which the QImage work runs.
QTEST_MAIN(TestPreviews)
#include "test_previews.moc"
