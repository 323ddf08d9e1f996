#include "orvane_settings.h"

// No group: window keys, preference keys and LastUpdateCheck share one flat key space.
Orvane_Settings::Orvane_Settings()
    : QSettings(QStringLiteral("Kavorin LLC"), QStringLiteral("Orvane")) {}

// QSettings writes pending changes when it is destroyed.
Orvane_Settings::~Orvane_Settings() = default;
