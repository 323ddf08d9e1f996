#pragma once
// PrefsRecord: the 27 user preferences as two maps (key -> int, key -> text) with their defaults
// and the range of each integer preference. A plain copyable value; loaded from and saved to a
// settings store. GUI thread only.

#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class QSettings;

// How a stored integer preference is brought into the range the preferences dialog offers.
enum class PrefKind {
    Number,   // clamped to [lowest, highest]
    Flag,     // a check box: the on/off words of storedSwitch; any other value is the default
    Choice,   // an index into a list: one outside [lowest, highest] is the default
    FontSize, // clamped to at most highest; below lowest is the default (size from the desktop)
};

struct IntPreference {
    QString key;
    int defaultValue;
    PrefKind kind;
    int lowest;
    int highest;
};

class PrefsRecord {
public:
    // Holds all 27 keys with their defaults.
    PrefsRecord();

    // Replaces the values of the keys that the store holds; other keys keep their values. Each
    // stored integer is brought into its range (intPreferences); a stored text that is not a
    // number gives the default. Nothing is written back to the store.
    void load(QSettings& store);
    // Writes all 27 keys, changed or not.
    void save(QSettings& store) const;

    // 0 when the key is not an integer preference.
    int intValue(const QString& key) const;
    // Empty when the key is not a text preference.
    QString stringValue(const QString& key) const;

    // The integer preferences with their defaults and ranges, in the order in which
    // construction, load and save walk them. The preferences dialog takes its spin-box ranges
    // and list checks from the same table.
    static const QVector<IntPreference>& intPreferences();
    // The entry of an integer key, or null for any other key.
    static const IntPreference* intPreference(const QString& key);
    // The value in its range by the entry's kind; a value that is no number gives the default.
    // An on/off entry reads true/false, yes/no, on/off and 1/0 (any case, blanks around
    // allowed) and gives its default for anything else.
    static int clampedValue(const IntPreference& entry, const QVariant& value);

    // The default tables, in the order in which construction, load and save walk them.
    static const QVector<QPair<QString, int>>& intDefaults();
    static const QVector<QPair<QString, QString>>& stringDefaults();

    QMap<QString, int> intValues;
    QMap<QString, QString> stringValues;
};
