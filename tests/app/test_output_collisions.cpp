// Output paths of a batch settled before it starts, on empty files in a temporary folder:
// names asked for twice, names of sources, names on disk under each policy, folders spelled
// two ways, folders not created yet.

#include "output_collisions.h"

#include "platform/folder_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

struct JobCase {
    QString source;     // relative to the temporary folder
    QString outputDir;  // relative; empty: beside the source
    QString name;       // output file name asked for
};

} // namespace

Q_DECLARE_METATYPE(QList<JobCase>)

class TestOutputCollisions : public QObject {
    Q_OBJECT
private slots:
    void names_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QList<JobCase>>("cases");
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("renamedRows");

        const QList<JobCase> three = {{"a/x.CR2", "out", "x.dng"},
                                      {"b/x.CR2", "out", "x.dng"},
                                      {"c/x.CR2", "out", "x.dng"}};
        QTest::newRow("three times one name, skip")
            << int(JobSkipExisting) << three << QStringList{"out/x-(1).dng"}
            << QStringList{"x.dng", "x-(1).dng", "x-(2).dng"} << QList<int>{1, 2};
        QTest::newRow("three times one name, numbered, x.dng on disk")
            << int(JobNumberedName) << three << QStringList{"out/x.dng", "out/x-(2).dng"}
            << QStringList{"x-(1).dng", "x-(3).dng", "x-(4).dng"} << QList<int>{1, 2};
        QTest::newRow("different folders do not collide")
            << int(JobOverwriteExisting)
            << QList<JobCase>{{"a/x.CR2", "", "x.dng"}, {"b/x.CR2", "", "x.dng"}} << QStringList{}
            << QStringList{"x.dng", "x.dng"} << QList<int>{};
        QTest::newRow("one folder spelled two ways")
            << int(JobSkipExisting)
            << QList<JobCase>{{"a/x.CR2", "out", "x.dng"}, {"b/x.CR2", "out/../out/", "x.dng"}}
            << QStringList{} << QStringList{"x.dng", "x-(1).dng"} << QList<int>{1};
        QTest::newRow("folder not created yet")
            << int(JobSkipExisting)
            << QList<JobCase>{{"a/x.CR2", "new/sub", "x.dng"}, {"b/x.CR2", "new/sub", "x.dng"}}
            << QStringList{} << QStringList{"x.dng", "x-(1).dng"} << QList<int>{1};
        // The CR2's output would replace the DNG source; the DNG's own name is asked for twice.
        QTest::newRow("output named as another source")
            << int(JobOverwriteExisting)
            << QList<JobCase>{{"a/x.CR2", "", "x.dng"}, {"a/x.dng", "", "x.dng"}} << QStringList{}
            << QStringList{"x-(1).dng", "x-(2).dng"} << QList<int>{0, 1};
        // On FAT, exFAT and SMB disks names differing in letter case are one file.
        for (int policy : {int(JobSkipExisting), int(JobOverwriteExisting), int(JobNumberedName)})
            QTest::addRow("names differing only in letter case, policy %d", policy)
                << policy
                << QList<JobCase>{{"a/IMG.CR2", "out", "IMG.dng"}, {"b/img.CR2", "out", "img.dng"}}
                << QStringList{} << QStringList{"IMG.dng", "img-(1).dng"} << QList<int>{1};
        QTest::newRow("names on disk in another letter case, numbered")
            << int(JobNumberedName) << QList<JobCase>{{"a/x.CR2", "out", "x.dng"}}
            << QStringList{"out/X.DNG", "out/x-(1).DNG"} << QStringList{"x-(2).dng"}
            << QList<int>{};
        QTest::newRow("output named as another source in another letter case")
            << int(JobOverwriteExisting)
            << QList<JobCase>{{"a/x.CR2", "", "x.dng"}, {"a/X.DNG", "", "X.dng"}} << QStringList{}
            << QStringList{"x-(1).dng", "X-(2).dng"} << QList<int>{0, 1};
        // A job's own source under another letter case is left to its worker.
        QTest::newRow("own source in another letter case")
            << int(JobOverwriteExisting) << QList<JobCase>{{"a/X.dng", "", "x.dng"}}
            << QStringList{} << QStringList{"x.dng"} << QList<int>{};
        // Two sources spelled in two letter cases: writing one's name in the other's case
        // would write over the other, though the first spelling seen is the job's own.
        QTest::newRow("two sources whose names differ only in letter case")
            << int(JobOverwriteExisting)
            << QList<JobCase>{{"a/IMG.dng", "", "img.dng"}, {"a/img.dng", "out", "img.dng"}}
            << QStringList{} << QStringList{"img-(1).dng", "img.dng"} << QList<int>{0};
        QTest::newRow("name with a dot: the numbered form keeps the part before it")
            << int(JobSkipExisting)
            << QList<JobCase>{{"a/p.1.CR2", "out", "p.1.dng"}, {"b/p.1.CR2", "out", "p.1.dng"}}
            << QStringList{} << QStringList{"p.1.dng", "p-(1).dng"} << QList<int>{1};
    }
    void names() {
        QFETCH(int, policy);
        QFETCH(QList<JobCase>, cases);
        QFETCH(QStringList, onDisk);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, renamedRows);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString& file : onDisk) {
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(file)).path()));
            QFile f(root.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QList<ORV_job_item> jobs;
        for (int row = 0; row < cases.size(); ++row) {
            const JobCase& c = cases[row];
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(c.source)).path()));
            QFile source(root.filePath(c.source));
            QVERIFY(source.open(QIODevice::WriteOnly));
            ORV_job_item job(root.filePath(c.source), row);
            job.flags = JobCompressLossless | policy;
            if (!c.outputDir.isEmpty())
                job.outputDir = root.path() + QLatin1Char('/') + c.outputDir;
            job.outputFileName = c.name;
            jobs << job;
        }
        jobs << ORV_job_item(); // no input path: left alone
        const QMap<int, OutputRename> renames = separateOutputPaths(jobs);
        QStringList got;
        for (int row = 0; row < cases.size(); ++row)
            got << jobs[row].outputFileName;
        QCOMPARE(got, names);
        // A numbered job keeps the name its number was made from, for the worker's next number.
        for (int row = 0; row < cases.size(); ++row)
            QCOMPARE(jobs[row].numberedFrom,
                     names[row] == cases[row].name ? QString() : QString(cases[row].name));
        QCOMPARE(renames.keys(), renamedRows);
        for (int row : renamedRows)
            QVERIFY(renames[row].note.contains(cases[row].name));
        QVERIFY(jobs.last().outputFileName.isEmpty());
    }

    // Numbered names stop at -(9): the next job with the name keeps it, gets code 16 for its
    // worker and a note without "renamed", under every policy.
    void numberedNamesStopAtNine_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("skip") << int(JobSkipExisting);
        QTest::newRow("overwrite") << int(JobOverwriteExisting);
        QTest::newRow("numbered") << int(JobNumberedName);
    }
    void numberedNamesStopAtNine() {
        QFETCH(int, policy);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QList<ORV_job_item> jobs;
        for (int row = 0; row < 11; ++row) {
            ORV_job_item job(root.filePath(QStringLiteral("in%1/x.CR2").arg(row)), row);
            job.flags = JobCompressLossless | policy;
            job.outputDir = root.filePath(QStringLiteral("out"));
            job.outputFileName = QStringLiteral("x.dng");
            jobs << job;
        }
        const QMap<int, OutputRename> renames = separateOutputPaths(jobs);
        QStringList names{"x.dng"};
        for (int i = 1; i <= 9; ++i)
            names << QStringLiteral("x-(%1).dng").arg(i);
        names << QStringLiteral("x.dng");
        QStringList got;
        for (const ORV_job_item& job : jobs)
            got << job.outputFileName;
        QCOMPARE(got, names);
        for (int row = 0; row < 10; ++row)
            QCOMPARE(jobs[row].nameRefusalCode, 0);
        QCOMPARE(jobs[10].nameRefusalCode, 16);
        QCOMPARE(renames.size(), 10);
        QVERIFY(renames[10].note.contains(QStringLiteral("x.dng")));
        QVERIFY(!renames[10].note.contains(QStringLiteral("renamed")));
    }
    // The batch pass reads each output folder once, whatever the number of jobs, also when
    // the jobs spell the folder two ways; no listing at all when no job needs the disk.
    void eachFolderListedOnce_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("jobCount");
        QTest::addColumn<int>("listings");
        for (int count : {1, 40, 400})
            QTest::addRow("numbered, %d jobs", count) << int(JobNumberedName) << count << 2;
        QTest::newRow("skip, 400 jobs") << int(JobSkipExisting) << 400 << 0;
    }
    void eachFolderListedOnce() {
        QFETCH(int, policy);
        QFETCH(int, jobCount);
        QFETCH(int, listings);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir().mkpath(root.filePath("in")));
        QVERIFY(QDir().mkpath(root.filePath("out")));
        QVERIFY(QDir().mkpath(root.filePath("other")));
        for (int i = 0; i < 50; ++i) {
            QFile onDisk(root.filePath(QStringLiteral("out/x%1.dng").arg(i)));
            QVERIFY(onDisk.open(QIODevice::WriteOnly));
        }
        const QStringList folders{root.filePath("out"), root.filePath("out/../out/"),
                                  root.filePath("other")};
        QList<ORV_job_item> jobs;
        for (int row = 0; row < jobCount; ++row) {
            ORV_job_item job(root.filePath(QStringLiteral("in/x%1.CR2").arg(row)), row);
            job.flags = JobCompressLossless | policy;
            job.outputDir = folders[row % folders.size()];
            job.outputFileName = QStringLiteral("x%1.dng").arg(row);
            jobs << job;
        }
        const std::size_t before = platform::folderListingsRead();
        separateOutputPaths(jobs);
        QCOMPARE(platform::folderListingsRead() - before, std::size_t(std::min(listings, jobCount)));
        // Names on disk were seen: the first jobs into "out" (x0, x1, x3, ...) got numbered names.
        if (policy == JobNumberedName)
            QCOMPARE(jobs[0].outputFileName, QStringLiteral("x0-(1).dng"));
    }
};

QTEST_GUILESS_MAIN(TestOutputCollisions)
#include "test_output_collisions.moc"
