#include "file_filter.h"

#include "files_list.h"
#include "records.h"

Orvane_FileFilter::Orvane_FileFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void Orvane_FileFilter::setFilterMode(int mode) {
    if (m_filterMode == mode)
        return;
    m_filterMode = mode;
    invalidate();
}

void Orvane_FileFilter::setShowProcessingColumn(int on) {
    if (m_showProcessingColumn == on)
        return;
    m_showProcessingColumn = on;
    invalidate();
}

bool Orvane_FileFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_filterMode == 0)
        return true;
    // The files list answers the analyze status for column 3 under any user role.
    const QModelIndex statusIndex =
        sourceModel()->index(sourceRow, Orvane_FilesList::ColumnAnalyzeStatus, sourceParent);
    const int status = sourceModel()->data(statusIndex, Qt::UserRole).toInt();
    // Rows still being analysed stay visible until their result decides.
    if (status == StatusPending)
        return true;
    return m_filterMode == 1 && (status == StatusBayer || status == StatusXTrans);
}

bool Orvane_FileFilter::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const {
    return !(sourceColumn == Orvane_FilesList::ColumnProcessing && m_showProcessingColumn == 0);
}
