// The preference record against a real settings file in a temporary folder: defaults, partial and
// malformed stores, and a save that writes every key.

#include "orvane_settings.h"
#include "prefs_record.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct IntDefault {
    const char* key;
    int value;
};

// The preference keys with their defaults, in the order the store is written.
const IntDefault kIntDefaults[] = {
    {"UpdatesCheckFrequency", 3}, {"DNGCompression", 0},          {"DNGFormat", 0},
    {"PreviewFormat", 0},         {"EqualizationMode", 0},        {"SubtractBlack", 1},
    {"CopyMakernotes", 1},        {"DebugLog", 0},                {"ThreadMode", 0},
    {"ThreadCount", 2},           {"DNGCompressThreadCount", 4},  {"HardThreadsLimit", 16},
    {"OutputFilesLocked", 0},     {"SetFileTimes", 0},            {"DefaultCropLeftMargin", 0},
    {"DefaultCropTopMargin", 0},  {"DefaultCropRightMargin", 0},  {"DefaultCropBottomMargin", 0},
    {"CropMode", 0},              {"BlackLevelOverride", 0},      {"BlackLevelOverrideValue", 0},
    {"cameraModelChange", 0},     {"cameraMakerChange", 0},       {"StandardFontSize", 0},
};
const char* const kStringKeys[] = {"ExtensionsList", "cameraModelChangeString",
                                   "cameraMakerChangeString"};
const char kDefaultExtensions[] = "*.ARW *.CR2 *.NEF *.PEF *.DNG *.RAF";

using IntMap = QMap<QString, int>;
using StringMap = QMap<QString, QString>;

IntMap defaultInts() {
    IntMap map;
    for (const IntDefault& entry : kIntDefaults)
        map.insert(QLatin1String(entry.key), entry.value);
    return map;
}

StringMap defaultStrings() {
    StringMap map;
    map.insert(QStringLiteral("ExtensionsList"), QLatin1String(kDefaultExtensions));
    map.insert(QStringLiteral("cameraModelChangeString"), QString());
    map.insert(QStringLiteral("cameraMakerChangeString"), QString());
    return map;
}

} // namespace

class TestPrefsRecord : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // The INI file behind Orvane_Settings once its folder is redirected into m_home.
    QString storeFile() const {
        return m_home.path() + QStringLiteral("/Kavorin LLC/Orvane.conf");
    }

    void writeStore(const QByteArray& ini) {
        QDir().mkpath(QFileInfo(storeFile()).path());
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        // The store really is the redirected file, never the user's own.
        QCOMPARE(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath(),
                 QFileInfo(storeFile()).absoluteFilePath());
    }

    void init() { QFile::remove(storeFile()); }

    void defaultsInTableOrder() {
        const PrefsRecord record;
        QCOMPARE(record.intValues.size(), 24);
        QCOMPARE(record.stringValues.size(), 3);
        QCOMPARE(record.intValues, defaultInts());
        QCOMPARE(record.stringValues, defaultStrings());

        const auto& ints = PrefsRecord::intDefaults();
        QCOMPARE(ints.size(), 24);
        for (int i = 0; i < ints.size(); ++i)
            QCOMPARE(ints[i].first, QLatin1String(kIntDefaults[i].key));
        const auto& strings = PrefsRecord::stringDefaults();
        QCOMPARE(strings.size(), 3);
        for (int i = 0; i < strings.size(); ++i)
            QCOMPARE(strings[i].first, QLatin1String(kStringKeys[i]));
    }

    void loadFromStore_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<IntMap>("intChanges");
        QTest::addColumn<StringMap>("stringChanges");

        QTest::newRow("no store file") << QByteArray() << IntMap() << StringMap();
        QTest::newRow("only ThreadCount") << QByteArray("[General]\nThreadCount=5\n")
                                          << IntMap{{"ThreadCount", 5}} << StringMap();
        QTest::newRow("non-numeric integer becomes 0, not the default")
            << QByteArray("[General]\nSubtractBlack=abc\n") << IntMap{{"SubtractBlack", 0}}
            << StringMap();
        QTest::newRow("empty extension list stays empty")
            << QByteArray("[General]\nExtensionsList=\n") << IntMap()
            << StringMap{{"ExtensionsList", QString()}};
        QTest::newRow("values are not clamped")
            << QByteArray("[General]\nStandardFontSize=-3\nThreadCount=999\n")
            << IntMap{{"StandardFontSize", -3}, {"ThreadCount", 999}} << StringMap();
        QTest::newRow("window keys and unknown keys are not read")
            << QByteArray("[General]\nInputFolder=/photos\nNotAPreference=7\n"
                          "cameraMakerChangeString=Mono\n")
            << IntMap() << StringMap{{"cameraMakerChangeString", "Mono"}};
        QTest::newRow("key names are case-sensitive")
            << QByteArray("[General]\nthreadcount=9\nThreadCount=3\n")
            << IntMap{{"ThreadCount", 3}} << StringMap();
    }

    void loadFromStore() {
        QFETCH(QByteArray, ini);
        QFETCH(IntMap, intChanges);
        QFETCH(StringMap, stringChanges);
        if (!ini.isEmpty())
            writeStore(ini);

        PrefsRecord record;
        {
            Orvane_Settings store;
            record.load(store);
        }
        IntMap expectedInts = defaultInts();
        for (auto it = intChanges.cbegin(); it != intChanges.cend(); ++it)
            expectedInts.insert(it.key(), it.value());
        StringMap expectedStrings = defaultStrings();
        for (auto it = stringChanges.cbegin(); it != stringChanges.cend(); ++it)
            expectedStrings.insert(it.key(), it.value());
        QCOMPARE(record.intValues, expectedInts);
        QCOMPARE(record.stringValues, expectedStrings);
        // Loading never writes: a missing store stays missing.
        QCOMPARE(QFile::exists(storeFile()), !ini.isEmpty());
    }

    void saveWritesAllKeys() {
        PrefsRecord record; // unchanged defaults are written too
        {
            Orvane_Settings store;
            record.save(store);
        }
        QSettings file(storeFile(), QSettings::IniFormat);
        QStringList keys = file.allKeys();
        keys.sort();
        QStringList expected;
        for (const IntDefault& entry : kIntDefaults)
            expected << QLatin1String(entry.key);
        for (const char* key : kStringKeys)
            expected << QLatin1String(key);
        expected.sort();
        QCOMPARE(keys, expected);
        for (const IntDefault& entry : kIntDefaults)
            QCOMPARE(file.value(QLatin1String(entry.key)).toString(),
                     QString::number(entry.value));
        QCOMPARE(file.value(QStringLiteral("ExtensionsList")).toString(),
                 QLatin1String(kDefaultExtensions));
        QCOMPARE(file.value(QStringLiteral("cameraModelChangeString")).toString(), QString());
    }

    void saveThenLoadRoundTrip() {
        PrefsRecord record;
        record.intValues.insert(QStringLiteral("ThreadMode"), 1);
        record.intValues.insert(QStringLiteral("BlackLevelOverrideValue"), 4096);
        record.stringValues.insert(QStringLiteral("cameraModelChangeString"),
                                   QStringLiteral(" Mono, ü=1; #x "));
        record.stringValues.insert(QStringLiteral("ExtensionsList"), QStringLiteral("*.CR2"));
        {
            Orvane_Settings store;
            store.setValue(QStringLiteral("InputFolder"), QStringLiteral("/photos"));
            record.save(store);
        }
        PrefsRecord loaded;
        {
            Orvane_Settings store;
            loaded.load(store);
            // The preferences share the flat key space with the window keys.
            QCOMPARE(store.value(QStringLiteral("InputFolder")).toString(),
                     QStringLiteral("/photos"));
        }
        QCOMPARE(loaded.intValues, record.intValues);
        QCOMPARE(loaded.stringValues, record.stringValues);
    }

    void missingKeysReadAsZeroOrEmpty() {
        PrefsRecord record;
        QCOMPARE(record.intValue(QStringLiteral("ThreadCount")), 2);
        QCOMPARE(record.intValue(QStringLiteral("NoSuchPreference")), 0);
        QCOMPARE(record.intValue(QStringLiteral("ExtensionsList")), 0);
        QCOMPARE(record.stringValue(QStringLiteral("ExtensionsList")),
                 QLatin1String(kDefaultExtensions));
        QCOMPARE(record.stringValue(QStringLiteral("ThreadCount")), QString());
        QCOMPARE(record.intValue(QStringLiteral("threadcount")), 0);

        // Copies are independent values.
        PrefsRecord copy = record;
        copy.intValues.insert(QStringLiteral("ThreadCount"), 7);
        QCOMPARE(record.intValue(QStringLiteral("ThreadCount")), 2);
        QCOMPARE(copy.intValue(QStringLiteral("ThreadCount")), 7);
    }
};

QTEST_GUILESS_MAIN(TestPrefsRecord)
#include "test_prefs_record.moc"
