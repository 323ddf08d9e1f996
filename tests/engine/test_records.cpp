// The records, their meta-types across threads, the progress texts and their categories.

#include "progress_codes.h"
#include "records.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// Lives in a worker thread and sends back whatever it receives, through queued signals.
class Echo : public QObject {
    Q_OBJECT
public slots:
    // Each slot reports the thread it ran on, so the test can confirm that the record reached the
    // worker thread before it was sent back.
    void takeJob(ORV_job_item job) { emit jobBack(job, QThread::currentThread()); }
    void takeItem(ORV_data_item item) { emit itemBack(item, QThread::currentThread()); }
signals:
    // The record parameters must be registered meta types, both for queued delivery and for
    // QSignalSpy to store them as QVariant.
    void jobBack(ORV_job_item job, QThread* thread);
    void itemBack(ORV_data_item item, QThread* thread);
};

} // namespace

// Only recordsCrossThreads starts a thread, and it stops and joins that thread before the slot
// ends; every other test runs on the main thread.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void dataItemDefaults() {
        ORV_data_item item;
        // The default index is -1 rather than 0, so a default item never matches row 0.
        QCOMPARE(item.index, -1);
        QCOMPARE(item.status, 0);
        for (const QString* s : {&item.fullPath, &item.fileName, &item.dirPath, &item.suffix,
                                 &item.make, &item.model, &item.serial})
            QVERIFY(s->isEmpty());
        QCOMPARE(item.rawWidth, 0);
        QCOMPARE(item.rawHeight, 0);
        // A default-constructed QDateTime is null, and an unset shot date must stay so.
        QVERIFY(item.shotDate.isNull());
    }

    void jobItemDefaults() {
        ORV_job_item job;
        QCOMPARE(job.index, -1);
        // A default job carries flags 1. A job built from a path carries JobCompressLossless,
        // takes its index from the second argument and leaves blackLevel at -1.
        QCOMPARE(job.flags, 1);
        QCOMPARE(job.blackLevel, -1);
        QCOMPARE(job.cropTopLeft, QPoint(0, 0));
        QCOMPARE(job.cropBottomRight, QPoint(0, 0));
        QVERIFY(job.mirrorFolder.first.isEmpty() && job.mirrorFolder.second.isEmpty());
        QVERIFY(job.outputDir.isEmpty() && job.outputFileName.isEmpty());
        QVERIFY(job.modelString.isEmpty() && job.makerString.isEmpty());

        ORV_job_item fromPath(QStringLiteral("/photos/a.cr2"), 7);
        QCOMPARE(fromPath.index, 7);
        QCOMPARE(fromPath.inputPath, QStringLiteral("/photos/a.cr2"));
        QCOMPARE(fromPath.flags, int(JobCompressLossless));
        QCOMPARE(fromPath.blackLevel, -1);
    }

    void optionBitsAreDistinct() {
        const int bits[] = {JobCompressLossless, JobSubtractBlack,    JobSkipExisting,
                            JobOverwriteExisting, JobNumberedName,    JobFloatData,
                            JobCopyMakernotes,   JobSkipNonMonochrome, JobSuppressMosaic,
                            JobConvertPreview,   JobMonochromePreview, JobEqualize,
                            JobModelPrepend,     JobModelAppend,       JobModelReplace,
                            JobCropArea,         JobReadOnly,          JobCopyFileTimes};
        // Each bit must be a power of two and not yet seen. Together the 18 bits must then fill
        // bits 0 to 18 apart from bit 15, since 0x7FFFF covers 19 bits.
        int all = 0;
        for (int bit : bits) {
            QCOMPARE(bit & (bit - 1), 0); // one bit each
            QCOMPARE(all & bit, 0);       // no two alike
            all |= bit;
        }
        // Bit 15 must stay free of every option.
        QCOMPARE(all & 0x8000, 0);
        QCOMPARE(all, 0x7FFFF & ~0x8000);
    }

    void categories_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("category");
        // The table is indexed by code, with 26 entries for codes 0 to 25. Codes 0, 2 to 7, 9, 10,
        // 22 and 25, like negative codes, fall in category 4.
        const int expected[] = {4, 0, 4, 4, 4, 4, 4, 4, 1, 4, 4, 2, 2,
                                2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 3, 3, 4};
        for (int code = 0; code <= 25; ++code)
            QTest::addRow("code %d", code) << code << expected[code];
        QTest::addRow("code -1") << -1 << 4;
        QTest::addRow("code -100") << -100 << 4;
    }
    void categories() {
        QFETCH(int, code);
        QFETCH(int, category);
        QCOMPARE(int(statusCategory(code)), category);
    }

    // The codes' numbers travel in signals and in the command-line converter's output: each
    // name keeps its number, and exactly the codes without a text lack a message.
    void codeNumbers_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("hasText");
        // Each row is named after its code, so a renumbered enumerator fails under its own name.
        // No row here has the number 5 or 6.
        const struct {
            const char* name;
            ORV_Progress_Code code;
            int number;
            bool hasText;
        } rows[] = {
            {"ProgressStarted", ProgressStarted, 1, true},
            {"ProgressOutputTo", ProgressOutputTo, 2, true},
            {"ProgressDecoding", ProgressDecoding, 3, true},
            {"ProgressDecoded", ProgressDecoded, 4, true},
            {"ProgressWriting", ProgressWriting, 7, true},
            {"ProgressDone", ProgressDone, 8, true},
            {"ProgressWriteEnded", ProgressWriteEnded, 9, false},
            {"ProgressOverwriting", ProgressOverwriting, 10, true},
            {"ProgressBadOutputFolder", ProgressBadOutputFolder, 11, true},
            {"ProgressNotBayer", ProgressNotBayer, 12, true},
            {"ProgressMonochromeUnknown", ProgressMonochromeUnknown, 13, true},
            {"ProgressNotMonochrome", ProgressNotMonochrome, 14, true},
            {"ProgressAlreadyExists", ProgressAlreadyExists, 15, true},
            {"ProgressNoNumberedName", ProgressNoNumberedName, 16, true},
            {"ProgressCouldNotCreate", ProgressCouldNotCreate, 17, true},
            {"ProgressCouldNotWrite", ProgressCouldNotWrite, 18, true},
            {"ProgressCouldNotOpen", ProgressCouldNotOpen, 19, true},
            {"ProgressCouldNotDecode", ProgressCouldNotDecode, 20, true},
            {"ProgressOutOfMemory", ProgressOutOfMemory, 21, true},
            {"ProgressNoOutputPath", ProgressNoOutputPath, 22, false},
            {"ProgressSourceIsOutput", ProgressSourceIsOutput, 23, true},
            {"ProgressNameTooLong", ProgressNameTooLong, 24, true},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << int(row.code) << row.number << row.hasText;
    }
    void codeNumbers() {
        QFETCH(int, code);
        QFETCH(int, number);
        QFETCH(bool, hasText);
        // The enumerator's value must equal the fixed number, and it must have a text exactly when
        // hasText is true.
        QCOMPARE(code, number);
        QCOMPARE(processingMessages.contains(code), hasText);
    }

    void messages() {
        // The 22 named codes, less the 2 without a text (ProgressWriteEnded and
        // ProgressNoOutputPath), leave 20 texts.
        QCOMPARE(processingMessages.size(), 20);
        // 5 and 6 have no code row, 0 and 25 lie outside the named range, and 9 and 22 are the two
        // codes without a text.
        for (int code : {5, 6, 9, 22, 0, 25})
            QVERIFY2(!processingMessages.contains(code), qPrintable(QString::number(code)));
        QCOMPARE(processingMessages.value(12), QStringLiteral("%1: not Bayer image"));
        QCOMPARE(processingMessages.value(19), QStringLiteral("Could not open %1"));
        // The %1 placeholder is filled with the file name through QString::arg.
        QCOMPARE(processingMessages.value(8).arg(QStringLiteral("a.dng")),
                 QStringLiteral("Done: a.dng"));
        // An existing output that the overwrite policy replaces says so in its row.
        QCOMPARE(processingMessages.value(10).arg(QStringLiteral("a.dng")),
                 QStringLiteral("Overwriting a.dng"));
        QCOMPARE(processingMessages.value(21),
                 QStringLiteral("Could not allocate memory for decode"));
        // Refusals that tell the user what to change.
        QCOMPARE(processingMessages.value(23).arg(QStringLiteral("a.dng")),
                 QStringLiteral("a.dng is the source file itself: choose another output folder "
                                "or name"));
        QCOMPARE(processingMessages.value(24).arg(QStringLiteral("a.dng")),
                 QStringLiteral("a.dng: file name too long for the output folder"));
    }

    // The too-large text groups the digits of both sizes by thousands, whatever their length.
    void sourceTooLargeText_data() {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("limit");
        QTest::addColumn<QString>("text");
        // This is 300 MiB (300 * 1,048,576 bytes) against a limit of 250 MiB (250 * 1,048,576).
        QTest::newRow("250 MiB limit")
            << quint64(314572800) << quint64(262144000)
            << QStringLiteral("big.dng: file of 314,572,800 bytes exceeds the 262,144,000-byte "
                              "buffer limit");
        // Four digits get one separator and three digits get none.
        QTest::newRow("short numbers") << quint64(1000) << quint64(999)
                                       << QStringLiteral("big.dng: file of 1,000 bytes exceeds "
                                                         "the 999-byte buffer limit");
        // 2^64 - 1, the largest quint64, has 20 digits in seven groups; a zero limit prints as 0.
        QTest::newRow("largest size")
            << quint64(18446744073709551615ull) << quint64(0)
            << QStringLiteral("big.dng: file of 18,446,744,073,709,551,615 bytes exceeds the "
                              "0-byte buffer limit");
    }
    void sourceTooLargeText() {
        QFETCH(quint64, size);
        QFETCH(quint64, limit);
        QFETCH(QString, text);
        QCOMPARE(sourceTooLargeArgument(QStringLiteral("big.dng"), size, limit), text);
    }

    void metaTypeNames() {
        // Queued calls made by slot name need the types registered under these exact names,
        // because Q_ARG in recordsCrossThreads spells the type out as text.
        QCOMPARE(QByteArray(QMetaType::typeName(qMetaTypeId<ORV_job_item>())),
                 QByteArray("ORV_job_item"));
        QCOMPARE(QByteArray(QMetaType::typeName(qMetaTypeId<ORV_data_item>())),
                 QByteArray("ORV_data_item"));
        QVERIFY(QMetaType::type("ORV_job_item") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("ORV_data_item") != QMetaType::UnknownType);
    }

    // Records invoked by slot name on a worker thread and sent back through queued signals
    // arrive with every field intact.
    void recordsCrossThreads() {
        QThread thread;
        Echo echo;
        // The object is moved before the thread starts, so its slots run in that thread's event
        // loop.
        echo.moveToThread(&thread);
        thread.start();

        // A non-ASCII path and a non-default value in every field make any field that is dropped
        // or altered in the copy show up in the comparisons below.
        ORV_job_item job(QStringLiteral("/photos/ä ö/IMG_0001.CR2"), 12);
        job.flags = JobSubtractBlack | JobNumberedName | JobCopyFileTimes;
        job.outputDir = QStringLiteral("/out");
        job.outputFileName = QStringLiteral("IMG_0001.dng");
        job.mirrorFolder = qMakePair(QStringLiteral("/root"), QStringLiteral("a/b"));
        job.cropTopLeft = QPoint(1, 2);
        job.cropBottomRight = QPoint(3, 4);
        job.blackLevel = 512;
        job.modelString = QStringLiteral("Mono");
        job.makerString = QStringLiteral("Maker");

        ORV_data_item item;
        item.index = 3;
        item.status = StatusXTrans;
        item.fullPath = QStringLiteral("/photos/DSCF1.RAF");
        item.fileName = QStringLiteral("DSCF1.RAF");
        item.dirPath = QStringLiteral("/photos");
        item.suffix = QStringLiteral("RAF");
        item.make = QStringLiteral("FUJIFILM");
        item.model = QStringLiteral("X-T2");
        item.serial = QStringLiteral("12345");
        item.rawWidth = 6032;
        item.rawHeight = 4032;
        item.shotDate = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9));

        QSignalSpy jobSpy(&echo, &Echo::jobBack);
        QSignalSpy itemSpy(&echo, &Echo::itemBack);
        // invokeMethod returns false when the slot name or argument type cannot be resolved, so a
        // record type that is not registered fails here.
        QVERIFY(QMetaObject::invokeMethod(&echo, "takeJob", Qt::QueuedConnection,
                                          Q_ARG(ORV_job_item, job)));
        QVERIFY(QMetaObject::invokeMethod(&echo, "takeItem", Qt::QueuedConnection,
                                          Q_ARG(ORV_data_item, item)));
        // QTRY_COMPARE keeps the event loop running until the reply arrives or its timeout runs
        // out.
        QTRY_COMPARE(jobSpy.count(), 1);
        QTRY_COMPARE(itemSpy.count(), 1);
        // The thread is stopped and joined before the checks, so no delivery is still running when
        // the QThread object goes out of scope.
        thread.quit();
        thread.wait();

        // The reply must come from the worker thread, not the main one.
        QCOMPARE(jobSpy.at(0).at(1).value<QThread*>(), &thread);
        const auto gotJob = jobSpy.at(0).at(0).value<ORV_job_item>();
        QCOMPARE(gotJob.index, job.index);
        QCOMPARE(gotJob.flags, job.flags);
        QCOMPARE(gotJob.inputPath, job.inputPath);
        QCOMPARE(gotJob.outputDir, job.outputDir);
        QCOMPARE(gotJob.outputFileName, job.outputFileName);
        QCOMPARE(gotJob.mirrorFolder, job.mirrorFolder);
        QCOMPARE(gotJob.cropTopLeft, job.cropTopLeft);
        QCOMPARE(gotJob.cropBottomRight, job.cropBottomRight);
        QCOMPARE(gotJob.blackLevel, job.blackLevel);
        QCOMPARE(gotJob.modelString, job.modelString);
        QCOMPARE(gotJob.makerString, job.makerString);

        const auto gotItem = itemSpy.at(0).at(0).value<ORV_data_item>();
        QCOMPARE(gotItem.index, item.index);
        QCOMPARE(gotItem.status, item.status);
        QCOMPARE(gotItem.fullPath, item.fullPath);
        QCOMPARE(gotItem.fileName, item.fileName);
        QCOMPARE(gotItem.dirPath, item.dirPath);
        QCOMPARE(gotItem.suffix, item.suffix);
        QCOMPARE(gotItem.make, item.make);
        QCOMPARE(gotItem.model, item.model);
        QCOMPARE(gotItem.serial, item.serial);
        QCOMPARE(gotItem.rawWidth, item.rawWidth);
        QCOMPARE(gotItem.rawHeight, item.rawHeight);
        QCOMPARE(gotItem.shotDate, item.shotDate);
    }
};

// Runs without a GUI application object; nothing here draws or reads images.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
