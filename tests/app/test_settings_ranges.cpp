// A hand-edited settings file whose every preference is out of its range or not a number: the
// main window starts, the preferences dialog shows the values brought into range, a DNG written
// from a job built as the batch builds it carries exactly those (black level and crop, read back
// with exiftool), and nothing of the file is rewritten until the dialog is accepted. Settings
// live in a temporary folder; the samples are read in place.

#include "main_window.h"
#include "orvane_settings.h"
#include "prefs_dialog.h"
#include "processing_controller.h"
#include "processing_thread.h"
#include "style_sheet.h"
#include "when_modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

// One preference as the file holds it and the value it must have once loaded.
struct Stored {
    const char* key;
    const char* text;
    int expected;
};
using StoredList = QVector<Stored>;

// Every integer preference above its range; an on/off preference holding a number other than 1
// and 0 keeps its default, and the black-level override is switched on by a word. The Canon
// frame is large enough for 1024-pixel margins on all four sides.
const StoredList kAbove = {
    {"UpdatesCheckFrequency", "7", 3},     {"DNGCompression", "2", 0},
    {"DNGFormat", "9", 0},                 {"PreviewFormat", "3", 0},
    {"EqualizationMode", "2", 0},          {"SubtractBlack", "7", 1},
    {"CopyMakernotes", "2", 1},            {"DebugLog", "3", 0},
    {"ThreadMode", "5", 0},                {"ThreadCount", "5000", 1024},
    {"DNGCompressThreadCount", "64", 8},   {"HardThreadsLimit", "100000", 1024},
    {"OutputFilesLocked", "3", 0},         {"SetFileTimes", "Yes", 1},
    {"DefaultCropLeftMargin", "5000000", 1024},
    {"DefaultCropTopMargin", "1025", 1024},
    {"DefaultCropRightMargin", "99999999999999", 1024},
    {"DefaultCropBottomMargin", "2000", 1024},
    {"CropMode", "2", 0},                  {"BlackLevelOverride", "ON", 1},
    {"BlackLevelOverrideValue", "99999999", 4096},
    {"cameraModelChange", "4", 0},         {"cameraMakerChange", "2", 0},
    {"StandardFontSize", "999", 18},
};

// Every integer preference below its range (an on/off one keeps its default); a font size below 6
// is taken from the desktop.
const StoredList kBelow = {
    {"UpdatesCheckFrequency", "-1", 3},    {"DNGCompression", "-1", 0},
    {"DNGFormat", "-2", 0},                {"PreviewFormat", "-1", 0},
    {"EqualizationMode", "-1", 0},         {"SubtractBlack", "-1", 1},
    {"CopyMakernotes", "-3", 1},           {"DebugLog", "-1", 0},
    {"ThreadMode", "-1", 0},               {"ThreadCount", "0", 1},
    {"DNGCompressThreadCount", "-8", 1},   {"HardThreadsLimit", "-5", 1},
    {"OutputFilesLocked", "-1", 0},        {"SetFileTimes", "-1", 0},
    {"DefaultCropLeftMargin", "-5", 0},    {"DefaultCropTopMargin", "-1", 0},
    {"DefaultCropRightMargin", "-99999999999", 0},
    {"DefaultCropBottomMargin", "-2", 0},
    {"CropMode", "-1", 0},                 {"BlackLevelOverride", "-1", 0},
    {"BlackLevelOverrideValue", "-20", 0}, {"cameraModelChange", "-1", 0},
    {"cameraMakerChange", "-1", 0},        {"StandardFontSize", "-3", 0},
};

// Every integer preference as text that is no number: each takes its default.
const StoredList kGarbage = {
    {"UpdatesCheckFrequency", "weekly", 3}, {"DNGCompression", "yes", 0},
    {"DNGFormat", "16bit", 0},              {"PreviewFormat", "", 0},
    {"EqualizationMode", "B", 0},           {"SubtractBlack", "abc", 1},
    {"CopyMakernotes", "on", 1},            {"DebugLog", "all", 0},
    {"ThreadMode", "many", 0},              {"ThreadCount", "two", 2},
    {"DNGCompressThreadCount", "0x", 4},    {"HardThreadsLimit", "nan", 16},
    {"OutputFilesLocked", "maybe", 0},       {"SetFileTimes", "--1", 0},
    {"DefaultCropLeftMargin", "12px", 0},   {"DefaultCropTopMargin", "1 2", 0},
    {"DefaultCropRightMargin", "inf", 0},   {"DefaultCropBottomMargin", "@Rect(0 0 5 5)", 0},
    {"CropMode", "crop", 0},                {"BlackLevelOverride", "x", 0},
    {"BlackLevelOverrideValue", "lots", 0}, {"cameraModelChange", "replace", 0},
    {"cameraMakerChange", "-", 0},          {"StandardFontSize", "big", 0},
};

QByteArray iniText(const StoredList& values) {
    QByteArray ini("[General]\n");
    for (const Stored& value : values)
        ini += QByteArray(value.key) + '=' + value.text + '\n';
    return ini;
}

int expectedOf(const StoredList& values, const char* key) {
    for (const Stored& value : values)
        if (qstrcmp(value.key, key) == 0)
            return value.expected;
    return -1;
}

// The value each dialog widget shows, by preference key.
QMap<QString, int> dialogValues(const Orvane_PrefsDialog& d) {
    auto on = [](const QCheckBox* box) { return box->isChecked() ? 1 : 0; };
    return {
        {"UpdatesCheckFrequency", d.updatesCombo->currentIndex()},
        {"DNGCompression", d.compressionCombo->currentIndex()},
        {"DNGFormat", d.formatCombo->currentIndex()},
        {"PreviewFormat", d.previewCombo->currentIndex()},
        {"EqualizationMode", d.equalizationCombo->currentIndex()},
        {"SubtractBlack", on(d.subtractBlackBox)},
        {"CopyMakernotes", on(d.makernotesBox)},
        {"DebugLog", d.debugLogCombo->currentIndex()},
        {"ThreadMode", d.processingModeCombo->currentIndex()},
        {"ThreadCount", d.workerCountSpin->value()},
        {"DNGCompressThreadCount", d.compressThreadsSpin->value()},
        {"OutputFilesLocked", on(d.readOnlyBox)},
        {"SetFileTimes", on(d.fileTimesBox)},
        {"DefaultCropLeftMargin", d.cropSpins[0]->value()},
        {"DefaultCropTopMargin", d.cropSpins[1]->value()},
        {"DefaultCropBottomMargin", d.cropSpins[2]->value()},
        {"DefaultCropRightMargin", d.cropSpins[3]->value()},
        {"CropMode", d.cropModeCombo->currentIndex()},
        {"BlackLevelOverride", on(d.blackOverrideBox)},
        {"BlackLevelOverrideValue", d.blackOverrideSpin->value()},
        {"cameraModelChange", d.modelChangeCombo->currentIndex()},
        {"cameraMakerChange", on(d.makeChangeBox)},
        {"StandardFontSize", d.fontSizeSpin->value()},
    };
}

// exiftool's plain values of the named tags of a file, one line each.
QStringList exiftoolValues(const QString& file, const QStringList& tags) {
    QStringList arguments{QStringLiteral("-s3"), QStringLiteral("-f")};
    for (const QString& tag : tags)
        arguments << QLatin1Char('-') + tag;
    arguments << file;
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                    Qt::SkipEmptyParts);
}

} // namespace

Q_DECLARE_METATYPE(StoredList)

class TestSettingsRanges : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString storeFile() const { return m_home.path() + QStringLiteral("/Kavorin LLC/Orvane.conf"); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        QCOMPARE(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath(),
                 QFileInfo(storeFile()).absoluteFilePath());
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            QSKIP("exiftool is needed to read the DNGs back");
        loadInterfaceFont();
    }

    void handEditedFile_data() {
        QTest::addColumn<StoredList>("stored");
        QTest::addColumn<QString>("sample");
        // Empty when the worker writes the DNG; else the text of the failure it reports. The
        // largest black-level override, 4096, lies above the white level of a 12-bit file and
        // leaves no picture: that file fails to convert, naming both levels.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("above every range")
            << kAbove << QStringLiteral("cr2_canon_eos30d_rawtran.cr2")
            << QStringLiteral("cr2_canon_eos30d_rawtran.cr2: black level 4096 is not below the "
                              "white level 4095");
        QTest::newRow("below every range")
            << kBelow << QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng") << QString();
        QTest::newRow("no numbers") << kGarbage
                                    << QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng")
                                    << QString();
    }

    void handEditedFile() {
        QFETCH(StoredList, stored);
        QFETCH(QString, sample);
        QFETCH(QString, refusal);
        const QString source = QDir(samplesDir()).filePath(sample);
        if (!QFileInfo(source).isFile())
            QSKIP(qPrintable(QStringLiteral("sample missing: %1").arg(source)));
        QCOMPARE(stored.size(), PrefsRecord::intPreferences().size());

        QVERIFY(QDir().mkpath(QFileInfo(storeFile()).path()));
        {
            QFile file(storeFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(iniText(stored));
        }

        QMap<QString, QVariant> before;
        {
            QSettings file(storeFile(), QSettings::IniFormat);
            for (const QString& key : file.allKeys())
                before.insert(key, file.value(key));
        }
        QCOMPARE(before.size(), stored.size());

        auto window = std::make_unique<Orvane_MainWindow>(false);
        // A closed port: no update check can leave the machine.
        window->updateQueryUrl = QUrl(QStringLiteral("http://127.0.0.1:9/velornupdates.php"));
        window->programInit();

        // The record holds the values in range; a font size taken from the desktop stands in
        // memory for the 0 that the file's value became.
        for (const Stored& value : stored) {
            const QString key = QLatin1String(value.key);
            const int expected = key == QLatin1String("StandardFontSize") && value.expected == 0
                                     ? defaultFontSize()
                                     : value.expected;
            QVERIFY2(window->prefs.intValue(key) == expected,
                     qPrintable(QStringLiteral("%1=%2 loaded as %3, expected %4")
                                    .arg(key, QLatin1String(value.text))
                                    .arg(window->prefs.intValue(key))
                                    .arg(expected)));
        }
        const int workers = std::max(1, std::min(expectedOf(stored, "HardThreadsLimit"),
                                                 QThread::idealThreadCount()));
        QCOMPARE(window->controller->workerCount(), workers);
        QCOMPARE(window->controller->runningLimit,
                 std::max(1, std::min(expectedOf(stored, "ThreadCount"), workers - 1)));

        // The preferences dialog shows the same values (the thread counts within the workers
        // this machine offers); Cancel changes nothing.
        QMap<QString, int> shown;
        whenModal([&shown](QDialog* dialog) {
            auto* prefs = qobject_cast<Orvane_PrefsDialog*>(dialog);
            if (prefs)
                shown = dialogValues(*prefs);
            dialog->reject();
        });
        window->showPreferences();
        QVERIFY(!shown.isEmpty());
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            int expected = window->prefs.intValue(it.key());
            if (it.key() == QLatin1String("ThreadCount"))
                expected = std::min(expected, workers);
            if (it.key() == QLatin1String("DNGCompressThreadCount"))
                expected = std::min({expected, workers, 8});
            if (it.key() == QLatin1String("StandardFontSize"))
                expected = std::max(6, expected);
            QVERIFY2(it.value() == expected, qPrintable(QStringLiteral("%1 shows %2, expected %3")
                                                            .arg(it.key())
                                                            .arg(it.value())
                                                            .arg(expected)));
        }

        // A job built as the batch builds it, written by a worker: black level and crop margins
        // are the loaded values. Black is kept in the samples so the DNG states its level.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        window->outputFolder = out.path();
        {
            const QSignalBlocker blocker(window->destinationCombo);
            window->destinationCombo->setCurrentIndex(1);
        }
        window->skipNonMonochromeBox->setChecked(false);
        window->suppressMosaicBox->setChecked(false);
        window->prefs.intValues.insert(QStringLiteral("SubtractBlack"), 0);
        int sequence = 0;
        QString longest;
        const QList<ORV_job_item> jobs =
            window->buildJobs({ORV_job_item(source, 0)}, sequence, longest);
        QCOMPARE(jobs.size(), 1);
        const int left = expectedOf(stored, "DefaultCropLeftMargin");
        const int top = expectedOf(stored, "DefaultCropTopMargin");
        const int right = expectedOf(stored, "DefaultCropRightMargin");
        const int bottom = expectedOf(stored, "DefaultCropBottomMargin");
        QCOMPARE(jobs[0].cropTopLeft, QPoint(left, top));
        QCOMPARE(jobs[0].cropBottomRight, QPoint(right, bottom));
        const int black = expectedOf(stored, "BlackLevelOverride") != 0
                              ? expectedOf(stored, "BlackLevelOverrideValue")
                              : -1;
        QCOMPARE(jobs[0].blackLevel, black);

        QList<int> codes;
        QString lastText;
        {
            Orvane_ProcessingThread worker(0, 2, true, nullptr);
            connect(&worker, &Orvane_ProcessingThread::itemProgress,
                    [&codes, &lastText](int, int code, int, QString text) {
                        codes << code;
                        lastText = text;
                    });
            worker.runOnce(jobs[0]);
        }
        const QString dng = QDir(jobs[0].outputDir).filePath(jobs[0].outputFileName);
        if (!refusal.isEmpty()) {
            QCOMPARE(codes, (QList<int>{1, 2, 3, 4, 20}));
            QCOMPARE(lastText, refusal);
            QVERIFY(!QFileInfo::exists(dng));
        } else {
            QVERIFY2(QFileInfo(dng).isFile(), qPrintable(QStringLiteral("codes %1").arg(
                                                  [&codes] {
                                                      QStringList list;
                                                      for (int code : codes)
                                                          list << QString::number(code);
                                                      return list.join(QLatin1Char(' '));
                                                  }())));
            // The margins count from the edges of the active area (the whole image without one).
            const QStringList tags = exiftoolValues(
                dng, {QStringLiteral("ImageWidth"), QStringLiteral("ImageHeight"),
                      QStringLiteral("DefaultCropOrigin"), QStringLiteral("DefaultCropSize"),
                      QStringLiteral("BlackLevel"), QStringLiteral("ActiveArea")});
            QCOMPARE(tags.size(), 6);
            int width = tags[0].toInt();
            int height = tags[1].toInt();
            const QStringList area = tags[5].split(QLatin1Char(' '));
            if (area.size() == 4) { // top left bottom right
                height = area[2].toInt() - area[0].toInt();
                width = area[3].toInt() - area[1].toInt();
            }
            QVERIFY(width > 0 && height > 0);
            QCOMPARE(tags[2], QStringLiteral("%1 %2").arg(left).arg(top));
            QCOMPARE(tags[3], QStringLiteral("%1 %2").arg(width - left - right).arg(height - top - bottom));
            if (black >= 0)
                QCOMPARE(tags[4], QString::number(black));
        }

        // Closing the window saves its own settings only: every preference in the file still
        // holds its hand-edited text.
        window->close();
        window.reset();
        QSettings file(storeFile(), QSettings::IniFormat);
        QVERIFY(file.contains(QStringLiteral("MainWinGeometry")));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(file.value(it.key()), it.value());
    }
};

QTEST_MAIN(TestSettingsRanges)
#include "test_settings_ranges.moc"
