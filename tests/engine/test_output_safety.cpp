// Writing a DNG safely, through a real worker converting a real sample: whatever is planted at
// the predictable temporary names (links to a victim file or to the source, a hard link, a
// regular file, a file another process holds) is never opened, written or removed; the DNG's
// data reach the disk before it takes its name and the folder is flushed after; and, where a
// loop device and ext4 are at hand (as root), a file system shut down right after a batch, as
// by a power cut, keeps every DNG whole, also those that replaced older ones.

#include "processing_thread.h"
#include "worker_run.h"

#include "failure_reasons.h"
#include "progress_codes.h"

#include "dng/dng_exceptions.h"
#include "platform/file_calls.h"
#include "platform/file_publish.h"
#include "platform/temporary_file.h"
#include "platform/temporary_lock.h"
#include "tests/platform/file_call_fakes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

// The smallest sample that converts (a few tenths of a second).
QString blackmagic() {
    return QDir(samplesDir()).filePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
}

constexpr int kFlags = JobCompressLossless | JobCopyMakernotes;

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray checksum(const QString& path) {
    return QCryptographicHash::hash(contentOf(path), QCryptographicHash::Sha1);
}

bool isRegularFile(const QString& path) {
    struct stat info {};
    return lstat(native(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The temporary name of outputPath with counter n, as this process makes them.
QString temporaryNamed(const QString& outputPath, unsigned long n) {
    return outputPath + QStringLiteral(".tmp-%1-%2-%3")
                            .arg(QString::fromStdString(platform::hostTag()))
                            .arg(getpid())
                            .arg(n);
}

// The counter the next temporary name of this process will carry.
unsigned long nextCounter(const QString& outputPath) {
    const std::string taken = platform::temporaryPathFor(native(outputPath));
    return std::stoul(taken.substr(taken.rfind('-') + 1)) + 1;
}

ORV_job_item jobInto(const QString& source, const QString& folder, const QString& name, int flags) {
    ORV_job_item job(source, 0);
    job.flags = flags;
    job.outputDir = folder;
    job.outputFileName = name;
    return job;
}

// A process that creates path and holds the writer's lock on it until it is killed, as another
// writer of the same host name and process id (a second container) or a leftover's new owner.
class HoldingProcess {
  public:
    explicit HoldingProcess(const QString& path) {
        const std::string file = native(path);
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            const bool ok = fd >= 0 && write(fd, "held", 4) == 4 && platform::takeWriterLock(fd);
            (void)!write(ready[1], ok ? "R" : "F", 1);
            for (;;)
                pause();
        }
        char state = 0;
        m_holding = m_pid > 0 && read(ready[0], &state, 1) == 1 && state == 'R';
        close(ready[0]);
        close(ready[1]);
    }
    ~HoldingProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool holding() const { return m_holding; }

  private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

// The calls that make a publication durable, in order, as the file-call table sees them.
QStringList gCalls;

int recordSyncFile(int fd) {
    struct stat info {};
    fstat(fd, &info);
    gCalls << QStringLiteral("sync file of %1 bytes").arg(info.st_size);
    return platform::systemFileCalls().syncFile(fd);
}
int recordSyncFolder(int fd) {
    struct stat info {};
    fstat(fd, &info);
    gCalls << QStringLiteral("sync folder %1").arg(info.st_ino);
    return platform::systemFileCalls().syncFolder(fd);
}
int recordRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    gCalls << QStringLiteral("rename %1 to %2")
                  .arg(QString::fromUtf8(from).contains(QLatin1String(".tmp-"))
                           ? QStringLiteral("temporary")
                           : QString::fromUtf8(from),
                       QString::fromUtf8(to));
    return platform::systemFileCalls().renameAt(fromFolder, from, toFolder, to, flags);
}
using file_call_fakes::FailingSync;
using file_call_fakes::Flush;

// Runs a command; its exit code, or -1 when it could not run.
int runCommand(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll().trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The ext4 "going down" request, with the journal flushed but no file data written: the state a
// power cut leaves once the journal has committed.
constexpr unsigned long kExt4ShutDown = _IOR('X', 125, unsigned);
constexpr unsigned kExt4ShutDownLogFlush = 0x1;

// An ext4 file system on a loop device over an image file, mounted at a folder. Empty reason
// when it is mounted, else why it could not be.
class LoopFileSystem {
  public:
    explicit LoopFileSystem(const QString& folder)
        : m_image(folder + "/disk.img"), m_mountPoint(folder + "/mnt") {
        if (geteuid() != 0) {
            m_reason = "mounting a loop device needs root";
            return;
        }
        const QString mkfs =
            QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"), {"/sbin", "/usr/sbin"});
        const QString losetup =
            QStandardPaths::findExecutable(QStringLiteral("losetup"), {"/sbin", "/usr/sbin"});
        if (mkfs.isEmpty() || losetup.isEmpty()) {
            m_reason = "mkfs.ext4 or losetup is missing";
            return;
        }
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(64 << 20)) {
            m_reason = "no room for a 64 MiB image";
            return;
        }
        image.close();
        QByteArray output;
        if (runCommand(mkfs, {"-q", "-F", m_image}, &output) != 0) {
            m_reason = "mkfs.ext4 failed: " + output;
            return;
        }
        if (runCommand(losetup, {"-f", "--show", m_image}, &output) != 0) {
            m_reason = "no loop device here: " + output;
            return;
        }
        m_device = QString::fromLocal8Bit(output);
        m_losetup = losetup;
        QDir().mkpath(m_mountPoint);
        if (!mount()) {
            m_reason =
                QByteArray("the loop device does not mount: ") + QByteArray(std::strerror(errno));
            return;
        }
    }
    ~LoopFileSystem() {
        if (m_mounted)
            umount2(native(m_mountPoint).c_str(), MNT_DETACH);
        if (!m_device.isEmpty())
            runCommand(m_losetup, {"-d", m_device});
    }
    const QByteArray& reason() const { return m_reason; }
    QString path(const QString& name) const { return m_mountPoint + "/" + name; }

    // Mounts without ext4's extra flush of a file renamed over another (auto_da_alloc), so that
    // only the writer's own flushes count, as on XFS.
    bool mount() {
        m_mounted = ::mount(native(m_device).c_str(), native(m_mountPoint).c_str(), "ext4", 0,
                            "noauto_da_alloc") == 0;
        return m_mounted;
    }
    // Makes the whole file system's state durable (the state before the batch).
    bool syncAll() {
        const int fd = open(native(m_mountPoint).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool ok = fd >= 0 && syncfs(fd) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    }
    // Shuts the file system down as a power cut would, unmounts it and mounts it again (the
    // journal is replayed). Empty when done, else why not.
    QByteArray cutPowerAndRemount() {
        const int fd = open(native(m_mountPoint).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return "the mount point cannot be opened";
        unsigned flags = kExt4ShutDownLogFlush;
        const int shut = ioctl(fd, kExt4ShutDown, &flags);
        const int error = errno;
        close(fd);
        if (shut != 0)
            return QByteArray("the file system cannot be shut down: ") +
                   QByteArray(std::strerror(error));
        if (umount2(native(m_mountPoint).c_str(), 0) != 0)
            return QByteArray("unmount failed: ") + QByteArray(std::strerror(errno));
        m_mounted = false;
        if (!mount())
            return QByteArray("remount failed: ") + QByteArray(std::strerror(errno));
        return QByteArray();
    }

  private:
    QString m_image;
    QString m_mountPoint;
    QString m_device;
    QString m_losetup;
    QByteArray m_reason;
    bool m_mounted = false;
};

// The output folder's path and where a hook moves the folder while the DNG is flushed.
QString gOutFolder;
QString gMovedFolder;
int moveFolderDuringFlush(int fd) {
    if (!QDir().rename(gOutFolder, gMovedFolder) || !QDir().mkpath(gOutFolder))
        gCalls << QStringLiteral("folder not moved");
    return platform::systemFileCalls().syncFile(fd);
}

// A file system with neither one-step no-replace move (FAT and exFAT through FUSE answer so),
// whose look at a name fails with gLookError (0: the system's answer) and whose hard link fails
// with gLinkError (EPERM: not offered).
int gLookError = 0;
int gLinkError = EPERM;
int noNoReplaceRename(int fromFolder, const char* from, int toFolder, const char* to,
                      unsigned flags) {
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return platform::systemFileCalls().renameAt(fromFolder, from, toFolder, to, flags);
}
int failingLink(int, const char*, int, const char*) {
    errno = gLinkError;
    return -1;
}
int failingLook(int folder, const char* name, struct stat* info) {
    if (gLookError == 0)
        return platform::systemFileCalls().statAt(folder, name, info);
    errno = gLookError;
    return -1;
}

// Two workers converting into one folder, in two threads: the first to check a name stops
// right after the check until the other is seen waiting at the folder lock (or, were there no
// lock, has checked a name itself).
struct RacingPublishers {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstChecked = false;
    std::thread::id first;
    bool secondWaiting = false;
    bool secondChecked = false;
    bool timedOut = false;
} gRacing;

int racingLook(int folder, const char* name, struct stat* info) {
    const int result = platform::systemFileCalls().statAt(folder, name, info);
    const int error = errno;
    std::unique_lock<std::mutex> lock(gRacing.mutex);
    if (!gRacing.firstChecked) {
        gRacing.firstChecked = true;
        gRacing.first = std::this_thread::get_id();
        // The bound only keeps a broken run from hanging; the wait ends on a state.
        gRacing.timedOut = !gRacing.changed.wait_for(lock, std::chrono::minutes(1), [] {
            return gRacing.secondWaiting || gRacing.secondChecked;
        });
    } else if (std::this_thread::get_id() != gRacing.first) {
        gRacing.secondChecked = true;
        gRacing.changed.notify_all();
    }
    errno = error;
    return result;
}
int racingLock(int fd, int operation) {
    const platform::FileCalls& system = platform::systemFileCalls();
    if (operation != LOCK_EX || system.lockFolder(fd, LOCK_EX | LOCK_NB) == 0)
        return operation == LOCK_EX ? 0 : system.lockFolder(fd, operation);
    if (errno != EWOULDBLOCK)
        return -1;
    {
        const std::lock_guard<std::mutex> lock(gRacing.mutex);
        gRacing.secondWaiting = true;
    }
    gRacing.changed.notify_all();
    return system.lockFolder(fd, LOCK_EX);
}

} // namespace

class TestOutputSafety : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (!QFileInfo::exists(blackmagic()))
            QSKIP("the samples folder is missing");
        QVERIFY(m_dir.isValid());
        // The source lives in the test's folder, so that a hard link to it can be planted.
        m_source = m_dir.filePath(QStringLiteral("source.dng"));
        QVERIFY(QFile::copy(blackmagic(), m_source));
        m_victim = m_dir.filePath(QStringLiteral("victim.txt"));
        QFile victim(m_victim);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("a file of another user");
        victim.close();
        // The clean conversion, to compare with.
        Orvane_ProcessingThread worker(0, 1, false);
        const QString folder = m_dir.filePath(QStringLiteral("reference"));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(runJob(worker, jobInto(m_source, folder, "ref.dng", kFlags)).codes.last(), 9);
        m_reference = contentOf(folder + "/ref.dng");
        QVERIFY(m_reference.size() > 100000);
    }
    void cleanup() { platform::fileCalls() = platform::systemFileCalls(); }

    // Links to the victim file and to the source, a hard link to each, a regular file and a link
    // to a missing file, planted at the next temporary names just before the DNG is written:
    // all are skipped. The DNG is written whole under its name as a regular file, and the
    // victim, the source and every planted entry are as they were, under each policy.
    void plantedNamesAreNeverFollowed_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("new name") << int(JobSkipExisting);
        QTest::newRow("overwrite") << int(JobOverwriteExisting);
        QTest::newRow("numbered name") << int(JobNumberedName);
    }
    void plantedNamesAreNeverFollowed() {
        QFETCH(int, policy);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString output = out.filePath(QStringLiteral("x.dng"));
        const QByteArray source = checksum(m_source);
        const QByteArray victim = checksum(m_victim);
        // Planted before the conversion starts (a new hard link changes the source's inode,
        // which a conversion under way would rightly take for a change of the source); no
        // temporary name is taken in between.
        QStringList planted;
        const unsigned long next = nextCounter(output);
        for (unsigned long n = next; n < next + 6; ++n)
            planted << temporaryNamed(output, n);
        QCOMPARE(symlink(native(m_victim).c_str(), native(planted[0]).c_str()), 0);
        QCOMPARE(symlink(native(m_source).c_str(), native(planted[1]).c_str()), 0);
        QCOMPARE(link(native(m_victim).c_str(), native(planted[2]).c_str()), 0);
        QCOMPARE(link(native(m_source).c_str(), native(planted[3]).c_str()), 0);
        QFile regular(planted[4]);
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.write("planted");
        regular.close();
        QCOMPARE(symlink(native(out.filePath("missing")).c_str(), native(planted[5]).c_str()), 0);
        Orvane_ProcessingThread worker(0, 1, false);
        const WorkerRun run =
            runJob(worker, jobInto(m_source, out.path(), QStringLiteral("x.dng"), kFlags | policy));
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
        QCOMPARE(run.texts.at(5), QStringLiteral("x.dng"));
        QVERIFY(isRegularFile(output));
        QCOMPARE(contentOf(output), m_reference);
        QCOMPARE(checksum(m_source), source);
        QCOMPARE(checksum(m_victim), victim);
        QCOMPARE(planted.size(), 6);
        QCOMPARE(QFileInfo(planted[0]).symLinkTarget(), m_victim);
        QCOMPARE(QFileInfo(planted[1]).symLinkTarget(), m_source);
        QCOMPARE(checksum(planted[2]), victim);
        QCOMPARE(checksum(planted[3]), source);
        QCOMPARE(contentOf(planted[4]), QByteArray("planted"));
        QVERIFY(QFileInfo(planted[5]).isSymLink());
        QVERIFY(!QFileInfo::exists(out.filePath("missing")));
        // Nothing else was left: the output and the six planted entries.
        QCOMPARE(QDir(out.path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                     .size(),
                 7);
        // The source's second name goes, so the next row's source is as before.
        QCOMPARE(unlink(native(planted[3]).c_str()), 0);
    }

    // Another process holds a locked file at the next temporary name: the conversion skips it
    // and neither a successful nor a failed write touches it.
    void fileHeldByAnotherProcessIsLeftAlone_data() {
        QTest::addColumn<bool>("writeFails");
        QTest::newRow("converted") << false;
        QTest::newRow("write fails") << true;
    }
    void fileHeldByAnotherProcessIsLeftAlone() {
        QFETCH(bool, writeFails);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString output = out.filePath(QStringLiteral("x.dng"));
        std::unique_ptr<HoldingProcess> holder;
        QString held;
        Orvane_ProcessingThread worker(0, 1, false);
        worker.setStepHook([&](ConversionStep step) {
            if (step == ConversionStep::Writing) {
                held = temporaryNamed(output, nextCounter(output));
                holder = std::make_unique<HoldingProcess>(held);
            } else if (step == ConversionStep::Publishing && writeFails) {
                ThrowFileError(dng_error_write_file, ENOSPC);
            }
        });
        const WorkerRun run =
            runJob(worker, jobInto(m_source, out.path(), QStringLiteral("x.dng"), kFlags));
        QVERIFY(holder && holder->holding());
        QCOMPARE(run.codes.at(run.codes.size() - 2), writeFails ? 18 : 8);
        QCOMPARE(contentOf(held), QByteArray("held"));
        QStringList expected{QFileInfo(held).fileName()};
        if (!writeFails)
            expected << QStringLiteral("x.dng");
        expected.sort();
        QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name), expected);
    }

    // Every temporary name the writer tries is taken: the conversion fails with 18 and says so,
    // and none of the planted files is touched.
    void noFreeTemporaryName() {
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString output = out.filePath(QStringLiteral("x.dng"));
        Orvane_ProcessingThread worker(0, 1, false);
        worker.setStepHook([&](ConversionStep step) {
            if (step != ConversionStep::Writing)
                return;
            const unsigned long next = nextCounter(output);
            for (unsigned long n = next; n < next + platform::TemporaryFile::kNameTries; ++n) {
                QFile planted(temporaryNamed(output, n));
                if (planted.open(QIODevice::WriteOnly))
                    planted.write("planted");
            }
        });
        const WorkerRun run =
            runJob(worker, jobInto(m_source, out.path(), QStringLiteral("x.dng"), kFlags));
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 18, 9}));
        QCOMPARE(run.reasons.at(5),
                 QStringLiteral("no free name for the temporary file (%1 names taken)")
                     .arg(platform::TemporaryFile::kNameTries));
        const QStringList left = QDir(out.path()).entryList(QDir::Files);
        QCOMPARE(left.size(), platform::TemporaryFile::kNameTries);
        for (const QString& name : left)
            QCOMPARE(contentOf(out.filePath(name)), QByteArray("planted"));
    }

    // The DNG's data reach the disk (at their full size) before it takes its name, and the
    // output folder is flushed after; a flush that fails publishes nothing, so under the
    // overwrite policy the older DNG stays whole, and the failure says why.
    void flushedBeforeTheRenameAndTheFolderAfter_data() {
        QTest::addColumn<bool>("syncFails");
        QTest::newRow("flushed") << false;
        QTest::newRow("flush fails") << true;
    }
    void flushedBeforeTheRenameAndTheFolderAfter() {
        QFETCH(bool, syncFails);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString output = out.filePath(QStringLiteral("x.dng"));
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older DNG");
        old.close();
        gCalls.clear();
        platform::FileCalls& calls = platform::fileCalls();
        calls.syncFile = recordSyncFile;
        calls.syncFolder = recordSyncFolder;
        calls.renameAt = recordRename;
        std::unique_ptr<FailingSync<Flush::File>> fails;
        if (syncFails)
            fails = std::make_unique<FailingSync<Flush::File>>(EIO);
        Orvane_ProcessingThread worker(0, 1, false);
        const WorkerRun run = runJob(worker, jobInto(m_source, out.path(), QStringLiteral("x.dng"),
                                                     kFlags | JobOverwriteExisting));
        platform::fileCalls() = platform::systemFileCalls();
        struct stat folder {};
        QCOMPARE(stat(native(out.path()).c_str(), &folder), 0);
        if (syncFails) {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 18, 9}));
            QCOMPARE(run.reasons.at(5), QStringLiteral("input/output error on the disk"));
            QCOMPARE(fails->failures(), 1);
            QCOMPARE(gCalls, QStringList());
            QCOMPARE(contentOf(output), QByteArray("an older DNG"));
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"x.dng"});
        } else {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 10, 8, 9}));
            QCOMPARE(gCalls,
                     (QStringList{QStringLiteral("sync file of %1 bytes").arg(m_reference.size()),
                                  QStringLiteral("rename temporary to x.dng"),
                                  QStringLiteral("sync folder %1").arg(folder.st_ino)}));
            QCOMPARE(contentOf(output), m_reference);
        }
    }

    // A folder flush that fails after the rename (a disk failing at that moment): the DNG keeps
    // its output name (moving it back could lose both versions under the overwrite policy), but
    // the job fails with 18, and its row and reason say that the name may not survive a power
    // cut. A file system that offers no folder flush publishes as before.
    void folderFlushThatFailsIsNoDone_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("folderError");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("new file, input/output error")
            << int(JobSkipExisting) << false << EIO << QList<int>{1, 2, 3, 4, 7, 18, 9};
        QTest::newRow("overwrite, input/output error")
            << int(JobOverwriteExisting) << true << EIO << QList<int>{1, 2, 3, 4, 7, 10, 18, 9};
        QTest::newRow("numbered name, input/output error")
            << int(JobNumberedName) << false << EIO << QList<int>{1, 2, 3, 4, 7, 18, 9};
        QTest::newRow("new file, not supported")
            << int(JobSkipExisting) << false << EINVAL << QList<int>{1, 2, 3, 4, 7, 8, 9};
        QTest::newRow("overwrite, not supported")
            << int(JobOverwriteExisting) << true << ENOSYS << QList<int>{1, 2, 3, 4, 7, 10, 8, 9};
    }
    void folderFlushThatFailsIsNoDone() {
        QFETCH(int, policy);
        QFETCH(bool, older);
        QFETCH(int, folderError);
        QFETCH(QList<int>, codes);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString output = out.filePath(QStringLiteral("B2.dng"));
        if (older) {
            QFile old(output);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older DNG");
        }
        const FailingSync<Flush::Folder> fails(folderError);
        Orvane_ProcessingThread worker(0, 1, false);
        const WorkerRun run = runJob(
            worker, jobInto(m_source, out.path(), QStringLiteral("B2.dng"), kFlags | policy));
        QCOMPARE(run.codes, codes);
        QCOMPARE(fails.failures(), 1);
        // The new DNG has its name either way, and nothing else is left.
        QCOMPARE(contentOf(output), m_reference);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"B2.dng"});
        if (folderError == EIO) {
            const int failed = int(codes.indexOf(18));
            QCOMPARE(run.texts.at(failed),
                     QStringLiteral("B2.dng: the disk could not confirm its name; it may not "
                                    "survive a power cut"));
            // The text says what may happen, the reason why; neither repeats the other.
            QCOMPARE(run.reasons.at(failed), QStringLiteral("input/output error on the disk"));
        }
    }

    // Under the numbered-name policy a name that another writer takes between the choice of the
    // output name and the rename is followed by the next free number of the same name, whether
    // the worker numbered the name or the batch did (numberedFrom); once IMG-(9) is taken there
    // is none, and nothing is written.
    void numberedNameTakenAtTheRename_data() {
        QTest::addColumn<QString>("name");         // the job's output name
        QTest::addColumn<QString>("numberedFrom"); // as the batch sets it
        QTest::addColumn<QStringList>("present");  // before the job starts
        QTest::addColumn<QStringList>("appearing"); // created just before the rename
        QTest::addColumn<QString>("written");      // empty: none, code 16
        QTest::newRow("numbered by the worker")
            << "IMG.dng" << QString() << QStringList{"IMG.dng"} << QStringList{"IMG-(1).dng"}
            << "IMG-(2).dng";
        QTest::newRow("numbered by the batch")
            << "IMG-(1).dng" << "IMG.dng" << QStringList{"IMG.dng"}
            << QStringList{"IMG-(1).dng"} << "IMG-(2).dng";
        QTest::newRow("two numbers taken")
            << "IMG-(1).dng" << "IMG.dng" << QStringList{"IMG.dng"}
            << QStringList{"IMG-(1).dng", "IMG-(2).dng"} << "IMG-(3).dng";
        QTest::newRow("plain name taken")
            << "IMG.dng" << QString() << QStringList() << QStringList{"IMG.dng"} << "IMG-(1).dng";
        QStringList eight{"IMG.dng"};
        for (int i = 1; i <= 8; ++i)
            eight << QStringLiteral("IMG-(%1).dng").arg(i);
        QTest::newRow("last number taken, worker") << "IMG.dng" << QString() << eight
                                                   << QStringList{"IMG-(9).dng"} << QString();
        QTest::newRow("last number taken, batch") << "IMG-(9).dng" << "IMG.dng" << eight
                                                  << QStringList{"IMG-(9).dng"} << QString();
    }
    void numberedNameTakenAtTheRename() {
        QFETCH(QString, name);
        QFETCH(QString, numberedFrom);
        QFETCH(QStringList, present);
        QFETCH(QStringList, appearing);
        QFETCH(QString, written);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        auto plant = [&](const QStringList& names) {
            for (const QString& planted : names) {
                QFile file(out.filePath(planted));
                if (!file.open(QIODevice::WriteOnly) || file.write("another writer's") <= 0)
                    return false;
            }
            return true;
        };
        QVERIFY(plant(present));
        bool planted = false;
        Orvane_ProcessingThread worker(0, 1, false);
        worker.setStepHook([&](ConversionStep step) {
            if (step == ConversionStep::Publishing)
                planted = plant(appearing);
        });
        ORV_job_item job = jobInto(m_source, out.path(), name, kFlags | JobNumberedName);
        job.numberedFrom = numberedFrom;
        const WorkerRun run = runJob(worker, job);
        QVERIFY(planted);
        QStringList expected = present + appearing;
        if (written.isEmpty()) {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 16, 9}));
        } else {
            QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 8, 9}));
            QCOMPARE(run.texts.at(5), written);
            QCOMPARE(contentOf(out.filePath(written)), m_reference);
            expected << written;
        }
        // The files of the other writer keep their content, and no temporary is left.
        for (const QString& other : present + appearing)
            QCOMPARE(contentOf(out.filePath(other)), QByteArray("another writer's"));
        QStringList left = QDir(out.path()).entryList(QDir::Files);
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // The output folder is moved away and a new one made at its path while the DNG is flushed
    // (seconds on a slow card): the job fails with 18 and says why, nothing is reported done,
    // and neither folder gets a DNG; an older DNG moved with its folder stays as it was.
    void folderReplacedDuringTheFlush_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("older");
        QTest::newRow("new name") << int(JobSkipExisting) << false;
        QTest::newRow("numbered name") << int(JobNumberedName) << false;
        QTest::newRow("overwrite") << int(JobOverwriteExisting) << true;
    }
    void folderReplacedDuringTheFlush() {
        QFETCH(int, policy);
        QFETCH(bool, older);
        QTemporaryDir root(m_dir.filePath(QStringLiteral("root-XXXXXX")));
        QVERIFY(root.isValid());
        gOutFolder = root.filePath(QStringLiteral("out"));
        gMovedFolder = root.filePath(QStringLiteral("moved"));
        QVERIFY(QDir().mkpath(gOutFolder));
        if (older) {
            QFile old(gOutFolder + "/b01.dng");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older DNG");
        }
        gCalls.clear();
        platform::fileCalls().syncFile = moveFolderDuringFlush;
        Orvane_ProcessingThread worker(0, 1, false);
        const WorkerRun run = runJob(
            worker, jobInto(m_source, gOutFolder, QStringLiteral("b01.dng"), kFlags | policy));
        QCOMPARE(gCalls, QStringList());
        QCOMPARE(run.codes, (QList<int>{1, 2, 3, 4, 7, 18, 9}));
        QCOMPARE(run.texts.at(5), QStringLiteral("b01.dng"));
        QCOMPARE(run.reasons.at(5),
                 QStringLiteral("the output folder was replaced while the file was written"));
        QCOMPARE(QDir(gOutFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(gMovedFolder).entryList(QDir::Files | QDir::Hidden),
                 older ? QStringList{"b01.dng"} : QStringList());
        if (older)
            QCOMPARE(contentOf(gMovedFolder + "/b01.dng"), QByteArray("an older DNG"));
    }

    // A flush of the DNG or of its folder interrupted by a signal is tried again: once it is
    // done, so is the job. Interrupted every time, the folder's flush leaves the DNG under its
    // name, unconfirmed, and the job fails with the interruption as its reason.
    void interruptedFlushIsTriedAgain_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("interruptions"); // FailingSync's kEvery: every flush
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("file, once") << false << 1 << QList<int>{1, 2, 3, 4, 7, 8, 9};
        QTest::newRow("folder, once") << true << 1 << QList<int>{1, 2, 3, 4, 7, 8, 9};
        QTest::newRow("folder, every time")
            << true << int(FailingSync<Flush::Folder>::kEvery)
            << QList<int>{1, 2, 3, 4, 7, 18, 9};
    }
    void interruptedFlushIsTriedAgain() {
        QFETCH(bool, folder);
        QFETCH(int, interruptions);
        QFETCH(QList<int>, codes);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        std::unique_ptr<FailingSync<Flush::File>> fileFails;
        std::unique_ptr<FailingSync<Flush::Folder>> folderFails;
        if (folder)
            folderFails = std::make_unique<FailingSync<Flush::Folder>>(EINTR, interruptions);
        else
            fileFails = std::make_unique<FailingSync<Flush::File>>(EINTR, interruptions);
        Orvane_ProcessingThread worker(0, 1, false);
        const WorkerRun run = runJob(
            worker, jobInto(m_source, out.path(), QStringLiteral("b01.dng"), kFlags));
        QCOMPARE(run.codes, codes);
        QCOMPARE(folder ? folderFails->failures() : fileFails->failures(),
                 interruptions > 0 ? interruptions : 5);
        QCOMPARE(contentOf(out.filePath(QStringLiteral("b01.dng"))), m_reference);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"b01.dng"});
        if (codes.contains(18)) {
            QCOMPARE(run.texts.at(5), unconfirmedNameArgument(QStringLiteral("b01.dng")));
            QCOMPARE(run.reasons.at(5), systemErrorReason(EINTR));
        }
    }

    // On a disk without a one-step no-replace move, another program's file appears at the
    // output name while the DNG is written. A look at the name that fails (a failing disk, a
    // refused permission, a signal) tells nothing, and a link that fails on a disk that has
    // links is no sign that it has none: the job fails with 18 and the disk's reason, that
    // file keeps its content, nothing is reported done and no temporary is left. Only a disk
    // that says it offers neither move gets the check, which keeps that file too.
    void noReplacePublishThatCannotBeSure_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("linkError");
        QTest::addColumn<int>("lookError");
        QTest::addColumn<QList<int>>("codes");
        const QList<int> failed{1, 2, 3, 4, 7, 18, 9};
        QTest::newRow("look fails on the disk") << int(JobSkipExisting) << EPERM << EIO << failed;
        QTest::newRow("look refused") << int(JobNumberedName) << EPERM << EACCES << failed;
        QTest::newRow("look interrupted") << int(JobSkipExisting) << EPERM << EINTR << failed;
        QTest::newRow("link, no room") << int(JobSkipExisting) << ENOSPC << 0 << failed;
        QTest::newRow("link fails on the disk") << int(JobNumberedName) << EIO << 0 << failed;
        QTest::newRow("no links here, name taken")
            << int(JobSkipExisting) << EPERM << 0 << QList<int>{1, 2, 3, 4, 7, 15, 9};
    }
    void noReplacePublishThatCannotBeSure() {
        QFETCH(int, policy);
        QFETCH(int, linkError);
        QFETCH(int, lookError);
        QFETCH(QList<int>, codes);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        const QString output = out.filePath(QStringLiteral("IMG.dng"));
        gLinkError = linkError;
        gLookError = lookError;
        platform::FileCalls& calls = platform::fileCalls();
        calls.renameAt = noNoReplaceRename;
        calls.linkAt = failingLink;
        calls.statAt = failingLook;
        bool planted = false;
        Orvane_ProcessingThread worker(0, 1, false);
        worker.setStepHook([&](ConversionStep step) {
            if (step != ConversionStep::Publishing)
                return;
            QFile other(output);
            planted = other.open(QIODevice::WriteOnly) && other.write("another program's") > 0;
        });
        const WorkerRun run =
            runJob(worker, jobInto(m_source, out.path(), QStringLiteral("IMG.dng"), kFlags | policy));
        QVERIFY(planted);
        QCOMPARE(run.codes, codes);
        if (codes.contains(18))
            QCOMPARE(run.reasons.at(5), systemErrorReason(lookError != 0 ? lookError : linkError));
        QCOMPARE(contentOf(output), QByteArray("another program's"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"IMG.dng"});
    }

    // Two converters (two workers in two threads, as two windows or a window and a script
    // would be two processes) write the same source under the same name into one folder on a
    // disk without a one-step no-replace move (FAT and exFAT through FUSE). The first holds
    // the folder lock from its check of the name through its rename; the second waits at the
    // lock and then, by its policy, takes the next number or skips. Only Overwrite replaces
    // (atomically, without a check): one whole DNG. No name is ever reported done twice.
    void twoConvertersOnADiskWithoutNoReplaceMoves_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QStringList>("outcomes"); // each job's last code and its text, sorted
        QTest::addColumn<QStringList>("files");
        QTest::newRow("numbered name")
            << int(JobNumberedName) << QStringList{"8 c06-(1).dng", "8 c06.dng"}
            << QStringList{"c06-(1).dng", "c06.dng"};
        QTest::newRow("skip") << int(JobSkipExisting) << QStringList{"15 c06.dng", "8 c06.dng"}
                              << QStringList{"c06.dng"};
        QTest::newRow("overwrite") << int(JobOverwriteExisting)
                                   << QStringList{"8 c06.dng", "8 c06.dng"}
                                   << QStringList{"c06.dng"};
    }
    void twoConvertersOnADiskWithoutNoReplaceMoves() {
        QFETCH(int, policy);
        QFETCH(QStringList, outcomes);
        QFETCH(QStringList, files);
        QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
        QVERIFY(out.isValid());
        gLinkError = EPERM;
        gRacing.firstChecked = gRacing.secondWaiting = gRacing.secondChecked = false;
        gRacing.timedOut = false;
        platform::FileCalls& calls = platform::fileCalls();
        calls.renameAt = noNoReplaceRename;
        calls.linkAt = failingLink;
        calls.statAt = racingLook;
        calls.lockFolder = racingLock;
        const ORV_job_item job =
            jobInto(m_source, out.path(), QStringLiteral("c06.dng"), kFlags | policy);
        WorkerRun runs[2];
        auto convert = [&](int i) {
            Orvane_ProcessingThread worker(i, 1, false);
            runs[i] = runJob(worker, job);
        };
        std::thread first(convert, 0);
        std::thread second(convert, 1);
        first.join();
        second.join();
        QVERIFY(!gRacing.timedOut);
        QStringList seen;
        for (const WorkerRun& run : runs) {
            QCOMPARE(run.codes.mid(0, 5), (QList<int>{1, 2, 3, 4, 7}));
            QCOMPARE(run.codes.last(), 9);
            const int outcome = run.codes.size() - 2;
            seen << QStringLiteral("%1 %2").arg(run.codes.at(outcome)).arg(run.texts.at(outcome));
        }
        seen.sort();
        QCOMPARE(seen, outcomes);
        QStringList left = QDir(out.path()).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, files);
        for (const QString& name : left)
            QCOMPARE(contentOf(out.filePath(name)), m_reference);
        if (policy != JobOverwriteExisting)
            QVERIFY2(gRacing.secondWaiting, "the second converter never waited at the lock");
    }

    // A batch into an ext4 image on a loop device, then the file system shut down with its
    // journal flushed and no file data written, as a power cut leaves it: after it is mounted
    // again every DNG is whole, the new ones and those that replaced older DNGs alike.
    void powerCutAfterABatchLeavesWholeDngs() {
        QTemporaryDir folder(m_dir.filePath(QStringLiteral("loop-XXXXXX")));
        QVERIFY(folder.isValid());
        LoopFileSystem disk(folder.path());
        if (!disk.reason().isEmpty())
            QSKIP(disk.reason().constData());
        const QString out = disk.path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // Older DNGs, made durable before the batch: the first three names are overwritten.
        const QByteArray older = "an older DNG that was whole " + QByteArray(200000, 'o');
        for (int i = 0; i < 3; ++i) {
            QFile file(out + QStringLiteral("/IMG_%1.dng").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(older);
        }
        QVERIFY(disk.syncAll());
        Orvane_ProcessingThread worker(0, 1, false);
        for (int i = 0; i < 6; ++i) {
            const WorkerRun run =
                runJob(worker, jobInto(m_source, out, QStringLiteral("IMG_%1.dng").arg(i),
                                       kFlags | JobOverwriteExisting));
            QVERIFY(run.codes.contains(8));
        }
        const QByteArray cut = disk.cutPowerAndRemount();
        if (!cut.isEmpty())
            QSKIP(cut.constData());
        for (int i = 0; i < 6; ++i) {
            const QString path = out + QStringLiteral("/IMG_%1.dng").arg(i);
            QVERIFY2(contentOf(path) == m_reference,
                     qPrintable(QStringLiteral("%1: %2 bytes after the power cut")
                                    .arg(path)
                                    .arg(QFileInfo(path).size())));
        }
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 6);
    }

  private:
    QTemporaryDir m_dir;
    QString m_source;
    QString m_victim;
    QByteArray m_reference;
};

QTEST_GUILESS_MAIN(TestOutputSafety)
#include "test_output_safety.moc"
