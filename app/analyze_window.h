#pragma once
// The modal dialog that shows an analysis and the conversions after it: the filter choice, the
// files table, the metadata progress bar, one result line and the Pause (or Stop), Convert All,
// Convert Selected and Close buttons. GUI thread only; the main window is its Qt parent and
// drives it; it never talks to the workers itself.

#include "progress_codes.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QModelIndex>
#include <QRect>
#include <QVector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QVBoxLayout;
class Orvane_FileFilter;
class Orvane_FilesList;
class Orvane_Header;

class Orvane_AnalyzeWindow : public QDialog {
    Q_OBJECT
public:
    explicit Orvane_AnalyzeWindow(QWidget* parent = nullptr);
    ~Orvane_AnalyzeWindow() override;

    // Stop was pressed in stop mode; the single-worker batch reads it between jobs.
    bool stopRequested = false;
    // Set by the first show; the window settings keep geometry and filter only after it.
    bool wasShown = false;

    // Puts the files list behind the filter proxy and the proxy into the table.
    void setFilesModel(Orvane_FilesList* list);
    // Prepares the table for a new analysis drawn at the given base point size.
    void setupTable(int size);
    void markStartTime();
    // "%1 sec": the time since startTime, with fewer decimals as it grows.
    QString elapsedText(const QDateTime& now) const;
    void setConvertEnabled(bool on);
    void setPauseButtonState(bool visible, bool running);
    // The metadata bar appears on the first call and only ever grows.
    void showMetadataProgress(int value, int maximum);
    // During an analysis pass the window refreshes itself from a timer instead of for every
    // classified file: the files list's changed rows, the bar, the forward scroll and the fit of
    // the columns to their contents are applied every kPassRefreshMs. The end applies what is
    // still pending and fits the columns as before.
    static constexpr int kPassRefreshMs = 250;
    void beginPassRefresh();
    void endPassRefresh();
    bool passRefreshActive() const { return m_passRefresh; }
    void showMetadataSummary(int files, int convertible);
    // Forward-only scrolling: to a newly classified row, or to a row a conversion reports.
    void scrollToSourceRow(int row);
    void scrollToSourceIndex(const QModelIndex& index);
    void resetScroll();
    // Shows or hides the processing-status column and fits the columns to their contents
    // (after an analysis pass: to the widths the pass measured, and the processing column to
    // the batch's hint, so that nothing re-measures the rows). A shown column widens the
    // window, within the free area of its screen, until the table shows every column without
    // scrolling sideways; the window never narrows here. Where the screen is too narrow the
    // processing column first gives up the room it holds for step and failure texts (down to
    // the width of the "Done: NAME" texts of written rows), then the file-name column (down to kFileNameFloorChars
    // average characters), then the processing column (down to its title's width). A text
    // too long for its cell is cut once, inside the file name it holds, keeping the words
    // around it and the extension; the row's tooltip shows it whole.
    static constexpr int kFileNameFloorChars = 16;
    void showProcessingColumn(bool on);
    // Restores the filter choice; the mode follows i even when the combo has no entry i.
    void setFilterIndex(int i);
    int filterIndex() const;
    void runProcessAllIfEnabled();

    QTableView* table() const { return m_table; }
    Orvane_FileFilter* proxy() const { return m_proxy; }
    Orvane_Header* header() const { return m_header; }
    QComboBox* filterCombo() const { return m_filterCombo; }
    QProgressBar* metadataBar() const { return m_metadataBar; }
    QLabel* resultLine() const { return m_resultLine; }
    QPushButton* pauseButton() const { return m_pauseButton; }
    QPushButton* convertAllButton() const { return m_convertAllButton; }
    QPushButton* convertSelectedButton() const { return m_convertSelectedButton; }
    QPushButton* closeButton() const { return m_closeButton; }

    // The furthest proxy row the table was scrolled to during the current pass.
    int lastScrolledRow = 0;
    // Start of the current analysis or conversion.
    QDateTime startTime;
    // The Pause button acts as Stop (single-worker mode).
    bool stopMode = false;

signals:
    void processAllPressed();
    void processSelectedPressed();
    void signalPause();
    void signalResume();
    void signalClosed(QRect geometry);

public slots:
    void clearResult();
    // The result line of a finished conversion from its counters by category.
    void setResultMessage(QMap<ORV_Processing_Stats, int> cs);
    void runProcessAll();
    void runProcessSelected();
    void pauseResumePressed();
    void filterModeChanged();
    void selectAllClicked(bool on);
    void groupSelectionChanged(int row, bool checked);
    void deselectAllCalled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape closes the window as Close does, so that the main window keeps the rectangle
    // and clears the queue, instead of the dialog's plain reject, which only hides it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Orvane_FilesList* filesList() const;
    void startConversion();
    void applyPassRefresh();
    void setColumnsFollowContents(bool on);
    void applyMetadataProgress(int value);
    void applySourceRowScroll(int row);
    void widenToTable();
    // The table section that shows a files-list column; -1 while the column is hidden.
    int sectionOf(int listColumn) const;
    // Notes the widest cell of each column among rows (delegate size hints of the list's own
    // cells, filtered or not), so that each classified row is measured once.
    void measureRows(const QVector<int>& rows);
    // Sets every measured column to its widest cell (or its title), in interactive mode.
    void applyContentWidths();
    void narrowProcessingColumnToWindow();

    QTableView* m_table = nullptr;
    Orvane_FileFilter* m_proxy = nullptr;
    Orvane_Header* m_header = nullptr;
    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QHBoxLayout* m_progressRow = nullptr;
    QHBoxLayout* m_filterRow = nullptr;
    QHBoxLayout* m_resultRow = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_convertSelectedButton = nullptr;
    QPushButton* m_convertAllButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QComboBox* m_filterCombo = nullptr;
    QProgressBar* m_metadataBar = nullptr;
    QLabel* m_resultLine = nullptr;
    QTimer* m_passTimer = nullptr;
    bool m_passRefresh = false;
    // The furthest bar value and source row reported since the last refresh (-1: none).
    int m_pendingProgress = -1;
    int m_pendingScrollRow = -1;
    // Widest cell by files-list column among the rows measured since setupTable; valid once
    // an analysis pass has ended.
    QVector<int> m_contentWidths;
    bool m_contentWidthsValid = false;
};
