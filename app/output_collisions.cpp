#include "output_collisions.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The folder a job writes into, as the worker finds it: the job's output folder, or the
// source file's own folder.
QString outputFolderOf(const ORV_job_item& job) {
    return !job.outputDir.isEmpty() ? job.outputDir : QFileInfo(job.inputPath).path();
}

// One key per folder entry: the folder resolved through symbolic links when it exists (two
// spellings of one folder are one folder), then the entry's own name, unresolved (writing a
// name replaces that entry, never the target of a link of that name). File names compare
// without letter case where the file systems do.
QString entryKey(const QString& folder, const QString& name) {
    const QFileInfo folderInfo(folder);
    const QString resolved = folderInfo.exists() ? folderInfo.canonicalFilePath()
                                                 : QDir::cleanPath(folderInfo.absoluteFilePath());
    const QString key = resolved + QLatin1Char('/') + name;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return key.toLower();
#else
    return key;
#endif
}

QString sourceKey(const ORV_job_item& job) {
    const QFileInfo source(job.inputPath);
    return entryKey(source.path(), source.fileName());
}

// "name-(i).suffix" with the name before the first dot and the suffix after the last one, the
// form that the workers' numbered-name policy uses.
QString numberedName(const QString& name, int i) {
    const QFileInfo info(name);
    return QStringLiteral("%1-(%2).%3").arg(info.baseName()).arg(i).arg(info.suffix());
}

} // namespace

QMap<int, OutputRename> separateOutputPaths(QList<ORV_job_item>& jobs) {
    QSet<QString> sources;
    for (const ORV_job_item& job : jobs)
        if (!job.inputPath.isEmpty())
            sources.insert(sourceKey(job));

    QSet<QString> written;
    // Output paths that earlier jobs asked for, whether they got them or a numbered name.
    QSet<QString> wantedBefore;
    QMap<int, OutputRename> renames;
    for (ORV_job_item& job : jobs) {
        if (job.inputPath.isEmpty())
            continue;
        const QString folder = outputFolderOf(job);
        const QString ownSource = sourceKey(job);
        const bool numbered = (job.flags & JobNumberedName) != 0;
        // Taken by the batch: written by an earlier job, or another job's source. A job's own
        // source is left to the worker, which never writes over it.
        auto takenByBatch = [&](const QString& key) {
            return written.contains(key) || (key != ownSource && sources.contains(key));
        };
        auto onDisk = [&](const QString& name) {
            return numbered && QFileInfo::exists(QDir(folder).filePath(name));
        };

        const QString wanted = job.outputFileName;
        const QString wantedKey = entryKey(folder, wanted);
        const bool clash = takenByBatch(wantedKey) || wantedBefore.contains(wantedKey);
        QString name = wanted;
        if (clash || onDisk(wanted)) {
            for (int i = 1;; ++i) {
                name = numberedName(wanted, i);
                if (!takenByBatch(entryKey(folder, name)) && !onDisk(name))
                    break;
            }
        }
        if (clash) {
            const bool source = wantedKey != ownSource && sources.contains(wantedKey);
            const QString reason =
                source ? QStringLiteral("%1 is a source file of this batch")
                       : QStringLiteral("another file of this batch is also named %1");
            renames.insert(job.index,
                           {wanted, QStringLiteral(" (renamed: %1)").arg(reason.arg(wanted))});
        }
        job.outputFileName = name;
        written.insert(entryKey(folder, name));
        wantedBefore.insert(wantedKey);
    }
    return renames;
}
