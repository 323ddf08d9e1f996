#include "output_collisions.h"

#include "output_naming.h"
#include "progress_codes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVector>

namespace {

// The folder a job writes into, as the worker finds it: the job's output folder, or the
// source file's own folder.
QString outputFolderOf(const ORV_job_item& job) {
    return !job.outputDir.isEmpty() ? job.outputDir : QFileInfo(job.inputPath).path();
}

// Keys compare without letter case on every system: on FAT, exFAT and SMB disks "IMG.dng" and
// "img.dng" are one file.
QString folded(const QString& key) { return key.toCaseFolded(); }

// The batch's folders resolved through symbolic links when they exist (two spellings of one
// folder are one folder), each resolved once.
class ResolvedFolders {
public:
    const QString& of(const QString& folder) {
        auto resolved = m_byFolder.constFind(folder);
        if (resolved == m_byFolder.constEnd()) {
            const QFileInfo info(folder);
            resolved =
                m_byFolder.insert(folder, info.exists() ? info.canonicalFilePath()
                                                        : QDir::cleanPath(info.absoluteFilePath()));
        }
        return *resolved;
    }

private:
    QHash<QString, QString> m_byFolder;
};

// One key per folder entry: the resolved folder, then the entry's own name, unresolved (writing
// a name replaces that entry, never the target of a link of that name).
QString entryKey(const QString& resolvedFolder, const QString& name) {
    return resolvedFolder + QLatin1Char('/') + name;
}

QString sourceKey(const ORV_job_item& job, ResolvedFolders& folders) {
    const QFileInfo source(job.inputPath);
    return entryKey(folders.of(source.path()), source.fileName());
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

} // namespace

QMap<int, OutputRename> separateOutputPaths(QList<ORV_job_item>& jobs) {
    ResolvedFolders folders;
    SourceKeys sources;
    QVector<QString> ownSources(jobs.size());
    for (int i = 0; i < jobs.size(); ++i) {
        if (jobs[i].inputPath.isEmpty())
            continue;
        ownSources[i] = sourceKey(jobs[i], folders);
        sources[folded(ownSources[i])].insert(ownSources[i]);
    }

    // Case-folded keys of the paths that earlier jobs write, and of those they asked for,
    // whether they got them or a numbered name.
    QSet<QString> written;
    QSet<QString> wantedBefore;
    OutputFolderListings disk;
    QMap<int, OutputRename> renames;
    for (int i = 0; i < jobs.size(); ++i) {
        ORV_job_item& job = jobs[i];
        if (job.inputPath.isEmpty())
            continue;
        const QString& folder = folders.of(outputFolderOf(job));
        const QString& ownSource = ownSources[i];
        const bool numbered = (job.flags & JobNumberedName) != 0;
        auto takenByBatch = [&](const QString& key) {
            return written.contains(folded(key)) || isOtherSource(sources, key, ownSource);
        };
        auto onDisk = [&](const QString& name) {
            return numbered && !disk.of(folder).taking(name).isEmpty();
        };

        const QString wanted = job.outputFileName;
        const QString wantedKey = entryKey(folder, wanted);
        const bool clash = takenByBatch(wantedKey) || wantedBefore.contains(folded(wantedKey));
        wantedBefore.insert(folded(wantedKey));
        QString name = wanted;
        if (clash || onDisk(wanted)) {
            name = firstNumberedName(wanted, [&](const QString& candidate) {
                return takenByBatch(entryKey(folder, candidate)) || onDisk(candidate)
                           ? NameVerdict::Taken
                           : NameVerdict::Free;
            });
        }
        QString reason;
        if (clash)
            reason = (isOtherSource(sources, wantedKey, ownSource)
                          ? QStringLiteral("%1 is a source file of this batch")
                          : QStringLiteral("another file of this batch is also named %1"))
                         .arg(wanted);
        if (name.isEmpty()) {
            // No free name up to -(9): the worker reports it and writes nothing.
            job.nameRefusalCode = ProgressNoNumberedName;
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
