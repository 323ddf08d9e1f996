#include "output_path.h"

#include "platform/file_attributes.h"
#include "platform/file_publish.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kCodeOverwritten = 10;
constexpr int kCodeBadFolder = 11;
constexpr int kCodeExists = 15;
constexpr int kCodeNoNumberedName = 16;
constexpr int kCodeNotCreated = 17;
constexpr int kPolicyMask = JobSkipExisting | JobOverwriteExisting | JobNumberedName;
constexpr int kMaxNumberedName = 9;
// The shortest output name: one letter and a four-character extension such as ".dng".
constexpr int kMinimumNameLength = 5;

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

OutputPathResult refuse(int code, const QString& text) {
    OutputPathResult result;
    result.reports.append({code, text});
    return result;
}

} // namespace

OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache) {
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

    OutputPathResult result;
    result.folder = folder;
    const QString path = QDir(folder).filePath(base);
    if (!nameTaken(path)) {
        result.path = path;
        return result;
    }

    const int policy = job.flags & kPolicyMask;
    // Writing over the job's own source would destroy it, whatever the text of the two paths:
    // refused like an existing output under the skip policy. A numbered name never exists yet,
    // so it cannot be the source.
    if (policy != JobNumberedName &&
        platform::isSameFile(nativePath(path), nativePath(job.inputPath))) {
        result.reports.append({kCodeExists, QFileInfo(path).fileName()});
        return result;
    }

    switch (policy) {
    case JobSkipExisting:
        result.reports.append({kCodeExists, QFileInfo(path).fileName()});
        return result;
    case JobOverwriteExisting:
        // The existing file (or link) keeps its content and mode until the finished file is
        // renamed onto its name; a failed conversion leaves it exactly as it was.
        result.reports.append({kCodeOverwritten, QFileInfo(path).fileName()});
        result.path = path;
        return result;
    case JobNumberedName: {
        // "name-(i).suffix": the name before the first dot, the suffix after the last one.
        const QFileInfo baseInfo(base);
        for (int i = 1; i <= kMaxNumberedName; ++i) {
            const QString candidate = QDir(folder).filePath(QStringLiteral("%1-(%2).%3")
                                                                .arg(baseInfo.baseName())
                                                                .arg(i)
                                                                .arg(baseInfo.suffix()));
            if (!nameTaken(candidate)) {
                result.path = candidate;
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
