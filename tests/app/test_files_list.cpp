// The files list model: every role and column, row colours, the check toggle, selectable and
// checked rows, job lists, processing texts and the reset of a new analysis.

#include "files_list.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

// Drives Orvane_FilesList, a six-column Qt item model of input files, through the calls the
// application makes, and checks each result with QtTest and QSignalSpy. The usual order is
// setFileList to load paths as pending rows, then updateItem (here through classify) to store each
// analysis result, then updateSelectable, which alone decides which rows get a check box, a
// processing text and a job. Ticks come from setData or selectDeselectAll, and texts and tooltips
// from setProcessingText and noteReplacedOutput. checkedJobs and selectableJobs turn rows into
// jobs in row order. A generation number, raised by each setFileList, keeps records of an earlier
// list out of the current rows.
Q_DECLARE_METATYPE(Qt::ItemDataRole)

namespace {

// Fixed shot time given to most fillMixed rows. roles expects column 5 to show it as date and time
// joined by a space, each field zero-padded, and shotDates expects it back unchanged.
const QDateTime kShot(QDate(2016, 8, 21), QTime(9, 3, 4));

// Builds a record without reading the list, so every field other than the index, status and camera
// values keeps its default. Only updateItemIgnoresForeignIndices uses it, to hand updateItem
// indices that no row has.
ORV_data_item classified(int row, int status, const QString& make = QString(),
                         const QString& model = QString(), const QString& serial = QString(),
                         const QDateTime& date = QDateTime()) {
    ORV_data_item item;
    item.index = row;
    item.status = status;
    item.make = make;
    item.model = model;
    item.serial = serial;
    item.shotDate = date;
    return item;
}

// A metadata result for a row as the workers return it: the queued record, classified.
void classify(Orvane_FilesList& list, int row, int status, const QString& make = QString(),
              const QString& model = QString(), const QString& serial = QString(),
              const QDateTime& date = QDateTime()) {
    // Copies the stored record first, so its path, names and generation are the list's own. A
    // record that does not carry the current generation is dropped, as recordsOfAnOlderListIgnored
    // shows.
    ORV_data_item item = list.itemList().at(row);
    item.status = status;
    item.make = make;
    item.model = model;
    item.serial = serial;
    item.shotDate = date;
    list.updateItem(item);
}

// Six rows: 0 Bayer with serial, 1 no mosaic, 2 X-Trans without serial or date, 3 Bayer,
// 4 unreadable, 5 still being analysed. Selectable: 0, 2, 3.
void fillMixed(Orvane_FilesList& list) {
    // The six paths give rows 0 to 5 in the order given. Row 5 lies in a folder whose name holds a
    // dot, and it is never classified, so it stays pending.
    list.setFileList({"/in/a/DSC0.ARW", "/in/b/IMG1.CR2", "/in/DSCF2.RAF", "/in/c/_3.NEF",
                      "/in/4.PEF", "/in/d.e/5.dng"});
    classify(list, 0, StatusBayer, "Sony", "ILCE-7", "3301234", kShot);
    classify(list, 1, StatusNoMosaic, "Canon", "EOS 5D", QString(), kShot);
    classify(list, 2, StatusXTrans, "Fujifilm", "X-T2");
    classify(list, 3, StatusBayer, "Nikon", "D800", QString(), kShot);
    // Row 4 gets camera values and a date, yet roles expects no camera or date text for it: an
    // error row hides them whatever its record holds.
    classify(list, 4, StatusError, "Pentax", "K-5", "1", kShot);
    // Needed after the last classify. Until it runs no row is selectable, as filledRows shows, so
    // the check, processing and job tests would find nothing.
    list.updateSelectable();
}

QModelIndex at(const Orvane_FilesList& list, int row, int column) {
    return list.index(row, column);
}

} // namespace

class TestFilesList : public QObject {
    Q_OBJECT
private slots:
    // On an empty model, index() yields an invalid index, and the bulk calls below must emit no
    // dataChanged at all.
    void emptyModel() {
        Orvane_FilesList list;
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.columnCount(), 6);
        QVERIFY(!list.data(list.index(0, 1), Qt::DisplayRole).isValid());
        QVERIFY(list.shotDate(0).isNull());
        // The size hint starts unset, as a default QSize, which isValid reports as false.
        QVERIFY(!list.processingColumnSizeHint().isValid());
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.selectDeselectAll(true);
        list.updateSelectable();
        list.clearProcessingTexts();
        QCOMPARE(changed.count(), 0);
    }

    void filledRows() {
        Orvane_FilesList list;
        QSignalSpy all(&list, &Orvane_FilesList::ev_allGroupCheckChanged);
        // Covers three path shapes: an absolute path, a relative one with two dots in the name,
        // and one without an extension. setFileList signals ev_allGroupCheckChanged once for the
        // whole list.
        list.setFileList({"/photos/2015/DSC0123.ARW", "rel/x.y.cr2", "noext"});
        QCOMPARE(all.count(), 1);
        const QList<ORV_data_item> items = list.itemList();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].fullPath, QStringLiteral("/photos/2015/DSC0123.ARW"));
        QCOMPARE(items[0].fileName, QStringLiteral("DSC0123.ARW"));
        QCOMPARE(items[0].dirPath, QStringLiteral("/photos/2015"));
        QCOMPARE(items[0].suffix, QStringLiteral("ARW"));
        QCOMPARE(items[1].dirPath, QStringLiteral("rel"));
        // The suffix is what follows the last dot of the file name, with its case kept: x.y.cr2
        // gives cr2, and noext gives an empty string.
        QCOMPARE(items[1].suffix, QStringLiteral("cr2"));
        QCOMPARE(items[2].suffix, QString());
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(items[row].index, row);
            QCOMPARE(items[row].status, int(StatusPending));
            QCOMPARE(list.data(at(list, row, 3)).toString(), QStringLiteral("Analyzing"));
        }
        // Fresh rows are neither selectable nor ticked; selectability comes only from
        // updateSelectable after classification.
        QCOMPARE(list.selectableCount(), 0);
        QCOMPARE(list.checkedCount(), 0);
    }

    // The name, folder and suffix of each row are those QFileInfo gives, for paths of every
    // shape the walk, the command line or a drop can give.
    void pathPartsAsQFileInfo_data() {
        QTest::addColumn<QString>("path");
        for (const char* path : {"/photos/2015/DSC0123.ARW", "/a/b.c/IMG", "/a/.hidden", "/x.CR2",
                                 "C:/x.NEF", "C:/d/x.NEF", "//server/share/x.dng", "rel/x.y.cr2",
                                 "noext", "/a/b/", "/a/b.tar.gz", "./x.CR2", "/a/./x.CR2"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    // For example, /a/b.tar.gz must give the suffix gz, the part after the last dot, and /a/b/
    // must give the same file name and folder that QFileInfo gives for a trailing slash.
    void pathPartsAsQFileInfo() {
        QFETCH(QString, path);
        Orvane_FilesList list;
        list.setFileList({path});
        const ORV_data_item item = list.itemList().at(0);
        const QFileInfo info(path);
        QCOMPARE(item.fileName, info.fileName());
        QCOMPARE(item.dirPath, info.path());
        QCOMPARE(item.suffix, info.suffix());
    }

    void roles_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");

        // Two kinds of missing value: none, an invalid QVariant, means the model gives nothing,
        // and empty, a valid empty string, means an empty cell. roles tells them apart by validity
        // before comparing.
        const QVariant none;
        const QVariant empty = QString("");
        const int display = Qt::DisplayRole;
        // The processing status reads from its start; the rest centre.
        for (int column = 0; column < 6; ++column) {
            // Asked on row 4, an error row, which shows that the alignment does not depend on the
            // row's status.
            const int alignment = column == 2 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
            QTest::addRow("alignment, column %d", column)
                << 4 << column << int(Qt::TextAlignmentRole) << QVariant(alignment);
        }

        QTest::newRow("check column shows no text") << 0 << 0 << display << none;
        QTest::newRow("file name") << 0 << 1 << display << QVariant("DSC0.ARW");
        QTest::newRow("file name of an error row") << 4 << 1 << display << QVariant("4.PEF");
        // The processing column shows an empty string for a selectable row without text, but
        // nothing at all for a row that updateSelectable left out.
        QTest::newRow("processing, selectable without text") << 0 << 2 << display << empty;
        QTest::newRow("processing, not selectable") << 1 << 2 << display << none;
        QTest::newRow("status Bayer") << 0 << 3 << display << QVariant("OK: Bayer mosaic");
        QTest::newRow("status no mosaic") << 1 << 3 << display << QVariant("Not Bayer or X-Trans");
        QTest::newRow("status X-Trans") << 2 << 3 << display << QVariant("OK: X-Trans mosaic");
        QTest::newRow("status error") << 4 << 3 << display << QVariant("Error");
        QTest::newRow("status pending") << 5 << 3 << display << QVariant("Analyzing");
        // Camera text is make and model joined by a space, with the serial in parentheses only
        // when there is one.
        QTest::newRow("camera with serial") << 0 << 4 << display
                                            << QVariant("Sony ILCE-7 (3301234)");
        QTest::newRow("camera without serial") << 1 << 4 << display << QVariant("Canon EOS 5D");
        // Error and pending rows show no camera or date, even though row 4 was classified with
        // both.
        QTest::newRow("camera of an error row") << 4 << 4 << display << none;
        QTest::newRow("camera of a pending row") << 5 << 4 << display << none;
        QTest::newRow("shot date") << 0 << 5 << display << QVariant("2016-08-21 09:03:04");
        // Row 2 was classified without a date, so its date cell is an empty string, not nothing.
        QTest::newRow("no shot date") << 2 << 5 << display << empty;
        QTest::newRow("date of an error row") << 4 << 5 << display << none;
        QTest::newRow("date of a pending row") << 5 << 5 << display << none;

        const int check = Qt::CheckStateRole;
        // Only column 0 of a selectable row has a check state, and it starts unchecked.
        QTest::newRow("check, selectable") << 0 << 0 << check << QVariant(int(Qt::Unchecked));
        QTest::newRow("check, not selectable") << 1 << 0 << check << none;
        QTest::newRow("check, other column") << 0 << 1 << check << none;

        // For column 3, any role from Qt::UserRole up returns the same integer for the row's
        // status whatever the offset, 7 for row 2 and 8 for row 4 here. Other columns give nothing
        // for these roles.
        QTest::newRow("status for the filter") << 2 << 3 << int(Qt::UserRole) << QVariant(7);
        QTest::newRow("status for any user role") << 4 << 3 << int(Qt::UserRole) + 9 << QVariant(8);
        QTest::newRow("user role, other column") << 2 << 1 << int(Qt::UserRole) << none;
        // Until setProcessingColumnSizeHint is called, the processing cell has no size hint.
        QTest::newRow("size hint unset") << 0 << 2 << int(Qt::SizeHintRole) << none;
        QTest::newRow("edit role") << 0 << 1 << int(Qt::EditRole) << none;
        // The tooltip writes the folder with native separators, so the expected string converts
        // the folder the same way.
        QTest::newRow("tool tip") << 0 << 1 << int(Qt::ToolTipRole)
                                  << QVariant("<p>File: DSC0.ARW<br>Folder: " +
                                              QDir::toNativeSeparators("/in/a") + "</p>");
        QTest::newRow("background, not selectable") << 1 << 1 << int(Qt::BackgroundRole) << none;
        // Row 3 is selectable, odd and unticked, and its colour matches the odd, unchecked case in
        // rowColours. A row that is not selectable gets no background.
        QTest::newRow("background, selectable odd row")
            << 3 << 4 << int(Qt::BackgroundRole) << QVariant(QColor(230, 255, 240));
        // Row 6 does not exist in the six-row list, so roles takes its index from a longer model.
        QTest::newRow("row past the end") << 6 << 1 << display << none;
    }

    void roles() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        Orvane_FilesList list;
        fillMixed(list);
        // A row past the end comes from a longer list, as a stale index would.
        Orvane_FilesList longer;
        longer.setFileList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
        // The index comes from another model in which row 6 exists. The expected invalid result
        // means data checks the row against its own rows instead of trusting the index.
        const QModelIndex index =
            row < list.rowCount() ? list.index(row, column) : longer.index(row, column);
        const QVariant actual = list.data(index, role);
        // Validity is compared first, so an expected none passes only for an invalid variant, and
        // an empty string never stands in for it.
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(actual, expected);
    }

    void header_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        const int h = Qt::Horizontal;
        // Column 0 has a single-character title and a 10 by 10 size hint; no other column has a
        // size hint.
        QTest::newRow("check mark") << 0 << h << int(Qt::DisplayRole) << QVariant(QString(QChar(0x2714)));
        QTest::newRow("check size") << 0 << h << int(Qt::SizeHintRole) << QVariant(QSize(10, 10));
        QTest::newRow("Filename") << 1 << h << int(Qt::DisplayRole) << QVariant("Filename");
        QTest::newRow("Processing") << 2 << h << int(Qt::DisplayRole) << QVariant("Processing status");
        QTest::newRow("Analyze") << 3 << h << int(Qt::DisplayRole) << QVariant("Analyze status");
        QTest::newRow("Camera") << 4 << h << int(Qt::DisplayRole) << QVariant("Camera (#)");
        QTest::newRow("Date") << 5 << h << int(Qt::DisplayRole) << QVariant("Shot Date");
        // Section 6 is past the last column, so it has no title.
        QTest::newRow("no such column") << 6 << h << int(Qt::DisplayRole) << QVariant();
        QTest::newRow("other size hint") << 1 << h << int(Qt::SizeHintRole) << QVariant();
        // Vertical headers number rows from one, so section 0 shows 1.
        QTest::newRow("row number") << 0 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant(1);
    }

    void header() {
        QFETCH(int, section);
        QFETCH(int, orientation);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        Orvane_FilesList list;
        fillMixed(list);
        const QVariant actual = list.headerData(section, Qt::Orientation(orientation), role);
        QCOMPARE(actual.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(actual, expected);
    }

    void flagsOfEveryCell() {
        Orvane_FilesList list;
        fillMixed(list);
        for (int row = 0; row < list.rowCount(); ++row)
            for (int column = 0; column < 6; ++column) {
                // Flags depend only on the column, never on the row or its status: column 0 gets
                // 0xB2, which is 0xA0 with two more bits, and the rest get 0xA0. No mask includes
                // Qt::ItemIsSelectable, so rows are marked only through their check state.
                const int f = int(list.flags(list.index(row, column)));
                QCOMPARE(f, column == 0 ? 0xB2 : 0xA0);
                QVERIFY(!(f & Qt::ItemIsSelectable));
            }
    }

    void rowColours_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("colour");
        // The hex and decimal rows give the same four colours: 0xB4 is 180, 0xC8 is 200, 0xE6 is
        // 230 and 0xF0 is 240. Ticked rows use 180 for red and unticked rows 230. The blue part
        // equals the red on even rows, is 20 higher on ticked odd rows and 10 higher on unticked
        // odd rows.
        QTest::newRow("even, checked") << 2 << true << QColor(0xB4, 0xFF, 0xB4);
        QTest::newRow("odd, checked") << 3 << true << QColor(0xB4, 0xFF, 0xC8);
        QTest::newRow("even, unchecked") << 4 << false << QColor(0xE6, 0xFF, 0xE6);
        QTest::newRow("odd, unchecked") << 1 << false << QColor(0xE6, 0xFF, 0xF0);
        QTest::newRow("row 0, checked") << 0 << true << QColor(180, 255, 180);
        QTest::newRow("row 5, unchecked") << 5 << false << QColor(230, 255, 240);
    }

    void rowColours() {
        QFETCH(int, row);
        QFETCH(bool, checked);
        QFETCH(QColor, colour);
        Orvane_FilesList list;
        // Bare names are enough, since only the row parity and the tick matter here.
        list.setFileList({"0", "1", "2", "3", "4", "5"});
        // Even rows get StatusBayer and odd rows StatusXTrans, so all six are selectable, and
        // mixing the two statuses shows that the colour does not follow the status.
        for (int r = 0; r < 6; ++r)
            classify(list, r, r % 2 ? StatusXTrans : StatusBayer);
        list.updateSelectable();
        if (checked)
            QVERIFY(list.setData(list.index(row, 0), Qt::Checked, Qt::CheckStateRole));
        // Reads column 3, while checkToggles reads column 1 of a ticked odd row and gets the same
        // shade: the background belongs to the whole row.
        const QVariant background = list.data(list.index(row, 3), Qt::BackgroundRole);
        QCOMPARE(background.value<QColor>(), colour);
        // The colour must be fully opaque.
        QCOMPARE(background.value<QColor>().alpha(), 255);
        QCOMPARE(list.data(list.index(row, 0), Qt::CheckStateRole).toInt(),
                 int(checked ? Qt::Checked : Qt::Unchecked));
    }

    void checkToggles() {
        Orvane_FilesList list;
        fillMixed(list);
        QSignalSpy group(&list, &Orvane_FilesList::ev_groupCheckChanged);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

        // Ticking row 3 and unticking it again; the value passed in is not consulted.
        QVERIFY(list.setData(list.index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
        // setData toggles the tick whatever value is passed, so passing Unchecked to an unticked
        // row ticks it. The background moves to the ticked odd shade at once.
        QCOMPARE(list.data(list.index(3, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(list.data(list.index(3, 1), Qt::BackgroundRole).value<QColor>(),
                 QColor(180, 255, 200));
        // ev_groupCheckChanged carries the row and its new tick state.
        QCOMPARE(group.count(), 1);
        QCOMPARE(group.at(0).at(0).toInt(), 3);
        QCOMPARE(group.at(0).at(1).toBool(), true);
        QCOMPARE(changed.count(), 1);
        // One dataChanged spans columns 0 to 5 of the row, so every cell repaints its new
        // background.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), list.index(3, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), list.index(3, 5));
        QCOMPARE(list.checkedCount(), 1);

        QVERIFY(list.setData(list.index(3, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(list.data(list.index(3, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(list.data(list.index(3, 1), Qt::BackgroundRole).value<QColor>(),
                 QColor(230, 255, 240));
        QCOMPARE(group.count(), 2);
        QCOMPARE(group.at(1).at(1).toBool(), false);
        QCOMPARE(list.checkedCount(), 0);

        // Nothing else toggles: other rows, columns and roles.
        group.clear();
        changed.clear();
        // Row 1 is not selectable, row 5 is still pending, column 1 has no check box, EditRole is
        // not the check role and an invalid index names no row. Each call returns false and emits
        // nothing.
        QVERIFY(!list.setData(list.index(1, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!list.setData(list.index(5, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!list.setData(list.index(0, 1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!list.setData(list.index(0, 0), Qt::Checked, Qt::EditRole));
        QVERIFY(!list.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(group.count(), 0);
        QCOMPARE(changed.count(), 0);
        // A row outside the selectable set still has no check state after the attempt.
        QVERIFY(!list.data(list.index(1, 0), Qt::CheckStateRole).isValid());
        QCOMPARE(list.checkedCount(), 0);
    }

    void selectAll() {
        Orvane_FilesList list;
        fillMixed(list);
        QSignalSpy group(&list, &Orvane_FilesList::ev_groupCheckChanged);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // Ticks row 2 before the bulk call, which must then leave it ticked and add rows 0 and 3.
        list.setData(list.index(2, 0), 0, Qt::CheckStateRole);
        group.clear();
        changed.clear();

        // The bulk call emits no per-row ev_groupCheckChanged. It sends a single dataChanged from
        // the first to the last selectable row across all columns, and that span includes row 1
        // even though row 1 is not selectable.
        list.selectDeselectAll(true);
        QCOMPARE(list.checkedCount(), 3);
        QCOMPARE(group.count(), 0);
        QCOMPARE(changed.count(), 1); // rows 0 .. 3, the span of the selectable rows
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), list.index(0, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), list.index(3, 5));
        for (int row : {0, 2, 3})
            QCOMPARE(list.data(list.index(row, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

        list.selectDeselectAll(false);
        QCOMPARE(list.checkedCount(), 0);
        QCOMPARE(list.selectableCount(), 3);
        // Clearing also costs one dataChanged and leaves the selectable set unchanged.
        QCOMPARE(changed.count(), 2);

        Orvane_FilesList none;
        // Rows that are never classified stay pending, so updateSelectable finds none, and
        // selecting all then changes nothing and emits nothing.
        none.setFileList({"a", "b"});
        none.updateSelectable();
        QSignalSpy noneChanged(&none, &QAbstractItemModel::dataChanged);
        none.selectDeselectAll(true);
        QCOMPARE(none.checkedCount(), 0);
        QCOMPARE(noneChanged.count(), 0);
    }

    void jobsInRowOrder() {
        Orvane_FilesList list;
        list.setFileList({"/p/0.nef", "/p/1.nef", "/p/2.nef", "/p/3.nef", "/p/4.nef", "/p/5.nef"});
        // Row 1 is StatusAlreadyMonochrome, the only status in this test that keeps a row out of
        // the selectable set.
        for (int r = 0; r < 6; ++r)
            classify(list, r, r == 1 ? StatusAlreadyMonochrome : StatusBayer);
        list.updateSelectable();
        // Ticked 5 first, then 2.
        list.setData(list.index(5, 0), Qt::Checked, Qt::CheckStateRole);
        list.setData(list.index(2, 0), Qt::Checked, Qt::CheckStateRole);

        // Jobs come in row order, not in tick order: ticking 5 and then 2 still puts row 2 first.
        const QList<ORV_job_item> checked = list.checkedJobs();
        QCOMPARE(checked.size(), 2);
        QCOMPARE(checked[0].index, 2);
        QCOMPARE(checked[0].inputPath, QStringLiteral("/p/2.nef"));
        QCOMPARE(checked[1].index, 5);
        QCOMPARE(checked[1].inputPath, QStringLiteral("/p/5.nef"));
        // The test pins these starting values of a job: flags 1, blackLevel -1 and no output file
        // name.
        QCOMPARE(checked[1].flags, 1);
        QCOMPARE(checked[1].blackLevel, -1);
        QVERIFY(checked[1].outputFileName.isEmpty());

        const QList<ORV_job_item> all = list.selectableJobs();
        QList<int> rows;
        for (const ORV_job_item& job : all)
            rows << job.index;
        // Every selectable row becomes a job whether it is ticked or not; only row 1 is left out.
        QCOMPARE(rows, (QList<int>{0, 2, 3, 4, 5}));
    }

    void updateItemIgnoresForeignIndices_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        QTest::newRow("row count") << 6;
        QTest::newRow("far beyond") << 1000;
    }

    void updateItemIgnoresForeignIndices() {
        QFETCH(int, index);
        Orvane_FilesList list;
        fillMixed(list);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // An index of -1, one equal to the row count, or one far past it matches no row. Nothing
        // is stored and no signal goes out, so the row count and every make stay as they were.
        list.updateItem(classified(index, StatusBayer, "X", "Y"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(list.rowCount(), 6);
        for (const ORV_data_item& item : list.itemList())
            QVERIFY(item.make != QLatin1String("X"));
    }

    // Deferred rows are reported only when flushed, as ranges of adjacent rows; turning
    // deferral off flushes what is left.
    void deferredRowsFlushAsRanges() {
        Orvane_FilesList list;
        list.setFileList({"/a/0.CR2", "/a/1.CR2", "/a/2.CR2", "/a/3.CR2", "/a/4.CR2", "/a/5.CR2",
                          "/a/6.CR2", "/a/7.CR2"});
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // While deferring, updateItem stores each record at once but holds back its dataChanged.
        list.setDeferRowUpdates(true);
        // Rows arrive out of order and row 2 is noted twice; the flush sorts them and drops the
        // duplicate.
        for (int row : {3, 1, 2, 7, 2})
            classify(list, row, StatusBayer, "Canon", "EOS 30D");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(list.itemList().at(7).status, int(StatusBayer)); // stored at once
        // Rows 1, 2 and 3 are adjacent and go out as one range, and row 7 goes out as a second.
        // Each range runs from column 0 to the last column.
        QCOMPARE(list.flushRowUpdates(), (QVector<int>{1, 2, 3, 7}));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
        QCOMPARE(changed.at(0).at(1).toModelIndex().column(), int(Orvane_FilesList::ColumnCount) - 1);
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 7);
        QCOMPARE(changed.at(1).at(1).toModelIndex().row(), 7);
        // A flush empties the noted rows, so a second flush returns nothing and signals nothing.
        QVERIFY(list.flushRowUpdates().isEmpty());
        QCOMPARE(changed.count(), 2);

        classify(list, 5, StatusNoMosaic);
        // Turning deferral off flushes row 5, which was noted while deferral was on, giving the
        // third signal.
        list.setDeferRowUpdates(false);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(2).at(0).toModelIndex().row(), 5);
        classify(list, 6, StatusNoMosaic);
        QCOMPARE(changed.count(), 4); // reported at once again

        // A new list forgets rows noted for the old one.
        list.setDeferRowUpdates(true);
        classify(list, 4, StatusBayer);
        // setFileList discards the note on row 4 of the old list, so the flush after it emits
        // nothing.
        list.setFileList({"/b/0.CR2"});
        changed.clear();
        list.flushRowUpdates();
        QCOMPARE(changed.count(), 0);
    }

    // Every list gets a new generation, carried by its items and jobs; a classified record of
    // an older list never lands in a row of the new one.
    void recordsOfAnOlderListIgnored() {
        Orvane_FilesList list;
        // A model starts at generation 0. Each setFileList raises it by one and stamps it on every
        // item.
        QCOMPARE(list.generation(), 0);
        list.setFileList({"/in/a.CR2", "/in/b.CR2"});
        const ORV_data_item old = list.itemList().at(1);
        QCOMPARE(old.generation, list.generation());
        list.setFileList({"/in/c.NEF", "/in/d.NEF"});
        QCOMPARE(list.generation(), old.generation + 1);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        ORV_data_item stale = old;
        stale.status = StatusBayer;
        stale.make = QStringLiteral("X");
        // The stale record names a row index that the new list has, but its generation is older,
        // so updateItem drops it. Row 1 keeps its new name and pending status, and no signal goes
        // out.
        list.updateItem(stale);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(list.itemList().at(1).fileName, QStringLiteral("d.NEF"));
        QCOMPARE(list.itemList().at(1).status, int(StatusPending));

        classify(list, 1, StatusBayer);
        list.updateSelectable();
        list.selectDeselectAll(true);
        // Both job lists carry the current generation, here for the single selectable row.
        for (const QList<ORV_job_item>& jobs : {list.selectableJobs(), list.checkedJobs()}) {
            QCOMPARE(jobs.size(), 1);
            QCOMPARE(jobs[0].generation, list.generation());
        }
    }

    void updateKeepsTicksAndTexts() {
        Orvane_FilesList list;
        fillMixed(list);
        // Ticks row 0 and gives it a processing text, then reclassifies it as not convertible.
        list.setData(list.index(0, 0), 0, Qt::CheckStateRole);
        list.setProcessingText(0, QStringLiteral("Writing"));
        classify(list, 0, StatusNoMosaic, "Sony", "ILCE-7");
        // The row keeps its tick and text until the next updateSelectable.
        QCOMPARE(list.checkedCount(), 1);
        QCOMPARE(list.data(list.index(0, 2)).toString(), QStringLiteral("Writing"));
        QCOMPARE(list.data(list.index(0, 3)).toString(), QStringLiteral("Not Bayer or X-Trans"));
        // Recomputing selectability drops row 0, leaving rows 2 and 3, and row 0 loses its
        // processing text along with its check box.
        list.updateSelectable();
        QCOMPARE(list.selectableCount(), 2);
        QVERIFY(!list.data(list.index(0, 2)).isValid());
    }

    // Where a cell's text names its file: the whole file name, and the name in a processing
    // status as the batch reports it; nothing for the other cells, for a status without a name,
    // for a span beyond its text, or once the texts are cleared.
    void nameSpans() {
        Orvane_FilesList list;
        fillMixed(list);
        // The lambda maps a missing value to {-2, -2}, which no real span in this test uses, so a
        // missing span can be told apart from a default NameSpan.
        const auto span = [&](int row, int column) {
            const QVariant value = list.data(list.index(row, column), Orvane_FilesList::NameSpanRole);
            return value.isValid() ? value.value<NameSpan>() : NameSpan{-2, -2};
        };
        const NameSpan none{-2, -2};
        // A span is a start and a length: DSC0.ARW starts at 0 and is 8 characters long, and 5.dng
        // is 5 long. The file name column names the file even before analysis ends.
        QCOMPARE(span(0, 1), (NameSpan{0, 8}));   // DSC0.ARW
        QCOMPARE(span(5, 1), (NameSpan{0, 5}));   // 5.dng, still being analysed
        for (int column : {0, 3, 4, 5})
            QCOMPARE(span(0, column), none);
        // A selectable row whose processing text is empty gives a default NameSpan, while a row
        // that is not selectable gives nothing.
        QCOMPARE(span(0, 2), NameSpan()); // a status without a name
        QCOMPARE(span(1, 2), none);       // no status: the row is not selectable

        // "Done: " takes six characters, so the eight-character DSC0.dng starts at 6.
        list.setProcessingText(0, QStringLiteral("Done: DSC0.dng"), QString(), NameSpan{6, 8});
        QCOMPARE(span(0, 2), (NameSpan{6, 8}));
        list.setProcessingText(1, QStringLiteral("Done: IMG1.dng"), QString(), NameSpan{6, 8});
        QCOMPARE(span(1, 2), none); // not selectable
        // A text set without a span resets the span to the default.
        list.setProcessingText(0, QStringLiteral("Processing started"));
        QCOMPARE(span(0, 2), NameSpan());
        // "Done: x" is seven characters long, so a span starting at 6 and running 8 characters
        // would pass its end; it is dropped for the default.
        list.setProcessingText(0, QStringLiteral("Done: x"), QString(), NameSpan{6, 8});
        QCOMPARE(span(0, 2), NameSpan());
        // "Writing: " takes nine characters and DSCF2.dng nine more, so the span 9, 9 ends exactly
        // at the end of the text and is kept.
        list.setProcessingText(2, QStringLiteral("Writing: DSCF2.dng"), QString(), NameSpan{9, 9});
        QCOMPARE(span(2, 2), (NameSpan{9, 9}));
        list.clearProcessingTexts();
        // Cleared texts take their spans with them. Row 2 stays selectable, so the default span
        // comes back rather than nothing.
        QCOMPARE(span(2, 2), NameSpan());
    }

    void processingTexts() {
        Orvane_FilesList list;
        fillMixed(list);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // Row 1 is not selectable and row 5 is still pending, so both texts are dropped without a
        // signal.
        list.setProcessingText(1, QStringLiteral("ignored"));
        list.setProcessingText(5, QStringLiteral("ignored"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!list.data(list.index(1, 2)).isValid());

        // A later report without a reason drops the earlier failure's reason with its text.
        list.setProcessingText(2, QStringLiteral("Could not write DSCF2.dng"),
                               QStringLiteral("no space left on the disk"));
        // The reason is kept beside the text and shows in the tooltip, read here on column 0.
        QVERIFY(list.data(list.index(2, 0), Qt::ToolTipRole)
                    .toString()
                    .contains("Reason: no space"));
        list.setProcessingText(2, QStringLiteral("DSCF2.dng written"));
        QVERIFY(!list.data(list.index(2, 0), Qt::ToolTipRole).toString().contains("Reason"));
        // Only the two accepted reports on row 2 emitted dataChanged, one each.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list.data(list.index(2, 2)).toString(), QStringLiteral("DSCF2.dng written"));

        // A hint 1 wide leaves the processing cells without a size hint, while a hint 240 wide
        // gives them one.
        list.setProcessingColumnSizeHint(QSize(1, 20));
        QVERIFY(!list.data(list.index(2, 2), Qt::SizeHintRole).isValid());
        list.setProcessingColumnSizeHint(QSize(240, 20));
        // The done width defaults to the hint's width and takes a narrower value when one is
        // passed with it. It is capped at the hint's width, so passing 300 gives 240.
        QCOMPARE(list.processingColumnDoneWidth(), 240);
        list.setProcessingColumnSizeHint(QSize(240, 20), 150);
        QCOMPARE(list.processingColumnDoneWidth(), 150);
        list.setProcessingColumnSizeHint(QSize(240, 20), 300); // never wider than the hint
        QCOMPARE(list.processingColumnDoneWidth(), 240);
        QCOMPARE(list.data(list.index(2, 2), Qt::SizeHintRole).toSize(), QSize(240, 20));
        // The hint applies to the processing column of every row, selectable or not, and to no
        // other column.
        QCOMPARE(list.data(list.index(1, 2), Qt::SizeHintRole).toSize(), QSize(240, 20));
        QVERIFY(!list.data(list.index(2, 1), Qt::SizeHintRole).isValid());

        list.clearProcessingTexts();
        // Clearing emits one dataChanged covering the whole table, from cell 0, 0 to cell 5, 5. A
        // selectable row then shows an empty but valid text.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(2).at(0).value<QModelIndex>(), list.index(0, 0));
        QCOMPARE(changed.at(2).at(1).value<QModelIndex>(), list.index(5, 5));
        QCOMPARE(list.data(list.index(2, 2)).toString(), QString());
        QVERIFY(list.data(list.index(2, 2)).isValid());
    }

    // Every cell of a row has the same tooltip: the file's name (which the column may cut) and
    // folder, so that rows of one name from two folders can be told apart, the whole processing
    // text once there is one, why it failed, the older DNG it replaced, and why the analysis
    // could not read the file. Names that look like markup are shown as they are; a long name
    // gets places to break, so that the tooltip wraps.
    void toolTips_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("processingText"); // set before reading; null: none
        QTest::addColumn<QString>("reason");         // the failure's reason given with it
        QTest::addColumn<QString>("replaced");       // the older DNG the row replaced
        QTest::addColumn<QString>("expected");

        const QString native = QDir::toNativeSeparators(QStringLiteral("/in/x"));
        // Builds the opening shared by every expected tooltip: the file name, then the folder
        // prefix in native separators.
        const auto start = [&native](const QString& name) {
            return "<p>File: " + name + "<br>Folder: " + native;
        };
        const QString img = start(QStringLiteral("IMG.CR2"));
        const QString note = QStringLiteral(
            "Done: IMG-(1).dng (renamed: another file of this batch is also named IMG.dng)");
        // Rows 0 and 1 share a file name, so their tooltips differ only in the folder.
        QTest::newRow("before a conversion") << 0 << QString() << "" << "" << img + "/a</p>";
        QTest::newRow("same name, other folder")
            << 1 << QString() << "" << "" << img + "/b</p>";
        // The whole processing text follows the folder, however long it is.
        QTest::newRow("with the rename note")
            << 1 << note << "" << "" << img + "/b<br>Processing status: " + note + "</p>";
        // Row 2's folder, <b>&c, appears escaped as HTML entities, and the next rows show the same
        // for a processing text and a reason.
        QTest::newRow("markup in the folder") << 2 << QString() << "" << ""
                                              << img + "/&lt;b&gt;&amp;c</p>";
        QTest::newRow("markup in the text")
            << 2 << "Could not write <i>.dng" << "" << "" << img +
                   "/&lt;b&gt;&amp;c<br>Processing status: Could not write &lt;i&gt;.dng</p>";
        // Row 3 is StatusNoMosaic and not selectable, so its processing text and its replaced name
        // are ignored, leaving the bare file and folder.
        QTest::newRow("not convertible: no processing text")
            << 3 << "ignored" << "" << "" << start("z.CR2") + "/a</p>";
        QTest::newRow("write failure with its reason")
            << 0 << "Could not write IMG.dng" << "no space left on the disk" << ""
            << img +
                   "/a<br>Processing status: Could not write IMG.dng<br>Reason: no space left on "
                   "the disk</p>";
        QTest::newRow("markup in the reason")
            << 0 << "Could not decode IMG.CR2" << "<b>" << ""
            << img + "/a<br>Processing status: Could not decode IMG.CR2<br>Reason: &lt;b&gt;</p>";
        // Row 4's failure reason, stored with its error status, appears as the read-failure line.
        // Because the row has no processing text, there is no status line.
        QTest::newRow("analysis failure")
            << 4 << QString() << "" << ""
            << start("bad.CR2") + "/a<br>Could not be read: TIFF: directory loop at offset 8</p>";
        // The replaced DNG name follows the processing status as a line of its own.
        QTest::newRow("an older DNG replaced")
            << 0 << "Done: IMG.dng" << "" << "IMG.dng"
            << img + "/a<br>Processing status: Done: IMG.dng<br>Replaced an older DNG: IMG.dng</p>";
        QTest::newRow("replaced, not convertible") << 3 << "ignored" << "" << "z.dng"
                                                   << start("z.CR2") + "/a</p>";
        // 45 letters, then separators: breaks after the 40th letter and after each separator.
        const QString letters = QString(45, QLatin1Char('n'));
        const QChar zw(0x200B);
        // The expected name is traced as the first 40 letters, a break, the last five letters, the
        // underscore, a break, "1.", a break, and then CR2.
        QTest::newRow("a long name breaks")
            << 5 << QString() << "" << ""
            << "<p>File: " + letters.left(40) + zw + letters.mid(40) + "_" + zw + "1." + zw +
                   "CR2<br>Folder: " + native + "/a</p>";
    }

    void toolTips() {
        QFETCH(int, row);
        QFETCH(QString, processingText);
        QFETCH(QString, reason);
        QFETCH(QString, replaced);
        QFETCH(QString, expected);
        Orvane_FilesList list;
        // Six paths for rows 0 to 5: the third has markup characters in its folder, and the last
        // holds the 45-letter name.
        list.setFileList({"/in/x/a/IMG.CR2", "/in/x/b/IMG.CR2", "/in/x/<b>&c/IMG.CR2",
                          "/in/x/a/z.CR2", "/in/x/a/bad.CR2",
                          "/in/x/a/" + QString(45, QLatin1Char('n')) + "_1.CR2"});
        for (int r = 0; r < 3; ++r)
            classify(list, r, StatusBayer);
        classify(list, 3, StatusNoMosaic);
        // classify cannot set a failure reason, so the record is edited here and passed to
        // updateItem directly.
        ORV_data_item unreadable = list.itemList().at(4);
        unreadable.status = StatusError;
        unreadable.failureReason = QStringLiteral("TIFF: directory loop at offset 8");
        list.updateItem(unreadable);
        list.updateSelectable();
        // In a data row, a null text means no processing report and an empty reason means none is
        // given.
        if (!processingText.isNull())
            list.setProcessingText(row, processingText, reason);
        if (!replaced.isEmpty())
            list.noteReplacedOutput(row, replaced);
        // Every column must give the same tooltip.
        for (int column = 0; column < list.columnCount(); ++column)
            QCOMPARE(list.data(list.index(row, column), Qt::ToolTipRole).toString(), expected);
        // A new batch forgets what the last one replaced.
        list.clearProcessingTexts();
        // Clearing the texts also forgets the noted replaced output.
        QVERIFY(!list.data(list.index(row, 0), Qt::ToolTipRole).toString().contains("Replaced"));
    }

    void shotDates() {
        Orvane_FilesList list;
        fillMixed(list);
        QCOMPARE(list.shotDate(0), kShot);
        QVERIFY(list.shotDate(2).isNull());
        // Indices outside the rows give a null date.
        QVERIFY(list.shotDate(-1).isNull());
        QVERIFY(list.shotDate(6).isNull());
    }

    void newAnalysisForgetsRows() {
        Orvane_FilesList list;
        fillMixed(list);
        list.selectDeselectAll(true);
        list.setProcessingText(0, QStringLiteral("done"));
        list.setProcessingColumnSizeHint(QSize(300, 22));
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy all(&list, &Orvane_FilesList::ev_allGroupCheckChanged);

        // A new list resets the model once and signals ev_allGroupCheckChanged once. Ticks,
        // selectability, jobs and texts are gone, but the processing size hint set earlier stays.
        list.setFileList({"/in/a/DSC0.ARW", "/in/b/IMG1.CR2"});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(all.count(), 1);
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.checkedCount(), 0);
        QCOMPARE(list.selectableCount(), 0);
        QVERIFY(list.checkedJobs().isEmpty());
        QVERIFY(!list.data(list.index(0, 2)).isValid());
        QVERIFY(!list.data(list.index(0, 0), Qt::CheckStateRole).isValid());
        QCOMPARE(list.processingColumnSizeHint(), QSize(300, 22));

        classify(list, 0, StatusBayer);
        list.updateSelectable();
        // Once row 0 is reclassified and selectable again, it shows an empty text, because the
        // earlier "done" text did not survive the new list.
        QCOMPARE(list.data(list.index(0, 2)).toString(), QString());
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot. The
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFilesList)
#include "test_files_list.moc"
