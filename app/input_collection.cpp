#include "input_collection.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

QStringList splitExtensionList(const QString& extensions) {
    return extensions.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

FolderWalkObserver::~FolderWalkObserver() = default;

QStringList collectInputFiles(const QString& inputFolder, const QStringList& inputFiles,
                              const QStringList& masks, bool recurse,
                              FolderWalkObserver* observer, bool& cancelled) {
    cancelled = false;
    if (!inputFiles.isEmpty())
        return inputFiles;
    if (inputFolder.isEmpty() || !QFileInfo(inputFolder).isDir())
        return {};

    // Without QDir::CaseSensitive the masks match regardless of letter case; with AllDirs they
    // do not apply to folders; without Hidden and System such files are not listed; without
    // FollowSymlinks the walk does not descend through a symbolic link to a folder.
    const QDir::Filters filters = QDir::Files | QDir::AllDirs | QDir::NoDot | QDir::NoDotDot;
    QDirIterator walk(inputFolder, masks, filters,
                      recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    QStringList paths;
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (!walk.fileInfo().isDir())
            paths.append(path);
        if (observer && !observer->visited(path)) {
            cancelled = true;
            return {};
        }
    }
    return paths;
}

DroppedInput classifyDroppedUrls(const QList<QUrl>& urls) {
    QStringList folders;
    QStringList files;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isDir() && info.exists() && info.isReadable())
            folders.append(path);
        else if (info.isFile() && info.isReadable())
            files.append(path);
    }
    DroppedInput dropped;
    if (!folders.isEmpty())
        dropped.folder = folders.first();
    else
        dropped.files = files;
    return dropped;
}
