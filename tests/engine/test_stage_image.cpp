// The worker's stage image: reuse between files, replacement, allocation failure, and the fill
// through the image's own pixel buffer.

#include "records.h"
#include "stage_image.h"
#include "test_frame.h"

#include "dng_host.h"
#include "dng_pixel_buffer.h"
#include "dng_simple_image.h"
#include "dng_tag_types.h"

#include <QtTest>

class TestStageImage : public QObject {
    Q_OBJECT
private slots:
    void reuseAndReplace() {
        dng_host host;
        std::unique_ptr<dng_simple_image> stage;
        TestFrame frame(8, 14, 1, 1, 6, 12);
        QVERIFY(allocateImage(stage, frame.view, false, host));
        QVERIFY(stage);
        QCOMPARE(stage->Width(), 14u);
        QCOMPARE(stage->Height(), 8u);
        QCOMPARE(stage->PixelType(), std::uint32_t(ttShort));
        const dng_simple_image* first = stage.get();

        // A second file of the same size and sample type keeps the image.
        TestFrame same(8, 14, 0, 0, 8, 14);
        QVERIFY(allocateImage(stage, same.view, false, host));
        QCOMPARE(stage.get(), first);

        // A float job after a 16-bit job replaces it, and so does another size.
        QVERIFY(allocateImage(stage, same.view, true, host));
        QCOMPARE(stage->PixelType(), std::uint32_t(ttFloat));
        TestFrame larger(10, 14, 0, 0, 10, 14);
        QVERIFY(allocateImage(stage, larger.view, true, host));
        QCOMPARE(stage->Height(), 10u);
    }

    // A frame too large for the toolkit's allocator (65535 x 65535 floats is 16 GiB) leaves the
    // worker without an image instead of ending the program.
    void allocationFailureLeavesNoImage() {
        dng_host host;
        std::unique_ptr<dng_simple_image> stage;
        TestFrame frame(8, 14, 0, 0, 8, 14);
        QVERIFY(allocateImage(stage, frame.view, false, host));
        RawFrameView huge = frame.view;
        huge.frameRows = 65535;
        huge.frameColumns = 65535;
        QVERIFY(!allocateImage(stage, huge, true, host));
        QVERIFY(!stage);
    }

    void fillWritesThroughTheImageBuffer_data() {
        QTest::addColumn<bool>("isFloat");
        QTest::newRow("16-bit") << false;
        QTest::newRow("float") << true;
    }
    void fillWritesThroughTheImageBuffer() {
        QFETCH(bool, isFloat);
        dng_host host;
        std::unique_ptr<dng_simple_image> stage;
        TestFrame frame(9, 15, 2, 3, 6, 11, 5);
        frame.fill([](int r, int c) { return std::uint16_t(200 + r * 40 + c); });
        LevelTable table;
        setupLevels(table, frame.view, 150);
        QVERIFY(allocateImage(stage, frame.view, isFloat, host));
        const GainSurfaces surfaces{};
        fillDngImage(*stage, frame.view, table, JobSubtractBlack | (isFloat ? JobFloatData : 0),
                     {1, 1, 1, 1}, surfaces);
        dng_pixel_buffer buffer;
        stage->GetPixelBuffer(buffer);
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < 15; ++c) {
                const double value = isFloat ? double(*buffer.ConstPixel_real32(r, c))
                                             : double(*buffer.ConstPixel_uint16(r, c));
                QCOMPARE(value, double(50 + r * 40 + c));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestStageImage)
#include "test_stage_image.moc"
