/*
 * Sorts command-line arguments into one readable folder, readable files or ignored entries, and
 * words the warning for the ignored ones. It also picks the working folder to use at start-up,
 * from HOME.
 */
#include "startup_input.h"

#include <QDir>
#include <QFileInfo>

StartupInput classifyArguments(const QStringList& arguments) {
    QStringList folders;
    QStringList files;
    StartupInput input;
    for (const QString& argument : arguments) {
        // Backslash separators are converted first, so the stored paths use "/".
        const QFileInfo info(QDir::fromNativeSeparators(argument));
        if (info.isDir() && info.exists() && info.isReadable())
            folders.append(info.filePath());
        else if (info.isFile() && info.isReadable())
            files.append(info.filePath());
        else
            input.ignored.append(argument);
    }
    // For example, ["a.dng", "/photos"] gives folder "/photos" and no files. "a.dng" is then
    // neither taken nor listed as ignored.
    if (!folders.isEmpty())
        input.folder = folders.first();
    else
        input.files = files;
    return input;
}

QString ignoredArgumentReason(const QString& argument) {
    // The file system is asked again here, so the answer reflects its state now.
    const QFileInfo info(QDir::fromNativeSeparators(argument));
    if (!info.exists())
        return QStringLiteral("does not exist");
    if (!info.isReadable())
        return QStringLiteral("cannot be read");
    return QStringLiteral("is neither a folder nor a file");
}

QString ignoredArgumentsWarning(const QStringList& ignored) {
    if (ignored.isEmpty())
        return QString();
    // The opening sentence matches singular or plural to the count.
    QString text =
        ignored.size() == 1
            ? QStringLiteral("This folder or file named on the command line was ignored:")
            : QStringLiteral("These folders or files named on the command line were ignored:");
    for (const QString& argument : ignored)
        text += QStringLiteral("<br>%1 %2")
                    .arg(QDir::toNativeSeparators(argument).toHtmlEscaped(),
                         ignoredArgumentReason(argument));
    return text;
}

QString defaultStartFolder(const QString& profile) {
    QString result;
    // For example, "/home/u" gives "/home/u/Pictures" if that folder exists, otherwise "/home/u".
    // An empty HOME gives "/".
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
