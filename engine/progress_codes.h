#pragma once
// Progress codes a worker reports for each step and outcome of a job, their message texts
// (with the file or folder as "%1") and the result category the main window counts them in.

#include <QMap>
#include <QString>

// The progress codes. Their numbers travel in the workers' signals and are printed by the
// command-line converter, so each keeps its value; 5 and 6 are not used.
enum ORV_Progress_Code : int {
    ProgressStarted = 1,              // "Processing started": first step of every job
    ProgressOutputTo = 2,             // "Output to: %1": the output name was found
    ProgressDecoding = 3,             // "Decoding %1": before the sensor data is unpacked
    ProgressDecoded = 4,              // "Decoded %1": the sensor data was unpacked
    ProgressWriting = 7,              // "Writing: %1": before the DNG is written
    ProgressDone = 8,                 // "Done: %1": the DNG took its output name
    ProgressWriteEnded = 9,           // no text: the end of the write step, after 8 or 18
    ProgressOverwriting = 10,         // "Overwriting %1": an existing output is replaced
    ProgressBadOutputFolder = 11,     // "Bad output folder %1"
    ProgressNotBayer = 12,            // "%1: not Bayer image" (not reported)
    ProgressMonochromeUnknown = 13,   // "%1: unable to detect monochrome"
    ProgressNotMonochrome = 14,       // "%1: likely not monochrome"
    ProgressAlreadyExists = 15,       // "%1 already exists": the job skips existing outputs
    ProgressNoNumberedName = 16,      // "Output filename generation failed": -(1)..-(9) taken
    ProgressCouldNotCreate = 17,      // "Could not create %1": a mirrored folder
    ProgressCouldNotWrite = 18,       // "Could not write %1"
    ProgressCouldNotOpen = 19,        // "Could not open %1"
    ProgressCouldNotDecode = 20,      // "Could not decode %1"
    ProgressOutOfMemory = 21,         // "Could not allocate memory for decode"
    ProgressNoOutputPath = 22,        // no text: no output path; without the skip and numbered-
                                      // name policies after every refusal, else only unexplained
    ProgressSourceIsOutput = 23,      // "%1 is the source file itself: ..."
    ProgressNameTooLong = 24,         // "%1: file name too long for the output folder"
};

// Result category of a progress code; the key of the main window's result counters.
enum ORV_Processing_Stats : int {
    StatsProcessed = 0,
    StatsWritten = 1,
    StatsSkipped = 2,
    StatsErrors = 3,
    StatsNotCounted = 4
};

// Code -> message text; codes without a text (ProgressWriteEnded, ProgressNoOutputPath and the
// unused 5 and 6) have no entry. Built during static initialisation and never changed.
extern const QMap<int, QString> processingMessages;

ORV_Processing_Stats statusCategory(int code);

// 314572800 as "314,572,800", whatever the locale, as the texts are in English.
QString groupedDigits(quint64 value);

// The argument of ProgressCouldNotDecode when the source file changed while it was converted
// (replaced, cut short or written to): the row then reads "Could not decode NAME: the file
// changed while it was converted".
QString sourceChangedArgument(const QString& sourceName);
// The argument of ProgressCouldNotDecode for a file whose black level is at or above its white
// level, so that no picture is left: the row then reads "Could not decode NAME: black level 20000
// is not below the white level 16383".
QString levelConflictArgument(const QString& sourceName, qint64 black, qint64 white);
// The argument of ProgressCouldNotDecode for a source larger than the decoder's buffer limit: the
// row then reads "Could not decode big.dng: file of 314,572,800 bytes exceeds the
// 262,144,000-byte buffer limit".
QString sourceTooLargeArgument(const QString& sourceName, quint64 size, quint64 limit);
// The argument of ProgressCouldNotWrite for a DNG that has its output name but whose folder the
// disk could not flush: the row then reads "Could not write B2.dng: the disk could not confirm
// its name; it may not survive a power cut".
QString unconfirmedNameArgument(const QString& outputName);
