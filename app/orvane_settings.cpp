#include "orvane_settings.h"

// No group: window keys, preference keys and LastUpdateCheck share one flat key space.
Orvane_Settings::Orvane_Settings()
    : QSettings(QStringLiteral("Kavorin LLC"), QStringLiteral("Orvane")) {}

// QSettings writes pending changes when it is destroyed.
Orvane_Settings::~Orvane_Settings() = default;

std::optional<bool> storedSwitch(const QVariant& value) {
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qlonglong number = value.toLongLong();
        if (number == 0 || number == 1)
            return number == 1;
        return std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        break;
    default:
        return std::nullopt; // other numbers, rectangles, lists, ...
    }
    // QSettings writes a boolean as true/false; a hand-edited file may say it any of these ways.
    static const char* const onWords[] = {"true", "yes", "on", "1"};
    static const char* const offWords[] = {"false", "no", "off", "0"};
    const QString word = value.toString().trimmed();
    for (const char* on : onWords)
        if (word.compare(QLatin1String(on), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* off : offWords)
        if (word.compare(QLatin1String(off), Qt::CaseInsensitive) == 0)
            return false;
    return std::nullopt;
}

bool switchValue(const QSettings& store, const QString& key, bool defaultValue) {
    return storedSwitch(store.value(key)).value_or(defaultValue);
}
