#include "output_path.h"

#include "failure_reasons.h"
#include "platform/file_attributes.h"
#include "platform/file_publish.h"
#include "progress_codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kPolicyMask = JobSkipExisting | JobOverwriteExisting | JobNumberedName;
// The shortest output name: one letter and a four-character extension such as ".dng".
constexpr int kMinimumNameLength = 5;
// FAT, exFAT, NTFS and SMB shares count their name limit in UTF-16 units and report a larger
// byte count; no file system in use takes more than this many characters.
constexpr int kNameCharacterLimit = 255;

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Why folder takes no output file, or empty when it is a folder this process may write in.
QString folderRefusal(const QString& folder) {
    return outputFolderReason(platform::folderWriteError(nativePath(folder)));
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

// The entry of folder that takes name: name itself when something has that exact name now
// (it may have appeared since the folder was read), else the listed entry whose name differs
// from it in letter case only; empty when name is free.
QString takingEntry(const QString& folder, const FolderListing& listing, const QString& name) {
    if (nameTaken(QDir(folder).filePath(name)))
        return name;
    return listing.taking(name);
}

OutputPathResult refuse(int code, const QString& text, const QString& reason = QString()) {
    OutputPathResult result;
    result.reports.append({code, text, reason});
    return result;
}

// The name whose numbered names the job takes: the one the batch numbered its output name from,
// else its output name.
QString numberingBase(const ORV_job_item& job) {
    return job.numberedFrom.isEmpty() ? job.outputFileName : job.numberedFrom;
}

// The first free numbered name of from in folder, as result's path, or the report of why there is
// none.
void takeNumberedName(const ORV_job_item& job, const QString& folder, const QString& from,
                      const FolderListing& entries, OutputPathResult& result) {
    QString tooLong;
    const QString numbered = firstNumberedName(from, [&](const QString& candidate) {
        if (!nameFits(folder, candidate)) {
            tooLong = candidate;
            return NameVerdict::Stop;
        }
        return takingEntry(folder, entries, candidate).isEmpty() ? NameVerdict::Free
                                                                 : NameVerdict::Taken;
    });
    if (!numbered.isEmpty())
        result.path = QDir(folder).filePath(numbered);
    else if (!tooLong.isEmpty())
        result.reports.append({ProgressNameTooLong, tooLong});
    else
        result.reports.append({ProgressNoNumberedName, job.outputFileName});
}

} // namespace

OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache) {
    OutputFolderListings listings;
    return makeOutputFilename(job, base, folderCache, listings);
}

OutputPathResult makeOutputFilename(const ORV_job_item& job, const QString& base,
                                    OutputFolderCache& folderCache,
                                    OutputFolderListings& listings) {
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
            const QString rootRefusal = folderRefusal(root);
            if (!rootRefusal.isEmpty())
                return refuse(ProgressCouldNotCreate, root, rootRefusal);
            if (!QDir(root).mkpath(relative))
                return refuse(ProgressCouldNotCreate, root);
            folder = job.outputDir;
            folderCache.insert(job.outputDir, job.outputDir);
        }
    } else {
        folder = !job.outputDir.isEmpty() ? job.outputDir : QFileInfo(job.inputPath).path();
    }

    const QString refusal = folderRefusal(folder);
    if (!refusal.isEmpty())
        return refuse(ProgressBadOutputFolder, folder, refusal);
    if (base.size() < kMinimumNameLength)
        return refuse(ProgressBadOutputFolder, folder, shortOutputNameReason(base));
    if (!nameFits(folder, base))
        return refuse(ProgressNameTooLong, base);

    OutputPathResult result;
    result.folder = folder;
    const QDir dir(folder);
    const FolderListing& entries = listings.of(folder);
    const QString existing = takingEntry(folder, entries, base);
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
        result.reports.append({ProgressSourceIsOutput, existing});
        return result;
    }

    switch (policy) {
    case JobSkipExisting:
        result.reports.append({ProgressAlreadyExists, existing});
        return result;
    case JobOverwriteExisting:
        // The existing entry is the one replaced, also when its name differs in letter case.
        // It (or the link) keeps its content and mode until the finished file is renamed onto
        // its name; a failed conversion leaves it exactly as it was.
        result.reports.append({ProgressOverwriting, existing});
        result.path = existingPath;
        return result;
    case JobNumberedName:
        // A numbered name the batch gave is followed by the next number of the name it was
        // made from, never by "IMG-(1)-(1).dng".
        takeNumberedName(job, folder, base == job.outputFileName ? numberingBase(job) : base,
                         entries, result);
        return result;
    default:
        return result;
    }
}

OutputPathResult nextNumberedPath(const ORV_job_item& job, const QString& folder,
                                  OutputFolderListings& listings) {
    OutputPathResult result;
    result.folder = folder;
    takeNumberedName(job, folder, numberingBase(job), listings.of(folder), result);
    return result;
}
