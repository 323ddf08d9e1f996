#pragma once
// Puts one folder alone on PATH for its lifetime, so the desktop's opener is looked up there;
// the old PATH comes back however the test ends. Test helper; not thread-safe.

#include <QByteArray>
#include <QFile>
#include <QString>

class PathOverride {
public:
    explicit PathOverride(const QString& folder) : m_old(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(folder));
    }
    ~PathOverride() { qputenv("PATH", m_old); }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    QByteArray m_old;
};
