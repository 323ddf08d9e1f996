#pragma once
// The two records that travel between the GUI thread and the worker threads, the job option
// bits and the analyze status codes. Plain values; copies share nothing but Qt's implicitly
// shared strings.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPoint>
#include <QString>

// Analyze status of an input file, held in ORV_data_item::status.
enum AnalyzeStatus : int {
    StatusPending = 0,          // not classified yet
    StatusOpened = 1,           // opened by the raw library; replaced before the item is reported
    StatusFilterNotPassed = 2,  // Bayer or X-Trans, but the camera filter rejects it
    StatusNoMosaic = 3,         // neither a Bayer nor an X-Trans mosaic
    StatusAlreadyConverted = 4, // written by this program
    StatusAlreadyMonochrome = 5,// the sensor has one colour
    StatusBayer = 6,            // Bayer mosaic; can be converted
    StatusXTrans = 7,           // X-Trans mosaic; can be converted
    StatusError = 8             // missing, unreadable, or not openable by the raw library
};

// Option bits of ORV_job_item::flags.
enum JobOption : int {
    JobCompressLossless = 0x1,
    JobSubtractBlack = 0x2,
    JobSkipExisting = 0x4,
    JobOverwriteExisting = 0x8,
    JobNumberedName = 0x10,
    JobFloatData = 0x20,
    JobCopyMakernotes = 0x40,
    JobSkipNonMonochrome = 0x80,
    JobSuppressMosaic = 0x100,
    JobConvertPreview = 0x200,
    JobMonochromePreview = 0x400,
    JobEqualize = 0x800,
    JobModelPrepend = 0x1000,
    JobModelAppend = 0x2000,
    JobModelReplace = 0x4000,
    // 0x8000 is never set.
    JobCropArea = 0x10000,
    JobReadOnly = 0x20000,
    JobCopyFileTimes = 0x40000
};

// One input file as the analysis sees it.
class ORV_data_item {
public:
    ORV_data_item();
    ORV_data_item(const ORV_data_item& other);
    ORV_data_item& operator=(const ORV_data_item& other);
    ~ORV_data_item();

    qint32 index;
    qint32 status;
    QString fullPath;
    QString fileName;
    QString dirPath;
    QString suffix;
    QString make;
    QString model;
    QString serial;
    qint32 rawWidth;
    qint32 rawHeight;
    QDateTime shotDate;
    // Generation of the files list the item belongs to; a result of an older list is dropped.
    qint32 generation = 0;
    // Why the file could not be classified (status StatusError): missing, unreadable, or the
    // raw library's reason; empty otherwise.
    QString failureReason;
};

// One conversion job.
class ORV_job_item {
public:
    ORV_job_item();
    ORV_job_item(const QString& path, int row);
    ORV_job_item(const ORV_job_item& other);
    ORV_job_item& operator=(const ORV_job_item& other);
    ~ORV_job_item();

    qint32 index;
    qint32 flags;
    QString inputPath;
    QString outputDir;        // empty: the source file's own folder
    QString outputFileName;   // with extension, without folder
    QPair<QString, QString> mirrorFolder; // output root and the path relative to it
    QPoint cropTopLeft;       // x = left margin, y = top margin
    QPoint cropBottomRight;   // x = right margin, y = bottom margin
    qint32 blackLevel;        // negative: take the black levels from the raw file
    QString modelString;
    QString makerString;
    // Generation of the files list the job was built from; reports of an older list are dropped.
    qint32 generation = 0;
    // Non-zero: the batch found no output name for the job; the worker reports this progress
    // code with the output file name and writes nothing.
    qint32 nameRefusalCode = 0;
    // The name the batch made outputFileName's numbered name from ("IMG.dng" for "IMG-(1).dng");
    // empty when the batch kept the name. A numbered name taken later is followed by the next
    // free number of this name, never by a number of the numbered name.
    QString numberedFrom;
};

typedef QList<ORV_job_item> ORV_job_list;

Q_DECLARE_METATYPE(ORV_data_item)
Q_DECLARE_METATYPE(ORV_job_item)
