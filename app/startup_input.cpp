#include "startup_input.h"

#include <QDir>
#include <QFileInfo>

StartupInput classifyArguments(const QStringList& arguments) {
    QStringList folders;
    QStringList files;
    StartupInput input;
    for (const QString& argument : arguments) {
        const QFileInfo info(QDir::fromNativeSeparators(argument));
        if (info.isDir() && info.exists() && info.isReadable())
            folders.append(info.filePath());
        else if (info.isFile() && info.isReadable())
            files.append(info.filePath());
        else
            input.ignored.append(argument);
    }
    if (!folders.isEmpty())
        input.folder = folders.first();
    else
        input.files = files;
    return input;
}

QString defaultStartFolder(const QString& profile) {
    QString result;
    if (!profile.isEmpty() && QFileInfo(profile).isDir()) {
        const QString pictures = profile + QStringLiteral("/Pictures");
        result = QFileInfo(pictures).isDir() ? pictures : profile;
    }
    if (result.isEmpty())
        result = QStringLiteral("/");
    return result;
}

QString defaultStartFolder() { return defaultStartFolder(qEnvironmentVariable("HOME")); }

void setDefaultCurrentFolder() { QDir::setCurrent(defaultStartFolder()); }
