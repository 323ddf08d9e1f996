#pragma once
// Orvane_Settings: the program's persistent key-value store (organisation "Kavorin LLC",
// application "Orvane", the platform's native format, user scope; on Linux an INI file under the
// user's configuration folder). Open one as a local object for one load or save; GUI thread only.

#include <QSettings>

class Orvane_Settings : public QSettings {
public:
    Orvane_Settings();
    ~Orvane_Settings() override;
};
