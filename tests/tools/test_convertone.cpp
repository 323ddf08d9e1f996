// convertone as scripts use it: one line per file in the order given, an exit status that says
// whether any file failed, and a pool of workers that converts the same files into the same DNGs.

#include "conversion_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace conversiontest;

namespace {

struct Result {
    int exitCode = -1;
    QStringList lines;
};

Result runConvertone(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(CONVERTONE_PATH), arguments);
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardOutput())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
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
        QVERIFY2(result.lines[0].startsWith("broken.cr2: status 8") &&
                     result.lines[0].endsWith(" | 20 Could not decode broken.cr2"),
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
};

QTEST_GUILESS_MAIN(TestConvertone)
#include "test_convertone.moc"
