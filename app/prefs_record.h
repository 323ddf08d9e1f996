#pragma once
// PrefsRecord: the 27 user preferences as two maps (key -> int, key -> text) with their defaults.
// A plain copyable value; loaded from and saved to a settings store. GUI thread only.

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

class QSettings;

class PrefsRecord {
public:
    // Holds all 27 keys with their defaults.
    PrefsRecord();

    // Replaces the values of the keys that the store holds; other keys keep their values.
    void load(QSettings& store);
    // Writes all 27 keys, changed or not.
    void save(QSettings& store) const;

    // 0 when the key is not an integer preference.
    int intValue(const QString& key) const;
    // Empty when the key is not a text preference.
    QString stringValue(const QString& key) const;

    // The default tables, in the order in which construction, load and save walk them.
    static const QVector<QPair<QString, int>>& intDefaults();
    static const QVector<QPair<QString, QString>>& stringDefaults();

    QMap<QString, int> intValues;
    QMap<QString, QString> stringValues;
};
