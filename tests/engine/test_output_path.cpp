// Output folder choice, folder checks, the existing-file policies and the guard that keeps a
// job from writing over its own source file.

#include "output_naming.h"
#include "output_path.h"
#include "platform/file_calls.h"
#include "platform/file_publish.h"
#include "platform/folder_entries.h"
#include "processing_thread.h"
#include "tests/platform/file_call_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

QString reportsText(const QList<ProgressReport>& reports) {
    QStringList parts;
    for (const ProgressReport& report : reports)
        parts << QStringLiteral("%1:%2").arg(report.code).arg(report.text);
    return parts.join(QLatin1Char(' '));
}

// What probe returns when it runs in a child process: as the unprivileged user nobody when this
// process is the superuser (whom permission bits do not bind), and with a read-only tmpfs
// mounted on readOnlyFolder (in a mount namespace of the child's own) when one is named.
// "skip: WHY" when the child cannot be set up so.
QString inChild(const std::function<QString()>& probe, bool unprivileged,
                const QString& readOnlyFolder = QString()) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return QStringLiteral("skip: no pipe");
    const QByteArray mountPoint = QFile::encodeName(readOnlyFolder);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        auto answer = [&](const QByteArray& text) {
            const ssize_t written = write(pipeEnds[1], text.constData(), size_t(text.size()));
            _exit(written == text.size() ? 0 : 1);
        };
        if (!mountPoint.isEmpty() &&
            (unshare(CLONE_NEWNS) != 0 ||
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("orvane-test", mountPoint.constData(), "tmpfs", MS_RDONLY, "size=4k") != 0))
            answer("skip: a read-only file system cannot be mounted here");
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            answer("skip: the user nobody cannot be taken");
        answer(probe().toUtf8());
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return QStringLiteral("skip: no child process");
    }
    QByteArray text;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, int(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return QString::fromUtf8(text);
}

} // namespace

class TestOutputPath : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_in;
    QString m_out;

    ORV_job_item job(int flags, const QString& name) const {
        ORV_job_item item(m_in + "/IMG_0001.CR2", 7);
        item.flags = flags;
        item.outputDir = m_out;
        item.outputFileName = name;
        return item;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        QDir root(m_dir.path());
        root.removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path() + "/in"));
        QVERIFY(QDir().mkpath(m_dir.path() + "/out"));
        m_in = m_dir.path() + "/in";
        m_out = m_dir.path() + "/out";
        touch(m_in + "/IMG_0001.CR2");
    }

    // Existing files in the output folder, the policy, the name; the expected file name (empty
    // for none) and the reports.
    // The shared path split gives the folder and name QFileInfo gives, on its quick path and
    // on the forms it leaves to QFileInfo; names compare folded, in any letter case.
    void pathPartsAndFolding_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder and name") << "/photos/2016/IMG_0001.CR2";
        QTest::newRow("short folder") << "/a/b.CR2";
        QTest::newRow("below the root") << "/IMG_0001.CR2";
        QTest::newRow("no folder") << "IMG_0001.CR2";
        QTest::newRow("relative folder") << "card/IMG_0001.CR2";
        QTest::newRow("drive letter") << "C:/IMG_0001.CR2";
        QTest::newRow("backslash in a name") << "/photos/a\\b/IMG_0001.CR2";
        QTest::newRow("trailing slash") << "/photos/2016/";
        QTest::newRow("no name") << "";
    }
    void pathPartsAndFolding() {
        QFETCH(QString, path);
        const QFileInfo info(path);
        const PathParts parts = splitPath(path);
        QCOMPARE(parts.folder, info.path());
        QCOMPARE(parts.name, info.fileName());
        QCOMPARE(fileNameOf(path), info.fileName());
        QCOMPARE(foldedName(path.toUpper()), foldedName(path.toLower()));
    }

    void existingFilePolicy_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedReports");
        QTest::newRow("free name") << QStringList{} << int(JobSkipExisting) << "IMG_0001.dng"
                                   << "IMG_0001.dng" << "";
        QTest::newRow("skip") << QStringList{"IMG_0001.dng"} << int(JobSkipExisting)
                              << "IMG_0001.dng" << "" << "15:IMG_0001.dng";
        QTest::newRow("overwrite") << QStringList{"IMG_0001.dng"} << int(JobOverwriteExisting)
                                   << "IMG_0001.dng" << "IMG_0001.dng" << "10:IMG_0001.dng";
        QTest::newRow("numbered") << QStringList{"IMG_0001.dng"} << int(JobNumberedName)
                                  << "IMG_0001.dng" << "IMG_0001-(1).dng" << "";
        QTest::newRow("numbered skips taken numbers")
            << QStringList{"IMG_0001.dng", "IMG_0001-(1).dng", "IMG_0001-(2).dng"}
            << int(JobNumberedName) << "IMG_0001.dng" << "IMG_0001-(3).dng" << "";
        QTest::newRow("numbered base name stops at the first dot")
            << QStringList{"a.b.dng"} << int(JobNumberedName) << "a.b.dng" << "a-(1).dng" << "";
        QTest::newRow("numbered name without a dot ends in a dot")
            << QStringList{"frame"} << int(JobNumberedName) << "frame" << "frame-(1)." << "";
        QStringList all{"IMG_0001.dng"};
        for (int i = 1; i <= 9; ++i)
            all << QStringLiteral("IMG_0001-(%1).dng").arg(i);
        QTest::newRow("numbered after -(9)") << all << int(JobNumberedName) << "IMG_0001.dng"
                                             << "" << "16:IMG_0001.dng";
        QTest::newRow("no policy bit") << QStringList{"IMG_0001.dng"} << 0 << "IMG_0001.dng"
                                       << "" << "";
        QTest::newRow("two policy bits")
            << QStringList{"IMG_0001.dng"} << int(JobSkipExisting | JobOverwriteExisting)
            << "IMG_0001.dng" << "" << "";
        QTest::newRow("a folder of that name counts as existing")
            << QStringList{"IMG_0001.dng/"} << int(JobSkipExisting) << "IMG_0001.dng" << ""
            << "15:IMG_0001.dng";
        QTest::newRow("five characters pass") << QStringList{} << int(JobSkipExisting) << "a.dng"
                                              << "a.dng" << "";
        // Names that differ only in letter case are one file on FAT, exFAT and SMB disks.
        QTest::newRow("another letter case, skip")
            << QStringList{"img_0001.DNG"} << int(JobSkipExisting) << "IMG_0001.dng" << ""
            << "15:img_0001.DNG";
        QTest::newRow("another letter case, overwrite replaces that file")
            << QStringList{"img_0001.DNG"} << int(JobOverwriteExisting) << "IMG_0001.dng"
            << "img_0001.DNG" << "10:img_0001.DNG";
        QTest::newRow("another letter case, numbered")
            << QStringList{"img_0001.DNG", "Img_0001-(1).dng"} << int(JobNumberedName)
            << "IMG_0001.dng" << "IMG_0001-(2).dng" << "";
        QTest::newRow("non-ASCII letters in another case")
            << QStringList{"\u00c9T\u00c9.dng"} << int(JobSkipExisting) << "\u00e9t\u00e9.dng" << ""
            << "15:\u00c9T\u00c9.dng";
        // The name limit of the folder's file system: 255 bytes here.
        const QString longest = QString(251, QLatin1Char('n')) + ".dng";
        QTest::newRow("255 bytes") << QStringList{} << int(JobSkipExisting) << longest << longest
                                   << "";
        QTest::newRow("256 bytes") << QStringList{} << int(JobOverwriteExisting)
                                   << "n" + longest << "" << "24:n" + longest;
        QTest::newRow("256 bytes in two-byte characters")
            << QStringList{} << int(JobSkipExisting) << QString(126, QChar(0xe9)) + ".dng" << ""
            << "24:" + QString(126, QChar(0xe9)) + ".dng";
        QTest::newRow("numbered name past the limit")
            << QStringList{longest} << int(JobNumberedName) << longest << ""
            << "24:" + QString(251, QLatin1Char('n')) + "-(1).dng";
    }
    void existingFilePolicy() {
        QFETCH(QStringList, existing);
        QFETCH(int, flags);
        QFETCH(QString, base);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedReports);
        for (const QString& name : existing) {
            if (name.endsWith('/'))
                QVERIFY(QDir().mkpath(m_out + "/" + name));
            else
                touch(m_out + "/" + name);
        }
        OutputFolderCache cache;
        const OutputPathResult result = makeOutputFilename(job(flags, base), base, cache);
        QCOMPARE(result.path, expectedName.isEmpty() ? QString() : m_out + "/" + expectedName);
        QCOMPARE(reportsText(result.reports), expectedReports);
    }

    // A numbered name the batch gave (numberedFrom) that another writer took before the job ran
    // is followed by the next free number of the name it was made from, within the same nine.
    void batchNumberedNameTakenBeforeTheJob_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedReports");
        QTest::newRow("next number") << QStringList{"IMG.dng", "IMG-(1).dng"} << "IMG-(2).dng"
                                     << "";
        QTest::newRow("numbers taken in between")
            << QStringList{"IMG.dng", "IMG-(1).dng", "IMG-(2).dng"} << "IMG-(3).dng" << "";
        QStringList all{"IMG.dng"};
        for (int i = 1; i <= 9; ++i)
            all << QStringLiteral("IMG-(%1).dng").arg(i);
        QTest::newRow("none left") << all << "" << "16:IMG-(1).dng";
    }
    void batchNumberedNameTakenBeforeTheJob() {
        QFETCH(QStringList, existing);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedReports);
        for (const QString& name : existing)
            touch(m_out + "/" + name);
        ORV_job_item item = job(JobNumberedName, "IMG-(1).dng");
        item.numberedFrom = QStringLiteral("IMG.dng");
        OutputFolderCache cache;
        const OutputPathResult result = makeOutputFilename(item, item.outputFileName, cache);
        QCOMPARE(result.path, expectedName.isEmpty() ? QString() : m_out + "/" + expectedName);
        QCOMPARE(reportsText(result.reports), expectedReports);
    }

    // Whatever sits at the output name (a read-only file, a symbolic link to a read-only file
    // outside the output folder, a link that points nowhere) counts as existing and is left
    // exactly as it is when the path is chosen: the overwrite policy replaces it only when the
    // finished file is published, and never through the link.
    void existingOutputIsLeftAlone_data() {
        QTest::addColumn<QString>("kind"); // "file", "link", "dangling link"
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedReports");
        const QStringList kinds{"file", "link", "dangling link"};
        for (const QString& kind : kinds) {
            QTest::addRow("%s, overwrite", qPrintable(kind))
                << kind << int(JobOverwriteExisting) << "IMG_0001.dng" << "10:IMG_0001.dng";
            QTest::addRow("%s, skip", qPrintable(kind))
                << kind << int(JobSkipExisting) << "" << "15:IMG_0001.dng";
            QTest::addRow("%s, numbered", qPrintable(kind))
                << kind << int(JobNumberedName) << "IMG_0001-(1).dng" << "";
        }
    }
    void existingOutputIsLeftAlone() {
        QFETCH(QString, kind);
        QFETCH(int, flags);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedReports);
        const QString existing = m_out + "/IMG_0001.dng";
        const QString target = m_dir.path() + "/elsewhere.dng";
        touch(target);
        QVERIFY(chmod(QFile::encodeName(target).constData(), 0444) == 0);
        if (kind == "file")
            QVERIFY(QFile::rename(target, existing));
        else
            QVERIFY(QFile::link(kind == "link" ? target : m_dir.path() + "/nowhere.dng", existing));
        const QString changing = kind == "file" ? existing : target;
        const QDateTime changedBefore = QFileInfo(changing).metadataChangeTime();
        const QString linkBefore = QFileInfo(existing).symLinkTarget();

        OutputFolderCache cache;
        const OutputPathResult result =
            makeOutputFilename(job(flags, "IMG_0001.dng"), "IMG_0001.dng", cache);
        QCOMPARE(result.path, expectedName.isEmpty() ? QString() : m_out + "/" + expectedName);
        QCOMPARE(reportsText(result.reports), expectedReports);
        QCOMPARE(result.folder, m_out);

        QCOMPARE(QFileInfo(existing).isSymLink(), kind != "file");
        QCOMPARE(QFileInfo(existing).symLinkTarget(), linkBefore);
        if (kind != "dangling link") {
            QFileInfo info(changing);
            QVERIFY(!(info.permissions() & QFileDevice::WriteOwner));
            QCOMPARE(info.metadataChangeTime(), changedBefore);
            QFile file(changing);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("x"));
        }
    }

    // A camera DNG converted in its own folder under its own name would be destroyed by the
    // overwrite policy; the same file is found whatever the text of the two paths.
    void neverReturnsTheInputFile_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedReports");
        QTest::addColumn<QString>("outputName");
        QTest::newRow("overwrite") << int(JobOverwriteExisting) << false << ""
                                   << "23:IMG_0002.dng" << "IMG_0002.dng";
        QTest::newRow("overwrite through a linked folder")
            << int(JobOverwriteExisting) << true << "" << "23:IMG_0002.dng" << "IMG_0002.dng";
        QTest::newRow("overwrite, name in another letter case")
            << int(JobOverwriteExisting) << false << "" << "23:IMG_0002.dng" << "img_0002.DNG";
        QTest::newRow("skip") << int(JobSkipExisting) << false << "" << "23:IMG_0002.dng"
                              << "IMG_0002.dng";
        QTest::newRow("no policy bit") << 0 << false << "" << "23:IMG_0002.dng" << "IMG_0002.dng";
        QTest::newRow("numbered picks a new name") << int(JobNumberedName) << false
                                                   << "IMG_0002-(1).dng" << "" << "IMG_0002.dng";
    }
    void neverReturnsTheInputFile() {
        QFETCH(int, flags);
        QFETCH(bool, throughLink);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedReports);
        QFETCH(QString, outputName);
        const QString source = m_in + "/IMG_0002.dng";
        touch(source);
        QVERIFY(chmod(QFile::encodeName(source).constData(), 0444) == 0);
        QString folder;
        if (throughLink) {
            folder = m_dir.path() + "/linked";
            QVERIFY(QFile::link(m_in, folder));
        }
        ORV_job_item item(source, 3);
        item.flags = flags;
        item.outputDir = folder; // empty: the source's own folder
        item.outputFileName = outputName;
        OutputFolderCache cache;
        const OutputPathResult result = makeOutputFilename(item, item.outputFileName, cache);
        QCOMPARE(result.path, expectedName.isEmpty()
                                  ? QString()
                                  : (folder.isEmpty() ? m_in : folder) + "/" + expectedName);
        QCOMPARE(reportsText(result.reports), expectedReports);
        // The source keeps its protection: nothing was made replaceable.
        QVERIFY(!(QFileInfo(source).permissions() & QFileDevice::WriteOwner));
    }

    // The temporaries of a conversion killed mid-write: a worker removes the unlocked ones of
    // this computer, whether their process has ended or its id runs again (here this process's),
    // the first time in a batch one of its jobs is given their folder, even a job that is then
    // skipped; another computer's and other names stay.
    void workerRemovesTemporariesOfEndedProcesses() {
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        QVERIFY(child > 0);
        QCOMPARE(waitpid(child, nullptr, 0), child);
        const QString host = QString::fromStdString(platform::hostTag());
        const QString stale =
            QStringLiteral("%1/IMG_0009.dng.tmp-%2-%3-1").arg(m_out, host).arg(child);
        const QString running = QStringLiteral("%1/IMG_0009.dng.tmp-%2-%3-1")
                                    .arg(m_out, host)
                                    .arg(QCoreApplication::applicationPid());
        const QString other =
            QStringLiteral("%1/IMG_0009.txt.tmp-%2-%3-1").arg(m_out, host).arg(child);
        const QString otherHost = QStringLiteral("%1/IMG_0009.dng.tmp-%2x-%3-1")
                                      .arg(m_out, host)
                                      .arg(child);
        for (const QString& path : {stale, running, other, otherHost})
            touch(path);
        touch(m_out + "/IMG_0001.dng");
        const file_call_fakes::ClockAhead hourLater(3600);

        Orvane_ProcessingThread worker(0, 1, false);
        QCOMPARE(worker.makeOutputFilename(job(JobSkipExisting, "IMG_0001.dng"), "IMG_0001.dng"),
                 QString());
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(!QFileInfo::exists(running));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(QFileInfo::exists(otherHost));
        QVERIFY(QFileInfo::exists(m_out + "/IMG_0001.dng"));

        // Once per batch: a leftover that appears later in the same batch waits for the next.
        touch(stale);
        QCOMPARE(worker.makeOutputFilename(job(JobSkipExisting, "IMG_0001.dng"), "IMG_0001.dng"),
                 QString());
        QVERIFY(QFileInfo::exists(stale));
        worker.releaseBuffers(); // the batch has ended
        QCOMPARE(worker.makeOutputFilename(job(JobSkipExisting, "IMG_0001.dng"), "IMG_0001.dng"),
                 QString());
        QVERIFY(!QFileInfo::exists(stale));
    }

    // A job the batch found no name for is refused with the batch's code and its own name.
    void refusedByTheBatch() {
        ORV_job_item item = job(JobNumberedName, "IMG_0001.dng");
        item.nameRefusalCode = 16;
        OutputFolderCache cache;
        const OutputPathResult result = makeOutputFilename(item, item.outputFileName, cache);
        QVERIFY(result.path.isEmpty());
        QCOMPARE(reportsText(result.reports), QStringLiteral("16:IMG_0001.dng"));
    }

    // A folder or name that takes no output is refused with 11 and the reason; "" for none.
    void badFolderOrName_data() {
        QTest::addColumn<QString>("folder"); // relative to the test folder; "-" for none
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "nowhere"
                                        << "IMG_0001.dng" << true << "the folder does not exist";
        QTest::newRow("a file is not a folder") << "in/IMG_0001.CR2"
                                                << "IMG_0001.dng" << true << "not a folder";
        QTest::newRow("below a file") << "in/IMG_0001.CR2/sub"
                                      << "IMG_0001.dng" << true << "not a folder";
        QTest::newRow("extension alone")
            << "out"
            << ".dng" << true << "the output name \".dng\" is too short";
        QTest::newRow("empty name") << "out"
                                    << "" << true << "the output name \"\" is too short";
        QTest::newRow("source folder when none is chosen") << "-"
                                                           << "IMG_0001.dng" << false << "";
    }
    void badFolderOrName() {
        QFETCH(QString, folder);
        QFETCH(QString, base);
        QFETCH(bool, refused);
        QFETCH(QString, reason);
        ORV_job_item item = job(JobSkipExisting, base);
        item.outputDir = folder == "-" ? QString() : m_dir.path() + "/" + folder;
        OutputFolderCache cache;
        const OutputPathResult result = makeOutputFilename(item, base, cache);
        if (refused) {
            QVERIFY(result.path.isEmpty());
            QCOMPARE(reportsText(result.reports), "11:" + item.outputDir);
            QCOMPARE(result.reports.first().reason, reason);
        } else {
            QCOMPARE(result.path, m_in + "/" + base);
            QVERIFY(result.reports.isEmpty());
        }
    }

    // A folder this process may not write in, and one on a read-only file system, are refused
    // with 11 and the reason. Run in a child process: as the user nobody when this process is
    // the superuser, in a mount namespace of its own for the read-only file system.
    void unwritableFolderIsRefused_data() {
        QTest::addColumn<bool>("readOnlyMount");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no write permission") << false << "permission denied";
        QTest::newRow("read-only file system") << true << "the disk is read-only";
    }
    void unwritableFolderIsRefused() {
        QFETCH(bool, readOnlyMount);
        QFETCH(QString, reason);
        // The unprivileged user must reach the folder: only its own write permission is taken.
        QVERIFY(chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
        if (!readOnlyMount)
            QVERIFY(chmod(QFile::encodeName(m_out).constData(), 0555) == 0);
        const ORV_job_item item = job(JobSkipExisting, "IMG_0001.dng");
        const QString outcome = inChild(
            [&] {
                OutputFolderCache cache;
                const OutputPathResult result = makeOutputFilename(item, "IMG_0001.dng", cache);
                if (!result.path.isEmpty() || result.reports.size() != 1)
                    return QStringLiteral("not refused: ") + result.path;
                return reportsText(result.reports) + " | " + result.reports.first().reason;
            },
            !readOnlyMount, readOnlyMount ? m_out : QString());
        chmod(QFile::encodeName(m_out).constData(), 0755);
        if (outcome.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(outcome.mid(6)));
        QCOMPARE(outcome, "11:" + m_out + " | " + reason);
    }

    void mirroredFolders() {
        OutputFolderCache cache;
        const QString rootA = m_dir.path() + "/treeA";
        const QString rootB = m_dir.path() + "/treeB";
        QVERIFY(QDir().mkpath(rootA));
        QVERIFY(QDir().mkpath(rootB));

        // Empty relative path: the output folder itself, nothing created.
        ORV_job_item flat = job(JobSkipExisting, "IMG_0001.dng");
        flat.mirrorFolder = {rootA, QString()};
        flat.outputDir = rootA;
        QCOMPARE(makeOutputFilename(flat, "IMG_0001.dng", cache).path, rootA + "/IMG_0001.dng");
        QVERIFY(cache.isEmpty());

        // Two roots with the same relative path each get their own folder.
        for (const QString& root : {rootA, rootB}) {
            ORV_job_item item = job(JobSkipExisting, "IMG_0001.dng");
            item.mirrorFolder = {root, "2026/Trip"};
            item.outputDir = root + "/2026/Trip";
            const OutputPathResult result = makeOutputFilename(item, "IMG_0001.dng", cache);
            QCOMPARE(result.path, root + "/2026/Trip/IMG_0001.dng");
            QVERIFY(QFileInfo(root + "/2026/Trip").isDir());
        }
        QCOMPARE(cache.size(), 2);
        QCOMPARE(cache.value(rootB + "/2026/Trip"), rootB + "/2026/Trip");

        // Folders whose names differ only in letter case are two folders here: the second is
        // created beside the first, not taken from the cache.
        ORV_job_item lower = job(JobSkipExisting, "IMG_0001.dng");
        lower.mirrorFolder = {rootB, "2026/trip"};
        lower.outputDir = rootB + "/2026/trip";
        const OutputPathResult lowerResult = makeOutputFilename(lower, "IMG_0001.dng", cache);
        QCOMPARE(lowerResult.path, rootB + "/2026/trip/IMG_0001.dng");
        QVERIFY(lowerResult.reports.isEmpty());
        QVERIFY(QFileInfo(rootB + "/2026/trip").isDir());
        QVERIFY(QFileInfo(rootB + "/2026/Trip").isDir());
        QCOMPARE(cache.size(), 3);

        // A cached folder is not created again: removed behind the worker's back, the folder
        // check refuses it.
        QVERIFY(QDir(rootA + "/2026").removeRecursively());
        ORV_job_item again = job(JobSkipExisting, "IMG_0001.dng");
        again.mirrorFolder = {rootA, "2026/Trip"};
        again.outputDir = rootA + "/2026/Trip";
        const OutputPathResult result = makeOutputFilename(again, "IMG_0001.dng", cache);
        QVERIFY(result.path.isEmpty());
        QCOMPARE(reportsText(result.reports), "11:" + again.outputDir);

        // A missing root: 17 with the root as the job holds it.
        ORV_job_item missing = job(JobSkipExisting, "IMG_0001.dng");
        missing.mirrorFolder = {m_dir.path() + "/noroot", "a/b"};
        missing.outputDir = m_dir.path() + "/noroot/a/b";
        const OutputPathResult refused = makeOutputFilename(missing, "IMG_0001.dng", cache);
        QVERIFY(refused.path.isEmpty());
        QCOMPARE(reportsText(refused.reports), "17:" + missing.mirrorFolder.first);
        QCOMPARE(refused.reports.first().reason, QStringLiteral("the folder does not exist"));
        QVERIFY(!QFileInfo::exists(m_dir.path() + "/noroot"));
    }
    // A worker reads each output folder once per batch, however many jobs go there, and keeps
    // its listing current as it publishes: a name it published in one letter case takes the
    // other case too, though this file system tells the two apart. The next batch reads again.
    void workerListsEachFolderOncePerBatch_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("afterPublishing"); // the path given to "img_0001.dng" then
        QTest::newRow("skip") << int(JobSkipExisting) << QString();
        QTest::newRow("numbered") << int(JobNumberedName) << QStringLiteral("img_0001-(1).dng");
        QTest::newRow("overwrite") << int(JobOverwriteExisting) << QStringLiteral("IMG_0001.dng");
    }
    void workerListsEachFolderOncePerBatch() {
        QFETCH(int, flags);
        QFETCH(QString, afterPublishing);
        for (int i = 0; i < 200; ++i)
            touch(QStringLiteral("%1/other_%2.dng").arg(m_out).arg(i));
        Orvane_ProcessingThread worker(0, 1, false);
        const std::size_t before = platform::folderListingsRead();
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("IMG_%1.dng").arg(i + 2, 4, 10, QLatin1Char('0'));
            QCOMPARE(worker.makeOutputFilename(job(flags, name), name), m_out + "/" + name);
        }
        QCOMPARE(platform::folderListingsRead() - before, std::size_t{1});

        // The worker publishes IMG_0001.dng; a later job asks for the name in lower case.
        touch(m_out + "/IMG_0001.dng");
        worker.folderListings.notePresent(m_out + "/IMG_0001.dng");
        const QString later = worker.makeOutputFilename(job(flags, "img_0001.dng"), "img_0001.dng");
        QCOMPARE(later, afterPublishing.isEmpty() ? QString() : m_out + "/" + afterPublishing);
        QCOMPARE(platform::folderListingsRead() - before, std::size_t{1});

        worker.releaseBuffers();
        worker.makeOutputFilename(job(flags, "IMG_0100.dng"), "IMG_0100.dng");
        QCOMPARE(platform::folderListingsRead() - before, std::size_t{2});
    }

    // An exact name that appeared after the folder was read is still seen, and so is a numbered
    // name taken meanwhile.
    void nameCreatedAfterTheListingIsSeen() {
        OutputFolderCache cache;
        OutputFolderListings listings;
        QCOMPARE(makeOutputFilename(job(JobNumberedName, "IMG_0001.dng"), "IMG_0001.dng", cache,
                                    listings)
                     .path,
                 m_out + "/IMG_0001.dng");
        touch(m_out + "/IMG_0001.dng");
        touch(m_out + "/IMG_0001-(1).dng");
        QCOMPARE(makeOutputFilename(job(JobNumberedName, "IMG_0001.dng"), "IMG_0001.dng", cache,
                                    listings)
                     .path,
                 m_out + "/IMG_0001-(2).dng");
        const OutputPathResult skipped = makeOutputFilename(job(JobSkipExisting, "IMG_0001.dng"),
                                                            "IMG_0001.dng", cache, listings);
        QCOMPARE(reportsText(skipped.reports), QStringLiteral("15:IMG_0001.dng"));
    }
};

QTEST_GUILESS_MAIN(TestOutputPath)
#include "test_output_path.moc"
