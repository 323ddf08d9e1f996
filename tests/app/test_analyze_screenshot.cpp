// The analyze window on a real X server (a private Xvfb): a mix of convertible (green, some
// ticked) and other rows, the check-mark header, the metadata bar and a result line; and the
// window at its default size after a batch that renamed rows of one file name. The screenshots
// are read back from the server, kept under the build folder and checked for their size and for
// what each region shows.

#include "analyze_window.h"
#include "drawn_texts.h"
#include "file_filter.h"
#include "files_list.h"
#include "header.h"
#include "output_collisions.h"
#include "processing_column.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

struct Row {
    const char* name;
    int status;
    bool ticked;
};

// Convertible rows 1, 2, 4 and 6 (2 and 6 ticked); the others are not convertible or unread.
const Row kRows[] = {
    {"DSC00417.ARW", StatusNoMosaic, false},  {"IMG_2281.CR2", StatusBayer, false},
    {"DSCF7702.RAF", StatusXTrans, true},      {"_DSC0051.NEF", StatusError, false},
    {"IMGP3310.PEF", StatusBayer, false},      {"L1004471.DNG", StatusAlreadyConverted, false},
    {"DSC00418.ARW", StatusBayer, true},       {"DSC00419.ARW", StatusPending, false},
};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);

bool isGreen(QRgb pixel, int row, bool ticked) {
    const int odd = row % 2;
    const QRgb expected = ticked ? qRgb(180, 255, 180 + 20 * odd) : qRgb(230, 255, 230 + 10 * odd);
    return (pixel & 0xFFFFFF) == (expected & 0xFFFFFF);
}

bool isBluish(QRgb pixel) {
    return qBlue(pixel) > qRed(pixel) + 40;
}

} // namespace

class TestAnalyzeScreenshot : public QObject {
    Q_OBJECT
public:
    explicit TestAnalyzeScreenshot(const XvfbServer& server) : m_server(server) {}

private slots:
    void screenshot() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        loadInterfaceFont();

        Orvane_FilesList list;
        QStringList paths;
        for (const Row& row : kRows)
            paths << QStringLiteral("/photos/2016/") + QLatin1String(row.name);
        list.setFileList(paths);

        const int base = 11;
        Orvane_AnalyzeWindow window;
        window.setStyleSheet(buildStyleSheet(base));
        window.setFilesModel(&list);
        window.resize(900, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setupTable(base);
        window.markStartTime();

        for (int row = 0; row < kRowCount; ++row) {
            if (kRows[row].status == StatusPending)
                continue;
            ORV_data_item item = list.itemList().at(row);
            item.status = kRows[row].status;
            if (item.status != StatusError) {
                item.make = QStringLiteral("Sony");
                item.model = QStringLiteral("ILCE-7");
                item.serial = row % 3 ? QStringLiteral("3312%1").arg(row) : QString();
                item.shotDate = QDateTime(QDate(2016, 8, 21), QTime(9, 3, row));
            }
            list.updateItem(item);
            window.showMetadataProgress(row, kRowCount);
        }
        list.updateSelectable();
        for (int row = 0; row < kRowCount; ++row)
            if (kRows[row].ticked)
                list.setData(list.index(row, 0), Qt::Checked, Qt::CheckStateRole);
        window.setConvertEnabled(true);
        window.setResultMessage({{StatsProcessed, 4}, {StatsWritten, 3}, {StatsErrors, 1}});
        window.table()->resizeColumnsToContents();

        QImage shot;
        QVERIFY2(grabWhenShown(&window, shot), "the screen does not show what the window paints");
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(folder + QStringLiteral("/analyze_window.png")));

        // Size: the whole window, nothing else.
        QCOMPARE(shot.size(), window.size() * window.devicePixelRatioF());
        const auto inWindow = [&](QWidget* child, const QRect& rect) {
            return QRect(child->mapTo(&window, rect.topLeft()), rect.size());
        };

        // Every convertible row is green, a deeper green when ticked; other rows are not.
        QTableView* table = window.table();
        for (int row = 0; row < kRowCount; ++row) {
            const QModelIndex cell = table->model()->index(row, 1);
            const QRect band = inWindow(table->viewport(), table->visualRect(cell));
            QVERIFY2(!band.isEmpty(), qPrintable(QStringLiteral("row %1 is not visible").arg(row)));
            const bool convertible =
                kRows[row].status == StatusBayer || kRows[row].status == StatusXTrans;
            const int green = countPixels(shot, band, [&](QRgb p) {
                return isGreen(p, row, kRows[row].ticked);
            });
            const int anyGreen = countPixels(shot, band, [&](QRgb p) {
                return isGreen(p, row, true) || isGreen(p, row, false);
            });
            if (convertible)
                QVERIFY2(green > band.width() * band.height() / 3,
                         qPrintable(QStringLiteral("row %1: %2 green pixels").arg(row).arg(green)));
            else
                QVERIFY2(anyGreen == 0, qPrintable(QStringLiteral("row %1 is green").arg(row)));
            // The file name is written in every row.
            QVERIFY(countPixels(shot, band, isDark) > 10);
        }

        // A ticked check box looks different from an unticked one.
        const auto checkCell = [&](int row) {
            return shot.copy(inWindow(table->viewport(),
                                      table->visualRect(table->model()->index(row, 0))));
        };
        QImage ticked = checkCell(2), unticked = checkCell(4);
        QCOMPARE(ticked.size(), unticked.size());
        int differing = 0;
        for (int y = 0; y < ticked.height(); ++y)
            for (int x = 0; x < ticked.width(); ++x)
                if ((ticked.pixel(x, y) & 0xFFFFFF) != (unticked.pixel(x, y) & 0xFFFFFF) &&
                    !isGreen(ticked.pixel(x, y), 2, true))
                    ++differing;
        QVERIFY2(differing > 4, "the ticked box shows no check mark");

        // The header's first section holds the check mark.
        QHeaderView* header = window.header();
        const QRect checkSection = inWindow(
            header->viewport(),
            QRect(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height()));
        QVERIFY(countPixels(shot, checkSection.adjusted(2, 2, -2, -2), isDark) > 3);

        // The metadata bar: filled from the left (row 6 of 8 classified), empty at its right end.
        QProgressBar* bar = window.metadataBar();
        QVERIFY(bar->isVisible());
        const QRect barRect = inWindow(bar, bar->rect());
        const QRect filled(barRect.left() + 4, barRect.top() + 3, barRect.width() / 4,
                           barRect.height() - 6);
        const QRect empty(barRect.right() - barRect.width() / 10, barRect.top() + 3,
                          barRect.width() / 10 - 4, barRect.height() - 6);
        QVERIFY(countPixels(shot, filled, isBluish) > filled.width() * filled.height() / 2);
        QCOMPARE(countPixels(shot, empty, isBluish), 0);

        // The result line is written.
        QLabel* result = window.resultLine();
        QVERIFY(result->isVisible());
        QVERIFY(result->text().startsWith(QStringLiteral("<b>Conversion finished</b>: 4 files")));
        QVERIFY(countPixels(shot, inWindow(result, result->rect()), isDark) > 50);
    }

    // The metadata bar's text stays whole while the bar grows: at 3 %, 50 % and 99 % the text
    // drawn spans the width the whole text needs, centred in the bar.
    void progressTextStaysWhole() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        loadInterfaceFont();
        Orvane_FilesList list;
        QStringList paths;
        for (int i = 0; i < 100; ++i)
            paths << QStringLiteral("/photos/2016/IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
        list.setFileList(paths);
        const int base = 11;
        Orvane_AnalyzeWindow window;
        window.setStyleSheet(buildStyleSheet(base));
        window.setFilesModel(&list);
        window.resize(900, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setupTable(base);
        QProgressBar* bar = window.metadataBar();
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));

        // Results arrive one by one, each followed by a turn of the event loop.
        int next = 0;
        for (int percent : {3, 50, 99}) {
            for (; next <= percent; ++next) {
                window.showMetadataProgress(next, 100);
                QCoreApplication::processEvents();
            }
            QCOMPARE(bar->text(), QStringLiteral("Reading metadata: %1%").arg(percent));
            QImage shot;
            QVERIFY2(grabWhenShown(&window, shot),
                     "the screen does not show what the window paints");
            QVERIFY(shot.save(folder + QStringLiteral("/analyze_progress_%1.png").arg(percent)));

            // Text pixels: those far from the colour that fills their column of the bar (the
            // chunk on the left, the groove on the right).
            const QRect inner = QRect(bar->mapTo(&window, QPoint(0, 0)), bar->size())
                                    .adjusted(3, 3, -3, -3);
            int first = -1;
            int last = -1;
            for (int x = inner.left(); x <= inner.right(); ++x) {
                QMap<QRgb, int> colours;
                for (int y = inner.top(); y <= inner.bottom(); ++y)
                    ++colours[shot.pixel(x, y)];
                QRgb fill = 0;
                int most = -1;
                for (auto c = colours.cbegin(); c != colours.cend(); ++c)
                    if (c.value() > most) {
                        most = c.value();
                        fill = c.key();
                    }
                for (int y = inner.top(); y <= inner.bottom(); ++y) {
                    const QRgb p = shot.pixel(x, y);
                    const int distance = qAbs(qRed(p) - qRed(fill)) + qAbs(qGreen(p) - qGreen(fill)) +
                                         qAbs(qBlue(p) - qBlue(fill));
                    if (distance > 150) {
                        if (first < 0)
                            first = x;
                        last = x;
                        break;
                    }
                }
            }
            const int needed = bar->fontMetrics().horizontalAdvance(bar->text());
            const int drawn = last - first + 1;
            QVERIFY2(first >= 0 && drawn >= needed - 4 && drawn <= needed + 4,
                     qPrintable(QStringLiteral("%1 %: text drawn %2 px wide, %3 px needed")
                                    .arg(percent)
                                    .arg(drawn)
                                    .arg(needed)));
            const int centre = (first + last) / 2;
            QVERIFY(qAbs(centre - (inner.left() + inner.right()) / 2) <= 6);
        }
    }

    // After a batch in which three files named IMG_0001.CR2 from three card folders (and two
    // named IMG_0002.CR2) were converted into one folder: the window, shown at its default size
    // when the analysis started, shows every row's status text whole, rename note included,
    // inside the visible table.
    void renamedRows() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        loadInterfaceFont();
        const QStringList paths{
            "/photos/2016/card1/IMG_0001.CR2", "/photos/2016/card2/IMG_0001.CR2",
            "/photos/2016/card3/IMG_0001.CR2", "/photos/2016/card1/IMG_0002.CR2",
            "/photos/2016/card2/IMG_0002.CR2", "/photos/2016/card1/IMG_0003.CR2"};
        Orvane_FilesList list;
        list.setFileList(paths);

        // The analysis: the window appears at its default size, then the rows are classified.
        const int base = 11;
        Orvane_AnalyzeWindow window;
        window.setStyleSheet(buildStyleSheet(base));
        window.setFilesModel(&list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setupTable(base);
        window.markStartTime();
        for (int row = 0; row < paths.size(); ++row) {
            ORV_data_item item = list.itemList().at(row);
            item.status = StatusBayer;
            item.make = QStringLiteral("Canon");
            item.model = QStringLiteral("EOS 30D");
            item.serial = QStringLiteral("15309102%1").arg(row);
            item.shotDate = QDateTime(QDate(2016, 8, 21), QTime(9, 3, row));
            list.updateItem(item);
        }
        list.updateSelectable();
        window.showMetadataSummary(paths.size(), paths.size());
        window.setConvertEnabled(true);
        window.table()->resizeColumnsToContents();
        const QSize defaultSize = window.size();

        // The batch, as the main window runs it under the overwrite policy.
        QList<ORV_job_item> jobs = list.selectableJobs();
        for (ORV_job_item& job : jobs) {
            job.flags = JobOverwriteExisting;
            job.outputDir = QStringLiteral("/photos/converted");
            job.outputFileName = QFileInfo(job.inputPath).baseName() + QStringLiteral(".dng");
        }
        QMap<int, QString> notes;
        const QMap<int, OutputRename> renames = separateOutputPaths(jobs);
        for (auto rename = renames.cbegin(); rename != renames.cend(); ++rename)
            notes.insert(rename.key(), rename->note);
        QCOMPARE(notes.size(), 3);
        list.setProcessingColumnSizeHint(
            processingColumnWidths(QFont(QStringLiteral("Tahoma"), base + 2), jobs, notes).hint);
        window.runProcessAll();
        window.showProcessingColumn(true);
        for (const ORV_job_item& job : jobs)
            list.setProcessingText(job.index,
                                   "Done: " + job.outputFileName + notes.value(job.index));
        window.setPauseButtonState(false, true);
        window.setResultMessage({{StatsProcessed, 6}, {StatsWritten, 6}});
        QImage shot;
        QVERIFY2(grabWhenShown(&window, shot), "the screen does not show what the window paints");
        // The window widened for the new column, on the screen; its height stayed.
        QVERIFY(window.width() > defaultSize.width());
        QCOMPARE(window.height(), defaultSize.height());
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));

        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(folder + QStringLiteral("/analyze_renamed_rows.png")));
        QCOMPARE(shot.size(), window.size() * window.devicePixelRatioF());

        // Each status cell lies inside the visible table and is wider than its text; the text
        // starts at the cell's left edge and is drawn to its end (dark pixels reach past the
        // last but one word).
        QTableView* table = window.table();
        const QRect viewport = table->viewport()->rect();
        const QFontMetrics metrics(table->font());
        for (int row = 0; row < paths.size(); ++row) {
            const QModelIndex cell = table->model()->index(row, 2);
            const QString text = cell.data().toString();
            QVERIFY2(text.startsWith(QStringLiteral("Done: IMG_000")), qPrintable(text));
            const QRect rect = table->visualRect(cell);
            QVERIFY2(viewport.contains(rect),
                     qPrintable(QStringLiteral("row %1: the status cell is cut by the view").arg(row)));
            QVERIFY2(rect.width() >= metrics.horizontalAdvance(text) + 8, qPrintable(text));
            const QRect band(table->viewport()->mapTo(&window, rect.topLeft()), rect.size());
            int firstDark = -1;
            int lastDark = -1;
            for (int x = band.left(); x <= band.right(); ++x)
                for (int y = band.top(); y <= band.bottom(); ++y)
                    if (isDark(shot.pixel(x, y))) {
                        if (firstDark < 0)
                            firstDark = x;
                        lastDark = x;
                    }
            // The status reads from the cell's left edge (its margin is a few pixels).
            const int textLeft = band.left();
            QVERIFY2(firstDark >= textLeft && firstDark <= textLeft + 8,
                     qPrintable(QStringLiteral("row %1: the text starts at %2, the cell at %3")
                                    .arg(row)
                                    .arg(firstDark)
                                    .arg(textLeft)));
            const QString allButLastWord = text.left(text.lastIndexOf(QLatin1Char(' ')));
            QVERIFY2(lastDark > textLeft + metrics.horizontalAdvance(allButLastWord),
                     qPrintable(QStringLiteral("row %1: the text ends early").arg(row)));
            QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(
                QDir::toNativeSeparators(QFileInfo(paths.at(row)).path())));
        }
    }

    // A conversion of camera samples on a 1280-pixel screen: the status column's room for the
    // longest failure text would leave the window no room for the file names; it gives up that
    // room first, so the file-name column keeps its width and every name and status is drawn
    // whole, in view without sideways scrolling.
    void fileNamesStayWholeBesideTheStatus() {
        if (!m_server.running())
            QSKIP(("no X server for the screenshot: " + m_server.failure()).constData());
        loadInterfaceFont();
        const QStringList names{"cr2_canon_eos30d_rawtran.cr2", "nef_nikon_d70_stripped_exiftool.nef",
                                "IMG_0001.CR2"};
        QStringList paths;
        for (const QString& name : names)
            paths << QStringLiteral("/photos/samples/") + name;
        Orvane_FilesList list;
        list.setFileList(paths);

        const int base = defaultFontSize();
        Orvane_AnalyzeWindow window;
        window.setStyleSheet(buildStyleSheet(base));
        window.setFilesModel(&list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setupTable(base);
        window.beginPassRefresh();
        for (ORV_data_item item : list.itemList()) {
            item.status = StatusBayer;
            item.make = QStringLiteral("Canon");
            item.model = QStringLiteral("EOS 30D");
            item.serial = QStringLiteral("1530910234");
            item.shotDate = QDateTime(QDate(2016, 8, 21), QTime(9, 3, 4));
            list.updateItem(item);
        }
        window.endPassRefresh();
        list.updateSelectable();
        window.showMetadataSummary(paths.size(), paths.size());
        window.setConvertEnabled(true);

        // The batch, as the main window starts it.
        QList<ORV_job_item> jobs = list.selectableJobs();
        for (ORV_job_item& job : jobs)
            job.outputFileName = QFileInfo(job.inputPath).completeBaseName() + QStringLiteral(".dng");
        const ProcessingColumnWidths widths =
            processingColumnWidths(QFont(QStringLiteral("Tahoma"), base + 2), jobs, {});
        list.setProcessingColumnSizeHint(widths.hint, widths.done);
        window.runProcessAll();
        window.showProcessingColumn(true);
        const QString done = QStringLiteral("Done: ");
        for (const ORV_job_item& job : jobs)
            list.setProcessingText(job.index, done + job.outputFileName, QString(),
                                   NameSpan{int(done.size()), int(job.outputFileName.size())});
        QCoreApplication::processEvents();

        QTableView* table = window.table();
        QHeaderView* columns = table->horizontalHeader();
        const int status = Orvane_FilesList::ColumnProcessing;
        // The case at hand: with the status column at its full hint the table would not fit.
        const int withFullHint = columns->length() - columns->sectionSize(status) + widths.hint.width();
        QVERIFY2(withFullHint > table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 fits %2").arg(withFullHint).arg(table->viewport()->width())));
        QVERIFY2(columns->length() <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(columns->length()).arg(table->viewport()->width())));
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        QVERIFY(columns->sectionSize(status) >= widths.done);

        for (int row = 0; row < names.size(); ++row) {
            const QModelIndex name = table->model()->index(row, Orvane_FilesList::ColumnFileName);
            QCOMPARE(drawnCellText(table, name), names.at(row));
            QCOMPARE(drawnCellText(table, table->model()->index(row, status)),
                     done + jobs.at(row).outputFileName);
        }
        QImage shot;
        QVERIFY2(grabWhenShown(&window, shot), "the screen does not show what the window paints");
        const QString folder = QStringLiteral(ORVANE_BINARY_DIR "/test-artifacts");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(shot.save(folder + QStringLiteral("/analyze_sample_names.png")));
    }

private:
    const XvfbServer& m_server;
};

int main(int argc, char* argv[]) {
    // The server must be up before the application connects to it.
    XvfbServer server;
    if (server.running()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    TestAnalyzeScreenshot test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_analyze_screenshot.moc"
