// The option bits of a conversion job over a table of preferences and window choices.

#include "job_options.h"
#include "records.h"

#include <QtTest>

using IntPrefs = QMap<QString, int>;

// Checks the bits jobOptionFlags builds from preferences, the existing-file choice and the two
// window boxes, one data row per case.
class TestJobOptions : public QObject {
    Q_OBJECT

private slots:
    // Each row gives integer preferences, the camera model text, the existing-file choice, the
    // "skip non-monochrome" and "suppress" boxes, and the bits expected back.
    void flags_data() {
        QTest::addColumn<IntPrefs>("ints");
        QTest::addColumn<QString>("modelText");
        QTest::addColumn<int>("existing");
        QTest::addColumn<bool>("skipNonMono");
        QTest::addColumn<bool>("suppress");
        QTest::addColumn<int>("expected");
        // With no integer preferences stored these three bits are set, so absent keys count as on
        // for them.
        const int base = JobCompressLossless | JobSubtractBlack | JobCopyMakernotes;
        // Existing-file choice 0 adds JobSkipExisting, 1 adds JobOverwriteExisting, 2 adds
        // JobNumberedName instead.
        QTest::newRow("defaults, skip existing") << IntPrefs{} << "" << 0 << false << false
                                                 << (base | JobSkipExisting);
        QTest::newRow("overwrite, both boxes") << IntPrefs{} << "" << 1 << true << true
            << (base | JobOverwriteExisting | JobSkipNonMonochrome | JobSuppressMosaic);
        QTest::newRow("numbered name") << IntPrefs{} << "" << 2 << false << false
                                       << (base | JobNumberedName);
        // Setting these keys to 1, 0 and 0 drops all three base bits; int() makes the value match
        // the int column, as the other rows get from base.
        QTest::newRow("uncompressed, no black, no notes")
            << IntPrefs{{"DNGCompression", 1}, {"SubtractBlack", 0}, {"CopyMakernotes", 0}} << ""
            << 0 << false << false << int(JobSkipExisting);
        QTest::newRow("float") << IntPrefs{{"DNGFormat", 1}} << "" << 0 << false << false
                               << (base | JobSkipExisting | JobFloatData);
        // Only DNGFormat 1 adds JobFloatData; value 2 leaves the flags as for the defaults.
        QTest::newRow("format 2 is not float") << IntPrefs{{"DNGFormat", 2}} << "" << 0 << false
                                               << false << (base | JobSkipExisting);
        QTest::newRow("grey preview") << IntPrefs{{"PreviewFormat", 1}} << "" << 0 << false << false
                                      << (base | JobSkipExisting | JobConvertPreview);
        // PreviewFormat 2 adds JobMonochromePreview on top of JobConvertPreview, which value 1
        // adds alone.
        QTest::newRow("monochrome preview") << IntPrefs{{"PreviewFormat", 2}} << "" << 0 << false
            << false << (base | JobSkipExisting | JobConvertPreview | JobMonochromePreview);
        QTest::newRow("method B") << IntPrefs{{"EqualizationMode", 1}} << "" << 0 << false << false
                                  << (base | JobSkipExisting | JobEqualize);
        QTest::newRow("prepend") << IntPrefs{{"cameraModelChange", 1}} << "BW-" << 0 << false
                                 << false << (base | JobSkipExisting | JobModelPrepend);
        QTest::newRow("append") << IntPrefs{{"cameraModelChange", 2}} << "-BW" << 0 << false << false
                                << (base | JobSkipExisting | JobModelAppend);
        QTest::newRow("replace") << IntPrefs{{"cameraModelChange", 3}} << "M" << 0 << false << false
                                 << (base | JobSkipExisting | JobModelReplace);
        // A model change with an empty text adds no model bit.
        QTest::newRow("model change without text") << IntPrefs{{"cameraModelChange", 2}} << "" << 0
                                                    << false << false << (base | JobSkipExisting);
        QTest::newRow("make change has no bit") << IntPrefs{{"cameraMakerChange", 1}} << "" << 0
                                                << false << false << (base | JobSkipExisting);
        QTest::newRow("crop, read-only, times")
            << IntPrefs{{"CropMode", 1}, {"OutputFilesLocked", 1}, {"SetFileTimes", 1}} << "" << 0
            << false << false
            << (base | JobSkipExisting | JobCropArea | JobReadOnly | JobCopyFileTimes);
    }
    // Builds a preferences record from the row, then compares the computed flags with the expected
    // ones.
    void flags() {
        QFETCH(IntPrefs, ints);
        QFETCH(QString, modelText);
        QFETCH(int, existing);
        QFETCH(bool, skipNonMono);
        QFETCH(bool, suppress);
        QFETCH(int, expected);
        PrefsRecord prefs;
        for (auto it = ints.constBegin(); it != ints.constEnd(); ++it)
            prefs.intValues.insert(it.key(), it.value());
        // The model text is always inserted, even when empty, so the rows with an empty text test
        // that case.
        prefs.stringValues.insert(QStringLiteral("cameraModelChangeString"), modelText);
        const int flags = jobOptionFlags(prefs, existing, skipNonMono, suppress);
        // Compared as hex strings so that a failure shows which bits differ.
        QCOMPARE(QString::number(flags, 16), QString::number(expected, 16));
        // No row may produce bit 0x8000.
        QVERIFY(!(flags & 0x8000));
    }
};

// Supplies main(), which runs every private slot of the class with its data table.
QTEST_MAIN(TestJobOptions)
#include "test_job_options.moc"
