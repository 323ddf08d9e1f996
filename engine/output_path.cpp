#include "output_path.h"

#include "platform/file_attributes.h"
#include "platform/file_publish.h"
#include "platform/folder_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

constexpr int kCodeOverwritten = 10;
constexpr int kCodeBadFolder = 11;
constexpr int kCodeExists = 15;
constexpr int kCodeNoNumberedName = 16;
constexpr int kCodeNotCreated = 17;
constexpr int kCodeIsSource = 23;
constexpr int kCodeNameTooLong = 24;
constexpr int kPolicyMask = JobSkipExisting | JobOverwriteExisting | JobNumberedName;
constexpr int kMaxNumberedName = 9;
// The shortest output name: one letter and a four-character extension such as ".dng".
constexpr int kMinimumNameLength = 5;
// FAT, exFAT, NTFS and SMB shares count their name limit in UTF-16 units and report a larger
// byte count; no file system in use takes more than this many characters.
constexpr int kNameCharacterLimit = 255;

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool isWritableFolder(const QString& folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Something has the name: a file, a folder, or a symbolic link, even one that points nowhere.
bool nameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The folder's file system takes name as it is.
bool nameFits(const QString& folder, const QString& name) {
    return name.size() <= kNameCharacterLimit &&
           static_cast<std::size_t>(QFile::encodeName(name).size()) <=
               platform::fileNameLimit(nativePath(folder));
}

// The entries of one folder, read once. On FAT, exFAT and SMB shares names that differ only in
// letter case are one file, and an output folder may be copied to such a disk later, so a name
// is taken by an entry of any letter case, on every file system.
class FolderEntries {
public:
    explicit FolderEntries(const QString& folder) : m_folder(folder) {
        for (const std::string& entry : platform::folderEntryNames(nativePath(folder))) {
            const QString name = QFile::decodeName(entry.c_str());
            m_byFoldedName.insert(name.toCaseFolded(), name);
        }
    }

    // The entry that takes name: name itself, or an entry whose name differs from it in letter
    // case only; empty when name is free.
    QString taking(const QString& name) const {
        if (nameTaken(QDir(m_folder).filePath(name)))
            return name;
        return m_byFoldedName.value(name.toCaseFolded());
    }

private:
    QString m_folder;
    QHash<QString, QString> m_byFoldedName;
};

OutputPathResult refuse(int code, const QString& text) {
    OutputPathResult result;
    result.reports.append({code, text});
    return result;
}

} // namespace

OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache) {
    if (job.nameRefusalCode != 0)
        return refuse(job.nameRefusalCode, job.outputFileName);

    QString folder;
    const QString& root = job.mirrorFolder.first;
    const QString& relative = job.mirrorFolder.second;
    if (!root.isEmpty()) {
        if (relative.isEmpty()) {
            folder = job.outputDir;
        } else if (folderCache.contains(job.outputDir)) {
            folder = job.outputDir;
        } else {
            if (!isWritableFolder(root) || !QDir(root).mkpath(relative))
                return refuse(kCodeNotCreated, root);
            folder = job.outputDir;
            folderCache.insert(job.outputDir, job.outputDir);
        }
    } else {
        folder = !job.outputDir.isEmpty() ? job.outputDir : QFileInfo(job.inputPath).path();
    }

    if (!isWritableFolder(folder) || base.size() < kMinimumNameLength)
        return refuse(kCodeBadFolder, folder);
    if (!nameFits(folder, base))
        return refuse(kCodeNameTooLong, base);

    OutputPathResult result;
    result.folder = folder;
    const QDir dir(folder);
    const FolderEntries entries(folder);
    const QString existing = entries.taking(base);
    if (existing.isEmpty()) {
        result.path = dir.filePath(base);
        return result;
    }
    const QString existingPath = dir.filePath(existing);

    const int policy = job.flags & kPolicyMask;
    // Writing over the job's own source would destroy it, whatever the text of the two paths:
    // refused under every policy but the numbered name, which never names an existing file.
    if (policy != JobNumberedName &&
        platform::isSameFile(nativePath(existingPath), nativePath(job.inputPath))) {
        result.reports.append({kCodeIsSource, existing});
        return result;
    }

    switch (policy) {
    case JobSkipExisting:
        result.reports.append({kCodeExists, existing});
        return result;
    case JobOverwriteExisting:
        // The existing entry is the one replaced, also when its name differs in letter case.
        // It (or the link) keeps its content and mode until the finished file is renamed onto
        // its name; a failed conversion leaves it exactly as it was.
        result.reports.append({kCodeOverwritten, existing});
        result.path = existingPath;
        return result;
    case JobNumberedName: {
        // "name-(i).suffix": the name before the first dot, the suffix after the last one.
        const QFileInfo baseInfo(base);
        for (int i = 1; i <= kMaxNumberedName; ++i) {
            const QString candidate = QStringLiteral("%1-(%2).%3")
                                          .arg(baseInfo.baseName())
                                          .arg(i)
                                          .arg(baseInfo.suffix());
            if (!nameFits(folder, candidate)) {
                result.reports.append({kCodeNameTooLong, candidate});
                return result;
            }
            if (entries.taking(candidate).isEmpty()) {
                result.path = dir.filePath(candidate);
                return result;
            }
        }
        result.reports.append({kCodeNoNumberedName, job.outputFileName});
        return result;
    }
    default:
        return result;
    }
}

void sweepOutputFolderOnce(const QString& folder, SweptFolders& swept) {
    if (folder.isEmpty() || swept.contains(folder))
        return;
    swept.insert(folder);
    platform::removeStaleTemporaries(nativePath(folder));
}
