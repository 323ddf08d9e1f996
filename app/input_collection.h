#pragma once
// Turning the user's input choice into file paths: the extension masks, the walk of an input
// folder (masks regardless of letter case, optional sub-folders, symbolic links not followed,
// results in the walk's order), and the sorting of a drop into one folder or a list of files.
// GUI thread only; pure functions apart from the observer the caller passes.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The ExtensionsList preference split on runs of white space, empty parts dropped.
QStringList splitExtensionList(const QString& extensions);

// Told of every entry of a folder walk, in order; returns false to cancel the walk.
class FolderWalkObserver {
public:
    virtual ~FolderWalkObserver();
    virtual bool visited(const QString& path) = 0;
};

// Explicit files are returned as they are (no mask, no existence check). Otherwise the files of
// inputFolder matching masks, with sub-folders when recurse is set; empty when the folder does
// not exist. A cancelled walk returns an empty list and sets cancelled.
QStringList collectInputFiles(const QString& inputFolder, const QStringList& inputFiles,
                              const QStringList& masks, bool recurse,
                              FolderWalkObserver* observer, bool& cancelled);

// What a drop holds: the first readable folder, else every readable file (in drop order).
struct DroppedInput {
    QString folder;
    QStringList files;
};
DroppedInput classifyDroppedUrls(const QList<QUrl>& urls);
