// Window frames on a small screen with a window manager: a private Xvfb (1366 x 768, or the
// screen ORVANE_TEST_SCREEN names) with openbox drawing title bars and borders. The frames of
// the main window (at the default font and at 18 pt, on a first start and with a saved place),
// of the Preferences dialog, of the update notice and of the analyze window lie inside the
// screen's available area once the window manager has framed them. A file of a 223-character
// name leaves the processing status of its row in view after a batch, readable from its start,
// and its tooltip wraps; two converted files of 50-character names show their names and their
// "Done" statuses whole. A size and a place the user gave the main window, the analyze window or
// Preferences outlive a minimise and restore (and the first two a hide and show); a free area
// that shrinks under the main window fits it again.

#include "analyze_window.h"
#include "drawn_texts.h"
#include "files_list.h"
#include "main_window.h"
#include "processing_column.h"
#include "orvane_settings.h"
#include "prefs_dialog.h"
#include "screen_pixels.h"
#include "style_sheet.h"
#include "when_modal.h"
#include "window_frame.h"
#include "window_manager.h"
#include "x_server_probe.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

constexpr int kLargestFontSize = 18;
// Generous: the window manager frames a window within a few event-loop turns.
constexpr int kFrameTimeoutMs = 10000;

// True once a zero-time timer queued now has fired, so that the ones queued before it have too.
bool turnEventLoop(QObject* context) {
    bool turned = false;
    QTimer::singleShot(0, context, [&turned] { turned = true; });
    return QTest::qWaitFor([&turned] { return turned; }, kFrameTimeoutMs);
}

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowFrames : public QObject {
    Q_OBJECT
public:
    TestWindowFrames(const XvfbServer& server, const WindowManager* manager)
        : m_server(server), m_manager(manager) {}

private:
    QTemporaryDir m_home;

    bool framedDesktop() const { return m_server.running() && m_manager && m_manager->running(); }
    QByteArray whyNot() const {
        if (!m_server.running())
            return "no X server: " + m_server.failure();
        return "no window manager: " + (m_manager ? m_manager->failure() : QByteArray());
    }

    // A settings file holding only the given font size (0: none) and main-window rectangle.
    void prepareStore(int points, const QRect& saved) {
        Orvane_Settings store;
        store.clear();
        // No background update check may leave the machine.
        store.setValue(QStringLiteral("UpdatesCheckFrequency"), 6);
        if (points > 0)
            store.setValue(QStringLiteral("StandardFontSize"), points);
        if (saved.isValid())
            store.setValue(QStringLiteral("MainWinGeometry"), saved);
    }

    // Starts the main window as the program does: shown, then initialised on the next turn.
    static std::unique_ptr<Orvane_MainWindow> startMainWindow() {
        auto window = std::make_unique<Orvane_MainWindow>(false);
        window->show();
        QMetaObject::invokeMethod(window.get(), "programInit", Qt::QueuedConnection);
        return window;
    }

    enum class Window { Main, Analyze, Preferences };

    // The user gives the shown window the rectangle chosen (its own, without the frame), then
    // minimises and restores it, or hides and shows it: it comes back with that size at once,
    // and at that place once the window manager's way back has ended. Hides it at the end.
    void keepsUserGeometry(QWidget* window, bool minimise, const QRect& chosen) {
        const QRect available = window->screen()->availableGeometry();
        // Settled in the place the program fitted it to once framed, then the user's own.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY_WITH_TIMEOUT(!awaitsFrameFit(window), kFrameTimeoutMs);
        QVERIFY(turnEventLoop(window));
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()),
                                  qPrintable(describe(window->frameGeometry()) + " on " +
                                             describe(available)),
                                  kFrameTimeoutMs);
        // The window manager has carried the change out before the window is minimised or hidden.
        window->setGeometry(chosen);
        QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(m_server.display(), window->winId()), chosen,
                                  kFrameTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), chosen, kFrameTimeoutMs);
        // The frame as the window manager reports it (the widget's own copy may lag behind).
        const QRect frame = window->windowHandle()->frameGeometry();

        if (minimise) {
            window->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), kFrameTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(!window->windowHandle()->isExposed(), kFrameTimeoutMs);
            window->showNormal();
            QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized(), kFrameTimeoutMs);
        } else {
            window->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!window->windowHandle()->isExposed(), kFrameTimeoutMs);
            window->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window), kFrameTimeoutMs);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // A fit would be queued on the turn the window is shown, framed or activated.
        QVERIFY(turnEventLoop(window));
        QCOMPARE(window->size(), chosen.size());
        // The window manager may animate the way back from the task bar; the place is looked at
        // once it has ended.
        QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(m_server.display(), window->winId()), chosen,
                                  kFrameTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), chosen, kFrameTimeoutMs);
        QCOMPARE(window->windowHandle()->frameGeometry(), frame);
        window->hide();
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        loadInterfaceFont();
    }

    void mainWindowFrame_data() {
        QTest::addColumn<int>("points"); // 0: the default size
        QTest::addColumn<QRect>("saved"); // an invalid rectangle: first start
        QTest::newRow("first start, default font") << 0 << QRect();
        QTest::newRow("first start, 18 pt") << kLargestFontSize << QRect();
        // Rectangles a window of an earlier run could have saved: its inner rectangle at the top
        // of the screen, as large as the screen, or low on it.
        QTest::newRow("saved at the top, default font") << 0 << QRect(0, 0, 1000, 700);
        QTest::newRow("saved at the top, 18 pt") << kLargestFontSize << QRect(0, 0, 1082, 768);
        QTest::newRow("saved low, 18 pt") << kLargestFontSize << QRect(300, 600, 1082, 768);
    }
    void mainWindowFrame() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        QFETCH(int, points);
        QFETCH(QRect, saved);
        prepareStore(points, saved);
        const auto window = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->initialized == 1, kFrameTimeoutMs);
        QCOMPARE(window->prefs.intValue(QStringLiteral("StandardFontSize")),
                 points > 0 ? points : defaultFontSize());
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window.get()), kFrameTimeoutMs);
        const QRect available = window->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()),
                                  qPrintable(describe(window->frameGeometry()) + " on " +
                                             describe(available)),
                                  kFrameTimeoutMs);
        // The title bar is drawn: the frame reaches above the window's own rectangle.
        QVERIFY(window->frameGeometry().top() < window->geometry().top());
        for (QPushButton* button :
             {window->analyzeButton, window->analyzeConvertButton, window->quitButton}) {
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(available.contains(onScreen), qPrintable(button->text()));
        }
    }

    // Preferences and the notice of a new version, opened from the main window.
    void dialogFrame_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("notice"); // the update notice, else Preferences
        QTest::newRow("Preferences, default font") << 0 << false;
        QTest::newRow("Preferences, 18 pt") << kLargestFontSize << false;
        QTest::newRow("update notice, 18 pt") << kLargestFontSize << true;
    }
    void dialogFrame() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        QFETCH(int, points);
        QFETCH(bool, notice);
        prepareStore(points, QRect());
        const auto window = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->initialized == 1, kFrameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window.get()), kFrameTimeoutMs);

        QRect frame;
        QRect available;
        bool framed = false;
        whenModal([&](QDialog* dialog) {
            available = dialog->screen()->availableGeometry();
            // Waits for the frame and for the place the dialog settles in.
            framed = QTest::qWaitFor([dialog] { return isFramed(dialog); }, kFrameTimeoutMs);
            // Whether it got there is checked below, outside the dialog's event loop.
            static_cast<void>(QTest::qWaitFor(
                [&] { return available.contains(dialog->frameGeometry()); }, kFrameTimeoutMs));
            frame = dialog->frameGeometry();
            dialog->reject();
        });
        if (notice)
            window->notificationRunner(QStringLiteral("9.9"));
        else
            window->showPreferences();
        QVERIFY(framed);
        QVERIFY2(available.contains(frame),
                 qPrintable(describe(frame) + " on " + describe(available)));
    }

    // The analyze window restored from a rectangle as large as the screen at its top edge (its
    // inner rectangle, as an earlier run saved it) is shown with its whole frame on the screen.
    void analyzeWindowRestored() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        prepareStore(kLargestFontSize, QRect());
        const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
        Orvane_Settings().setValue(QStringLiteral("AnalyzeGeometry"), screenArea);
        const auto window = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->initialized == 1, kFrameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window.get()), kFrameTimeoutMs);
        Orvane_AnalyzeWindow* analyze = window->analyzeWindow;
        analyze->show();
        QVERIFY(QTest::qWaitForWindowExposed(analyze));
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(analyze), kFrameTimeoutMs);
        const QRect available = analyze->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(analyze->frameGeometry()),
                                  qPrintable(describe(analyze->frameGeometry())), kFrameTimeoutMs);
        analyze->hide();
    }

    // A size and a place the user gave a window outlive a minimise and restore and a hide and
    // show: nothing fits the window again while it stays on the same screen. Preferences, a
    // modal dialog, is minimised while it runs, at the default font and at the largest; the
    // user's rectangle for it is 40 px smaller and 30 px off from the one it opens with.
    void userGeometryKept_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("points"); // 0: the default size
        QTest::addColumn<bool>("minimise"); // minimise and restore, else hide and show
        QTest::addColumn<QRect>("chosen"); // the window's own rectangle, as the user leaves it
        // 40 px wider and 40 px lower than the main window opens at the default font on a
        // 1366 x 768 screen, and away from where it opens.
        QTest::newRow("main window, minimised")
            << int(Window::Main) << 0 << true << QRect(120, 40, 841, 703);
        QTest::newRow("main window, hidden")
            << int(Window::Main) << 0 << false << QRect(120, 40, 841, 703);
        QTest::newRow("analyze window, minimised")
            << int(Window::Analyze) << 0 << true << QRect(300, 80, 700, 500);
        QTest::newRow("analyze window, hidden")
            << int(Window::Analyze) << 0 << false << QRect(300, 80, 700, 500);
        QTest::newRow("Preferences, 12 pt, minimised")
            << int(Window::Preferences) << 12 << true << QRect();
        QTest::newRow("Preferences, 18 pt, minimised")
            << int(Window::Preferences) << kLargestFontSize << true << QRect();
    }
    void userGeometryKept() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        QFETCH(int, which);
        QFETCH(int, points);
        QFETCH(bool, minimise);
        QFETCH(QRect, chosen);
        prepareStore(points, QRect());
        const auto main = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTRY_VERIFY_WITH_TIMEOUT(main->initialized == 1, kFrameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(main.get()), kFrameTimeoutMs);
        if (Window(which) == Window::Main) {
            keepsUserGeometry(main.get(), minimise, chosen);
        } else if (Window(which) == Window::Analyze) {
            QWidget* window = main->analyzeWindow;
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_VERIFY_WITH_TIMEOUT(isFramed(window), kFrameTimeoutMs);
            keepsUserGeometry(window, minimise, chosen);
        } else {
            bool framed = false;
            whenModal([&](QDialog* dialog) {
                // Framed and settled where the dialog fitted itself, then moved by the user.
                // Whatever the checks find, the dialog is closed, so that the test goes on.
                framed = QTest::qWaitFor([dialog] { return isFramed(dialog); }, kFrameTimeoutMs) &&
                         QTest::qWaitForWindowActive(dialog) && turnEventLoop(dialog);
                if (framed) {
                    const QRect fitted = dialog->geometry();
                    const QSize size = (fitted.size() - QSize(40, 40))
                                           .expandedTo(dialog->minimumSizeHint());
                    keepsUserGeometry(dialog, minimise,
                                      QRect(fitted.topLeft() + QPoint(30, 30), size));
                }
                dialog->reject();
            });
            main->showPreferences();
            QVERIFY(framed);
        }
    }

    // When the screen's free area shrinks under it (a panel reserves the bottom 100 px), the
    // main window is fitted again, into what is left.
    void mainWindowFollowsFreeArea() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        prepareStore(0, QRect());
        const auto window = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->initialized == 1, kFrameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window.get()), kFrameTimeoutMs);
        QScreen* screen = window->screen();
        const QRect before = screen->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(before.contains(window->windowHandle()->frameGeometry()),
                                 kFrameTimeoutMs);
        window->setGeometry(QRect(before.left() + 120, before.top() + 40, 841,
                                  before.height() - 40 - 30));
        QTRY_VERIFY_WITH_TIMEOUT(
            serverGeometry(m_server.display(), window->winId()).height() == before.height() - 70,
            kFrameTimeoutMs);

        // A window that reserves a strip at the screen's bottom edge, as a panel does.
        QWidget panel(nullptr, Qt::FramelessWindowHint);
        panel.setGeometry(before.left(), before.bottom() - 99, 200, 100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(reserveBottomStrip(m_server.display(), panel.winId(), 100));
        QTRY_VERIFY_WITH_TIMEOUT(screen->availableGeometry().height() == before.height() - 100,
                                 kFrameTimeoutMs);
        const QRect available = screen->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(
            available.contains(window->windowHandle()->frameGeometry()),
            qPrintable(describe(window->windowHandle()->frameGeometry()) + " on " +
                       describe(available)),
            kFrameTimeoutMs);
        panel.hide();
        window->hide();
    }

    // A batch over a file of a 223-character name, as the main window drives the analyze
    // window: at least 200 px of the processing-status column lie on the screen, from its
    // start, with the table scrolled to its left edge; the name's cell is cut, and the tooltip
    // holds the whole name, wrapped.
    void longNameLeavesStatusInView() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        QWidget owner; // stands in for the main window
        owner.setStyleSheet(buildStyleSheet(defaultFontSize()));
        owner.show();
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(&owner), kFrameTimeoutMs);
        Orvane_FilesList list;
        auto* window = new Orvane_AnalyzeWindow(&owner);
        window->setFilesModel(&list);

        QString longName = QStringLiteral("2026-06-01 Lighthouse at dusk ");
        while (longName.size() < 219)
            longName += QStringLiteral("long exposure monochrome ");
        longName = longName.left(219) + QStringLiteral(".NEF");
        QCOMPARE(longName.size(), 223);
        const QStringList paths = {QStringLiteral("/photos/IMG_0001.NEF"),
                                   QStringLiteral("/photos/") + longName,
                                   QStringLiteral("/photos/IMG_0003.NEF")};
        list.setFileList(paths);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->setupTable(defaultFontSize());
        window->beginPassRefresh();
        for (ORV_data_item item : list.itemList()) {
            item.status = StatusBayer;
            item.make = QStringLiteral("Nikon");
            item.model = QStringLiteral("D800");
            item.serial = QStringLiteral("6001234");
            item.shotDate = QDateTime(QDate(2026, 6, 1), QTime(21, 4, 5));
            list.updateItem(item);
        }
        window->endPassRefresh();
        list.updateSelectable();
        window->resetScroll();

        QList<ORV_job_item> jobs = list.selectableJobs();
        for (ORV_job_item& job : jobs)
            job.outputFileName = job.inputPath.left(job.inputPath.size() - 4) + ".dng";
        list.setProcessingColumnSizeHint(
            processingColumnWidths(window->table()->font(), jobs, {}).hint);
        list.clearProcessingTexts();
        window->runProcessAll();
        window->showProcessingColumn(true);
        const QString done = QStringLiteral("Done: ") + longName.left(219) + ".dng";
        for (int row = 0; row < jobs.size(); ++row) {
            list.setProcessingText(row, QStringLiteral("Processing started"));
            window->scrollToSourceIndex(list.index(row, 0));
            list.setProcessingText(row, row == 1 ? done : QStringLiteral("Done: x.dng"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window), kFrameTimeoutMs);
        const QRect available = window->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()),
                                  qPrintable(describe(window->frameGeometry())), kFrameTimeoutMs);

        QTableView* table = window->table();
        QHeaderView* columns = table->horizontalHeader();
        const int status = Orvane_FilesList::ColumnProcessing;
        const int start = columns->sectionViewportPosition(status);
        const int inView =
            std::min(columns->sectionSize(status), table->viewport()->width() - start);
        QVERIFY2(start >= 0 && inView >= 200,
                 qPrintable(QStringLiteral("status column from %1, %2 px in view of %3")
                                .arg(start)
                                .arg(inView)
                                .arg(table->viewport()->width())));
        const QRect onScreen(table->viewport()->mapToGlobal(QPoint(start, 0)), QSize(200, 1));
        QVERIFY2(available.contains(onScreen), qPrintable(describe(onScreen)));
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        // The name's cell is cut; the tooltip holds the whole name.
        const int nameWidth = table->fontMetrics().horizontalAdvance(longName);
        QVERIFY(columns->sectionSize(Orvane_FilesList::ColumnFileName) < nameWidth);
        const QModelIndex cell = table->model()->index(1, Orvane_FilesList::ColumnFileName);
        const QString tip = cell.data(Qt::ToolTipRole).toString();
        QVERIFY(QString(tip).remove(QChar(0x200B)).contains(longName.toHtmlEscaped()));

        // Shown, the tooltip wraps: narrower than the screen, inside it, several lines high.
        QToolTip::showText(table->viewport()->mapToGlobal(table->visualRect(cell).center()), tip,
                           table->viewport());
        QLabel* shown = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&shown] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->inherits("QTipLabel") && top->isVisible())
                        shown = qobject_cast<QLabel*>(top);
                return shown != nullptr;
            }(),
            kFrameTimeoutMs);
        QVERIFY2(shown->width() <= available.width() * 2 / 3,
                 qPrintable(QString::number(shown->width())));
        QVERIFY(available.contains(shown->geometry()));
        QVERIFY(shown->height() > 3 * shown->fontMetrics().height());
        QToolTip::hideText();
    }

    // A batch over two raw files of 50-character names at the default font, as the user runs
    // it: once converted, both names are drawn whole beside a status column that holds their
    // "Done" texts whole, with room to spare.
    void fiftyCharacterNamesStayWhole() {
        if (!framedDesktop())
            QSKIP(whyNot().constData());
        const QString sample =
            QDir(QStringLiteral(ORVANE_SAMPLES_DIR)).filePath(QStringLiteral("cr2_canon_eos30d_rawtran.cr2"));
        if (!QFileInfo(sample).isFile())
            QSKIP("samples folder missing");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList names;
        QStringList paths;
        for (int i = 1; i <= 2; ++i) {
            names << QStringLiteral("IMG_20260601_Lighthouse_Dusk_Long_Exposure%1.CR2")
                         .arg(i, 4, 10, QLatin1Char('0'));
            QCOMPARE(names.last().size(), 50);
            paths << folder.filePath(names.last());
            QVERIFY(QFile::link(sample, paths.last()));
        }
        prepareStore(0, QRect());
        const auto main = startMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTRY_VERIFY_WITH_TIMEOUT(main->initialized == 1, kFrameTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(main.get()), kFrameTimeoutMs);
        QStringList warnings;
        main->warningShower = [&warnings](QWidget*, const QString& title, const QString& text) {
            warnings << title + QStringLiteral(": ") + text;
        };
        // The sample is a colour file.
        main->skipNonMonochromeBox->setChecked(false);
        main->suppressMosaicBox->setChecked(false);
        main->setInputFiles(paths);
        main->startAnalyzeAndProcessAll();
        Orvane_AnalyzeWindow* window = main->analyzeWindow;
        QTRY_VERIFY_WITH_TIMEOUT(window->resultLine()->text().startsWith(
                                     QStringLiteral("<b>Conversion finished</b>")),
                                 60000);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(isFramed(window), kFrameTimeoutMs);
        const QRect available = window->screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window->frameGeometry()),
                                  qPrintable(describe(window->frameGeometry())), kFrameTimeoutMs);

        QTableView* table = window->table();
        QHeaderView* columns = table->horizontalHeader();
        const QFontMetrics metrics(table->font());
        const int status = Orvane_FilesList::ColumnProcessing;
        int widestDone = 0;
        for (int row = 0; row < names.size(); ++row) {
            const QString name = table->model()->index(row, Orvane_FilesList::ColumnFileName).data().toString();
            QVERIFY(names.contains(name));
            const QString done = QStringLiteral("Done: ") + QFileInfo(name).completeBaseName() +
                                 QStringLiteral(".dng");
            QCOMPARE(table->model()->index(row, status).data().toString(), done);
            widestDone = std::max(widestDone, metrics.horizontalAdvance(done));
            const QString layout = QStringLiteral("name column %1 px for %2 px, status column %3 px "
                                                  "for %4 px")
                                       .arg(columns->sectionSize(Orvane_FilesList::ColumnFileName))
                                       .arg(metrics.horizontalAdvance(name))
                                       .arg(columns->sectionSize(status))
                                       .arg(metrics.horizontalAdvance(done));
            QVERIFY2(drawnCellText(table, table->model()->index(row, Orvane_FilesList::ColumnFileName)) ==
                         name,
                     qPrintable(layout));
            QVERIFY2(drawnCellText(table, table->model()->index(row, status)) == done,
                     qPrintable(layout));
        }
        QVERIFY2(columns->sectionSize(status) > widestDone,
                 qPrintable(QStringLiteral("%1 <= %2").arg(columns->sectionSize(status)).arg(widestDone)));
        // Every column lies in view: nothing had to scroll away.
        QVERIFY2(columns->length() <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(columns->length()).arg(table->viewport()->width())));
        window->hide();
    }

private:
    const XvfbServer& m_server;
    const WindowManager* m_manager;
};

int main(int argc, char* argv[]) {
    const QByteArray screen = screenSpec();
    XvfbServer server(screen.constData());
    std::unique_ptr<WindowManager> manager;
    if (server.running()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
        manager = std::make_unique<WindowManager>(server.display());
    }
    QApplication application(argc, argv);
    TestWindowFrames test(server, manager.get());
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_frames.moc"
