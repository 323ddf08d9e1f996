#include "output_collisions.h"

#include "output_naming.h"
#include "progress_codes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVector>

namespace {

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

// The folder a job writes into, as the worker finds it: the job's output folder, or the
// source file's own folder.
QString outputFolderOf(const ORV_job_item& job) {
    return !job.outputDir.isEmpty() ? job.outputDir : splitPath(job.inputPath).folder;
}

QString sourceKey(const ORV_job_item& job, ResolvedFolders& folders) {
    const PathParts source = splitPath(job.inputPath);
    return entryKey(folders.of(source.folder), source.name);
}

// The batch's source files by case-folded key: the first spelling seen, and whether another
// spelling of that key is also a source. A flat table rather than a set per key: a batch of
// 16,000 files would otherwise allocate and free 16,000 small sets before it could start.
struct SourceSpellings {
    QString first;
    bool several = false;
};
using SourceKeys = QHash<QString, SourceSpellings>;

void addSource(SourceKeys& sources, const QString& foldedKey, const QString& key) {
    auto found = sources.find(foldedKey);
    if (found == sources.end())
        sources.insert(foldedKey, {key, false});
    else if (found->first != key)
        found->several = true;
}

// Writing key (folded: foldedKey) would write over a source file of another job: one whose name
// equals it in any letter case. The job's own source under its exact name is left to the worker,
// which never writes over it and says so.
bool isOtherSource(const SourceKeys& sources, const QString& key, const QString& foldedKey,
                   const QString& ownSource) {
    if (key == ownSource)
        return false;
    const auto spellings = sources.constFind(foldedKey);
    if (spellings == sources.constEnd())
        return false;
    // Two different spellings: at least one of them is not the job's own source.
    return spellings->several || spellings->first != ownSource;
}

} // namespace

QMap<int, OutputRename> separateOutputPaths(QList<ORV_job_item>& jobs) {
    ResolvedFolders folders;
    SourceKeys sources;
    sources.reserve(jobs.size());
    QVector<QString> ownSources(jobs.size());
    for (int i = 0; i < jobs.size(); ++i) {
        if (jobs.at(i).inputPath.isEmpty())
            continue;
        ownSources[i] = sourceKey(jobs.at(i), folders);
        addSource(sources, foldedName(ownSources[i]), ownSources[i]);
    }

    // Case-folded keys of the paths that earlier jobs write, and of those they asked for,
    // whether they got them or a numbered name.
    QSet<QString> written;
    written.reserve(jobs.size());
    QSet<QString> wantedBefore;
    wantedBefore.reserve(jobs.size());
    OutputFolderListings disk;
    QMap<int, OutputRename> renames;
    for (int i = 0; i < jobs.size(); ++i) {
        ORV_job_item& job = jobs[i];
        if (job.inputPath.isEmpty())
            continue;
        const QString& folder = folders.of(outputFolderOf(job));
        const QString& ownSource = ownSources[i];
        const bool numbered = (job.flags & JobNumberedName) != 0;
        auto takenByBatch = [&](const QString& key, const QString& foldedKey) {
            return written.contains(foldedKey) || isOtherSource(sources, key, foldedKey, ownSource);
        };
        auto onDisk = [&](const QString& name) {
            return numbered && !disk.of(folder).taking(name).isEmpty();
        };

        const QString wanted = job.outputFileName;
        const QString wantedKey = entryKey(folder, wanted);
        const QString foldedWanted = foldedName(wantedKey);
        const bool clash = takenByBatch(wantedKey, foldedWanted) || wantedBefore.contains(foldedWanted);
        wantedBefore.insert(foldedWanted);
        QString name = wanted;
        QString foldedKey = foldedWanted;
        if (clash || onDisk(wanted)) {
            name = firstNumberedName(wanted, [&](const QString& candidate) {
                const QString key = entryKey(folder, candidate);
                return takenByBatch(key, foldedName(key)) || onDisk(candidate) ? NameVerdict::Taken
                                                                               : NameVerdict::Free;
            });
            foldedKey = foldedName(entryKey(folder, name));
        }
        QString reason;
        if (clash)
            reason = (isOtherSource(sources, wantedKey, foldedWanted, ownSource)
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
        if (name != wanted)
            job.numberedFrom = wanted;
        job.outputFileName = name;
        written.insert(foldedKey);
    }
    return renames;
}
