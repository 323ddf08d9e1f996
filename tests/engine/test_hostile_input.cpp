// Hostile and changing sources through the worker: a file built to break the reader fails with
// its progress code, the worker lives on, and the next file converts. Covers a TIFF with an empty
// directory chain, directories that loop with no raw image, strips that all use one row's bytes,
// lossless JPEG data too small for its frame, and a source cut short between open and unpack.

#include "conversion_support.h"
#include "processing_thread.h"
#include "worker_run.h"

#include "support/hostile_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace conversiontest;

namespace {

constexpr int kPlainFlags = JobCompressLossless | JobOverwriteExisting;

using Run = WorkerRun;

// Converts input into outputDir under outputName; onCode runs on each progress code as it is
// reported (the worker reports 3 just before it unpacks).
Run convert(Orvane_ProcessingThread& worker, const QString& input, const QString& outputDir,
            const QString& outputName, const std::function<void(int)>& onCode = {}) {
    ORV_job_item job(input, 1);
    job.flags = kPlainFlags;
    job.outputDir = outputDir;
    job.outputFileName = outputName;
    return runJob(worker, job, onCode);
}

int classify(Orvane_ProcessingThread& worker, const QString& path) {
    int status = -1;
    QObject context;
    QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed, &context,
                     [&](int, ORV_data_item item) { status = item.status; });
    ORV_data_item item;
    item.fullPath = path;
    worker.runMetadataOnce(item);
    return status;
}

bool writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

const QList<int> kConverted = {1, 2, 3, 4, 7, 8, 9};

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_sound = m_dir.path() + QStringLiteral("/sound.dng");
        MonochromeSpec spec;
        spec.width = 1024;
        spec.height = 512;
        QVERIFY(writeFile(m_sound, monochromeDng(spec)));
    }

    void hostileFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("codes");
        const QList<int> openFails = {1, 2, 20};
        const QList<int> unpackFails = {1, 2, 3, 20};
        for (const rawtest::HostileFile& file : rawtest::hostileFiles()) {
            const QString name = QString::fromLatin1(file.name);
            // Files that open are Bayer files to the analysis; their data fail when unpacked.
            const bool opens = name.startsWith(QLatin1String("dng_strips")) ||
                               name.startsWith(QLatin1String("dng_lossless"));
            QTest::newRow(file.name) << name << int(opens ? StatusBayer : StatusError)
                                     << (opens ? unpackFails : openFails);
        }
    }
    void hostileFiles() {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QList<int>, codes);
        for (const rawtest::HostileFile& file : rawtest::hostileFiles())
            if (name == QLatin1String(file.name))
                QVERIFY(writeFile(m_dir.path() + QLatin1Char('/') + name, file.bytes));
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        Orvane_ProcessingThread worker(0, 1, false);
        QCOMPARE(classify(worker, path), status);
        const Run failed = convert(worker, path, m_dir.path(), QStringLiteral("hostile.dng"));
        QCOMPARE(failed.codes, codes);
        QCOMPARE(failed.finished, 1);
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/hostile.dng")));
        // The worker goes on: the next file is classified and converts.
        QCOMPARE(classify(worker, m_sound), int(StatusBayer));
        QCOMPARE(convert(worker, m_sound, m_dir.path(), QStringLiteral("next.dng")).codes, kConverted);
        QVERIFY(QFile::remove(m_dir.path() + QStringLiteral("/next.dng")));
    }

    // A source cut short after it was opened (a copy still being written, a card pulled out)
    // fails with 20 when the worker unpacks it; the next job converts.
    void sourceCutBetweenOpenAndUnpack() {
        const QString cut = m_dir.path() + QStringLiteral("/cut.dng");
        QVERIFY(QFile::copy(m_sound, cut));
        Orvane_ProcessingThread worker(0, 1, false);
        const Run failed = convert(worker, cut, m_dir.path(), QStringLiteral("cut-out.dng"), [&](int code) {
            if (code == 3)
                QVERIFY(::truncate(QFile::encodeName(cut).constData(), 4096) == 0);
        });
        QCOMPARE(failed.codes, (QList<int>{1, 2, 3, 20}));
        QCOMPARE(failed.finished, 1);
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/cut-out.dng")));
        QCOMPARE(convert(worker, m_sound, m_dir.path(), QStringLiteral("after-cut.dng")).codes,
                 kConverted);
    }

private:
    QTemporaryDir m_dir;
    QString m_sound;
};

QTEST_GUILESS_MAIN(TestHostileInput)
#include "test_hostile_input.moc"
