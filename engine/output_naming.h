#pragma once
// The one naming policy of outputs, shared by the batch pass that settles names before a batch
// and by the workers: the numbered name "name-(i).ext" for i up to 9, the refusal code when none
// is free, and the names of output folders, each read once and kept current as outputs are
// published. OutputFolderListings is not thread-safe: one instance per worker or per pass.

#include <QHash>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// A path's folder and name, as QFileInfo::path() and fileName() give them.
struct PathParts {
    QString folder;
    QString name;
};

// Splits path on its last '/' without building a QFileInfo for the common "/folder/name" form
// (this runs once per file of batches of thousands). Paths with native separators, with no
// folder part, or right below a root or drive go through QFileInfo.
PathParts splitPath(const QString& path);
// The name part of path: what follows its last '/'.
QString fileNameOf(const QString& path);

// The form in which output names and paths compare. On FAT, exFAT and SMB shares names that
// differ only in letter case are one file, and an output folder may be copied to such a disk
// later, so names compare without letter case on every file system.
QString foldedName(const QString& nameOrPath);

// The highest number of a numbered name, "name-(9).ext".
constexpr int kMaxNumberedName = 9;

// "name-(i).suffix": the name before the first dot, the suffix after the last one.
QString numberedName(const QString& name, int i);

// What a caller says about one numbered name: take it, try the next number, or stop trying.
enum class NameVerdict { Free, Taken, Stop };

// The first of name-(1) .. name-(9) that verdict calls free; empty when one is refused with Stop
// or all are taken.
QString firstNumberedName(const QString& name,
                          const std::function<NameVerdict(const QString&)>& verdict);

// The names of one folder's entries of every kind. A name is taken by an entry of any letter
// case (foldedName), on every file system.
class FolderListing {
public:
    FolderListing() = default;
    // A listing of the given entry names, in the file system's encoding.
    explicit FolderListing(const std::vector<std::string>& nativeNames);

    // The entry that takes name: one whose name equals it in any letter case; empty when free.
    QString taking(const QString& name) const;
    // Records an entry that now has name (an output published, or one that appeared meanwhile).
    void add(const QString& name);

private:
    QHash<QString, QString> m_byFoldedName;
};

// The listings of the output folders of a batch, each folder read at most once. With sweeping
// on, a folder's leftover temporaries of ended writers are removed when it is first read.
class OutputFolderListings {
public:
    explicit OutputFolderListings(bool sweepTemporaries = false);

    // folder's listing, read the first time folder is asked for (paths compare cleaned).
    FolderListing& of(const QString& folder);
    // Records that the file at path now exists, in its folder's listing if that was read.
    void notePresent(const QString& path);
    // Forgets every listing, so that the next batch reads its folders again.
    void clear();

private:
    bool m_sweep;
    QHash<QString, FolderListing> m_byFolder;
};
