#include "output_collisions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// The folder a job writes into, as the worker finds it: the job's output folder, or the
// source file's own folder.
QString outputFolderOf(const ORV_job_item& job) {
    return !job.outputDir.isEmpty() ? job.outputDir : QFileInfo(job.inputPath).path();
}

// The highest number of a numbered name, "name-(9).ext"; the workers stop there too.
constexpr int kMaxNumberedName = 9;
constexpr int kCodeNoNumberedName = 16;

// One key per folder entry: the folder resolved through symbolic links when it exists (two
// spellings of one folder are one folder), then the entry's own name, unresolved (writing a
// name replaces that entry, never the target of a link of that name).
QString entryKey(const QString& folder, const QString& name) {
    const QFileInfo folderInfo(folder);
    const QString resolved = folderInfo.exists() ? folderInfo.canonicalFilePath()
                                                 : QDir::cleanPath(folderInfo.absoluteFilePath());
    return resolved + QLatin1Char('/') + name;
}

// Keys compare without letter case on every system: on FAT, exFAT and SMB disks "IMG.dng" and
// "img.dng" are one file.
QString folded(const QString& key) { return key.toCaseFolded(); }

// The names on disk of each output folder, case-folded, read once per folder and batch.
class DiskNames {
public:
    bool contains(const QString& folder, const QString& name) {
        auto names = m_byFolder.constFind(folder);
        if (names == m_byFolder.constEnd()) {
            QSet<QString> read;
            QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System |
                                             QDir::NoDotAndDotDot);
            while (entries.hasNext()) {
                entries.next();
                read.insert(entries.fileName().toCaseFolded());
            }
            names = m_byFolder.insert(folder, read);
        }
        return names->contains(name.toCaseFolded());
    }

private:
    QHash<QString, QSet<QString>> m_byFolder;
};

QString sourceKey(const ORV_job_item& job) {
    const QFileInfo source(job.inputPath);
    return entryKey(source.path(), source.fileName());
}

// The batch's source files: case-folded key -> the keys as spelled.
using SourceKeys = QHash<QString, QSet<QString>>;

// Writing key would write over a source file of another job: one whose name equals it in any
// letter case. The job's own source under its exact name is left to the worker, which never
// writes over it and says so.
bool isOtherSource(const SourceKeys& sources, const QString& key, const QString& ownSource) {
    if (key == ownSource)
        return false;
    const auto spellings = sources.constFind(folded(key));
    if (spellings == sources.constEnd())
        return false;
    for (const QString& spelling : *spellings)
        if (spelling != ownSource)
            return true;
    return false;
}

// "name-(i).suffix" with the name before the first dot and the suffix after the last one, the
// form that the workers' numbered-name policy uses.
QString numberedName(const QString& name, int i) {
    const QFileInfo info(name);
    return QStringLiteral("%1-(%2).%3").arg(info.baseName()).arg(i).arg(info.suffix());
}

} // namespace

QMap<int, OutputRename> separateOutputPaths(QList<ORV_job_item>& jobs) {
    SourceKeys sources;
    for (const ORV_job_item& job : jobs)
        if (!job.inputPath.isEmpty())
            sources[folded(sourceKey(job))].insert(sourceKey(job));

    // Case-folded keys of the paths that earlier jobs write, and of those they asked for,
    // whether they got them or a numbered name.
    QSet<QString> written;
    QSet<QString> wantedBefore;
    DiskNames disk;
    QMap<int, OutputRename> renames;
    for (ORV_job_item& job : jobs) {
        if (job.inputPath.isEmpty())
            continue;
        const QString folder = outputFolderOf(job);
        const QString ownSource = sourceKey(job);
        const bool numbered = (job.flags & JobNumberedName) != 0;
        auto takenByBatch = [&](const QString& key) {
            return written.contains(folded(key)) || isOtherSource(sources, key, ownSource);
        };
        auto onDisk = [&](const QString& name) { return numbered && disk.contains(folder, name); };

        const QString wanted = job.outputFileName;
        const QString wantedKey = entryKey(folder, wanted);
        const bool clash = takenByBatch(wantedKey) || wantedBefore.contains(folded(wantedKey));
        wantedBefore.insert(folded(wantedKey));
        QString name = wanted;
        bool found = true;
        if (clash || onDisk(wanted)) {
            found = false;
            for (int i = 1; i <= kMaxNumberedName && !found; ++i) {
                name = numberedName(wanted, i);
                found = !takenByBatch(entryKey(folder, name)) && !onDisk(name);
            }
        }
        QString reason;
        if (clash)
            reason = (isOtherSource(sources, wantedKey, ownSource)
                          ? QStringLiteral("%1 is a source file of this batch")
                          : QStringLiteral("another file of this batch is also named %1"))
                         .arg(wanted);
        if (!found) {
            // No free name up to -(9): the worker reports it and writes nothing.
            job.nameRefusalCode = kCodeNoNumberedName;
            if (clash)
                renames.insert(job.index, {wanted, QStringLiteral(" (%1)").arg(reason)});
            continue;
        }
        if (clash)
            renames.insert(job.index, {wanted, QStringLiteral(" (renamed: %1)").arg(reason)});
        job.outputFileName = name;
        written.insert(folded(entryKey(folder, name)));
    }
    return renames;
}
