// convertone [--flags HEX] [--threads N] [--workers N] [--out DIR] [--] FILE...
// Classifies and converts each file in this process, the way the program's workers do, and
// prints one line per file, in the order of the files: the analyze status, then every progress
// code with its text. Before the batch, output names that two files of the batch would share
// are separated the way the window's batch does it. --help prints what every option, option
// bit, printed field, progress code and exit status means.

#include "files_list.h"
#include "job_options.h"
#include "output_collisions.h"
#include "prefs_record.h"
#include "processing_column.h"
#include "processing_controller.h"
#include "processing_thread.h"
#include "progress_codes.h"
#include "standard_output.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QVector>
#include <cstdio>
#include <iostream>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitOutputFailed = 3;

const char kSynopsis[] =
    "usage: convertone [--flags HEX] [--threads N] [--workers N] [--out DIR] [--] FILE...\n"
    "       convertone --help\n";

struct OptionBit {
    int value;
    const char* name;
    const char* meaning;
};

const OptionBit kOptionBits[] = {
    {JobCompressLossless, "CompressLossless", "lossless-compressed image data (else uncompressed)"},
    {JobSubtractBlack, "SubtractBlack", "subtract the black level from the samples"},
    {JobSkipExisting, "SkipExisting", "an existing output file is kept and the file skipped (15)"},
    {JobOverwriteExisting, "OverwriteExisting", "an existing output file is replaced"},
    {JobNumberedName, "NumberedName", "an existing output name gets the next free NAME-(i).dng"},
    {JobFloatData, "FloatData", "32-bit floating-point samples (else 16-bit integers)"},
    {JobCopyMakernotes, "CopyMakernotes", "copy the camera's maker notes into the DNG"},
    {JobSkipNonMonochrome, "SkipNonMonochrome",
     "skip a file whose data does not look monochrome (13, 14)"},
    {JobSuppressMosaic, "SuppressMosaic", "even out the mosaic's colour sites by their gains"},
    {JobConvertPreview, "ConvertPreview", "write a converted preview (else the camera's own)"},
    {JobMonochromePreview, "MonochromePreview", "the converted preview is a monochrome JPEG"},
    {JobEqualize, "Equalize", "with 0x100: gains by zones (Method B; else one per channel)"},
    {JobModelPrepend, "ModelPrepend", "prepend a model text (none is set here: no effect)"},
    {JobModelAppend, "ModelAppend", "append a model text (none is set here: no effect)"},
    {JobModelReplace, "ModelReplace", "replace the model by a text (none is set here: no effect)"},
    {JobCropArea, "CropArea", "write the cropped area only (else all of it, with crop tags)"},
    {JobReadOnly, "ReadOnly", "make the written file read-only"},
    {JobCopyFileTimes, "CopyFileTimes", "give the written file the source file's times"},
};

// Exactly one existing-file policy: without one, or with two, a job whose output name is taken
// would have no rule to follow.
bool onePolicy(int flags) {
    const int policy = flags & (JobSkipExisting | JobOverwriteExisting | JobNumberedName);
    return policy == JobSkipExisting || policy == JobOverwriteExisting || policy == JobNumberedName;
}

int knownOptionBits() {
    int bits = 0;
    for (const OptionBit& bit : kOptionBits)
        bits |= bit.value;
    return bits;
}

// Without --flags a job carries the flags of a batch of the window with the default preferences
// and window settings: skip existing outputs, monochrome check and mosaic suppression on.
int defaultFlags() {
    return jobOptionFlags(PrefsRecord(), 0, true, true);
}

// The one list of the codes that make convertone exit with 1: every error code, and a folder
// that cannot be written, which converts nothing though the window counts it as skipped. The
// exit status and the help are both built from it.
bool failsFile(int code) {
    return statusCategory(code) == StatsErrors || code == ProgressBadOutputFolder;
}

// The failing codes in increasing order, as "11, 16, 17 ... and 24". Progress codes are below 64.
QString failingCodesText() {
    QStringList codes;
    for (int code = 0; code < 64; ++code)
        if (failsFile(code))
            codes << QString::number(code);
    if (codes.size() < 2)
        return codes.join(QString());
    const QString last = codes.takeLast();
    return codes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString hex(int value) {
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

QString helpText() {
    QString text = QString::fromLatin1(kSynopsis);
    QTextStream out(&text);
    out << "\nClassifies each FILE as the program's analysis does, converts it to a one-channel DNG "
           "as its\nworkers do, and prints one line per FILE, in the order given.\n"
           "\nOptions:\n"
           "  --flags HEX   the option bits of every job, in hexadecimal (\"1c7\" or \"0x1c7\"; "
           "see below);\n"
           "                default "
        << hex(defaultFlags())
        << ", the bits a batch of the window sets with the default preferences\n"
           "  --threads N   DNG threads of the single worker, N >= 1 (default 1); not used with "
           "--workers\n"
           "  --workers N   convert on a pool of N workers (N >= 1), each with a one-thread DNG "
           "host, as\n"
           "                the window's multi-worker mode does; without it one worker converts "
           "the files\n"
           "                one after another\n"
           "  --out DIR     write the DNGs into DIR; default: each FILE's own folder\n"
           "  -h, --help    print this help and exit\n"
           "  --            end of the options: every later argument is a FILE, even one that "
           "starts with -\n"
           "\nEach option's value is the argument after it. The output name is FILE's name up to "
           "its last\ndot, with \".dng\". When two FILEs would write one output, or one would "
           "write over another\nFILE, the later one gets the first free numbered name "
           "NAME-(i).dng, whatever the bits.\n"
           "\nOption bits (--flags); exactly one of 0x4, 0x8 and 0x10 must be set (else a usage "
           "error):\n";
    for (const OptionBit& bit : kOptionBits)
        out << "  " << QStringLiteral("%1").arg(hex(bit.value), -8)
            << QStringLiteral("%1").arg(QLatin1String(bit.name), -19) << bit.meaning << '\n';
    out << "\nEach printed line:  FILE: status S | CODE TEXT | CODE TEXT ...[ | (renamed: REASON)]\n"
           "  FILE             the file's name, without its folder\n"
           "  S                the analyze status, for 8 followed by \"(why: CAUSE)\":\n";
    const QMap<int, QString>& statuses = Orvane_FilesList::analyzeStatusTexts();
    for (auto status = statuses.cbegin(); status != statuses.cend(); ++status)
        out << "                     " << status.key() << " " << *status << '\n';
    out << "  CODE TEXT        each progress report of the conversion, in order: its code and "
           "its text\n"
           "                   (with the file, output name or folder in it); a code without a "
           "text,\n"
           "                   such as 9 at the end of a job, stands alone; a failure whose cause "
           "is known\n"
           "                   ends in \"(why: CAUSE)\", e.g. 18 Could not write NAME (why: no "
           "space left on\n"
           "                   the disk):\n";
    // Every code a job can report: those with a text, and the two that stand alone.
    QMap<int, QString> codes = processingMessages;
    codes.insert(ProgressWriteEnded,
                 QStringLiteral("(no text) the end of the write step, after the code it ended "
                                "with"));
    // As the worker sends it: after every refusal of the output name under the overwrite
    // policy, never under the other two, whose refusing codes end the job.
    const QString continued = QStringLiteral("\n") + QString(24, QLatin1Char(' '));
    codes.insert(ProgressNoOutputPath,
                 QStringLiteral("(no text) the job ends without an output name: under "
                                "OverwriteExisting (0x8)") +
                     continued +
                     QStringLiteral("it follows every code that refuses the name (11, 16, 17, "
                                    "23, 24); under SkipExisting") +
                     continued +
                     QStringLiteral("and NumberedName it does not come, the refusing code ends "
                                    "the job"));
    for (auto code = codes.cbegin(); code != codes.cend(); ++code)
        out << "                     " << code.key() << " " << *code << '\n';
    out << "  (renamed: ...)   a last field when the output got a numbered name because another "
           "FILE of\n"
           "                   the batch had its name (see above) and was written\n"
           "\nExit status: 0 when every FILE converted or was skipped; 1 when a FILE ended with "
           "code\n"
        << failingCodesText()
        << "; 2 for a usage error;\n3 when standard output cannot be written (the reason goes "
           "to standard error), whatever the\nFILEs gave.\n";
    out.flush();
    return text;
}

int usageError(const QString& message) {
    std::fprintf(stderr, "convertone: %s\n%s", qPrintable(message), kSynopsis);
    std::fputs("Try 'convertone --help' for more information.\n", stderr);
    return kExitUsage;
}

struct Options {
    int flags = defaultFlags();
    int threads = 1;
    int workers = 0; // 0: one worker in this thread
    QString outputDir;
    QStringList files;
    bool help = false;
    QString error; // a usage error, when not empty
};

Options parseArguments(const QStringList& arguments) {
    Options options;
    bool filesOnly = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (filesOnly || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            options.files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            filesOnly = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        const bool known = argument == QLatin1String("--flags") ||
                           argument == QLatin1String("--threads") ||
                           argument == QLatin1String("--workers") ||
                           argument == QLatin1String("--out");
        if (!known) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        }
        // A missing value, or another option in its place, is not taken as the value.
        if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--"))) {
            options.error = QStringLiteral("%1 needs a value").arg(argument);
            return options;
        }
        const QString value = arguments[++i];
        bool ok = true;
        if (argument == QLatin1String("--flags")) {
            QString digits = value;
            if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                digits = digits.mid(2);
            options.flags = digits.toInt(&ok, 16);
            ok = ok && !digits.isEmpty() && options.flags >= 0 &&
                 (options.flags & ~knownOptionBits()) == 0;
            if (ok && !onePolicy(options.flags)) {
                options.error = QStringLiteral("--flags %1 must set exactly one of 0x4 "
                                               "(SkipExisting), 0x8 (OverwriteExisting) and 0x10 "
                                               "(NumberedName)")
                                    .arg(value);
                return options;
            }
        } else if (argument == QLatin1String("--threads")) {
            options.threads = value.toInt(&ok);
            ok = ok && options.threads >= 1;
        } else if (argument == QLatin1String("--workers")) {
            options.workers = value.toInt(&ok);
            ok = ok && options.workers >= 1;
        } else {
            options.outputDir = value;
        }
        if (!ok) {
            options.error = QStringLiteral("bad value \"%1\" for %2").arg(value, argument);
            return options;
        }
    }
    if (!options.help && options.files.isEmpty())
        options.error = QStringLiteral("no FILE given");
    return options;
}

// One line per file, built from the reports as they arrive.
struct Lines {
    QVector<QString> text;
    // Rows whose output was written (Done or Overwriting reported).
    QVector<bool> written;
    bool anyError = false;

    void status(const ORV_data_item& item) {
        text[item.index] += QStringLiteral("status %1").arg(item.status);
        if (!item.failureReason.isEmpty())
            text[item.index] += QStringLiteral(" (why: %1)").arg(item.failureReason);
    }
    void progress(int code, int row, const QString& argument, const QString& reason) {
        QString& line = text[row];
        line += QStringLiteral(" | %1").arg(code);
        if (carriesRenameNote(code))
            written[row] = true;
        const QString message = processingMessages.value(code);
        if (!message.isEmpty())
            line += QLatin1Char(' ') +
                    (message.contains(QLatin1String("%1")) ? message.arg(argument) : message);
        if (!reason.isEmpty())
            line += QStringLiteral(" (why: %1)").arg(reason);
        if (failsFile(code))
            anyError = true;
    }
};

// The last field of a renamed file's line: " | (renamed: REASON)"; empty for other files and
// for a renamed file whose output was not written (skipped or failed), which the note would
// misdescribe.
QString renameField(const QMap<int, OutputRename>& renames, const Lines& lines, int row) {
    const auto rename = renames.constFind(row);
    if (rename == renames.cend() || !lines.written.at(row))
        return QString();
    return QStringLiteral(" | ") + rename->note.trimmed();
}

// Runs the controller's metadata pass, then its conversion batch, waiting for each to end.
void runOnPool(int workers, const QList<ORV_data_item>& items, const ORV_job_list& jobs,
               Lines& lines) {
    Orvane_ProcessingController controller(workers);
    QEventLoop loop;
    QObject::connect(&controller, &Orvane_ProcessingController::metadataProcessed,
                     [&](ORV_data_item item) { lines.status(item); });
    QObject::connect(&controller, &Orvane_ProcessingController::itemProgress,
                     [&](int code, int, int row, QString text, QString reason) {
                         lines.progress(code, row, text, reason);
                     });
    QObject::connect(&controller, &Orvane_ProcessingController::metadataFinished, &loop,
                     &QEventLoop::quit);
    QObject::connect(&controller, &Orvane_ProcessingController::processingFinished, &loop,
                     &QEventLoop::quit);

    controller.submitMetadataQueue(items);
    controller.runMetadataQueue();
    loop.exec();
    controller.submitQueue(jobs);
    controller.runQueue();
    loop.exec();
}

// Converts the FILEs of the command line and prints their lines; returns the exit status.
int convertFiles(const QCoreApplication& application, std::ostream& out) {
    const Options options = parseArguments(application.arguments().mid(1));
    if (!options.error.isEmpty())
        return usageError(options.error);
    if (options.help) {
        out << helpText().toLocal8Bit().constData();
        return 0;
    }

    QList<ORV_data_item> items;
    ORV_job_list jobs;
    Lines lines;
    for (int row = 0; row < options.files.size(); ++row) {
        const QFileInfo info(options.files[row]);
        ORV_data_item item;
        item.index = row;
        item.fullPath = info.absoluteFilePath();
        item.fileName = info.fileName();
        item.dirPath = info.path();
        item.suffix = info.suffix();
        items.append(item);

        ORV_job_item job(info.absoluteFilePath(), row);
        job.flags = options.flags;
        job.outputDir = options.outputDir.isEmpty() ? QString()
                                                    : QFileInfo(options.outputDir).absoluteFilePath();
        job.outputFileName = info.completeBaseName() + QStringLiteral(".dng");
        jobs.append(job);
        lines.text.append(item.fileName + QStringLiteral(": "));
        lines.written.append(false);
    }
    // Two files must not write one output: later ones get numbered names and say so.
    const QMap<int, OutputRename> renames = separateOutputPaths(jobs);

    if (options.workers >= 1) {
        runOnPool(options.workers, items, jobs, lines);
        for (int row = 0; row < lines.text.size(); ++row)
            out << (lines.text[row] + renameField(renames, lines, row)).toLocal8Bit().constData()
                << '\n';
    } else {
        Orvane_ProcessingThread worker(0, options.threads, false);
        QObject::connect(&worker, &Orvane_ProcessingThread::metadataProcessed,
                         [&](int, ORV_data_item item) { lines.status(item); });
        QObject::connect(&worker, &Orvane_ProcessingThread::itemProgress,
                         [&](int, int code, int row, QString text, QString reason) {
                             lines.progress(code, row, text, reason);
                         });
        for (int row = 0; row < options.files.size(); ++row) {
            worker.runMetadataOnce(items[row]);
            worker.runOnce(jobs[row]);
            out << (lines.text[row] + renameField(renames, lines, row)).toLocal8Bit().constData()
                << '\n';
            out.flush();
        }
    }
    out.flush();
    return lines.anyError ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    StandardOutput output;
    std::ostream out(&output);
    const int status = convertFiles(application, out);
    return closeStandardOutput("convertone", output) ? status : kExitOutputFailed;
}
