// An analysis pass over the real camera files, read in place: the folder walk with the default
// extension list, classification on the worker pool, the rows that come back into the files
// list, the summary and the camera filter. Settings live in a temporary folder.

#include "analyze_window.h"
#include "filename_part.h"
#include "main_window.h"
#include "orvane_settings.h"
#include "output_name.h"
#include "processing_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString samplesDir() {
    const QByteArray fromEnv = qgetenv("ORVANE_SAMPLES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVANE_SAMPLES_DIR) : QString::fromLocal8Bit(fromEnv);
}

int statusOf(const Orvane_FilesList& list, const QString& fileName) {
    for (const ORV_data_item& item : list.itemList())
        if (item.fileName == fileName || QFileInfo(item.fullPath).fileName() == fileName)
            return item.status;
    return -1;
}

} // namespace

class TestAnalysisSamples : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // Runs one pass and waits for its end (the summary line).
    bool analyse(Orvane_MainWindow& window) {
        QSignalSpy finished(window.controller, &Orvane_ProcessingController::metadataFinished);
        window.startAnalyze();
        if (!window.analyzeWindow->isVisible())
            return false;
        if (!finished.wait(60000))
            return false;
        QCoreApplication::processEvents(); // the queued end of the pass
        return true;
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        if (!QFileInfo(samplesDir()).isDir())
            QSKIP(qPrintable(QStringLiteral("samples folder %1 is missing").arg(samplesDir())));
        // Two workers at least, so that the pool really runs in parallel.
        Orvane_Settings().setValue(QStringLiteral("HardThreadsLimit"), 4);
        Orvane_Settings().setValue(QStringLiteral("ThreadCount"), 3);
        // No background update check may leave the machine.
        Orvane_Settings().setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
    }

    void classifiesTheSamples() {
        Orvane_MainWindow window(false);
        window.warningShower = [](QWidget*, const QString& title, const QString& text) {
            QFAIL(qPrintable(title + QStringLiteral(": ") + text));
        };
        window.setInputFolder(samplesDir());
        QVERIFY(analyse(window));

        // Every file of the default extension list, and nothing else.
        const QStringList masks = {"*.ARW", "*.CR2", "*.NEF", "*.PEF", "*.DNG", "*.RAF"};
        const int expectedRows = QDir(samplesDir()).entryList(masks, QDir::Files).size();
        QCOMPARE(window.filesList.rowCount(), expectedRows);
        QCOMPARE(statusOf(window.filesList, QStringLiteral("gpr_gopro_hero6_vc5_gpr.gpr")), -1);
        for (const ORV_data_item& item : window.filesList.itemList())
            QVERIFY2(item.status != StatusPending && item.status != StatusOpened,
                     qPrintable(item.fullPath));

        // The complete Canon file is a Bayer mosaic with its camera and shot date.
        QCOMPARE(statusOf(window.filesList, QStringLiteral("cr2_canon_eos30d_rawtran.cr2")),
                 int(StatusBayer));
        // Three-colour linear raw is no mosaic.
        QCOMPARE(statusOf(window.filesList, QStringLiteral("dng_apple_iphone12pro_linearraw_stripped_exiv2.dng")),
                 int(StatusNoMosaic));
        for (const ORV_data_item& item : window.filesList.itemList()) {
            if (QFileInfo(item.fullPath).fileName() != QStringLiteral("cr2_canon_eos30d_rawtran.cr2"))
                continue;
            QCOMPARE(item.make, QStringLiteral("Canon"));
            QCOMPARE(item.model, QStringLiteral("EOS 30D"));
            QCOMPARE(item.shotDate, QDateTime(QDate(2009, 7, 21), QTime(13, 3, 20)));
            QCOMPARE(item.rawWidth, 3596);
            QCOMPARE(item.rawHeight, 2360);
        }
        // The camera column names the maker once; a file without any date tag (the Blackmagic
        // DNG) shows an empty shot date and gets an empty date part in a date template.
        window.filenameParts[0]->setCurrentIndex(16); // "  YYYYMMdd"
        window.filenameParts[1]->setEditText(QStringLiteral("_"));
        window.filenameParts[2]->setCurrentIndex(1); // "  Filename"
        OutputNameWidgets names;
        for (int i = 0; i < 3; ++i)
            names.filenameParts[i] = window.filenameParts[i];
        names.extensionCombo = window.extensionCombo;
        const QList<ORV_data_item> items = window.filesList.itemList();
        for (int row = 0; row < items.size(); ++row) {
            const QString name = QFileInfo(items[row].fullPath).fileName();
            const QString camera =
                window.filesList.index(row, Orvane_FilesList::ColumnCamera).data().toString();
            const QString shotDate =
                window.filesList.index(row, Orvane_FilesList::ColumnShotDate).data().toString();
            int sequenceParts = 0;
            const QString outputName =
                composeOutputName(names, QStringLiteral("IMG"),
                                  window.filesList.shotDate(row), 1, sequenceParts);
            if (name == QStringLiteral("cr2_canon_eos30d_rawtran.cr2")) {
                QCOMPARE(camera, QStringLiteral("Canon EOS 30D (1530910263)"));
                QCOMPARE(shotDate, QStringLiteral("2009-07-21 13:03:20"));
                QCOMPARE(outputName.left(13), QStringLiteral("20090721_IMG."));
            } else if (name == QStringLiteral("nef_nikon_d7100_truncated_imagemeta.nef")) {
                QCOMPARE(camera, QStringLiteral("NIKON CORPORATION D7100 (7302381)"));
            } else if (name == QStringLiteral("dng_blackmagic_pocket_twelvemonkeys.dng")) {
                QCOMPARE(items[row].status, int(StatusBayer));
                QVERIFY(items[row].shotDate.isNull());
                QCOMPARE(shotDate, QString());
                QCOMPARE(outputName.left(5), QStringLiteral("_IMG."));
            }
        }

        // Convertible rows are selectable and offered for conversion.
        QVERIFY(window.filesList.selectableCount() >= 1);
        QVERIFY(window.analyzeWindow->convertAllButton()->isEnabled());
        QVERIFY(window.analyzeWindow->stopMode); // single-worker mode by default
        window.analyzeWindow->close();
    }

    // A camera filter that the Canon does not pass turns its Bayer row into "filtered out".
    void cameraFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("status");
        QTest::newRow("substring of make and model") << "Canon EOS" << int(StatusBayer);
        QTest::newRow("other camera") << "Nikon" << int(StatusFilterNotPassed);
        QTest::newRow("case-sensitive") << "canon" << int(StatusFilterNotPassed);
        QTest::newRow("regular expression") << "/^Canon .*30D$" << int(StatusBayer);
    }
    void cameraFilter() {
        QFETCH(QString, filter);
        QFETCH(int, status);
        Orvane_MainWindow window(false);
        window.setInputFiles({QDir(samplesDir()).filePath(QStringLiteral("cr2_canon_eos30d_rawtran.cr2"))});
        window.filterBox->setChecked(true);
        window.filterEdit->setText(filter);
        QVERIFY(analyse(window));
        QCOMPARE(window.filesList.rowCount(), 1);
        QCOMPARE(window.filesList.itemList().at(0).status, status);
        window.analyzeWindow->close();
    }

    // "Analyze + Convert All" classifies the file and converts it right after, without a
    // deadlock, on the GUI thread's worker and on the pool.
    void analyzeAndConvertAll_data() {
        QTest::addColumn<int>("threadMode");
        QTest::newRow("single worker") << 0;
        QTest::newRow("multiple workers") << 1;
    }
    void analyzeAndConvertAll() {
        QFETCH(int, threadMode);
        QTemporaryDir output;
        QVERIFY(output.isValid());
        Orvane_MainWindow window(false);
        window.prefs.intValues.insert(QStringLiteral("ThreadMode"), threadMode);
        window.setInputFiles({QDir(samplesDir()).filePath(QStringLiteral("cr2_canon_eos30d_rawtran.cr2"))});
        window.outputFolder = output.path();
        {
            const QSignalBlocker blocker(window.destinationCombo);
            window.destinationCombo->setCurrentIndex(1);
        }
        QSignalSpy metadataDone(window.controller, &Orvane_ProcessingController::metadataFinished);
        QSignalSpy batchDone(window.controller, &Orvane_ProcessingController::processingFinished);
        window.startAnalyzeAndProcessAll();
        QVERIFY(window.analyzeWindow->isVisible());
        QVERIFY(metadataDone.wait(60000));
        // The queued end of the pass starts the batch; a single-worker batch runs inside it.
        QTRY_VERIFY_WITH_TIMEOUT(window.analyzeWindow->resultLine()->text().startsWith(
                                     QStringLiteral("<b>Conversion finished</b>: 1 file processed")),
                                 120000);
        if (threadMode != 0)
            QCOMPARE(batchDone.count(), 1);
        const QString written = output.filePath(QStringLiteral("cr2_canon_eos30d_rawtran.dng"));
        QFile dng(written);
        QVERIFY2(dng.open(QIODevice::ReadOnly), qPrintable(written));
        const QByteArray head = dng.read(4);
        QVERIFY(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4));
        QVERIFY(window.analyzeWindow->convertAllButton()->isEnabled());
        window.analyzeWindow->close();
    }
};

QTEST_MAIN(TestAnalysisSamples)
#include "test_analysis_samples.moc"
