/*
 * Splits paths, builds numbered names and keeps per-folder name listings keyed by case-folded
 * name. OutputFolderListings::of reads each folder once, sweeping temporaries first when asked,
 * and caches the listing under its cleaned path. notePresent adds published outputs to that cached
 * listing so that later verdicts see them.
 */
#include "output_naming.h"

#include "platform/file_publish.h"
#include "platform/folder_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PathParts splitPath(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at index 0 ("/name"), a colon right before it ("C:/name") or any backslash sends the
    // path through QFileInfo.
    if (slash <= 0 || path.at(slash - 1) == QLatin1Char(':') || path.contains(QLatin1Char('\\'))) {
        const QFileInfo info(path);
        return {info.path(), info.fileName()};
    }
    return {path.left(slash), path.mid(slash + 1)};
}

// Without a '/', lastIndexOf gives -1 and the whole path is the name.
QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString foldedName(const QString& nameOrPath) { return nameOrPath.toCaseFolded(); }

QString numberedName(const QString& name, int i) {
    const QFileInfo info(name);
    // For example, "shot.v1.dng" with i = 2 gives "shot-(2).dng", and a name without a dot gives
    // "name-(2)." with a trailing dot.
    return QStringLiteral("%1-(%2).%3").arg(info.baseName()).arg(i).arg(info.suffix());
}

QString firstNumberedName(const QString& name,
                          const std::function<NameVerdict(const QString&)>& verdict) {
    for (int i = 1; i <= kMaxNumberedName; ++i) {
        const QString candidate = numberedName(name, i);
        switch (verdict(candidate)) {
        case NameVerdict::Free:
            return candidate;
        case NameVerdict::Stop:
            return QString();
        case NameVerdict::Taken:
            break;
        }
    }
    return QString();
}

FolderListing::FolderListing(const std::vector<std::string>& nativeNames) {
    m_byFoldedName.reserve(static_cast<int>(nativeNames.size()));
    for (const std::string& entry : nativeNames)
        add(QFile::decodeName(entry.c_str()));
}

QString FolderListing::taking(const QString& name) const {
    return m_byFoldedName.value(foldedName(name));
}

// A name folding to an existing key replaces it, so taking returns the most recently added
// spelling.
void FolderListing::add(const QString& name) { m_byFoldedName.insert(foldedName(name), name); }

OutputFolderListings::OutputFolderListings(bool sweepTemporaries) : m_sweep(sweepTemporaries) {}

FolderListing& OutputFolderListings::of(const QString& folder) {
    const QString key = QDir::cleanPath(folder);
    auto listing = m_byFolder.find(key);
    if (listing == m_byFolder.end()) {
        const std::string native = QFile::encodeName(key).toStdString();
        std::vector<std::string> names = platform::folderEntryNames(native);
        if (m_sweep)
            platform::removeStaleTemporaries(native, names);
        listing = m_byFolder.insert(key, FolderListing(names));
    }
    return *listing;
}

void OutputFolderListings::notePresent(const QString& path) {
    const QFileInfo info(path);
    const auto listing = m_byFolder.find(QDir::cleanPath(info.path()));
    // A folder not yet read is skipped, since its first read through of will list the file.
    if (listing != m_byFolder.end())
        listing->add(info.fileName());
}

void OutputFolderListings::clear() { m_byFolder.clear(); }
