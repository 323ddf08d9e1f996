// convertone as scripts use it: one line per file in the order given, an exit status that says
// whether any file failed, a pool of workers that converts the same files into the same DNGs, a
// help text and usage errors, and two sources of one name that keep two outputs.

#include "conversion_support.h"
#include "declared_text_files.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace conversiontest;

namespace {

struct Result {
    int exitCode = -1;
    QStringList lines;
    QString output; // standard output, whole
    QString errors; // standard error, whole
};

Result runConvertone(const QStringList& arguments, const QString& workingFolder = QString(),
                     const QProcessEnvironment& environment =
                         QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CONVERTONE_PATH), arguments);
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    result.lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestConvertone : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_good[3];
    QString m_broken;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (int i = 0; i < 3; ++i) {
            MonochromeSpec spec; // the smallest frame that converts
            spec.width = 1024;
            spec.height = 512;
            spec.seed = 11 + i;
            m_good[i] = m_dir.filePath(QStringLiteral("mono%1.dng").arg(i + 1));
            const std::vector<std::uint8_t> bytes = monochromeDng(spec);
            QFile file(m_good[i]);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
        m_broken = m_dir.filePath(QStringLiteral("broken.cr2"));
        QFile broken(m_broken);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'z'));
    }

    // 0 when every file converted or was skipped, 1 when any ended with an error code; the
    // failing file does not stop the next one.
    void exitStatus() {
        const QString out = m_dir.filePath(QStringLiteral("status"));
        QVERIFY(QDir().mkpath(out));
        Result result = runConvertone({"--out", out, m_good[0]});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.lines.size(), 1);
        QVERIFY2(result.lines[0].contains(" | 8 Done: mono1.dng"), qPrintable(result.lines[0]));

        // The output exists now: skipped (15) is not an error.
        result = runConvertone({"--out", out, m_good[0]});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.lines[0].contains(" | 15 "), qPrintable(result.lines[0]));

        result = runConvertone({"--out", out, m_broken, m_good[1]});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lines.size(), 2);
        // Both the analysis and the conversion say why the file failed.
        QVERIFY2(result.lines[0].startsWith("broken.cr2: status 8 (why: ") &&
                     result.lines[0].contains(" | 20 Could not decode broken.cr2 (why: "),
                 qPrintable(result.lines[0]));
        QVERIFY2(result.lines[1].contains(" | 8 Done: mono2.dng"), qPrintable(result.lines[1]));

        QCOMPARE(runConvertone({}).exitCode, 2);
        QCOMPARE(runConvertone({"--workers", "0", m_good[0]}).exitCode, 2);
    }

    // A pool of workers reports the same lines, in the order of the files, and writes the same
    // DNGs as the single worker.
    void poolOfWorkers() {
        const QString single = m_dir.filePath(QStringLiteral("single"));
        const QString pool = m_dir.filePath(QStringLiteral("pool"));
        QVERIFY(QDir().mkpath(single));
        QVERIFY(QDir().mkpath(pool));
        const QStringList files{m_good[0], m_broken, m_good[1], m_good[2]};
        const Result one = runConvertone(QStringList{"--threads", "2", "--out", single} + files);
        const Result many = runConvertone(QStringList{"--workers", "3", "--out", pool} + files);
        QCOMPARE(one.exitCode, 1);
        QCOMPARE(many.exitCode, 1);
        QCOMPARE(many.lines, one.lines);
        QCOMPARE(many.lines.size(), 4);
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("/mono%1.dng").arg(i + 1);
            const QByteArray written = contents(pool + name);
            QVERIFY(written.size() > 10000);
            QVERIFY2(written == contents(single + name), qPrintable(name));
        }
    }

    // What the command line gives: the help on standard output, usage errors on standard error
    // with status 2, and a vanished output folder as a failure. "{good}" stands for a file that
    // converts, "{dir}" for the test's folder.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");  // a text standard output holds
        // What standard error starts with after "convertone: "; "" when nothing is written there,
        // a null text when it is not checked.
        QTest::addColumn<QString>("errors");

        const QString usage = QStringLiteral("usage: convertone");
        const QString nothing = QStringLiteral("");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << nothing;
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << nothing;
        QTest::newRow("help among files") << QStringList{"{good}", "-h"} << 0 << usage << nothing;
        QTest::newRow("unknown option")
            << QStringList{"--fast", "{good}"} << 2 << QString() << "unknown option --fast\n" + usage;
        QTest::newRow("unknown short option")
            << QStringList{"-x", "{good}"} << 2 << QString() << "unknown option -x\n" + usage;
        QTest::newRow("workers without a value")
            << QStringList{"{good}", "--workers"} << 2 << QString() << "--workers needs a value\n" + usage;
        QTest::newRow("workers followed by an option")
            << QStringList{"--workers", "--out", "{dir}", "{good}"} << 2 << QString()
            << "--workers needs a value\n" + usage;
        QTest::newRow("workers not a number")
            << QStringList{"--workers", "{good}", "{good}"} << 2 << QString()
            << "bad value \"{good}\" for --workers\n" + usage;
        QTest::newRow("no worker")
            << QStringList{"--workers", "0", "{good}"} << 2 << QString()
            << "bad value \"0\" for --workers\n" + usage;
        QTest::newRow("threads negative")
            << QStringList{"--threads", "-2", "{good}"} << 2 << QString()
            << "bad value \"-2\" for --threads\n" + usage;
        QTest::newRow("flags not hexadecimal")
            << QStringList{"--flags", "xyz", "{good}"} << 2 << QString()
            << "bad value \"xyz\" for --flags\n" + usage;
        QTest::newRow("flags with an unknown bit")
            << QStringList{"--flags", "0x8001", "{good}"} << 2 << QString()
            << "bad value \"0x8001\" for --flags\n" + usage;
        QTest::newRow("out without a value")
            << QStringList{"{good}", "--out"} << 2 << QString() << "--out needs a value\n" + usage;
        QTest::newRow("no file") << QStringList{"--threads", "2"} << 2 << QString()
                                 << "no FILE given\n" + usage;
        QTest::newRow("vanished output folder")
            << QStringList{"--out", "{dir}/gone", "{good}"} << 1 << " | 11 Bad output folder "
            << QString();
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("{good}"), m_good[0])
                .replace(QLatin1String("{dir}"), m_dir.path());
        };
        for (QString& argument : arguments)
            argument = fill(argument);
        const Result result = runConvertone(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.output.contains(fill(output)), qPrintable(result.output));
        if (!errors.isNull() && errors.isEmpty())
            QCOMPARE(result.errors, QString());
        else if (!errors.isNull())
            QVERIFY2(result.errors.startsWith("convertone: " + fill(errors)), qPrintable(result.errors));
        if (exitCode == 2)
            QCOMPARE(result.output, QString());
    }

    // Option bits without exactly one existing-file policy (0x4 skip, 0x8 overwrite, 0x10
    // numbered name) are a usage error that names the three bits; nothing is converted or
    // printed, also where the output name is taken.
    void contradictoryOptionBits_data() {
        QTest::addColumn<QString>("flags");
        QTest::newRow("none") << "0x143";
        QTest::newRow("skip and overwrite") << "0x14F";
        QTest::newRow("skip and numbered") << "0x157";
        QTest::newRow("overwrite and numbered") << "0x15b";
        QTest::newRow("all three") << "15f";
    }
    void contradictoryOptionBits() {
        QFETCH(QString, flags);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString out = scratch.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QFile taken(QDir(out).filePath(QStringLiteral("mono2.dng")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("old");
        taken.close();
        const Result result = runConvertone({"--flags", flags, "--out", out, m_good[0], m_good[1]});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.output, QString());
        QVERIFY2(result.errors.startsWith(
                     QStringLiteral("convertone: --flags %1 must set exactly one of 0x4 "
                                    "(SkipExisting), 0x8 (OverwriteExisting) and 0x10 "
                                    "(NumberedName)\n")
                         .arg(flags)),
                 qPrintable(result.errors));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"mono2.dng"});
        QCOMPARE(QFileInfo(taken.fileName()).size(), qint64(3));
    }

    // A make that holds a line break, an escape sequence, bytes that are no UTF-8 or 200,000
    // characters: each file is still one line, without control characters, whose reasons quote
    // the make short, with escapes.
    void hostileMakesStayOnTheirLine() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        QStringList files;
        for (const rawtest::DeclaredMakeCase& row : rawtest::declaredMakeCases()) {
            files << scratch.filePath(QString::fromLatin1(row.name) + QStringLiteral(".tif"));
            const std::vector<std::uint8_t> bytes = rawtest::tiffWithMake(row.make);
            QFile file(files.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
        const Result result = runConvertone(QStringList{"--out", scratch.path()} + files);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lines.size(), files.size());
        // Bytes that are no UTF-8 would read back as U+FFFD.
        QVERIFY(!result.output.contains(QChar(0xFFFD)));
        const QRegularExpression why(QStringLiteral("\\(why: ([^|]*)\\)"));
        for (int i = 0; i < files.size(); ++i) {
            const QString& line = result.lines[i];
            const QString name = QFileInfo(files[i]).fileName();
            QVERIFY2(line.startsWith(name + QStringLiteral(": status 8 ")), qPrintable(line));
            const std::string fault = rawtest::lineFault(line.toStdString(), 600);
            QVERIFY2(fault.empty(), fault.c_str());
            int reasons = 0;
            for (auto match = why.globalMatch(line); match.hasNext(); ++reasons) {
                const QString reason = match.next().captured(1);
                QVERIFY2(reason.startsWith(QStringLiteral("TIFF file from \"")) &&
                             reason.size() <= 100,
                         qPrintable(reason));
            }
            QCOMPARE(reasons, 2); // the analysis and the conversion
        }
        QVERIFY2(result.lines[0].contains(QStringLiteral("\"NI\\nON CORPORATION\"")),
                 qPrintable(result.lines[0]));
    }

    // The help names every option, every option bit by its value, the default output folder,
    // the printed fields and the exit statuses.
    void helpExplainsEverything() {
        const Result help = runConvertone({"--help"});
        QCOMPARE(help.exitCode, 0);
        for (const char* option : {"--flags HEX", "--threads N", "--workers N", "--out DIR",
                                   "-h, --help", "\n  --  "})
            QVERIFY2(help.output.contains(QLatin1String(option)), option);
        for (int bit = 1; bit <= 0x40000; bit <<= 1) {
            if (bit == 0x8000)
                continue;
            const QString line = QStringLiteral("\n  0x%1 ").arg(bit, 0, 16);
            QVERIFY2(help.output.contains(line), qPrintable(line));
        }
        QVERIFY(!help.output.contains(QLatin1String("\n  0x8000 ")));
        for (const char* text : {"default: each FILE's own folder", "FILE: status S | CODE TEXT",
                                 "8 Done: %1", "6 OK: Bayer mosaic", "(renamed: ",
                                 "Exit status: 0", "1 when", "2 for a usage error"})
            QVERIFY2(help.output.contains(QLatin1String(text)), text);
    }

    // Every way a file can fail makes the exit status 1, and the help lists each of those codes
    // under the exit statuses. "{good}" is a file that converts; "{long}" one whose output
    // name passes 255 bytes; a positive limit is the file-size limit (bytes) of the run, which
    // convertone meets as a write failure with its reason.
    void failuresExitOne_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
        QTest::addColumn<QString>("expected");     // in the printed line
        QTest::newRow("18 file-size limit")
            << QStringList{"--out", "{out}", "{good}"} << qint64(16384)
            << " | 18 Could not write mono1.dng (why: file too large for the disk or the file-size "
               "limit)";
        QTest::newRow("20 not a raw file") << QStringList{"--out", "{out}", "{broken}"} << qint64(0)
                                           << " | 20 Could not decode broken.cr2 (why: ";
        QTest::newRow("23 the source itself")
            << QStringList{"--flags", "0x9", "{good}"} << qint64(0)
            << " | 23 mono1.dng is the source file itself";
        QTest::newRow("24 name too long") << QStringList{"--out", "{out}", "{long}"} << qint64(0)
                                          << ": file name too long for the output folder";
    }
    void failuresExitOne() {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, fileSizeLimit);
        QFETCH(QString, expected);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString out = scratch.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString good = scratch.filePath(QStringLiteral("mono1.dng"));
        QVERIFY(QFile::copy(m_good[0], good));
        const QString longName = scratch.filePath(QString(253, QLatin1Char('n')) + ".x");
        QVERIFY(QFile::copy(m_good[0], longName));
        for (QString& argument : arguments)
            argument.replace(QLatin1String("{out}"), out)
                .replace(QLatin1String("{good}"), good)
                .replace(QLatin1String("{broken}"), m_broken)
                .replace(QLatin1String("{long}"), longName);

        // The child takes the limit over from this process at its start; this process has it
        // back at once.
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        if (fileSizeLimit > 0) {
            rlimit lowered = saved;
            lowered.rlim_cur = rlim_t(fileSizeLimit);
            if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < lowered.rlim_cur)
                QSKIP("the file-size limit is already lower");
            QVERIFY(setrlimit(RLIMIT_FSIZE, &lowered) == 0);
        }
        QProcess process;
        process.start(QStringLiteral(CONVERTONE_PATH), arguments);
        const bool started = process.waitForStarted(60000);
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(started);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString line = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        QVERIFY2(line.contains(expected), qPrintable(line));
        QCOMPARE(process.exitCode(), 1);

        // The help's exit statuses list the code this file ended with.
        const QString code = QString(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0);
        const QString help = runConvertone({"--help"}).output;
        const QString statuses = help.mid(help.indexOf(QLatin1String("Exit status:")));
        const QRegularExpression listed(QStringLiteral("\\b%1\\b").arg(code));
        QVERIFY2(listed.match(statuses).hasMatch(), qPrintable(statuses));
    }

    // 22 comes as the help says: under the overwrite policy after every refusal of the output
    // name (a missing output folder, the source itself), under skip and numbered names never.
    void noOutputPathAsTheHelpSays_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("missingFolder"); // else the output would be the source itself
        QTest::addColumn<QString>("ending");     // how the printed line ends
        QTest::newRow("overwrite, folder missing") << "0x8" << true << " | 22";
        QTest::newRow("overwrite, the source itself") << "0x8" << false << " | 22";
        QTest::newRow("skip, folder missing") << "0x4" << true << "(why: the folder does not exist)";
        QTest::newRow("skip, the source itself")
            << "0x4" << false << "the source file itself: choose another output folder or name";
        QTest::newRow("numbered, folder missing")
            << "0x10" << true << "(why: the folder does not exist)";
    }
    void noOutputPathAsTheHelpSays() {
        QFETCH(QString, flags);
        QFETCH(bool, missingFolder);
        QFETCH(QString, ending);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString source = scratch.filePath(QStringLiteral("mono1.dng"));
        QVERIFY(QFile::copy(m_good[0], source));
        QStringList arguments{"--flags", flags};
        if (missingFolder)
            arguments << "--out" << scratch.filePath(QStringLiteral("gone"));
        const Result result = runConvertone(arguments << source);
        QCOMPARE(result.lines.size(), 1);
        QVERIFY2(result.lines[0].endsWith(ending), qPrintable(result.lines[0]));
        QCOMPARE(result.exitCode, 1);
        const QString help = runConvertone({"--help"}).output;
        QVERIFY2(help.contains(QLatin1String(
                     "22 (no text) the job ends without an output name: under OverwriteExisting "
                     "(0x8)\n                        it follows every code that refuses the name")),
                 qPrintable(help));
    }

    // The help's exit statuses name exactly the codes that make a file fail.
    void helpListsEveryFailingCode() {
        const QString help = runConvertone({"--help"}).output;
        QVERIFY2(help.contains(QLatin1String("1 when a FILE ended with code\n11, 16, 17, 18, 19, "
                                             "20, 21, 23 or 24; 2 for a usage error;\n3 when "
                                             "standard output cannot be written")),
                 qPrintable(help.mid(help.indexOf(QLatin1String("Exit status:")))));
    }

    // The help explains every progress code a line can carry: 1 to 24 but the unused 5 and 6,
    // also 9 and 22, which stand without a text.
    void helpListsEveryProgressCode() {
        const QString help = runConvertone({"--help"}).output;
        const int from = help.indexOf(QLatin1String("  CODE TEXT"));
        const int to = help.indexOf(QLatin1String("  (renamed: ...)"));
        QVERIFY(from > 0 && to > from);
        QList<int> listed;
        const QRegularExpression line(QStringLiteral("\n {21}(\\d+) "));
        for (auto match = line.globalMatch(help.mid(from, to - from)); match.hasNext();)
            listed << match.next().captured(1).toInt();
        QList<int> expected;
        for (int code = 1; code <= 24; ++code)
            if (code != 5 && code != 6)
                expected << code;
        QCOMPARE(listed, expected);
    }

    // Lines that cannot be written (standard output on a full disk) end the run with 3 and the
    // reason on standard error, whatever the files gave, in both modes; the DNGs are written.
    void fullStandardOutput_data() {
        QTest::addColumn<QStringList>("arguments"); // "{out}": an empty output folder
        QTest::addColumn<int>("written");           // DNGs in the output folder afterwards
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("a file that converts") << QStringList{"--out", "{out}", "{good}"} << 1;
        QTest::newRow("a file that fails") << QStringList{"--out", "{out}", "{broken}"} << 0;
        QTest::newRow("pool of workers")
            << QStringList{"--workers", "2", "--out", "{out}", "{good}", "{broken}"} << 1;
    }
    void fullStandardOutput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, written);
        if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
            QSKIP("/dev/full is not available");
        QTemporaryDir out;
        QVERIFY(out.isValid());
        for (QString& argument : arguments)
            argument.replace(QLatin1String("{out}"), out.path())
                .replace(QLatin1String("{good}"), m_good[0])
                .replace(QLatin1String("{broken}"), m_broken);
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(CONVERTONE_PATH), arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 3);
        // The reason in words, not the C library's "write error".
        QCOMPARE(errors, QStringLiteral("convertone: cannot write the standard output: no space "
                                        "left on the disk\n"));
        QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.dng")}, QDir::Files).size(),
                 written);
    }

    // A source that another program rewrites while it is converted fails with 20, its line says
    // why once, and nothing is written; with one worker and on the pool.
    void changedSourceSaysWhyOnce_data() {
        QTest::addColumn<QString>("workers");
        QTest::newRow("one worker") << QStringLiteral("1");
        QTest::newRow("pool") << QStringLiteral("2");
    }
    void changedSourceSaysWhyOnce() {
        QFETCH(QString, workers);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString source = scratch.filePath(QStringLiteral("changing.dng"));
        QVERIFY(QFile::copy(m_good[0], source));
        const QString out = scratch.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CHANGING_SOURCE_SHIM));
        environment.insert(QStringLiteral("ORVANE_CHANGING_NAME"), QStringLiteral("/changing.dng"));
        const Result result =
            runConvertone({"--workers", workers, "--out", out, source}, QString(), environment);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lines.size(), 1);
        const QString& line = result.lines[0];
        QVERIFY2(line.endsWith(" | 20 Could not decode changing.dng: the file changed while it "
                               "was converted"),
                 qPrintable(line));
        QCOMPARE(line.count(QStringLiteral("changed")), 1);
        QVERIFY(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // A file whose name starts with "-" is given after "--".
    void filesAfterTheEndOfOptions() {
        const QString folder = m_dir.filePath(QStringLiteral("dash"));
        QVERIFY(QDir().mkpath(folder));
        const QString dashed = QDir(folder).filePath(QStringLiteral("-x.dng"));
        QVERIFY(QFile::copy(m_good[1], dashed));
        const QString out = QDir(folder).filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const Result result = runConvertone({"--out", out, "--", "-x.dng"}, folder);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.lines.size(), 1);
        QVERIFY2(result.lines[0].startsWith("-x.dng: status") &&
                     result.lines[0].contains(" | 8 Done: -x.dng"),
                 qPrintable(result.lines[0]));
        QVERIFY(QFileInfo::exists(QDir(out).filePath(QStringLiteral("-x.dng"))));
    }

    // Two camera files of one name from two folders, converted into one folder, keep two
    // outputs: the second is numbered and its line says why. When the numbered name already
    // exists, the skip policy writes nothing for the second file and its line carries no
    // rename note; overwrite replaces it and does. The single worker and the pool settle the
    // names alike.
    void sameNamedSourcesKeepTwoOutputs_data() {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("numberedExists");
        QTest::addColumn<QString>("secondText");
        QTest::addColumn<bool>("secondRenamed");
        // Lossless, black subtracted, maker notes, no monochrome test (a colour file), and the
        // existing-file policy: 0x8 overwrite, 0x4 skip.
        const QString overwrite = QStringLiteral("0x4b");
        const QString skip = QStringLiteral("0x47");
        for (const bool pool : {false, true}) {
            const QStringList mode = pool ? QStringList{"--workers", "2"} : QStringList();
            const char* name = pool ? "pool of workers" : "single worker";
            QTest::addRow("%s, overwrite", name)
                << mode << overwrite << false << " | 8 Done: clip-(1).dng |" << true;
            QTest::addRow("%s, numbered name exists, overwrite", name)
                << mode << overwrite << true << " | 8 Done: clip-(1).dng |" << true;
            QTest::addRow("%s, numbered name exists, skip", name)
                << mode << skip << true << " | 15 clip-(1).dng already exists" << false;
        }
    }

    void sameNamedSourcesKeepTwoOutputs() {
        QFETCH(QStringList, mode);
        QFETCH(QString, flags);
        QFETCH(bool, numberedExists);
        QFETCH(QString, secondText);
        QFETCH(bool, secondRenamed);
        const QString sample =
            QDir(samplesDir()).filePath(QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng"));
        if (!QFileInfo::exists(sample))
            QSKIP("sample folder missing");
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString first = scratch.filePath(QStringLiteral("a/clip.dng"));
        const QString second = scratch.filePath(QStringLiteral("b/clip.dng"));
        const QString out = scratch.filePath(QStringLiteral("out"));
        for (const QString& source : {first, second}) {
            QVERIFY(QDir().mkpath(QFileInfo(source).path()));
            QVERIFY(QFile::copy(sample, source));
        }
        QVERIFY(QDir().mkpath(out));
        const QString numbered = QDir(out).filePath(QStringLiteral("clip-(1).dng"));
        if (numberedExists) {
            QFile old(numbered);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("there before");
        }
        const Result result =
            runConvertone(mode + QStringList{"--flags", flags, "--out", out, first, second});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.lines.size(), 2);
        QVERIFY2(result.lines[0].contains(" | 8 Done: clip.dng |") &&
                     !result.lines[0].contains("renamed"),
                 qPrintable(result.lines[0]));
        QVERIFY2(result.lines[1].contains(secondText), qPrintable(result.lines[1]));
        const QString note = QStringLiteral(" | (renamed: another file of this batch is also named clip.dng)");
        if (secondRenamed)
            QVERIFY2(result.lines[1].endsWith(note), qPrintable(result.lines[1]));
        else
            QVERIFY2(!result.lines[1].contains("renamed"), qPrintable(result.lines[1]));
        const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
        QCOMPARE(written, (QStringList{"clip-(1).dng", "clip.dng"}));
        QVERIFY(QFileInfo(QDir(out).filePath(QStringLiteral("clip.dng"))).size() > 100000);
        QCOMPARE(QFileInfo(numbered).size() > 100000, secondText.contains(QLatin1String("Done")));
    }
};

QTEST_GUILESS_MAIN(TestConvertone)
#include "test_convertone.moc"
