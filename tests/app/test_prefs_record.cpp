// The preference record against a real settings file in a temporary folder: defaults, partial and
// malformed stores, on/off words (the main window's keys too), and a save that writes every key.

#include "main_window.h"
#include "orvane_settings.h"
#include "prefs_record.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One row of the test's own copy of the integer defaults. The test compares PrefsRecord's table
// against this copy, so a changed key, default or order in the record shows up as a failure here.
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
// The three text keys in the order PrefsRecord::stringDefaults() must list them. saveWritesAllKeys
// expects exactly these keys plus the integer keys in the written file.
const char* const kStringKeys[] = {"ExtensionsList", "cameraModelChangeString",
                                   "cameraMakerChangeString"};
// The expected default for ExtensionsList, checked after construction, after saving and through
// stringValue().
const char kDefaultExtensions[] = "*.ARW *.CR2 *.NEF *.PEF *.DNG *.RAF";

using IntMap = QMap<QString, int>;
using StringMap = QMap<QString, QString>;

// Builds the expected integer map from the table. A QMap keeps its keys sorted, so this map cannot
// check table order; defaultsInTableOrder checks order separately against intDefaults(). Insert
// replaces a repeated key, so the size check of 24 also confirms the 24 table keys are distinct.
IntMap defaultInts() {
    IntMap map;
    for (const IntDefault& entry : kIntDefaults)
        map.insert(QLatin1String(entry.key), entry.value);
    return map;
}

// The expected text defaults: the extension list, and empty strings for both camera change texts.
StringMap defaultStrings() {
    StringMap map;
    map.insert(QStringLiteral("ExtensionsList"), QLatin1String(kDefaultExtensions));
    map.insert(QStringLiteral("cameraModelChangeString"), QString());
    map.insert(QStringLiteral("cameraMakerChangeString"), QString());
    return map;
}

} // namespace

// Each test function and each data row starts with no store file, because init() removes it. Every
// settings store is redirected into m_home, so nothing reads or writes the real user settings.
class TestPrefsRecord : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // The INI file behind Orvane_Settings once its folder is redirected into m_home.
    QString storeFile() const {
        // This path is only valid after initTestCase has redirected the settings paths;
        // initTestCase confirms that Orvane_Settings resolves to it.
        return m_home.path() + QStringLiteral("/Kavorin LLC/Orvane.conf");
    }

    // Creates the parent folder first, since the temporary folder starts empty. Truncate replaces
    // whatever an earlier row wrote. A failed QVERIFY returns only from this helper, though the
    // failure is still recorded.
    void writeStore(const QByteArray& ini) {
        QDir().mkpath(QFileInfo(storeFile()).path());
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }

private slots:
    // Both settings formats are redirected, so the store lands in m_home whichever format
    // Orvane_Settings uses.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        // The store really is the redirected file, never the user's own.
        QCOMPARE(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath(),
                 QFileInfo(storeFile()).absoluteFilePath());
    }

    // Removing a file that does not exist just returns false, so the first test also starts
    // cleanly.
    void init() { QFile::remove(storeFile()); }

    // The map comparisons check values only; the two index loops check that both default lists
    // keep the order of kIntDefaults and kStringKeys.
    void defaultsInTableOrder() {
        const PrefsRecord record;
        QCOMPARE(record.intValues.size(), 24);
        QCOMPARE(record.stringValues.size(), 3);
        QCOMPARE(record.intValues, defaultInts());
        QCOMPARE(record.stringValues, defaultStrings());

        // Each entry's first member is the key; the loop compares them by position against the
        // test table.
        const auto& ints = PrefsRecord::intDefaults();
        QCOMPARE(ints.size(), 24);
        for (int i = 0; i < ints.size(); ++i)
            QCOMPARE(ints[i].first, QLatin1String(kIntDefaults[i].key));
        const auto& strings = PrefsRecord::stringDefaults();
        QCOMPARE(strings.size(), 3);
        for (int i = 0; i < strings.size(); ++i)
            QCOMPARE(strings[i].first, QLatin1String(kStringKeys[i]));
    }

    // Each row gives the file text and the entries expected to differ from the defaults. An empty
    // text means no file is written at all.
    void loadFromStore_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<IntMap>("intChanges");
        QTest::addColumn<StringMap>("stringChanges");

        // With no file, load() must leave all 27 defaults in place.
        QTest::newRow("no store file") << QByteArray() << IntMap() << StringMap();
        QTest::newRow("only ThreadCount") << QByteArray("[General]\nThreadCount=5\n")
                                          << IntMap{{"ThreadCount", 5}} << StringMap();
        // Neither "abc" nor "12px" is a whole number, so SubtractBlack keeps 1 and
        // DefaultCropTopMargin keeps 0. The leading 12 is not taken.
        QTest::newRow("non-numeric integer becomes the default")
            << QByteArray("[General]\nSubtractBlack=abc\nDefaultCropTopMargin=12px\n")
            << IntMap() << StringMap();
        QTest::newRow("empty extension list stays empty")
            << QByteArray("[General]\nExtensionsList=\n") << IntMap()
            << StringMap{{"ExtensionsList", QString()}};
        // StandardFontSize 999 clamps to 18 and ThreadCount -4 to 1. BlackLevelOverrideValue
        // clamps to 4096 and the crop margin to 1024. BlackLevelOverride 7 is not a flag value and
        // PreviewFormat 7 lies past its list, so both keep their default 0 and appear in no
        // change.
        QTest::newRow("values are clamped to their ranges")
            << QByteArray("[General]\nStandardFontSize=999\nThreadCount=-4\n"
                          "BlackLevelOverride=7\nBlackLevelOverrideValue=99999999\n"
                          "DefaultCropLeftMargin=5000000\nPreviewFormat=7\n")
            << IntMap{{"StandardFontSize", 18}, {"ThreadCount", 1},
                      {"BlackLevelOverrideValue", 4096}, {"DefaultCropLeftMargin", 1024}}
            << StringMap();
        // InputFolder and NotAPreference stay in the file but never reach the record; only the
        // known text key is read.
        QTest::newRow("window keys and unknown keys are not read")
            << QByteArray("[General]\nInputFolder=/photos\nNotAPreference=7\n"
                          "cameraMakerChangeString=Mono\n")
            << IntMap() << StringMap{{"cameraMakerChangeString", "Mono"}};
        // "threadcount" is a different key, so only ThreadCount=3 is read.
        QTest::newRow("key names are case-sensitive")
            << QByteArray("[General]\nthreadcount=9\nThreadCount=3\n")
            << IntMap{{"ThreadCount", 3}} << StringMap();
    }

    // The expected maps are the defaults with each change laid over them, so a row lists only what
    // differs.
    void loadFromStore() {
        QFETCH(QByteArray, ini);
        QFETCH(IntMap, intChanges);
        QFETCH(StringMap, stringChanges);
        if (!ini.isEmpty())
            writeStore(ini);

        PrefsRecord record;
        {
            // The store lives only inside this scope, so it is closed before the assertions below.
            Orvane_Settings store;
            record.load(store);
        }
        // Insert replaces the default value of an existing key.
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

    // The clamp of each kind of integer preference, at and beyond the edges of its range.
    void clampedValue_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        // The rows are kept in a plain table and turned into data rows by the loop below. Worked
        // cases: the 20-digit text clamps to 1024 rather than falling back to the default. " 16 "
        // is read as 16 and "1e9" clamps to 1024. A list index past its end gives ThreadMode its
        // default 0. "four", "inf" and an empty text fall back to the key's default.
        const struct {
            const char* name;
            const char* key;
            QVariant stored;
            int expected;
        } rows[] = {
            {"number at the top", "BlackLevelOverrideValue", QVariant(4096), 4096},
            {"number above", "BlackLevelOverrideValue", QVariant(4097), 4096},
            {"number below", "DefaultCropRightMargin", QVariant(-1), 0},
            {"number beyond int as text", "DefaultCropBottomMargin",
             QVariant(QStringLiteral("99999999999999999999")), 1024},
            {"number with blanks", "DefaultCropTopMargin", QVariant(QStringLiteral(" 16 ")), 16},
            {"number in exponent form", "DefaultCropTopMargin", QVariant(QStringLiteral("1e9")),
             1024},
            {"thread count below one", "HardThreadsLimit", QVariant(0), 1},
            {"compression threads above eight", "DNGCompressThreadCount", QVariant(9), 8},
            {"processing mode above", "ThreadMode", QVariant(5), 0},
            {"processing mode below", "ThreadMode", QVariant(-1), 0},
            {"flag set by another number", "OutputFilesLocked", QVariant(-2), 0},
            {"flag on", "SetFileTimes", QVariant(1), 1},
            {"flag off", "CopyMakernotes", QVariant(QStringLiteral("0")), 0},
            {"flag stored as a boolean", "SetFileTimes", QVariant(true), 1},
            {"flag off stored as a boolean", "SubtractBlack", QVariant(false), 0},
            {"flag off as a word", "CopyMakernotes", QVariant(QStringLiteral("false")), 0},
            {"flag on as a word", "BlackLevelOverride", QVariant(QStringLiteral("True")), 1},
            {"list index at the end", "cameraModelChange", QVariant(3), 3},
            {"list index past the end", "UpdatesCheckFrequency", QVariant(7), 3},
            {"list index negative", "DebugLog", QVariant(-1), 0},
            {"font size at the bottom", "StandardFontSize", QVariant(6), 6},
            {"font size below: from the desktop", "StandardFontSize", QVariant(5), 0},
            {"font size above", "StandardFontSize", QVariant(999), 18},
            {"empty text", "SubtractBlack", QVariant(QString()), 1},
            {"not a number", "ThreadCount", QVariant(QStringLiteral("four")), 2},
            {"infinity", "ThreadCount", QVariant(QStringLiteral("inf")), 2},
            {"a rectangle", "DNGFormat", QVariant(QRect(0, 0, 5, 5)), 0},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.key) << row.stored << row.expected;
    }
    // The first check calls clampedValue directly; the second writes the value through the
    // settings file. Together they also cover how a boolean, a string or a QRect come back after
    // storage.
    void clampedValue() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, expected);
        // intPreference returns null for an unknown key, and QVERIFY then ends the row before the
        // pointer is dereferenced.
        const IntPreference* entry = PrefsRecord::intPreference(key);
        QVERIFY(entry);
        QCOMPARE(PrefsRecord::clampedValue(*entry, stored), expected);
        // The same through the settings store and its file.
        {
            // Destroying the store at the end of this scope writes it to the file before the next
            // store reads it.
            Orvane_Settings store;
            store.setValue(key, stored);
        }
        PrefsRecord record;
        {
            Orvane_Settings store;
            record.load(store);
        }
        // The value read back must match the direct clamp, so file storage changes nothing in the
        // result.
        QCOMPARE(record.intValue(key), expected);
    }

    // Every on/off key, preferences and main window alike, holding one word: true/false,
    // yes/no, on/off and 1/0 in any letter case read as on and off; any other word, other
    // numbers included, leaves each key its own default. The words are read for on/off keys
    // only: the processing-mode list takes its default for all but "1".
    void onOffWords_data() {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<int>("expected"); // 1 on, 0 off, -1 each key's default
        const struct {
            const char* word;
            int expected;
        } words[] = {{"true", 1},  {"false", 0}, {"TRUE", 1},       {"False", 0},
                     {"yes", 1},   {"no", 0},    {"Yes", 1},        {"NO", 0},
                     {"on", 1},    {"off", 0},   {"On", 1},         {"oFF", 0},
                     {"1", 1},     {"0", 0},     {"\" yes \"", 1}, {" off ", 0},
                     {"2", -1},    {"-1", -1},   {"falsey", -1},    {"true1", -1},
                     {"y", -1},    {"", -1},     {"nein", -1},      {"0.0", -1}};
        for (const auto& word : words)
            QTest::addRow("[%s]", word.word) << QByteArray(word.word) << word.expected;
    }
    // One file holds the word for ThreadMode, for six flag preferences and for five window keys. A
    // single load therefore checks every on/off reader against the same word.
    void onOffWords() {
        QFETCH(QByteArray, word);
        QFETCH(int, expected);
        // Each of these six keys is checked below to be of kind Flag, so "keep the default" means
        // the flag's own default.
        const char* const prefKeys[] = {"SubtractBlack",      "CopyMakernotes",
                                        "OutputFilesLocked",  "SetFileTimes",
                                        "BlackLevelOverride", "cameraMakerChange"};
        // The main window's check boxes with their defaults.
        struct WindowKey {
            const char* key;
            // Pointer to member, so the loop can read each check box from the window after
            // programInit.
            QCheckBox* Orvane_MainWindow::*box;
            bool defaultValue;
        };
        const WindowKey windowKeys[] = {
            {"filter", &Orvane_MainWindow::filterBox, false},
            {"recurseFolders", &Orvane_MainWindow::recurseBox, false},
            {"preserveFolderStructure", &Orvane_MainWindow::preserveStructureBox, false},
            {"suppressMosaic", &Orvane_MainWindow::suppressMosaicBox, true},
            {"skipNotMonochrome", &Orvane_MainWindow::skipNonMonochromeBox, true},
        };
        // The word goes into the file as raw bytes, so rows can carry a quoted value with blanks,
        // an unquoted one with blanks, or nothing at all.
        QByteArray ini("[General]\nThreadMode=" + word + '\n');
        for (const char* key : prefKeys)
            ini += QByteArray(key) + '=' + word + '\n';
        for (const WindowKey& key : windowKeys)
            ini += QByteArray(key.key) + '=' + word + '\n';
        writeStore(ini);

        PrefsRecord record;
        {
            Orvane_Settings store;
            record.load(store);
        }
        for (const char* key : prefKeys) {
            const IntPreference* entry = PrefsRecord::intPreference(QLatin1String(key));
            // The kind check keeps a non-flag key from slipping into this list unnoticed.
            QVERIFY(entry && entry->kind == PrefKind::Flag);
            QVERIFY2(record.intValue(QLatin1String(key)) ==
                         (expected < 0 ? entry->defaultValue : expected),
                     key);
        }
        // Only a trimmed "1" turns ThreadMode on. For "true" or "yes" the expected value is 0, its
        // default.
        QCOMPARE(record.intValue(QStringLiteral("ThreadMode")), word.trimmed() == "1" ? 1 : 0);

        // programInit reads the same redirected store the record just read.
        Orvane_MainWindow window(false);
        // A closed port: no update check can leave the machine.
        window.updateQueryUrl = QUrl(QStringLiteral("http://127.0.0.1:9/velornupdates.php"));
        window.programInit();
        // suppressMosaic and skipNotMonochrome default to true, so for a word that is not read
        // their boxes stay checked.
        for (const WindowKey& key : windowKeys)
            QVERIFY2((window.*key.box)->isChecked() ==
                         (expected < 0 ? key.defaultValue : expected == 1),
                     key.key);
        // The window's own preference record must hold the same values as a record loaded
        // directly.
        for (const char* key : prefKeys)
            QCOMPARE(window.prefs.intValue(QLatin1String(key)),
                     record.intValue(QLatin1String(key)));
    }

    // A freshly built record is saved unchanged, so every key written here carries its default.
    void saveWritesAllKeys() {
        PrefsRecord record; // unchanged defaults are written too
        {
            Orvane_Settings store;
            record.save(store);
        }
        // The file is read back with a plain QSettings on the path, independently of
        // Orvane_Settings.
        QSettings file(storeFile(), QSettings::IniFormat);
        QStringList keys = file.allKeys();
        // allKeys() gives no table order, so both lists are sorted before comparing.
        keys.sort();
        QStringList expected;
        for (const IntDefault& entry : kIntDefaults)
            expected << QLatin1String(entry.key);
        for (const char* key : kStringKeys)
            expected << QLatin1String(key);
        expected.sort();
        QCOMPARE(keys, expected);
        // Integers come back as text; for example UpdatesCheckFrequency must read "3".
        for (const IntDefault& entry : kIntDefaults)
            QCOMPARE(file.value(QLatin1String(entry.key)).toString(),
                     QString::number(entry.value));
        QCOMPARE(file.value(QStringLiteral("ExtensionsList")).toString(),
                 QLatin1String(kDefaultExtensions));
        QCOMPARE(file.value(QStringLiteral("cameraModelChangeString")).toString(), QString());
    }

    // Two integers and two texts are changed before saving. The whole maps are then compared, so
    // the unchanged defaults must survive the round trip as well.
    void saveThenLoadRoundTrip() {
        PrefsRecord record;
        record.intValues.insert(QStringLiteral("ThreadMode"), 1);
        record.intValues.insert(QStringLiteral("BlackLevelOverrideValue"), 4096);
        // Blanks at both ends, a comma, a non-ASCII letter, '=', ';' and '#' must all come back
        // unchanged from the INI file.
        record.stringValues.insert(QStringLiteral("cameraModelChangeString"),
                                   QStringLiteral(" Mono, ü=1; #x "));
        record.stringValues.insert(QStringLiteral("ExtensionsList"), QStringLiteral("*.CR2"));
        {
            Orvane_Settings store;
            // InputFolder is written before save(); the check after loading shows that saving left
            // this window key in place.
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

    // intValue and stringValue return 0 or an empty string for a key they do not hold. This covers
    // an unknown name, a key of the other kind and a key in the wrong case; they do not return a
    // default.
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
        // Changing the copy leaves the original's ThreadCount at 2.
        copy.intValues.insert(QStringLiteral("ThreadCount"), 7);
        QCOMPARE(record.intValue(QStringLiteral("ThreadCount")), 2);
        QCOMPARE(copy.intValue(QStringLiteral("ThreadCount")), 7);
    }
};

// QTEST_MAIN rather than a GUI-less main, because onOffWords builds a main window with check
// boxes, which needs a widget application.
QTEST_MAIN(TestPrefsRecord)
#include "test_prefs_record.moc"
