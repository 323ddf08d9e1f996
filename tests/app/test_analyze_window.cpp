// The analyze window: construction, the button states through an analysis and a conversion in
// both Pause and Stop mode, the texts of the summary and result lines, elapsed time, the filter
// modes, the select-all header, the check boxes of the table, scrolling and closing; the width
// of the processing-status column after a batch with renamed rows, the rows' tooltips, and the
// texts the table draws for names too long for their cells.

#include "analyze_window.h"
#include "drawn_texts.h"
#include "file_filter.h"
#include "files_list.h"
#include "header.h"
#include "output_collisions.h"
#include "processing_column.h"
#include "progress_codes.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <functional>

// Tests for Orvane_AnalyzeWindow driven against a real Orvane_FilesList. Helpers in the anonymous
// namespace fill a list with classified rows, compute where a click hits a cell's check box, and
// map the proxy's visible rows back to source rows. Most tests build a Fixture so the window's
// proxy and table show that list, then call the window's slots or simulate mouse and key input.
// They compare button states, label texts, QSignalSpy counts, column widths, and the pixels or
// text the table draws. The metatype declarations and registrations let QList<int> serve as test
// data and let spies record layoutChanged arguments.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<QPersistentModelIndex>)
Q_DECLARE_METATYPE(QAbstractItemModel::LayoutChangeHint)

namespace {

// Fills the list with one row per status and classifies every row, as a finished analysis.
void analyse(Orvane_FilesList& list, const QList<int>& statuses, bool finish = true) {
    // Paths are zero-padded to four digits, so row 7 becomes "/in/F0007.NEF".
    QStringList paths;
    for (int row = 0; row < statuses.size(); ++row)
        paths << QStringLiteral("/in/F%1.NEF").arg(row, 4, 10, QLatin1Char('0'));
    // setFileList creates one row per path; each status is then written through a by-value copy of
    // the item that is handed back to updateItem.
    list.setFileList(paths);
    for (int row = 0; row < statuses.size(); ++row) {
        ORV_data_item item = list.itemList().at(row);
        item.status = statuses.at(row);
        item.make = QStringLiteral("Nikon");
        item.model = QStringLiteral("D800");
        list.updateItem(item);
    }
    // With finish false, updateSelectable is left to the caller, so buttonStates can show a list
    // whose statuses have arrived but whose selectable set is not yet computed.
    if (finish)
        list.updateSelectable();
}

// The window and its list as the main window holds them.
struct Fixture {
    // The list is declared before the window, so it is built first and destroyed after the window
    // that shows it.
    Orvane_FilesList list;
    Orvane_AnalyzeWindow window;
    // Hands the list to the window; the tests then reach it through proxy(), table() and header().
    Fixture() { window.setFilesModel(&list); }
};

// The check-box rectangle of a table cell, as the item delegate computes it for a click.
QRect checkRect(QTableView* table, const QModelIndex& index) {
    // A local subclass makes the protected initStyleOption callable, so the option gets the
    // index's check state and features as the delegate sets them.
    struct Delegate : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } delegate;
    QStyleOptionViewItem option;
    // initFrom copies the viewport's palette, state and direction, so the style computes the same
    // geometry it uses when painting.
    option.initFrom(table->viewport());
    option.rect = table->visualRect(index);
    delegate.initStyleOption(&option, index);
    // Returns the indicator rectangle inside the cell's visual rectangle; clickingCheckBoxes
    // requires it to be non-empty for a row with a check box.
    return table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
}

// Maps each proxy row in column 0 to its source row. For example, filter mode 1 over statuses
// {Pending, Bayer, NoMosaic} gives {0, 1}.
QList<int> sourceRowsShown(const Orvane_FileFilter* proxy) {
    QList<int> rows;
    for (int row = 0; row < proxy->rowCount(); ++row)
        rows << proxy->mapToSource(proxy->index(row, 0)).row();
    return rows;
}

// A name of 220 characters and the given extension.
QString longName(const QString& extension) {
    // Appends numbered phrases until there are at least 212 characters and cuts there; "0042" plus
    // a four-character extension gives 212 + 4 + 4 = 220 characters.
    QString name = QStringLiteral("IMG_");
    for (int i = 0; name.size() < 212; ++i)
        name += QStringLiteral("long exposure %1 ").arg(i);
    return name.left(212) + QStringLiteral("0042") + extension;
}

} // namespace

// QTest runs each private slot in declaration order; a slot ending in _data supplies the rows for
// the slot of the same name, which runs once per row.
class TestAnalyzeWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // QSignalSpy stores signal arguments as QVariants, so layoutChanged's argument types must
        // be registered before any spy on that signal is created.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    // Checks the defaults before any files list is set: a modal dialog with no help button, no
    // flags set, and no start time.
    void construction() {
        Orvane_AnalyzeWindow window;
        QVERIFY(window.isModal());
        QVERIFY(!(window.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(window.windowTitle().isEmpty());
        QVERIFY(!window.stopRequested && !window.wasShown && !window.stopMode);
        QCOMPARE(window.lastScrolledRow, 0);
        QVERIFY(window.startTime.isNull());

        // The combo's index doubles as the proxy's filter mode, as filterFollowsTheCombo shows.
        QCOMPARE(window.filterCombo()->count(), 2);
        QCOMPARE(window.filterCombo()->itemText(0), QStringLiteral("All files"));
        QCOMPARE(window.filterCombo()->itemText(1), QStringLiteral("Bayer-mosaic and X-Trans only"));
        QCOMPARE(window.filterCombo()->property("smallfont"), QVariant(true));
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        bool filterLabel = false;
        // The loop keeps the result for the last label whose text is "Filter:".
        for (QLabel* label : labels)
            if (label->text() == QLatin1String("Filter:"))
                filterLabel = label->property("smallfont") == QVariant(true);
        QVERIFY(filterLabel);

        // The window's header is the table's horizontal header, so presses on it reach the
        // select-all handling tested in headerPress.
        QCOMPARE(window.table()->horizontalHeader(), static_cast<QHeaderView*>(window.header()));
        QCOMPARE(window.table()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(window.table()->alternatingRowColors());
        QVERIFY(!window.table()->isSortingEnabled());
        QCOMPARE(window.table()->textElideMode(), Qt::ElideMiddle);
        QVERIFY(!window.header()->isChecked());

        // The bar stays hidden until showMetadataProgress; %p in the format is replaced with the
        // percentage.
        QVERIFY(window.metadataBar()->isHidden());
        QCOMPARE(window.metadataBar()->format(), QStringLiteral("Reading metadata: %p%"));
        QVERIFY(window.resultLine()->text().isEmpty());
        QVERIFY(window.pauseButton()->isHidden());
        QCOMPARE(window.pauseButton()->text(), QStringLiteral("Pause"));
        QCOMPARE(window.convertAllButton()->text(), QStringLiteral("Convert All"));
        QCOMPARE(window.convertSelectedButton()->text(), QStringLiteral("Convert Selected"));
        QCOMPARE(window.closeButton()->text(), QStringLiteral("Close"));
        // With no list and no analysis, both convert buttons start disabled while Close is
        // enabled.
        QVERIFY(!window.convertAllButton()->isEnabled());
        QVERIFY(!window.convertSelectedButton()->isEnabled());
        QVERIFY(window.closeButton()->isEnabled());
    }

    // Every moment of an analysis and the conversions after it, in order, in both modes.
    void buttonStates_data() {
        // False leaves the window in Pause mode and true puts it in Stop mode; the window's
        // stopMode is only set in the "analysis ends" step.
        QTest::addColumn<bool>("stopMode");
        QTest::newRow("pause mode (several workers)") << false;
        QTest::newRow("stop mode (one worker)") << true;
    }

    // The steps run in order on one window. Each row of expectations is the state after that
    // step's action, and the signal counts are cumulative across steps.
    void buttonStates() {
        QFETCH(bool, stopMode);
        Fixture f;
        Orvane_AnalyzeWindow& w = f.window;
        w.show();
        QSignalSpy all(&w, &Orvane_AnalyzeWindow::processAllPressed);
        QSignalSpy selected(&w, &Orvane_AnalyzeWindow::processSelectedPressed);
        QSignalSpy pause(&w, &Orvane_AnalyzeWindow::signalPause);
        QSignalSpy resume(&w, &Orvane_AnalyzeWindow::signalResume);
        // The pause button's texts for running, halted and just-pressed states differ by mode; in
        // Stop mode a press shows "Stopped" and sets stopRequested instead of emitting
        // signalPause.
        const QString run = stopMode ? "Stop" : "Pause";
        const QString halted = stopMode ? "Stopped" : "Resume";
        const QString pressed = stopMode ? "Stopped" : "Pausing";

        // One moment of the run: the action, the expected enabled, visible and text state of the
        // three buttons, whether the result line is empty, and the spy counts so far.
        struct Step {
            const char* moment;
            std::function<void()> act;
            bool convertAll, convertSelected, pauseVisible, pauseEnabled;
            QString pauseText;
            bool resultEmpty;
            int signalsAll, signalsSelected, signalsPause, signalsResume;
        };
        // Three steps call the same setData(Checked) on row 1, and the expected Convert Selected
        // state goes true, false, true, so a repeated Checked unticks a ticked row. A tick made
        // during the run still counts in checkedCount but does not enable the buttons.
        const QList<Step> steps = {
            {"analysis starts",
             [&] {
                 f.list.setFileList({"/in/a.NEF", "/in/b.NEF", "/in/c.NEF", "/in/d.NEF"});
                 w.setConvertEnabled(false);
                 w.clearResult();
                 // 13 is the font size; setupTableSizes shows that the column and row sizes follow
                 // it.
                 w.setupTable(13);
                 w.markStartTime();
             },
             false, false, false, true, "Pause", true, 0, 0, 0, 0},
            {"metadata results arrive",
             [&] {
                 // Statuses arrive without updateSelectable, so nothing is selectable yet and both
                 // convert buttons stay disabled.
                 analyse(f.list, {StatusNoMosaic, StatusBayer, StatusError, StatusXTrans}, false);
                 // The pause button stays hidden during metadata reading, even though the bar is
                 // at 2 of 4.
                 w.showMetadataProgress(2, 4);
             },
             false, false, false, true, "Pause", true, 0, 0, 0, 0},
            {"analysis ends",
             [&] {
                 f.list.updateSelectable();
                 // Bayer and StatusXTrans rows are selectable, so the count is 2; the summary
                 // fills the result line, so resultEmpty turns false.
                 w.showMetadataSummary(4, f.list.selectableCount());
                 // Because stopMode is set only here, the pause button reads "Pause" in both modes
                 // until Convert Selected is pressed.
                 w.stopMode = stopMode;
                 w.setConvertEnabled(f.list.selectableCount() > 0);
                 w.resetScroll();
             },
             true, false, false, true, "Pause", false, 0, 0, 0, 0},
            {"a row is ticked",
             [&] { f.list.setData(f.list.index(1, 0), Qt::Checked, Qt::CheckStateRole); },
             true, true, false, true, "Pause", false, 0, 0, 0, 0},
            {"the row is unticked",
             [&] { f.list.setData(f.list.index(1, 0), Qt::Checked, Qt::CheckStateRole); },
             true, false, false, true, "Pause", false, 0, 0, 0, 0},
            {"the row is ticked again",
             [&] { f.list.setData(f.list.index(1, 0), Qt::Checked, Qt::CheckStateRole); },
             true, true, false, true, "Pause", false, 0, 0, 0, 0},
            {"Convert Selected pressed", [&] { w.convertSelectedButton()->click(); },
             false, false, true, true, run, true, 0, 1, 0, 0},
            {"a row is ticked during the run",
             [&] { f.list.setData(f.list.index(3, 0), Qt::Checked, Qt::CheckStateRole); },
             false, false, true, true, run, true, 0, 1, 0, 0},
            {"Pause (Stop) pressed", [&] { w.pauseButton()->click(); },
             false, false, true, false, pressed, true, 0, 1, stopMode ? 0 : 1, 0},
            {"pressed again at once", [&] { w.pauseResumePressed(); },
             false, false, true, false, pressed, true, 0, 1, stopMode ? 0 : 1, 0},
            {"paused with jobs left", [&] { w.setPauseButtonState(true, false); },
             false, false, true, true, halted, true, 0, 1, stopMode ? 0 : 1, 0},
            {"Resume pressed", [&] { w.pauseButton()->click(); },
             false, false, true, false, stopMode ? "Stopped" : "Resuming", true, 0, 1,
             stopMode ? 0 : 1, stopMode ? 0 : 1},
            {"resumed", [&] { w.setPauseButtonState(true, true); },
             false, false, true, true, run, true, 0, 1, stopMode ? 0 : 1, stopMode ? 0 : 1},
            {"run ends",
             [&] {
                 // Hides the pause button without changing its text, which is why the expected
                 // text after this step is still the running one.
                 w.setPauseButtonState(false, true);
                 w.setConvertEnabled(true);
                 // A non-empty result message makes the result line non-empty again after the run
                 // cleared it.
                 w.setResultMessage({{StatsProcessed, 2}, {StatsWritten, 2}});
             },
             true, true, false, true, run, false, 0, 1, stopMode ? 0 : 1, stopMode ? 0 : 1},
            {"Convert All pressed", [&] { w.convertAllButton()->click(); },
             false, false, true, true, run, true, 1, 1, stopMode ? 0 : 1, stopMode ? 0 : 1},
        };

        for (const Step& step : steps) {
            step.act();
            // Names the step in any failure message, so a mismatch points to the moment that
            // broke.
            const QByteArray at = QByteArray("at \"") + step.moment + "\"";
            QVERIFY2(w.convertAllButton()->isEnabled() == step.convertAll, at);
            QVERIFY2(w.convertSelectedButton()->isEnabled() == step.convertSelected, at);
            QVERIFY2(w.pauseButton()->isVisible() == step.pauseVisible, at);
            QVERIFY2(w.pauseButton()->isEnabled() == step.pauseEnabled, at);
            // The pause text is appended to the failure message because its expected value differs
            // by mode.
            QVERIFY2(w.pauseButton()->text() == step.pauseText,
                     at + ": " + w.pauseButton()->text().toUtf8());
            QVERIFY2(w.resultLine()->text().isEmpty() == step.resultEmpty, at);
            QVERIFY2(all.count() == step.signalsAll, at);
            QVERIFY2(selected.count() == step.signalsSelected, at);
            QVERIFY2(pause.count() == step.signalsPause, at);
            QVERIFY2(resume.count() == step.signalsResume, at);
        }
        // Only the Stop press in Stop mode sets stopRequested; Pause mode emits signals instead.
        QCOMPARE(w.stopRequested, stopMode);
        // Row 1 was ticked before the run and row 3 during it, giving two checked rows.
        QCOMPARE(f.list.checkedCount(), 2);
    }

    // A hidden button still gets the running text, so it reads correctly when it is shown again.
    void pauseButtonTexts_data() {
        QTest::addColumn<bool>("stopMode");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("text");
        QTest::newRow("stop, running") << true << true << true << "Stop";
        QTest::newRow("stop, not running") << true << true << false << "Stopped";
        QTest::newRow("stop, hidden") << true << false << true << "Stop";
        QTest::newRow("pause, running") << false << true << true << "Pause";
        QTest::newRow("pause, not running") << false << true << false << "Resume";
        QTest::newRow("pause, hidden") << false << false << true << "Pause";
    }

    void pauseButtonTexts() {
        QFETCH(bool, stopMode);
        QFETCH(bool, visible);
        QFETCH(bool, running);
        QFETCH(QString, text);
        Orvane_AnalyzeWindow w;
        w.show();
        w.stopMode = stopMode;
        // The button is disabled first, so the check below proves setPauseButtonState enables it
        // again.
        w.pauseButton()->setEnabled(false);
        w.setPauseButtonState(visible, running);
        QCOMPARE(w.pauseButton()->text(), text);
        QCOMPARE(w.pauseButton()->isVisible(), visible);
        QVERIFY(w.pauseButton()->isEnabled());
    }

    // Transient texts such as "Pausing", "Resuming" and "Stopped" mean a press is already being
    // handled.
    void pressesWithOtherTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("Pausing") << "Pausing";
        QTest::newRow("Resuming") << "Resuming";
        QTest::newRow("Stopped") << "Stopped";
    }

    void pressesWithOtherTexts() {
        QFETCH(QString, text);
        Orvane_AnalyzeWindow w;
        QSignalSpy pause(&w, &Orvane_AnalyzeWindow::signalPause);
        QSignalSpy resume(&w, &Orvane_AnalyzeWindow::signalResume);
        w.pauseButton()->setText(text);
        w.pauseButton()->setEnabled(true);
        // Called directly, bypassing the button; with a transient text it must change nothing and
        // emit nothing.
        w.pauseResumePressed();
        QCOMPARE(w.pauseButton()->text(), text);
        QVERIFY(w.pauseButton()->isEnabled());
        QCOMPARE(pause.count() + resume.count(), 0);
        QVERIFY(!w.stopRequested);
    }

    // Precision falls as the time grows: three decimals under one second, two up to ten seconds,
    // one up to a hundred seconds, then none. 9999 ms is shown with two decimals as "10.00", so
    // the format is chosen from the raw value and the value is rounded afterwards.
    void elapsed_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0.000 sec";
        QTest::newRow("850") << qint64(850) << "0.850 sec";
        QTest::newRow("999") << qint64(999) << "0.999 sec";
        QTest::newRow("1000") << qint64(1000) << "1.00 sec";
        QTest::newRow("1005, single precision") << qint64(1005) << "1.00 sec";
        QTest::newRow("9999") << qint64(9999) << "10.00 sec";
        QTest::newRow("10000") << qint64(10000) << "10.0 sec";
        QTest::newRow("99999") << qint64(99999) << "100.0 sec";
        QTest::newRow("100000") << qint64(100000) << "100 sec";
        QTest::newRow("one hour") << qint64(3600000) << "3600 sec";
    }

    void elapsed() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        Orvane_AnalyzeWindow w;
        // The start time sits close to the end of a day, so the larger offsets cross into the next
        // one.
        w.startTime = QDateTime(QDate(2021, 5, 30), QTime(23, 59, 58, 500));
        QCOMPARE(w.elapsedText(w.startTime.addMSecs(ms)), text);
    }

    void elapsedWithoutStart() {
        Orvane_AnalyzeWindow w;
        // With startTime null, the text is "0.000 sec" whatever time is passed in.
        QCOMPARE(w.elapsedText(QDateTime::currentDateTime()), QStringLiteral("0.000 sec"));
    }

    // As the expected texts show, "files processed" keeps the plural even for 1, while "file
    // found" is singular only for exactly one convertible file.
    void summary_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("convertible");
        QTest::addColumn<QString>("text"); // null: the line is hidden
        QTest::newRow("one of one")
            << 1 << 1 << "1 files processed in 0.000 sec, 1 Bayer-pattern RAW file found";
        QTest::newRow("none found")
            << 5 << 0 << "5 files processed in 0.000 sec, 0 Bayer-pattern RAW files found";
        QTest::newRow("two found")
            << 5 << 2 << "5 files processed in 0.000 sec, 2 Bayer-pattern RAW files found";
        QTest::newRow("no files") << 0 << 0 << QString();
    }

    void summary() {
        QFETCH(int, files);
        QFETCH(int, convertible);
        QFETCH(QString, text);
        Orvane_AnalyzeWindow w; // no start time: the elapsed part reads 0.000 sec
        w.show();
        // The bar is shown first so the test can check that the summary hides it and resets its
        // value to 0.
        w.showMetadataProgress(3, 10);
        QVERIFY(w.metadataBar()->isVisible());
        w.showMetadataSummary(files, convertible);
        QVERIFY(w.metadataBar()->isHidden());
        QCOMPARE(w.metadataBar()->value(), 0);
        QCOMPARE(w.resultLine()->isHidden(), text.isNull());
        if (!text.isNull())
            QCOMPARE(w.resultLine()->text(), text);
    }

    void resultMessage_data() {
        // Each list position is cast to ORV_Processing_Stats and used as a map key; -1 leaves that
        // key out, so it reads as zero.
        QTest::addColumn<QList<int>>("counts"); // by category 0..4; -1 leaves it out
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("<b>Conversion finished</b>: ");
        QTest::newRow("one file") << QList<int>{1, 1, -1, -1, -1}
                                  << head + "1 file processed in 0.000 sec, 1 written, 0 skipped, 0 errors";
        QTest::newRow("two files") << QList<int>{2, 1, 1, 0, -1}
                                   << head + "2 files processed in 0.000 sec, 1 written, 1 skipped, 0 errors";
        // Category 4 holds 40 here, and the expected text has no field for it.
        QTest::newRow("many, with uncounted codes")
            << QList<int>{12, 9, 1, 2, 40}
            << head + "12 files processed in 0.000 sec, 9 written, 1 skipped, 2 errors";
        // With no counts, the processed figure is 0 and the word stays singular; "files" appears
        // only above 1, as the 2 and 12 rows show.
        QTest::newRow("nothing counted") << QList<int>{-1, -1, -1, -1, -1}
                                         << head + "0 file processed in 0.000 sec, 0 written, 0 skipped, 0 errors";
    }

    void resultMessage() {
        QFETCH(QList<int>, counts);
        QFETCH(QString, text);
        Orvane_AnalyzeWindow w;
        w.show();
        // Hides the result line, so setResultMessage must show it again.
        w.showMetadataSummary(0, 0); // hides the line
        QMap<ORV_Processing_Stats, int> cs;
        for (int category = 0; category < counts.size(); ++category)
            if (counts.at(category) >= 0)
                cs.insert(ORV_Processing_Stats(category), counts.at(category));
        w.setResultMessage(cs);
        QCOMPARE(w.resultLine()->text(), text);
        QVERIFY(w.resultLine()->isVisible());
        // AutoText lets the bold head render as rich text.
        QCOMPARE(w.resultLine()->textFormat(), Qt::AutoText);

        // clearResult empties the line but leaves it visible.
        w.clearResult();
        QVERIFY(w.resultLine()->text().isEmpty());
        QVERIFY(w.resultLine()->isVisible());
    }

    // The bar's value never goes back, its maximum is fixed when it appears, and setupTable resets
    // it.
    void metadataBarOnlyGrows() {
        Orvane_AnalyzeWindow w;
        w.resize(800, 400);
        w.show();
        w.setupTable(11);
        w.showMetadataProgress(3, 10);
        QVERIFY(w.metadataBar()->isVisible());
        QCOMPARE(w.metadataBar()->maximum(), 10);
        // The bar is capped at half the window's width: 800 / 2 = 400.
        QCOMPARE(w.metadataBar()->maximumWidth(), w.width() / 2);
        QCOMPARE(w.metadataBar()->value(), 3);
        w.showMetadataProgress(1, 10);
        // A smaller value (1 after 3) is ignored.
        QCOMPARE(w.metadataBar()->value(), 3);
        w.showMetadataProgress(9, 99); // the maximum is taken only when the bar appears
        QCOMPARE(w.metadataBar()->maximum(), 10);
        QCOMPARE(w.metadataBar()->value(), 9);
        // 9 of the maximum 10, which is kept from the first call, gives 90%.
        QCOMPARE(w.metadataBar()->text(), QStringLiteral("Reading metadata: 90%"));
        // A new table setup starts the bar from zero again.
        w.setupTable(11);
        QCOMPARE(w.metadataBar()->value(), 0);
    }

    void filterModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("rows");
        // Mode 1 shows pending row 0 and the convertible rows 6 and 7; every other mode tried,
        // above 1 or negative, shows the pending row alone.
        QTest::newRow("0: all files") << 0 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("1: convertible and pending") << 1 << QList<int>{0, 6, 7};
        QTest::newRow("2: pending only") << 2 << QList<int>{0};
        QTest::newRow("5: pending only") << 5 << QList<int>{0};
        QTest::newRow("-1: pending only") << -1 << QList<int>{0};
    }

    void filterModes() {
        QFETCH(int, mode);
        QFETCH(QList<int>, rows);
        Fixture f;
        // Row r has status r: pending, opened, filter, no mosaic, converted, mono, Bayer, X-Trans, error.
        analyse(f.list, {0, 1, 2, 3, 4, 5, 6, 7, 8});
        // Sets the mode on the proxy directly, bypassing the combo.
        f.window.proxy()->setFilterMode(mode);
        QCOMPARE(sourceRowsShown(f.window.proxy()), rows);
    }

    void filterFollowsTheCombo() {
        Fixture f;
        analyse(f.list, {StatusPending, StatusBayer, StatusNoMosaic});
        // Changing the combo sets the proxy's mode and the window's filterIndex to the same
        // number.
        f.window.filterCombo()->setCurrentIndex(1);
        QCOMPARE(f.window.proxy()->filterMode(), 1);
        QCOMPARE(f.window.filterIndex(), 1);
        QCOMPARE(sourceRowsShown(f.window.proxy()), (QList<int>{0, 1}));

        // A row still being analysed leaves the view when its result is not convertible.
        ORV_data_item item = f.list.itemList().at(0);
        item.status = StatusAlreadyMonochrome;
        f.list.updateItem(item);
        // Row 0 passed mode 1 while pending; once its status becomes monochrome it is hidden,
        // leaving only row 1.
        QCOMPARE(sourceRowsShown(f.window.proxy()), (QList<int>{1}));

        // Setting the same mode again does not re-filter.
        QSignalSpy layout(f.window.proxy(), &QAbstractItemModel::layoutChanged);
        // Neither the repeated mode nor filterModeChanged with an unchanged combo emits
        // layoutChanged; the switch to 0 below emits exactly one.
        f.window.proxy()->setFilterMode(1);
        f.window.filterModeChanged();
        QCOMPARE(layout.count(), 0);
        f.window.filterCombo()->setCurrentIndex(0);
        QCOMPARE(layout.count(), 1);
        QCOMPARE(f.window.proxy()->rowCount(), 3);
    }

    void savedFilterIndex() {
        Fixture f;
        analyse(f.list, {StatusPending, StatusBayer, StatusNoMosaic});
        QSignalSpy changed(f.window.filterCombo(), SIGNAL(currentIndexChanged(int)));
        // setFilterIndex moves the combo without emitting currentIndexChanged, yet still sets the
        // proxy's mode.
        f.window.setFilterIndex(1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.window.filterCombo()->currentIndex(), 1);
        QCOMPARE(f.window.proxy()->filterMode(), 1);

        // 5 has no combo entry, so the combo is cleared to index -1 with empty text, while the
        // proxy still takes mode 5 and shows only the pending row.
        f.window.setFilterIndex(5);
        QCOMPARE(f.window.filterCombo()->currentIndex(), -1);
        QCOMPARE(f.window.filterCombo()->currentText(), QString());
        QCOMPARE(f.window.proxy()->filterMode(), 5);
        QCOMPARE(sourceRowsShown(f.window.proxy()), (QList<int>{0}));
    }

    // Showing the processing column inserts it at position 2 and renames that header, taking the
    // proxy from 5 columns to 6.
    void processingColumn() {
        Fixture f;
        analyse(f.list, {StatusBayer, StatusError});
        Orvane_FileFilter* proxy = f.window.proxy();
        QCOMPARE(proxy->columnCount(), 5);
        QCOMPARE(proxy->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Analyze status"));
        QSignalSpy layout(proxy, &QAbstractItemModel::layoutChanged);
        // Asking to hide a column that is already hidden emits no layoutChanged.
        proxy->setShowProcessingColumn(0);
        QCOMPARE(layout.count(), 0);
        proxy->setShowProcessingColumn(1);
        QCOMPARE(proxy->columnCount(), 6);
        QCOMPARE(proxy->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Processing status"));
        // Text is set by source row and appears in proxy column 2 once the column is shown.
        f.list.setProcessingText(0, QStringLiteral("Converting"));
        QCOMPARE(proxy->index(0, 2).data().toString(), QStringLiteral("Converting"));
    }

    // A batch of three sources named IMG.CR2 in three folders: the later two get numbered
    // names, and their rows end with the rename note. The column asks for the width of the
    // widest text a row can end with, note included, so the fitted column shows each row's
    // text whole; the tooltip through the table names the row's folder and the whole text.
    void renamedRowsFitTheColumn() {
        Fixture f;
        const QStringList folders{"/in/2016-08/card1", "/in/2016-08/card2", "/in/2016-09"};
        QStringList paths;
        for (const QString& folder : folders)
            paths << folder + QStringLiteral("/IMG.CR2");
        f.list.setFileList(paths);
        for (int row = 0; row < paths.size(); ++row) {
            ORV_data_item item = f.list.itemList().at(row);
            item.status = StatusBayer;
            f.list.updateItem(item);
        }
        f.list.updateSelectable();
        f.window.setupTable(11);

        // One job per selectable row: all three rows are Bayer, so there are three jobs.
        QList<ORV_job_item> jobs = f.list.selectableJobs();
        for (ORV_job_item& job : jobs) {
            // Every job gets the same folder and name, so separateOutputPaths has to rename all
            // but one.
            job.flags = JobOverwriteExisting;
            job.outputDir = QStringLiteral("/out");
            job.outputFileName = QStringLiteral("IMG.dng");
        }
        QMap<int, QString> notes;
        // The map is keyed by job index; only the renamed jobs appear in it, and their notes are
        // collected by that index.
        const QMap<int, OutputRename> renames = separateOutputPaths(jobs);
        for (auto rename = renames.cbegin(); rename != renames.cend(); ++rename)
            notes.insert(rename.key(), rename->note);
        QCOMPARE(notes.size(), 2);

        const QFont hintFont(QStringLiteral("Tahoma"), 13);
        // The expected height is 8/5 of the font height in integer arithmetic; a height of 16
        // gives 128 / 5 = 25.
        const QSize hint = processingColumnWidths(hintFont, jobs, notes).hint;
        const QFontMetrics hintMetrics(hintFont);
        QCOMPARE(hint.height(), hintMetrics.height() * 8 / 5);
        // Every text a renamed row can end with fits, and the column is not much wider than the
        // widest of them.
        int widest = 0;
        for (const ORV_job_item& job : jobs) {
            const QString name = job.outputFileName;
            // The texts a row can end with, using the job's output name and its source name.
            const QStringList texts{"Done: " + name, name + " already exists",
                                    "Could not write " + name, "Could not decode IMG.CR2",
                                    "IMG.CR2: unable to detect monochrome",
                                    "Could not allocate memory for decode"};
            for (const QString& text : texts) {
                // Only the text of a written output carries the note.
                const QString note = text.startsWith(QLatin1String("Done: ")) ? notes.value(job.index)
                                                                               : QString();
                const int needed = hintMetrics.horizontalAdvance(text + note);
                // Strictly wider, so each text fits with some room to spare.
                QVERIFY2(hint.width() > needed, qPrintable(text));
                widest = std::max(widest, needed);
            }
        }
        // No more than a quarter wider than the widest text: a widest of 400 allows at most 500.
        QVERIFY2(hint.width() <= widest * 5 / 4,
                 qPrintable(QStringLiteral("%1 for %2").arg(hint.width()).arg(widest)));
        // Without the notes the column would be too narrow for a renamed row's text.
        QVERIFY(processingColumnWidths(hintFont, jobs, {}).hint.width() <
                hintMetrics.horizontalAdvance(QStringLiteral("Done: IMG-(1).dng") + notes.value(1)));

        // The hint is stored in the list before the column is shown, so the table can use it when
        // fitting the column.
        f.list.setProcessingColumnSizeHint(hint);
        f.window.proxy()->setShowProcessingColumn(1);
        QTableView* table = f.window.table();
        for (const ORV_job_item& job : jobs)
            f.list.setProcessingText(job.index, "Done: " + job.outputFileName + notes.value(job.index));
        // resizeColumnsToContents fits each column from its size hints and cell texts.
        table->resizeColumnsToContents();
        const QFontMetrics tableMetrics(table->font());
        for (int row = 0; row < jobs.size(); ++row) {
            const QModelIndex cell = table->model()->index(row, 2);
            const QString text = cell.data().toString();
            // The cell's own margins take a few pixels on each side.
            QVERIFY2(table->columnWidth(2) >= tableMetrics.horizontalAdvance(text) + 8,
                     qPrintable(text));
            // The tooltip is HTML: the folder with native separators ends in <br>, and the status
            // is HTML-escaped inside the closing paragraph.
            const QString tip = cell.data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.contains("Folder: " + QDir::toNativeSeparators(folders.at(row)) + "<br>") &&
                         tip.contains("Processing status: " + text.toHtmlEscaped() + "</p>"),
                     qPrintable(tip));
            // The same tooltip on the file-name cell, where rows of one name are told apart.
            QCOMPARE(table->model()->index(row, 1).data(Qt::ToolTipRole).toString(), tip);
        }
        // The third source with the same name gets the suffix (2), and its note names the shared
        // output name.
        QCOMPARE(table->model()->index(2, 2).data().toString(),
                 QStringLiteral("Done: IMG-(2).dng (renamed: another file of this batch is also "
                                "named IMG.dng)"));
    }

    // The column's width comes from the widest names only, yet equals the width of the widest
    // text any row can show, found by shaping every message with every name: narrow letters
    // in a long name, wide ones in a short name, letters beyond Latin-1, and a rename note on
    // a short name that makes its row the widest.
    void columnSizeFromTheWidestNames_data() {
        // 40 ordinary names form the base of every row; the extra name is placed first or last.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("notedRow"); // -1: no note
        QStringList ordinary;
        for (int i = 0; i < 40; ++i)
            ordinary << QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
        QTest::newRow("ordinary names") << ordinary << -1;
        QTest::newRow("many narrow letters") << ordinary + QStringList{"iiiiiiiiiiiiiiiiiiiiiiil.CR2"} << -1;
        QTest::newRow("few wide letters") << QStringList{"WWWWWWWWWW.CR2"} + ordinary << -1;
        QTest::newRow("beyond Latin-1")
            << ordinary + QStringList{QString::fromUtf8("\xc3\x86rger_\xe2\x82\xac\xe2\x84\xa2.CR2")} << -1;
        // The 40 ordinary names take indexes 0 to 39, so 40 is the appended "a.CR2".
        QTest::newRow("note on a short name") << ordinary + QStringList{"a.CR2"} << 40;
    }
    void columnSizeFromTheWidestNames() {
        QFETCH(QStringList, names);
        QFETCH(int, notedRow);
        QList<ORV_job_item> jobs;
        for (int row = 0; row < names.size(); ++row) {
            // A job is built from its input path and its row index, which also keys the notes map.
            ORV_job_item job(QStringLiteral("/in/") + names.at(row), row);
            // completeBaseName drops the last extension: "IMG_0003.CR2" becomes "IMG_0003.dng".
            job.outputFileName = QFileInfo(names.at(row)).completeBaseName() + QStringLiteral(".dng");
            jobs << job;
        }
        QMap<int, QString> notes;
        if (notedRow >= 0)
            notes.insert(notedRow, QStringLiteral(" (renamed: another file of this batch is also named "
                                                  "a.dng and so on)"));
        const QFont font(QStringLiteral("Tahoma"), 13);
        const QFontMetrics metrics(font);
        int widest = 0;
        // The expected width is found by brute force: every message with both names, the note only
        // where carriesRenameNote holds for the message, plus " AAA" of padding.
        for (const ORV_job_item& job : jobs)
            for (auto message = processingMessages.cbegin(); message != processingMessages.cend(); ++message) {
                if (message.key() == 11 || message.key() == 17)
                    continue;
                for (const QString& name : {job.outputFileName, QFileInfo(job.inputPath).fileName()}) {
                    const QString note = carriesRenameNote(message.key()) ? notes.value(job.index) : QString();
                    // Messages without %1 are measured as they are.
                    const QString text = message->contains(QLatin1String("%1")) ? message->arg(name) : *message;
                    widest = std::max(widest, metrics.horizontalAdvance(text + note + QStringLiteral(" AAA")));
                }
            }
        // The function must reach this exact brute-force maximum.
        QCOMPARE(processingColumnWidths(font, jobs, notes).hint.width(), widest);
    }

    // A batch whose texts are wider than the screen: the window widens to the screen's free
    // width and the status column gives up the rest, so the table needs no sideways scrolling.
    // A status reads from the cell's left edge and is cut at its end: two texts that differ
    // only past the cut draw the same pixels, two that differ at their start do not; the
    // tooltip holds the whole text.
    void longStatusReadsFromItsStart() {
        Fixture f;
        f.window.resize(400, 300);
        f.window.show();
        // Waiting for exposure makes the screen and frame geometry real before they are measured.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        analyse(f.list, {StatusBayer, StatusBayer});
        f.window.setupTable(12);
        const int screenWidth = f.window.screen()->availableGeometry().width();
        // A hint twice the screen's width forces the window to meet the screen's limit.
        f.list.setProcessingColumnSizeHint(QSize(2 * screenWidth, 20));
        // Unlike proxy()->setShowProcessingColumn, this window call also resizes the window, which
        // the checks below rely on.
        f.window.showProcessingColumn(true);
        // Lets the resize and layout settle before the widths are read.
        QCoreApplication::processEvents();
        QTableView* table = f.window.table();
        QHeaderView* columns = table->horizontalHeader();
        QVERIFY(f.window.width() > 400);
        QVERIFY(f.window.screen()->availableGeometry().contains(f.window.frameGeometry()));
        // The header's total length fits the viewport, so no horizontal scrolling is needed.
        QVERIFY2(columns->length() <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(columns->length()).arg(table->viewport()->width())));
        QVERIFY(table->columnWidth(2) < screenWidth);

        const QString note = QStringLiteral(" (renamed: another file of this batch is also named x.dng)");
        QString text = QStringLiteral("Done: x-(1).dng") + note;
        // The note is repeated until the text is at least twice the column's width, so it must be
        // cut.
        while (table->fontMetrics().horizontalAdvance(text) < 2 * table->columnWidth(2))
            text += note;
        const QModelIndex cell = table->model()->index(0, 2);
        // Sets row 0's status and grabs the pixels of its cell from the viewport.
        const auto drawn = [&](const QString& status) {
            f.list.setProcessingText(0, status);
            return table->viewport()->grab(table->visualRect(cell)).toImage();
        };
        const QImage cut = drawn(text);
        // Only the tail differs, so identical pixels show that the cut falls at the end.
        QCOMPARE(drawn(text + QStringLiteral(" and a different end")), cut);
        // A different start changes the pixels, so the text is drawn from its first character.
        QVERIFY(drawn(QStringLiteral("Skipped ") + text) != cut);
        f.list.setProcessingText(0, text);
        // The tooltip holds the whole uncut text, HTML-escaped.
        QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(text.toHtmlEscaped()));

        // A short status starts at the cell's left edge, not in its middle.
        const QImage shortText = drawn(QStringLiteral("Done"));
        // Scans columns from the left for the first pixel with a gray level under 100, which is
        // taken as the text's first ink.
        int firstDark = -1;
        for (int x = 0; x < shortText.width() && firstDark < 0; ++x)
            for (int y = 0; y < shortText.height(); ++y)
                if (qGray(shortText.pixel(x, y)) < 100) {
                    firstDark = x;
                    break;
                }
        // The text must start within 8 pixels of the cell's left edge.
        QVERIFY2(firstDark >= 0 && firstDark <= 8, qPrintable(QString::number(firstDark)));
    }

    // The texts the table draws for a row whose names are too long for their columns: each
    // is cut once, in the middle of the name, keeping the status's first words, the start of
    // the name and its extension; the texts that fit are drawn whole.
    void cellsDrawTheirTextCutOnce_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        // The columns as the window lays them out on its screen, or set by hand: the names at
        // 2/3 of their width, or a status column of 700 pixels beside a 200-pixel name column.
        QTest::addColumn<int>("columns");
        // Columns 0 keeps the window's own layout; 1 sets the name columns by hand to two thirds
        // of their text; a larger value is the status column's width in pixels.
        QTest::newRow("220-character names") << longName(".CR2") << longName(".dng") << 0;
        QTest::newRow("220-character names, 700-pixel status")
            << longName(".CR2") << longName(".dng") << 700;
        QTest::newRow("blanks and accents")
            << QString::fromUtf8("holiday photo (1) \xc3\xa9 \xc3\xbc.cr2")
            << QString::fromUtf8("holiday photo (1) \xc3\xa9 \xc3\xbc.dng") << 1;
    }
    void cellsDrawTheirTextCutOnce() {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(int, columns);
        Fixture f;
        QTableView* table = f.window.table();
        // Without word wrap, a long text stays on one line and has to be cut.
        QVERIFY(!table->wordWrap());
        f.window.resize(700, 400);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.list.setFileList({"/in/" + source, QStringLiteral("/in/IMG_0001.CR2")});
        f.window.setupTable(12);
        // The updates are bracketed by a pass refresh, as during an analysis, and its end fits the
        // columns.
        f.window.beginPassRefresh();
        for (ORV_data_item item : f.list.itemList()) {
            item.status = StatusBayer;
            item.make = QStringLiteral("Canon");
            item.model = QStringLiteral("EOS 30D");
            f.list.updateItem(item);
        }
        f.window.endPassRefresh();
        // Makes both rows selectable, so selectableJobs returns two jobs.
        f.list.updateSelectable();

        QList<ORV_job_item> jobs = f.list.selectableJobs();
        jobs[0].outputFileName = output;
        jobs[1].outputFileName = QStringLiteral("IMG_0001.dng");
        // Widths are measured with the table's own font; both the hint and the done width go to
        // the list.
        const ProcessingColumnWidths widths = processingColumnWidths(table->font(), jobs, {});
        f.list.setProcessingColumnSizeHint(widths.hint, widths.done);
        f.window.showProcessingColumn(true);
        const QString done = QStringLiteral("Done: ");
        // The name span starts after "Done: " (6 characters) and runs the length of the output
        // name; for row 1 that is 12, the length of "IMG_0001.dng".
        f.list.setProcessingText(0, done + output, QString(), NameSpan{6, int(output.size())});
        f.list.setProcessingText(1, done + jobs[1].outputFileName, QString(), NameSpan{6, 12});
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics metrics(table->font());
        if (columns == 1) {
            // Two thirds of the text width plus the 8-pixel margin, so the text cannot fit and
            // must be cut.
            header->resizeSection(1, metrics.horizontalAdvance(source) * 2 / 3 + 8);
            header->resizeSection(2, metrics.horizontalAdvance(done + output) * 2 / 3 + 8);
        } else if (columns > 1) {
            header->resizeSection(1, 200);
            header->resizeSection(2, columns);
            // The window is widened to the header's length plus 100, so every section is in view.
            f.window.resize(header->length() + 100, f.window.height());
        }
        QCoreApplication::processEvents();
        // Both cells are in view, where the table paints them.
        QVERIFY(header->sectionViewportPosition(3) <= table->viewport()->width());
        // A status column of at least 150 pixels leaves room for a cut that keeps a start and an
        // extension.
        QVERIFY2(header->sectionSize(2) >= 150, qPrintable(QString::number(header->sectionSize(2))));

        // A text is drawn whole where it fits its cell (less the cell's margins), else cut once:
        // the start of the text, one ellipsis, the end of the text.
        const QChar ellipsis(0x2026);
        const auto check = [&](const QModelIndex& cell, const QString& whole, const QString& start,
                               const QString& end) {
            const QString drawn = drawnCellText(table, cell);
            const QString shown = drawn + QStringLiteral(" for ") + whole;
            // The room is the section width minus 8 pixels of cell margins.
            const int room = header->sectionSize(cell.column()) - 8;
            if (metrics.horizontalAdvance(whole) <= room) {
                QCOMPARE(drawn, whole);
                return;
            }
            QVERIFY2(drawn.count(ellipsis) == 1 && !drawn.contains(QLatin1String("...")),
                     qPrintable(shown));
            QVERIFY2(drawn.startsWith(start) && drawn.endsWith(end), qPrintable(shown));
            // The text is split at the ellipsis; the left part must be a prefix of the whole text
            // and the right part a suffix.
            const int at = drawn.indexOf(ellipsis);
            QVERIFY2(whole.startsWith(drawn.left(at)) && whole.endsWith(drawn.mid(at + 1)),
                     qPrintable(shown));
            // The text uses its cell's width: no second line cut away, no room left over.
            QVERIFY2(metrics.horizontalAdvance(drawn) > room - 3 * metrics.maxWidth(), qPrintable(shown));
        };
        const QAbstractItemModel* model = table->model();
        // The expected start is the name's first three characters and the expected end its last
        // four, such as ".CR2".
        check(model->index(0, 1), source, source.left(3), source.right(4));
        check(model->index(0, 2), done + output, done + output.left(3), output.right(4));
        // The long texts are cut; the other row's texts are drawn whole where they fit.
        QVERIFY(drawnCellText(table, model->index(0, 1)) != source);
        QVERIFY(drawnCellText(table, model->index(0, 2)) != done + output);
        check(model->index(1, 1), QStringLiteral("IMG_0001.CR2"), "IMG", ".CR2");
        check(model->index(1, 2), QStringLiteral("Done: IMG_0001.dng"), "Done: IMG", ".dng");
        // Column 3 shows the analyze status, drawn whole.
        QCOMPARE(drawnCellText(table, model->index(1, 3)), QStringLiteral("OK: Bayer mosaic"));
    }

    // A press anywhere on the header, with either button, toggles select-all.
    void headerPress_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("section");
        QTest::newRow("left on the check column") << int(Qt::LeftButton) << 0;
        QTest::newRow("left on the file name") << int(Qt::LeftButton) << 1;
        QTest::newRow("right on the date") << int(Qt::RightButton) << 4;
    }

    void headerPress() {
        QFETCH(int, button);
        QFETCH(int, section);
        Fixture f;
        f.window.resize(900, 500);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        analyse(f.list, {StatusBayer, StatusNoMosaic, StatusXTrans});
        f.window.setupTable(12);
        f.window.setConvertEnabled(true);
        Orvane_Header* header = f.window.header();
        QSignalSpy state(header, &Orvane_Header::ev_StateChanged);
        // The middle of the chosen section, halfway down the header.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);

        QTest::mousePress(header->viewport(), Qt::MouseButton(button), {}, at);
        QTest::mouseRelease(header->viewport(), Qt::MouseButton(button), {}, at);
        QVERIFY(header->isChecked());
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toBool(), true);
        // Only the Bayer and StatusXTrans rows get ticked; the NoMosaic row cannot be ticked.
        QCOMPARE(f.list.checkedCount(), 2);
        QVERIFY(f.window.convertSelectedButton()->isEnabled());

        // A second press clears every tick and emits a second state change.
        QTest::mousePress(header->viewport(), Qt::MouseButton(button), {}, at);
        QTest::mouseRelease(header->viewport(), Qt::MouseButton(button), {}, at);
        QVERIFY(!header->isChecked());
        QCOMPARE(state.count(), 2);
        QCOMPARE(f.list.checkedCount(), 0);
        QVERIFY(!f.window.convertSelectedButton()->isEnabled());
    }

    void headerFollowsTicks() {
        Fixture f;
        analyse(f.list, {StatusBayer, StatusNoMosaic, StatusXTrans});
        f.window.setConvertEnabled(true);
        f.list.setData(f.list.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        // Only one of the two selectable rows is ticked, so the header stays unchecked.
        QVERIFY(!f.window.header()->isChecked());
        f.list.setData(f.list.index(2, 0), Qt::Checked, Qt::CheckStateRole);
        // Now every selectable row is ticked, so the header turns checked without a press.
        QVERIFY(f.window.header()->isChecked());
        // The next press clears every tick.
        f.window.show();
        // A press alone, without a release, is enough to toggle the header.
        QTest::mousePress(f.window.header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!f.window.header()->isChecked());
        QCOMPARE(f.list.checkedCount(), 0);
        QVERIFY(!f.window.convertSelectedButton()->isEnabled());
    }

    void headerWithNothingConvertible() {
        Fixture f;
        analyse(f.list, {StatusNoMosaic, StatusError});
        f.window.setConvertEnabled(f.list.selectableCount() > 0);
        f.window.show();
        QTest::mousePress(f.window.header()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        // With nothing convertible the header still toggles, but it ticks no row and both convert
        // buttons stay disabled.
        QVERIFY(f.window.header()->isChecked());
        QCOMPARE(f.list.checkedCount(), 0);
        QVERIFY(!f.window.convertSelectedButton()->isEnabled());
        QVERIFY(!f.window.convertAllButton()->isEnabled());
    }

    void clickingCheckBoxes() {
        Fixture f;
        f.window.resize(900, 500);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        analyse(f.list, {StatusBayer, StatusNoMosaic, StatusXTrans});
        f.window.setupTable(13);
        f.window.setConvertEnabled(true);
        QTableView* table = f.window.table();
        QSignalSpy group(&f.list, &Orvane_FilesList::ev_groupCheckChanged);

        // Row 2 is StatusXTrans, so its first cell has a check box.
        const QModelIndex convertible = table->model()->index(2, 0);
        const QRect box = checkRect(table, convertible);
        QVERIFY(!box.isEmpty());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(group.count(), 1);
        QCOMPARE(f.list.checkedCount(), 1);
        QVERIFY(f.window.convertSelectedButton()->isEnabled());
        // A click on the box toggles the tick without selecting the row.
        QVERIFY(table->selectionModel()->selectedIndexes().isEmpty());

        // The same spot on a row without a check box changes nothing.
        const QModelIndex other = table->model()->index(1, 0);
        const QPoint spot(box.center().x(), table->visualRect(other).center().y());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, spot);
        QCOMPARE(group.count(), 1);
        QCOMPARE(f.list.checkedCount(), 1);
        // A NoMosaic row has no CheckStateRole data at all.
        QVERIFY(!other.data(Qt::CheckStateRole).isValid());

        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(f.list.checkedCount(), 0);
        QVERIFY(!f.window.convertSelectedButton()->isEnabled());
    }

    void setupTableSizes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("widthOf");
        // Up to size 12, column 0 is as wide as "WWI"; from size 13 on it is as wide as "III".
        QTest::newRow("9") << 9 << "WWI";
        QTest::newRow("12") << 12 << "WWI";
        QTest::newRow("13") << 13 << "III";
        QTest::newRow("18") << 18 << "III";
    }

    void setupTableSizes() {
        QFETCH(int, size);
        QFETCH(QString, widthOf);
        Fixture f;
        analyse(f.list, {StatusBayer, StatusNoMosaic});
        // The header is checked first, so the test can show that setupTable clears it.
        f.window.header()->setChecked(true);
        f.window.setupTable(size);
        const QFontMetrics metrics(QFont(QStringLiteral("Tahoma"), size));
        QHeaderView* columns = f.window.table()->horizontalHeader();
        QCOMPARE(columns->sectionSize(0), metrics.horizontalAdvance(widthOf));
        QCOMPARE(columns->sectionResizeMode(0), QHeaderView::Fixed);
        // The other columns are as wide as their titles until the pass measures rows.
        for (int section = 1; section < columns->count(); ++section) {
            QCOMPARE(columns->sectionResizeMode(section), QHeaderView::Interactive);
            QCOMPARE(columns->sectionSize(section), columns->sectionSizeHint(section));
        }
        QHeaderView* rows = f.window.table()->verticalHeader();
        QVERIFY(rows->isHidden());
        // A 15-pixel font height gives 15 * 6 / 5 + 2 = 20 pixels per row.
        QCOMPARE(rows->defaultSectionSize(), metrics.height() * 6 / 5 + 2);
        QCOMPARE(rows->sectionResizeMode(0), QHeaderView::Fixed);
        QVERIFY(!f.window.header()->isChecked());
    }

    void scrolling() {
        Fixture f;
        f.window.resize(700, 300);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QList<int> statuses;
        // Every row with r % 3 == 2 is NoMosaic, so filter mode 1 hides one row in three.
        for (int row = 0; row < 300; ++row)
            statuses << (row % 3 == 2 ? StatusNoMosaic : StatusBayer);
        analyse(f.list, statuses);
        f.window.setupTable(12);
        QTableView* table = f.window.table();
        QScrollBar* bar = table->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);

        // Scrolling records the furthest proxy row reached and moves the bar there.
        f.window.scrollToSourceRow(150);
        QCOMPARE(f.window.lastScrolledRow, 150);
        const int at150 = bar->value();
        QVERIFY(at150 > 0);
        f.window.scrollToSourceRow(100); // never backwards
        QCOMPARE(f.window.lastScrolledRow, 150);
        QCOMPARE(bar->value(), at150);
        // Rows out of range, past the end or negative, are ignored.
        f.window.scrollToSourceRow(300); // no such row
        f.window.scrollToSourceRow(-1);
        QCOMPARE(f.window.lastScrolledRow, 150);

        // resetScroll returns both the recorded row and the bar to 0.
        f.window.resetScroll();
        QCOMPARE(f.window.lastScrolledRow, 0);
        QCOMPARE(bar->value(), 0);

        // With the filter on, proxy rows count: source row 151 is proxy row 101.
        f.window.proxy()->setFilterMode(1);
        f.window.scrollToSourceRow(151);
        QCOMPARE(f.window.lastScrolledRow, 101);
        f.window.scrollToSourceRow(299); // hidden by the filter
        QCOMPARE(f.window.lastScrolledRow, 101);
        f.window.scrollToSourceIndex(f.list.index(298, 2)); // hidden: maps to -1
        QCOMPARE(f.window.lastScrolledRow, 101);
        f.window.scrollToSourceIndex(f.list.index(297, 3));
        QCOMPARE(f.window.lastScrolledRow, 198);
        // An invalid index changes nothing.
        f.window.scrollToSourceIndex(QModelIndex());
        QCOMPARE(f.window.lastScrolledRow, 198);

        // Starting a conversion resets the furthest row.
        f.window.setConvertEnabled(true);
        // Starting a conversion through runProcessAllIfEnabled sets the furthest row back to 0.
        f.window.runProcessAllIfEnabled();
        QCOMPARE(f.window.lastScrolledRow, 0);
    }

    // During a pass the window takes results without refreshing itself for each: rows, bar and
    // scroll follow on the refresh timer; the end applies the rest and fits the columns to
    // every row.
    void passRefreshesFromTimer() {
        Fixture f;
        f.window.resize(700, 300);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QStringList paths;
        for (int row = 0; row < 300; ++row)
            paths << QStringLiteral("/in/F%1.NEF").arg(row, 4, 10, QLatin1Char('0'));
        f.list.setFileList(paths);
        f.window.setupTable(12);
        // From here on, results are held back until the refresh timer fires.
        f.window.beginPassRefresh();
        QVERIFY(f.window.passRefreshActive());
        QHeaderView* columns = f.window.table()->horizontalHeader();
        // The proxy may hide the processing column, so the camera's section is looked up.
        const int camera =
            f.window.proxy()->mapFromSource(f.list.index(0, Orvane_FilesList::ColumnCamera)).column();
        QVERIFY(camera > 0);
        QCOMPARE(columns->sectionResizeMode(camera), QHeaderView::Interactive);

        // The spy counts the proxy's dataChanged signals, to show that the held-back updates
        // arrive as a single range.
        QSignalSpy proxyChanged(f.window.proxy(), &QAbstractItemModel::dataChanged);
        const int cameraWidth = columns->sectionSize(camera);
        for (int row = 0; row < 200; ++row) {
            ORV_data_item item = f.list.itemList().at(row);
            item.status = StatusBayer;
            item.make = QStringLiteral("Nikon");
            item.model = QStringLiteral("D800 with a rather long model name");
            f.list.updateItem(item);
            f.window.showMetadataProgress(row, 300);
            f.window.scrollToSourceRow(row);
        }
        // Nothing refreshed yet, but the bar is shown from the first result.
        QVERIFY(f.window.metadataBar()->isVisible());
        // The bar is visible, but its value, the scroll position and the rows wait for the timer.
        QCOMPARE(f.window.metadataBar()->value(), 0);
        QCOMPARE(f.window.lastScrolledRow, 0);
        QCOMPARE(proxyChanged.count(), 0);

        // One tick applies everything at once: one range of rows, the bar, the scroll, the fit.
        QTRY_COMPARE_WITH_TIMEOUT(f.window.metadataBar()->value(), 199,
                                  4 * Orvane_AnalyzeWindow::kPassRefreshMs);
        QCOMPARE(f.window.lastScrolledRow, 199);
        QCOMPARE(proxyChanged.count(), 1);
        // The long model name widened the camera column during the tick.
        QVERIFY(columns->sectionSize(camera) > cameraWidth);

        ORV_data_item last = f.list.itemList().at(299);
        last.status = StatusNoMosaic;
        f.list.updateItem(last);
        f.window.showMetadataProgress(299, 300);
        // endPassRefresh applies the last held-back result at once and stops deferring.
        f.window.endPassRefresh();
        QVERIFY(!f.window.passRefreshActive());
        QCOMPARE(f.window.metadataBar()->value(), 299);
        QCOMPARE(f.window.proxy()
                     ->data(f.window.proxy()->mapFromSource(
                         f.list.index(299, Orvane_FilesList::ColumnAnalyzeStatus)))
                     .toString(),
                 QStringLiteral("Not Bayer or X-Trans"));
        // The columns keep the widths measured row by row during the pass (a column that
        // follows its contents would measure rows again after each change): as wide as Qt's
        // own fit over every row, and no wider than the widest text of the column.
        for (int section = 1; section < columns->count(); ++section) {
            QCOMPARE(columns->sectionResizeMode(section), QHeaderView::Interactive);
            const int measured = columns->sectionSize(section);
            // Qt's own fit over every row must match the width measured during the pass.
            f.window.table()->resizeColumnToContents(section);
            QCOMPARE(measured, columns->sectionSize(section));
        }
        // Results after the end are shown at once again.
        f.window.showMetadataProgress(299, 300);
        // Once the pass has ended, scrolling takes effect immediately again.
        f.window.scrollToSourceRow(250);
        QCOMPARE(f.window.lastScrolledRow, 250);
    }

    void runProcessAllIfEnabled() {
        Fixture f;
        QSignalSpy all(&f.window, &Orvane_AnalyzeWindow::processAllPressed);
        // Convert All is still disabled, so nothing is emitted.
        f.window.runProcessAllIfEnabled();
        QCOMPARE(all.count(), 0);
        analyse(f.list, {StatusBayer});
        f.window.setConvertEnabled(true);
        f.window.runProcessAllIfEnabled();
        QCOMPARE(all.count(), 1);
        // Starting the run disables Convert All.
        QVERIFY(!f.window.convertAllButton()->isEnabled());
    }

    void withoutFilesList() {
        Orvane_AnalyzeWindow w;
        // Without a list only Convert All can be enabled; the slots below must run without a list
        // and change nothing.
        w.setConvertEnabled(true);
        QVERIFY(w.convertAllButton()->isEnabled());
        QVERIFY(!w.convertSelectedButton()->isEnabled());
        w.selectAllClicked(true);
        w.groupSelectionChanged(0, true);
        QVERIFY(!w.convertSelectedButton()->isEnabled());
        w.scrollToSourceRow(3);
        w.resetScroll();
        w.setupTable(12);
        QCOMPARE(w.lastScrolledRow, 0);
    }

    void replacingTheFilesList() {
        Fixture f;
        analyse(f.list, {StatusBayer, StatusBayer});
        Orvane_FilesList second;
        analyse(second, {StatusXTrans});
        // Setting a second list switches the table to that list's single row.
        f.window.setFilesModel(&second);
        f.window.setConvertEnabled(true);
        QCOMPARE(f.window.table()->model()->rowCount(), 1);

        f.list.setData(f.list.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        // Ticks in the replaced list no longer affect the buttons.
        QVERIFY(!f.window.convertSelectedButton()->isEnabled());
        second.setData(second.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(f.window.convertSelectedButton()->isEnabled());
        // The second list's only selectable row is ticked, so the header shows checked.
        QVERIFY(f.window.header()->isChecked());
        // A new analysis of the list takes the ticks away.
        second.setFileList({"/in/x.RAF"});
        QVERIFY(!f.window.convertSelectedButton()->isEnabled());
    }

    // Escape, the Close button and the title bar's close all close the window the same way:
    // hidden, and the main window told the rectangle (it keeps it and clears the queue).
    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Escape on the table") << "escape on table";
        QTest::newRow("Close button") << "button";
        QTest::newRow("title bar") << "close";
    }
    void closing() {
        QFETCH(QString, how);
        Orvane_AnalyzeWindow w;
        QSignalSpy closed(&w, &Orvane_AnalyzeWindow::signalClosed);
        w.setGeometry(40, 50, 640, 420);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.wasShown);
        // The geometry is taken before closing; signalClosed must carry exactly this rectangle.
        const QRect geometry = w.geometry();

        if (how == "escape")
            QTest::keyClick(&w, Qt::Key_Escape);
        else if (how == "escape on table")
            QTest::keyClick(w.table(), Qt::Key_Escape);
        else if (how == "button")
            w.closeButton()->click();
        else
            w.close();
        QVERIFY(w.isHidden());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toRect(), geometry);
        // Every way of closing leaves the dialog's result as Rejected.
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(w.wasShown);

        // Shown again, it closes again and reports once more.
        w.show();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isHidden());
        QCOMPARE(closed.count(), 2);
    }
};

// Creates the application object and runs every private slot of the class; the .moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAnalyzeWindow)
#include "test_analyze_window.moc"
