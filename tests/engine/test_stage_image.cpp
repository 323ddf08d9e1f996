// The worker's stage image: reuse between files, replacement, allocation failure, and the fill
// through the image's own pixel buffer; the image that works its samples out from the frame
// gives the filled image's samples for every part asked for.

#include "frame_stage_image.h"
#include "records.h"
#include "stage_image.h"
#include "test_frame.h"

#include "dng_host.h"
#include "dng_pixel_buffer.h"
#include "dng_simple_image.h"
#include "dng_tag_types.h"

#include <QtTest>

#include <cstring>
#include <vector>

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

    // Every option set and sample type, with equalisation surfaces that differ by channel and
    // an X-Trans frame: parts that start and end at any column phase (tiles of 7 x 11 here, as
    // the writer's 256-sample tiles start at phase 4), after a trim too, hold exactly the
    // samples of the filled image.
    void frameImagePartsEqualTheFilledImage_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("xtrans");
        const int surface = JobSubtractBlack | JobSuppressMosaic | JobEqualize;
        for (bool xtrans : {false, true}) {
            const char* layout = xtrans ? "x-trans" : "bayer";
            QTest::addRow("%s copy", layout) << 0 << xtrans;
            QTest::addRow("%s subtract", layout) << int(JobSubtractBlack) << xtrans;
            QTest::addRow("%s gains", layout) << int(JobSuppressMosaic) << xtrans;
            QTest::addRow("%s surface", layout) << surface << xtrans;
            QTest::addRow("%s float subtract", layout) << (JobFloatData | JobSubtractBlack) << xtrans;
            QTest::addRow("%s float surface", layout) << (JobFloatData | surface) << xtrans;
            QTest::addRow("%s float gains kept black", layout)
                << (JobFloatData | JobSuppressMosaic) << xtrans;
        }
    }
    void frameImagePartsEqualTheFilledImage() {
        QFETCH(int, flags);
        QFETCH(bool, xtrans);
        const bool isFloat = (flags & JobFloatData) != 0;
        TestFrame frame(40, 53, 3, 5, 34, 45, 3);
        if (xtrans)
            frame.setXTransColors();
        frame.fill([](int r, int c) { return std::uint16_t((r * 977 + c * 131) % 4000 + 30); });
        LevelTable table;
        setupLevels(table, frame.view, 120);
        table.positionBlack[7] = 140;
        table.positionBlackF[7] = 140.0f;
        const std::array<double, 4> gains{1.07, 0.93, 1.21, 0.88};
        GainSurfaces surfaces{};
        for (int ch = 0; ch < 4; ++ch)
            surfaces[ch].c = {1e-5 * (ch + 1), -2e-4, 3e-6 * ch, 1e-3, -1e-5, 0.9 + 0.05 * ch};

        dng_host host;
        std::unique_ptr<dng_simple_image> filled;
        QVERIFY(allocateImage(filled, frame.view, isFloat, host));
        fillDngImage(*filled, frame.view, table, flags, gains, surfaces);
        FrameStageImage image(frame.view, table, flags, gains, surfaces, isFloat);
        QCOMPARE(image.Bounds(), filled->Bounds());
        QCOMPARE(image.PixelType(), filled->PixelType());

        auto compareParts = [&](const dng_image& expected, const dng_image& actual) {
            const dng_rect bounds = actual.Bounds();
            const std::uint32_t size = actual.PixelSize();
            for (std::int32_t top = 0; top < bounds.b; top += 7)
                for (std::int32_t left = 0; left < bounds.r; left += 11) {
                    const dng_rect part(top, left, std::min(top + 7, bounds.b),
                                        std::min(left + 11, bounds.r));
                    std::vector<std::uint8_t> a(part.W() * part.H() * size, 0xEE);
                    std::vector<std::uint8_t> b(a.size(), 0x11);
                    dng_pixel_buffer wanted(part, 0, 1, actual.PixelType(), pcInterleaved, a.data());
                    dng_pixel_buffer got(part, 0, 1, actual.PixelType(), pcInterleaved, b.data());
                    expected.Get(wanted);
                    actual.Get(got);
                    QVERIFY2(a == b, qPrintable(QStringLiteral("part at row %1, column %2")
                                                    .arg(top)
                                                    .arg(left)));
                }
        };
        compareParts(*filled, image);
        const dng_rect crop(2, 5, 37, 50);
        filled->Trim(crop);
        image.Trim(crop);
        QCOMPARE(image.Bounds(), filled->Bounds());
        compareParts(*filled, image);
    }
};

QTEST_APPLESS_MAIN(TestStageImage)
#include "test_stage_image.moc"
