#include "prefs_record.h"

#include <QSettings>
#include <QVariant>

const QVector<QPair<QString, int>>& PrefsRecord::intDefaults() {
    static const QVector<QPair<QString, int>> table = {
        {QStringLiteral("UpdatesCheckFrequency"), 3},  // 3 = "Every week"
        {QStringLiteral("DNGCompression"), 0},         // 0 = lossless compressed
        {QStringLiteral("DNGFormat"), 0},              // 0 = 16-bit integer samples
        {QStringLiteral("PreviewFormat"), 0},          // 0 = keep the camera's preview
        {QStringLiteral("EqualizationMode"), 0},       // 0 = Method A (one gain per channel)
        {QStringLiteral("SubtractBlack"), 1},
        {QStringLiteral("CopyMakernotes"), 1},
        {QStringLiteral("DebugLog"), 0},               // 0 None, 1 Errors, 2 All
        {QStringLiteral("ThreadMode"), 0},             // 0 = single worker in the GUI thread
        {QStringLiteral("ThreadCount"), 2},
        {QStringLiteral("DNGCompressThreadCount"), 4},
        {QStringLiteral("HardThreadsLimit"), 16},
        {QStringLiteral("OutputFilesLocked"), 0},
        {QStringLiteral("SetFileTimes"), 0},
        {QStringLiteral("DefaultCropLeftMargin"), 0},  // pixels
        {QStringLiteral("DefaultCropTopMargin"), 0},
        {QStringLiteral("DefaultCropRightMargin"), 0},
        {QStringLiteral("DefaultCropBottomMargin"), 0},
        {QStringLiteral("CropMode"), 0},               // 0 = DefaultCrop tags, 1 = cropped area only
        {QStringLiteral("BlackLevelOverride"), 0},
        {QStringLiteral("BlackLevelOverrideValue"), 0},
        {QStringLiteral("cameraModelChange"), 0},      // 0 none, 1 prepend, 2 append, 3 replace
        {QStringLiteral("cameraMakerChange"), 0},
        {QStringLiteral("StandardFontSize"), 0},       // below 6: derived from the desktop
    };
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
    for (const auto& entry : intDefaults())
        intValues.insert(entry.first, entry.second);
    for (const auto& entry : stringDefaults())
        stringValues.insert(entry.first, entry.second);
}

// A stored integer that does not convert becomes 0 (QVariant::toInt), not the default; nothing is
// range-checked here, the preferences dialog offers the ranges.
void PrefsRecord::load(QSettings& store) {
    for (const auto& entry : intDefaults()) {
        if (store.contains(entry.first))
            intValues.insert(entry.first, store.value(entry.first, entry.second).toInt());
    }
    for (const auto& entry : stringDefaults()) {
        if (store.contains(entry.first))
            stringValues.insert(entry.first, store.value(entry.first, entry.second).toString());
    }
}

void PrefsRecord::save(QSettings& store) const {
    for (const auto& entry : intDefaults())
        store.setValue(entry.first, QVariant(intValue(entry.first)));
    for (const auto& entry : stringDefaults())
        store.setValue(entry.first, QVariant(stringValue(entry.first)));
}

int PrefsRecord::intValue(const QString& key) const { return intValues.value(key, 0); }

QString PrefsRecord::stringValue(const QString& key) const { return stringValues.value(key); }
