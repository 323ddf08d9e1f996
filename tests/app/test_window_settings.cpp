// Window settings against a settings file in a temporary folder: the first run, the rules that
// restore window places and folders, what is written only under conditions, and a full round trip.

#include "analyze_window.h"
#include "filename_part.h"
#include "orvane_settings.h"
#include "window_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The widgets and state of a main window, as the window settings see them.
struct Window {
    QWidget main;
    QDialog debug;
    Orvane_AnalyzeWindow* analyze = new Orvane_AnalyzeWindow(&main);
    QCheckBox* recurse = new QCheckBox(&main);
    QCheckBox* preserve = new QCheckBox(&main);
    QCheckBox* filter = new QCheckBox(&main);
    QLabel* filterLabel = new QLabel(&main);
    QLineEdit* filterEdit = new QLineEdit(&main);
    QComboBox* existing = new QComboBox(&main);
    QCheckBox* skip = new QCheckBox(&main);
    QCheckBox* suppress = new QCheckBox(&main);
    QComboBox* destination = new QComboBox(&main);
    QPushButton* outputButton = new QPushButton(&main);
    Orvane_FilenamePart* parts[3] = {new Orvane_FilenamePart(&main), new Orvane_FilenamePart(&main),
                                     new Orvane_FilenamePart(&main)};
    QSpinBox* seq = new QSpinBox(&main);
    QComboBox* extension = new QComboBox(&main);
    QString inputFolder;
    QStringList inputFiles;
    QString outputFolder;
    int summaryCalls = 0;
    int mirrorCalls = 0;
    QStringList shownOutput;

    Window() {
        main.resize(700, 500);
        existing->addItems({"Skip converting", "Overwrite", "Create -(1).dng file"});
        destination->addItems({"Save in same location", "Save in new location"});
        seq->setRange(0, 9999);
        extension->addItems({".dng", ".DNG"});
        outputButton->setEnabled(false);
    }

    WindowSettingsTarget target() {
        WindowSettingsTarget t;
        t.mainWindow = &main;
        t.debugWindow = &debug;
        t.analyzeWindow = analyze;
        t.recurseBox = recurse;
        t.preserveStructureBox = preserve;
        t.filterBox = filter;
        t.filterLabel = filterLabel;
        t.filterEdit = filterEdit;
        t.existingFileCombo = existing;
        t.skipNonMonochromeBox = skip;
        t.suppressMosaicBox = suppress;
        t.destinationCombo = destination;
        t.outputFolderButton = outputButton;
        for (int i = 0; i < 3; ++i)
            t.names.filenameParts[i] = parts[i];
        t.names.startSeqSpin = seq;
        t.names.extensionCombo = extension;
        t.inputFolder = &inputFolder;
        t.inputFiles = &inputFiles;
        t.outputFolder = &outputFolder;
        t.updateInputSummary = [this] { ++summaryCalls; };
        t.enableMirrorFolders = [this] { ++mirrorCalls; };
        t.showOutputFolder = [this](const QString& folder) { shownOutput.append(folder); };
        return t;
    }

    void load() {
        Orvane_Settings store;
        loadWindowSettings(store, target());
    }
    void save(const QRect& analyzeRect = QRect(), bool debugShown = false) {
        WindowSettingsTarget t = target();
        t.analyzeWindowRect = analyzeRect;
        t.debugWindowShown = debugShown;
        Orvane_Settings store;
        saveWindowSettings(store, t);
    }
};

QRect primaryArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

class TestWindowSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_folders;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        QVERIFY(QFileInfo(Orvane_Settings().fileName()).absoluteFilePath().startsWith(m_home.path()));
        QVERIFY(QDir(m_folders.path()).mkpath(QStringLiteral("in")));
        QVERIFY(QDir(m_folders.path()).mkpath(QStringLiteral("out")));
    }

    void init() { Orvane_Settings().clear(); }

    void onScreen_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("onScreen");
        // One screen at (0,0) 1000 x 800 and one at (1000,0) 800 x 600.
        QTest::newRow("100 wide") << QRect(10, 10, 100, 300) << false;
        QTest::newRow("101 wide") << QRect(10, 10, 101, 300) << true;
        QTest::newRow("30 px on one, more on the other") << QRect(970, 100, 200, 300) << true;
        QTest::newRow("left of all screens, 30 px in") << QRect(-170, 100, 200, 300) << false;
        QTest::newRow("31 x 31 in") << QRect(-169, -269, 200, 300) << true;
        QTest::newRow("31 x 30 in") << QRect(-169, -270, 200, 300) << false;
        QTest::newRow("second screen") << QRect(1500, 100, 200, 300) << true;
        QTest::newRow("below second screen") << QRect(1500, 700, 200, 300) << false;
        QTest::newRow("null") << QRect() << false;
    }
    void onScreen() {
        QFETCH(QRect, rect);
        QFETCH(bool, onScreen);
        const QList<QRect> screens = {QRect(0, 0, 1000, 800), QRect(1000, 0, 800, 600)};
        QCOMPARE(isRectOnScreen(rect, screens), onScreen);
    }

    // A saved rectangle bigger than its screen or partly off it is shrunk and moved inside the
    // screen it overlaps most.
    void fittedToScreen_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("fitted");
        // The same two screens: (0,0) 1000 x 800 and (1000,0) 800 x 600.
        QTest::newRow("inside stays") << QRect(10, 20, 300, 200) << QRect(10, 20, 300, 200);
        QTest::newRow("larger than every screen")
            << QRect(0, 0, 27198, 5026) << QRect(0, 0, 1000, 800);
        QTest::newRow("past the bottom") << QRect(100, 700, 300, 200) << QRect(100, 600, 300, 200);
        QTest::newRow("mostly on the second, too tall")
            << QRect(1100, -50, 400, 900) << QRect(1100, 0, 400, 600);
        QTest::newRow("past the left edge") << QRect(-100, 10, 300, 200) << QRect(0, 10, 300, 200);
    }
    void fittedToScreen() {
        QFETCH(QRect, saved);
        QFETCH(QRect, fitted);
        const QList<QRect> screens = {QRect(0, 0, 1000, 800), QRect(1000, 0, 800, 600)};
        QCOMPARE(fitRectToScreens(saved, screens), fitted);
        QCOMPARE(fitRectToScreens(saved, {}), saved);
    }

    // Through the store: an analyze window saved larger than the screen comes back inside it.
    void oversizedAnalyzeWindow() {
        const QRect area = primaryArea();
        Orvane_Settings().setValue(QStringLiteral("AnalyzeGeometry"),
                                   QRect(area.topLeft(), area.size() * 3));
        Window w;
        w.load();
        QVERIFY(area.contains(w.analyze->geometry()));
    }

    void defaultPosition() {
        QCOMPARE(defaultMainWindowPosition(1024), QPoint(50, 10));
        QCOMPARE(defaultMainWindowPosition(1025), QPoint(100, 100));
    }

    void firstRun() {
        Window w;
        w.load();
        QCOMPARE(w.main.pos(), defaultMainWindowPosition(primaryArea().height()));
        QCOMPARE(w.main.size(), QSize(700, 500));
        QVERIFY(w.skip->isChecked());
        QVERIFY(w.suppress->isChecked());
        QVERIFY(!w.recurse->isChecked());
        QCOMPARE(w.destination->currentIndex(), 0);
        QVERIFY(!w.outputButton->isEnabled());
        QCOMPARE(w.seq->value(), 0);
        QCOMPARE(w.extension->currentIndex(), 0);
        QCOMPARE(w.parts[0]->currentIndex(), int(kPartName));
        QVERIFY(w.inputFolder.isEmpty());
        QCOMPARE(w.summaryCalls, 0);
        QCOMPARE(w.mirrorCalls, 1);
        QVERIFY(!w.filterEdit->isEnabled());
    }

    void mainWindowPlace_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("restored");
        QTest::newRow("100 wide is absent") << QRect(40, 50, 100, 400) << false;
        QTest::newRow("101 wide") << QRect(40, 50, 101, 400) << true;
        QTest::newRow("off every screen") << QRect(-5000, -5000, 400, 400) << false;
    }
    void mainWindowPlace() {
        QFETCH(QRect, saved);
        QFETCH(bool, restored);
        Orvane_Settings().setValue(QStringLiteral("MainWinGeometry"), saved);
        Window w;
        w.load();
        // Only the place is restored; the size stays the constructor's.
        QCOMPARE(w.main.size(), QSize(700, 500));
        QCOMPARE(w.main.pos(), restored ? saved.topLeft()
                                        : defaultMainWindowPosition(primaryArea().height()));
    }

    void analyzeFilterRestoredSilently() {
        Orvane_Settings().setValue(QStringLiteral("AnalyzeFilter"), 1);
        Window w;
        QSignalSpy spy(w.analyze->filterCombo(), SIGNAL(currentIndexChanged(int)));
        w.load();
        QCOMPARE(w.analyze->filterIndex(), 1);
        QCOMPARE(spy.count(), 0);

        Orvane_Settings().setValue(QStringLiteral("AnalyzeFilter"), -1);
        Window fresh;
        const int constructed = fresh.analyze->filterIndex();
        fresh.load();
        QCOMPARE(fresh.analyze->filterIndex(), constructed);
    }

    // A stored list index outside its list shows the key's default, and saving writes that
    // default back: no combo box is left without an entry and nothing saves -1.
    void outOfRangeListIndex_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");
        for (const char* key :
             {"overwriteDestination", "destFolderType", "outputExtension", "AnalyzeFilter"})
            for (int stored : {-1, -7, 3, 1000})
                QTest::addRow("%s %d", key, stored) << QString::fromLatin1(key) << stored;
    }
    void outOfRangeListIndex() {
        QFETCH(QString, key);
        QFETCH(int, stored);
        Orvane_Settings().setValue(key, stored);
        Window w;
        w.load();
        const QMap<QString, QComboBox*> combos{{"overwriteDestination", w.existing},
                                               {"destFolderType", w.destination},
                                               {"outputExtension", w.extension},
                                               {"AnalyzeFilter", w.analyze->filterCombo()}};
        QCOMPARE(combos.value(key)->currentIndex(), 0);
        QVERIFY(!w.outputButton->isEnabled());
        w.analyze->show();
        w.analyze->hide();
        w.save();
        QCOMPARE(Orvane_Settings().value(key).toInt(), 0);
    }

    void folders_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("inputTaken");
        QTest::addColumn<bool>("outputTaken");
        QTest::addColumn<bool>("outputShown");
        QTest::newRow("both exist, same location") << "in" << "out" << 0 << true << true << false;
        QTest::newRow("both exist, new location") << "in" << "out" << 1 << true << true << true;
        QTest::newRow("vanished") << "gone" << "gone" << 1 << false << false << false;
    }
    void folders() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(int, destination);
        QFETCH(bool, inputTaken);
        QFETCH(bool, outputTaken);
        QFETCH(bool, outputShown);
        const QString in = QDir(m_folders.path()).filePath(input);
        const QString out = QDir(m_folders.path()).filePath(output);
        {
            Orvane_Settings store;
            store.setValue(QStringLiteral("InputFolder"), in);
            store.setValue(QStringLiteral("outputFolder"), out);
            store.setValue(QStringLiteral("destFolderType"), destination);
            store.setValue(QStringLiteral("recurseFolders"), true);
        }
        Window w;
        w.inputFiles = QStringList{QStringLiteral("/x.CR2")};
        QSignalSpy destinationSpy(w.destination, SIGNAL(currentIndexChanged(int)));
        w.load();
        QCOMPARE(destinationSpy.count(), 0);
        QCOMPARE(w.destination->currentIndex(), destination);
        QCOMPARE(w.inputFolder, inputTaken ? in : QString());
        QCOMPARE(w.inputFiles.isEmpty(), inputTaken);
        QCOMPARE(w.summaryCalls, inputTaken ? 1 : 0);
        QVERIFY(w.recurse->isChecked());
        QCOMPARE(w.outputFolder, outputTaken ? out : QString());
        QCOMPARE(w.shownOutput, outputShown ? QStringList{out} : QStringList());
        QCOMPARE(w.outputButton->isEnabled(), destination != 0);
        // Unusable folders stay in the store.
        QCOMPARE(Orvane_Settings().value(QStringLiteral("InputFolder")).toString(), in);
    }

    void conditionalKeys() {
        {
            Orvane_Settings store;
            store.setValue(QStringLiteral("AnalyzeGeometry"), QRect(1, 2, 300, 200));
            store.setValue(QStringLiteral("AnalyzeFilter"), 2);
            store.setValue(QStringLiteral("DebugGeometry"), QRect(3, 4, 300, 200));
            store.setValue(QStringLiteral("InputFolder"), QStringLiteral("/earlier"));
            store.setValue(QStringLiteral("outputFolder"), QStringLiteral("/earlier-out"));
        }
        Window w;
        w.inputFiles = QStringList{QStringLiteral("/a.CR2")}; // files dropped, no folder
        w.save(QRect(9, 9, 640, 480), false);
        Orvane_Settings store;
        QCOMPARE(store.value(QStringLiteral("AnalyzeGeometry")).toRect(), QRect(1, 2, 300, 200));
        QCOMPARE(store.value(QStringLiteral("AnalyzeFilter")).toInt(), 2);
        QCOMPARE(store.value(QStringLiteral("DebugGeometry")).toRect(), QRect(3, 4, 300, 200));
        QCOMPARE(store.value(QStringLiteral("InputFolder")).toString(), QStringLiteral("/earlier"));
        QCOMPARE(store.value(QStringLiteral("outputFolder")).toString(), QStringLiteral("/earlier-out"));
        QVERIFY(store.contains(QStringLiteral("MainWinGeometry")));
    }

    void analyzeRectAfterShow_data() {
        QTest::addColumn<QRect>("closedRect");
        QTest::addColumn<bool>("usesClosedRect");
        QTest::newRow("kept at close") << QRect(20, 30, 640, 480) << true;
        QTest::newRow("no close recorded") << QRect(0, 0, 10, 10) << false;
    }
    void analyzeRectAfterShow() {
        QFETCH(QRect, closedRect);
        QFETCH(bool, usesClosedRect);
        Window w;
        w.analyze->show();
        w.analyze->hide();
        QVERIFY(w.analyze->wasShown);
        w.analyze->setFilterIndex(1);
        w.save(closedRect);
        Orvane_Settings store;
        QCOMPARE(store.value(QStringLiteral("AnalyzeGeometry")).toRect(),
                 usesClosedRect ? closedRect : w.analyze->geometry());
        QCOMPARE(store.value(QStringLiteral("AnalyzeFilter")).toInt(), 1);
    }

    void roundTrip() {
        const QString in = QDir(m_folders.path()).filePath(QStringLiteral("in"));
        const QString out = QDir(m_folders.path()).filePath(QStringLiteral("out"));
        {
            Window w;
            w.main.move(60, 70);
            w.recurse->setChecked(true);
            w.preserve->setChecked(true);
            w.filter->setChecked(true);
            w.filterEdit->setText(QStringLiteral("/^Canon"));
            w.existing->setCurrentIndex(2);
            w.skip->setChecked(false);
            w.suppress->setChecked(false);
            w.destination->setCurrentIndex(1);
            w.parts[0]->setCurrentIndex(kPartDateFirst);
            w.parts[1]->setEditText(QStringLiteral("_mono_"));
            w.parts[2]->setCurrentIndex(kPartSequence3);
            w.seq->setValue(42);
            w.extension->setCurrentIndex(1);
            w.inputFolder = in;
            w.outputFolder = out;
            w.debug.setGeometry(QRect(30, 40, 400, 300));
            w.save(QRect(), true);
        }
        Window r;
        r.load();
        QCOMPARE(r.main.pos(), QPoint(60, 70));
        QCOMPARE(r.debug.geometry(), QRect(30, 40, 400, 300));
        QVERIFY(r.recurse->isChecked());
        QVERIFY(r.preserve->isChecked());
        QVERIFY(r.filter->isChecked());
        QVERIFY(r.filterEdit->isEnabled());
        QCOMPARE(r.filterEdit->text(), QStringLiteral("/^Canon"));
        QCOMPARE(r.existing->currentIndex(), 2);
        QVERIFY(!r.skip->isChecked());
        QVERIFY(!r.suppress->isChecked());
        QCOMPARE(r.destination->currentIndex(), 1);
        QCOMPARE(r.parts[0]->currentIndex(), int(kPartDateFirst));
        QCOMPARE(r.parts[1]->currentText(), QStringLiteral("_mono_"));
        QCOMPARE(r.parts[2]->currentIndex(), int(kPartSequence3));
        QCOMPARE(r.seq->value(), 42);
        QCOMPARE(r.extension->currentIndex(), 1);
        QCOMPARE(r.inputFolder, in);
        QCOMPARE(r.outputFolder, out);
        QVERIFY(r.outputButton->isEnabled());
    }
};

QTEST_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
