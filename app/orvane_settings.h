#pragma once
// Orvane_Settings: the program's persistent key-value store (organisation "Kavorin LLC",
// application "Orvane", the platform's native format, user scope; on Linux an INI file under the
// user's configuration folder). Open one as a local object for one load or save; GUI thread only.
// Also the one reader of on/off values that the window keys and the preferences share.

#include <QSettings>

#include <optional>

class Orvane_Settings : public QSettings {
public:
    Orvane_Settings();
    ~Orvane_Settings() override;
};

// A stored on/off value: a boolean, the numbers 1 and 0, or the words true/false, yes/no, on/off
// and 1/0 in any letter case with blanks around them allowed. Nothing for any other value.
std::optional<bool> storedSwitch(const QVariant& value);
// The on/off key's stored value; its default when the store lacks it or holds another word.
bool switchValue(const QSettings& store, const QString& key, bool defaultValue);
