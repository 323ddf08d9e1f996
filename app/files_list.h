#pragma once
// The item model behind the analyze window's table: one row per input file with its check box,
// name, processing status, analyze status, camera and shot date; knows the convertible
// (selectable) and ticked (checked) rows and turns them into job lists.
// GUI thread only; the main window owns one instance for the whole run.

#include "cell_elision.h"
#include "records.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVector>

class Orvane_FilesList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Column : int {
        ColumnCheck = 0,
        ColumnFileName = 1,
        ColumnProcessing = 2,
        ColumnAnalyzeStatus = 3,
        ColumnCamera = 4,
        ColumnShotDate = 5,
        ColumnCount = 6
    };
    // Where the file (or folder) name sits in a cell's text (a NameSpan): the whole text of a
    // file-name cell, the name in a processing status (an empty span: the status names no
    // file). A cell too narrow for its text is cut once, inside that name, keeping what stands
    // around it, and a status without a name at its end (cell_elision.h).
    static constexpr int NameSpanRole = Qt::UserRole + 1;

    explicit Orvane_FilesList(QObject* parent = nullptr);
    ~Orvane_FilesList() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A check-state call on column 0 of a selectable row toggles its tick, whatever the value.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Resets the model to one unclassified row per path, under a new generation number that
    // every row, item and job of the list carries; keeps the column-2 size hint.
    void setFileList(const QStringList& paths);
    // The generation of the current list; 0 before the first list.
    int generation() const { return m_generation; }
    // Stores a classified record in the row of its index; other indices, and records of an
    // older list, are ignored.
    void updateItem(ORV_data_item item);
    // While deferred, updateItem only notes the row; flushRowUpdates reports the noted rows as
    // ranges of adjacent rows, so that views re-filter and repaint many rows at once, and
    // returns the reported rows in ascending order, each once. Turning deferral off flushes.
    void setDeferRowUpdates(bool on);
    QVector<int> flushRowUpdates();
    // Rows with analyze status 6 or 7 become selectable; ticks are kept.
    void updateSelectable();
    void refreshSelectableSpan();
    // One job per selectable (checked) row, in row order.
    QList<ORV_job_item> selectableJobs() const;
    QList<ORV_job_item> checkedJobs() const;
    // Column-2 text of a selectable row, why it failed when reason is not empty (shown in the
    // row's tooltip only) and where the text names the file; ignored for other rows.
    void setProcessingText(int row, const QString& text, const QString& reason = QString(),
                           NameSpan name = NameSpan());
    // The row's conversion replaced an existing DNG of that name (its tooltip says so until the
    // next batch); ignored for rows that are not selectable.
    void noteReplacedOutput(int row, const QString& replacedName);
    void clearProcessingTexts();
    // The column-2 size hint: room for every text a row of the batch can show; and the width
    // the text of a written row ("Done: NAME") needs (the hint's width when not given), down to
    // which the column gives way before the file names do.
    void setProcessingColumnSizeHint(const QSize& size, int doneWidth = -1);
    QSize processingColumnSizeHint() const { return m_processingColumnSizeHint; }
    int processingColumnDoneWidth() const { return m_processingColumnDoneWidth; }
    // The row's shot date; a null date for a row that does not exist.
    QDateTime shotDate(int row) const;
    QList<ORV_data_item> itemList() const;
    int checkedCount() const;
    int selectableCount() const;

    // Header texts by column and column-3 texts by analyze status.
    static const QMap<int, QString>& columnTitles();
    static const QMap<int, QString>& analyzeStatusTexts();

signals:
    void ev_groupCheckChanged(int row, bool checked);
    void ev_allGroupCheckChanged();

public slots:
    // Ticks every selectable row, or clears every tick; emits no signal.
    void selectDeselectAll(bool on);

private:
    bool isSelectable(int row) const;
    // Every cell's tooltip: the file's name and folder; once a conversion has written one, the
    // whole processing-status text, which the column may be too narrow to show, its reason and
    // the older DNG it replaced; for a file the analysis could not read, why.
    QString toolTip(int row) const;
    void refreshRow(int row);
    void refreshAll();

    bool m_deferRowUpdates = false;
    QVector<int> m_pendingRows;
    QSize m_processingColumnSizeHint;
    int m_processingColumnDoneWidth = -1;
    int m_generation = 0;
    QVector<ORV_data_item> m_items;
    QSet<int> m_checkedRows;
    QSet<int> m_selectableRows;
    QMap<int, QString> m_processingText;
    // Where each processing text names its file, for the rows whose text names one.
    QMap<int, NameSpan> m_processingNameSpan;
    // Why the row's last processing step failed; only rows whose status text is a failure.
    QMap<int, QString> m_processingReason;
    // The name of the existing DNG a row's conversion replaced, by row, for this batch.
    QMap<int, QString> m_replacedOutput;
};
