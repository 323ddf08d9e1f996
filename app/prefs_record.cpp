#include "prefs_record.h"

#include "orvane_settings.h"

#include <QSettings>

#include <cmath>

namespace {

// Crop margins and the black level: the largest values the preferences dialog offers.
constexpr int kMaxCropMargin = 1024; // pixels
constexpr int kMaxBlackLevel = 4096;
// Thread counts: the pool never gets more workers than the machine has logical processors, so
// this only keeps the numbers sane; the DNG writer takes at most 8 threads.
constexpr int kMaxThreads = 1024;
constexpr int kMaxCompressThreads = 8;

// A stored value as a number: integers and booleans as they are, text when it reads as a decimal
// number (surrounding blanks allowed, "1e9" and "2.5" too); nothing else.
bool storedNumber(const QVariant& value, double& number) {
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        break;
    default:
        return false; // rectangles, lists, ...
    }
    bool ok = false;
    if (value.type() == QVariant::Bool) {
        number = value.toBool() ? 1 : 0;
        return true;
    }
    const QString text = value.toString().trimmed();
    const qlonglong integer = text.toLongLong(&ok);
    if (ok) {
        number = static_cast<double>(integer);
        return true;
    }
    number = text.toDouble(&ok);
    return ok && std::isfinite(number);
}

} // namespace

const QVector<IntPreference>& PrefsRecord::intPreferences() {
    using K = PrefKind;
    static const QVector<IntPreference> table = {
        // 0 every run, 1 day, 2 three days, 3 week, 4 two weeks, 5 month, 6 never
        {QStringLiteral("UpdatesCheckFrequency"), 3, K::Choice, 0, 6},
        {QStringLiteral("DNGCompression"), 0, K::Choice, 0, 1},   // 0 lossless, 1 uncompressed
        {QStringLiteral("DNGFormat"), 0, K::Choice, 0, 1},        // 0 16-bit integer, 1 float
        {QStringLiteral("PreviewFormat"), 0, K::Choice, 0, 2},    // keep, BW RGB, monochrome
        {QStringLiteral("EqualizationMode"), 0, K::Choice, 0, 1}, // Method A, Method B
        {QStringLiteral("SubtractBlack"), 1, K::Flag, 0, 1},
        {QStringLiteral("CopyMakernotes"), 1, K::Flag, 0, 1},
        {QStringLiteral("DebugLog"), 0, K::Choice, 0, 2},         // 0 None, 1 Errors, 2 All
        {QStringLiteral("ThreadMode"), 0, K::Choice, 0, 1},       // 0 single, 1 multiple workers
        {QStringLiteral("ThreadCount"), 2, K::Number, 1, kMaxThreads},
        {QStringLiteral("DNGCompressThreadCount"), 4, K::Number, 1, kMaxCompressThreads},
        {QStringLiteral("HardThreadsLimit"), 16, K::Number, 1, kMaxThreads},
        {QStringLiteral("OutputFilesLocked"), 0, K::Flag, 0, 1},
        {QStringLiteral("SetFileTimes"), 0, K::Flag, 0, 1},
        {QStringLiteral("DefaultCropLeftMargin"), 0, K::Number, 0, kMaxCropMargin},
        {QStringLiteral("DefaultCropTopMargin"), 0, K::Number, 0, kMaxCropMargin},
        {QStringLiteral("DefaultCropRightMargin"), 0, K::Number, 0, kMaxCropMargin},
        {QStringLiteral("DefaultCropBottomMargin"), 0, K::Number, 0, kMaxCropMargin},
        {QStringLiteral("CropMode"), 0, K::Choice, 0, 1}, // 0 DefaultCrop tags, 1 cropped area
        {QStringLiteral("BlackLevelOverride"), 0, K::Flag, 0, 1},
        {QStringLiteral("BlackLevelOverrideValue"), 0, K::Number, 0, kMaxBlackLevel},
        {QStringLiteral("cameraModelChange"), 0, K::Choice, 0, 3}, // none, prepend, append, replace
        {QStringLiteral("cameraMakerChange"), 0, K::Flag, 0, 1},
        // Points; 0 (the default) means the size is derived from the desktop at start.
        {QStringLiteral("StandardFontSize"), 0, K::FontSize, 6, 18},
    };
    return table;
}

const IntPreference* PrefsRecord::intPreference(const QString& key) {
    for (const IntPreference& entry : intPreferences())
        if (entry.key == key)
            return &entry;
    return nullptr;
}

int PrefsRecord::clampedValue(const IntPreference& entry, const QVariant& value) {
    // An on/off value is one of the on/off words; any other value leaves the default.
    if (entry.kind == PrefKind::Flag) {
        const std::optional<bool> on = storedSwitch(value);
        return on ? (*on ? 1 : 0) : entry.defaultValue;
    }
    double number = 0;
    if (!storedNumber(value, number))
        return entry.defaultValue;
    switch (entry.kind) {
    case PrefKind::Flag:
        break; // read above
    case PrefKind::Choice:
        return number >= entry.lowest && number <= entry.highest ? static_cast<int>(number)
                                                                 : entry.defaultValue;
    case PrefKind::FontSize:
        if (number < entry.lowest)
            return entry.defaultValue;
        break;
    case PrefKind::Number:
        break;
    }
    if (number <= entry.lowest)
        return entry.lowest;
    if (number >= entry.highest)
        return entry.highest;
    return static_cast<int>(number); // toward zero
}

const QVector<QPair<QString, int>>& PrefsRecord::intDefaults() {
    static const QVector<QPair<QString, int>> table = [] {
        QVector<QPair<QString, int>> pairs;
        for (const IntPreference& entry : intPreferences())
            pairs.append(qMakePair(entry.key, entry.defaultValue));
        return pairs;
    }();
    return table;
}

const QVector<QPair<QString, QString>>& PrefsRecord::stringDefaults() {
    static const QVector<QPair<QString, QString>> table = {
        {QStringLiteral("ExtensionsList"), QStringLiteral("*.ARW *.CR2 *.NEF *.PEF *.DNG *.RAF")},
        {QStringLiteral("cameraModelChangeString"), QString()},
        {QStringLiteral("cameraMakerChangeString"), QString()},
    };
    return table;
}

PrefsRecord::PrefsRecord() {
    for (const IntPreference& entry : intPreferences())
        intValues.insert(entry.key, entry.defaultValue);
    for (const auto& entry : stringDefaults())
        stringValues.insert(entry.first, entry.second);
}

// Values are clamped here, once, so the window, the preferences dialog and every conversion see
// the same numbers. The store keeps what it holds until the dialog is accepted.
void PrefsRecord::load(QSettings& store) {
    for (const IntPreference& entry : intPreferences()) {
        if (store.contains(entry.key))
            intValues.insert(entry.key, clampedValue(entry, store.value(entry.key)));
    }
    for (const auto& entry : stringDefaults()) {
        if (store.contains(entry.first))
            stringValues.insert(entry.first, store.value(entry.first, entry.second).toString());
    }
}

void PrefsRecord::save(QSettings& store) const {
    for (const IntPreference& entry : intPreferences())
        store.setValue(entry.key, QVariant(intValue(entry.key)));
    for (const auto& entry : stringDefaults())
        store.setValue(entry.first, QVariant(stringValue(entry.first)));
}

int PrefsRecord::intValue(const QString& key) const { return intValues.value(key, 0); }

QString PrefsRecord::stringValue(const QString& key) const { return stringValues.value(key); }
