#pragma once
// The proxy between the files list and the analyze window's table: filters rows by analyze
// status and hides the processing-status column until a conversion shows it.
// GUI thread only; a Qt child of the analyze window.

#include <QSortFilterProxyModel>

class Orvane_FileFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit Orvane_FileFilter(QObject* parent = nullptr);

    // 0: every row; 1: rows not classified yet and convertible rows; any other value: rows not
    // classified yet. Re-filters only when the mode changes.
    void setFilterMode(int mode);
    int filterMode() const { return m_filterMode; }
    // Non-zero shows column 2 (processing status). Re-filters only when the flag changes.
    void setShowProcessingColumn(int on);
    int showProcessingColumn() const { return m_showProcessingColumn; }

    // Public so that the analyze window can ask whether a source row is shown before it scrolls.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    int m_filterMode = 0;
    int m_showProcessingColumn = 0;
};
