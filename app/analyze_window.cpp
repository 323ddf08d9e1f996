#include "analyze_window.h"

#include "cell_elision.h"
#include "file_filter.h"
#include "files_list.h"
#include "header.h"
#include "progress_text_bar.h"
#include "window_frame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

const QString kPause = QStringLiteral("Pause");
const QString kPausing = QStringLiteral("Pausing");
const QString kResume = QStringLiteral("Resume");
const QString kResuming = QStringLiteral("Resuming");
const QString kStop = QStringLiteral("Stop");
const QString kStopped = QStringLiteral("Stopped");

// Draws every cell's text on one line. A file name, and a processing status around the name it
// holds, is cut once inside the name (cell_elision.h) and handed to the style as it is to be
// drawn, so that the style does not cut it again; other texts keep the view's cut in the middle.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QVariant span = index.data(Orvane_FilesList::NameSpanRole);
        if ((cell.features & QStyleOptionViewItem::HasDisplay) && span.canConvert<NameSpan>()) {
            // The room the style leaves the text: its text rectangle less its text margins.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const int room =
                style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).width() - 2 * margin;
            cell.text = elideCellText(cell.text, span.value<NameSpan>(), cell.fontMetrics, room);
            cell.textElideMode = Qt::ElideNone;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // A wrapped text would be cut at a blank onto a second line the row has no room for.
        option->features &= ~QStyleOptionViewItem::WrapText;
    }
};

// Qt bounds a header's default section size by its minimum section size, which follows the
// header's own font (its widest glyph for columns, its line height for rows). The check column
// and the rows are sized from the table font instead, so the minimum may have to come down.
void setDefaultSectionSizeExactly(QHeaderView* header, int size) {
    if (header->minimumSectionSize() > size)
        header->setMinimumSectionSize(size);
    header->setDefaultSectionSize(size);
}

} // namespace

Orvane_AnalyzeWindow::Orvane_AnalyzeWindow(QWidget* parent) : QDialog(parent) {
    setModal(true);
    m_mainLayout = new QVBoxLayout(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Filter row, in the smaller text size.
    m_filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("Filter:"));
    filterLabel->setProperty("smallfont", true);
    m_filterRow->addWidget(filterLabel, 0, Qt::AlignRight);
    m_filterCombo = new QComboBox;
    m_filterCombo->addItems(
        {QStringLiteral("All files"), QStringLiteral("Bayer-mosaic and X-Trans only")});
    m_filterCombo->setProperty("smallfont", true);
    m_filterRow->addWidget(m_filterCombo, 0, Qt::AlignLeft);
    m_mainLayout->addLayout(m_filterRow);
    connect(m_filterCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(filterModeChanged()));

    // The files table; rows are never sorted, so the model's order is the view's order.
    m_table = new QTableView;
    m_mainLayout->addWidget(m_table, 0, Qt::AlignTop | Qt::AlignCenter);
    m_header = new Orvane_Header(Qt::Horizontal, m_table);
    m_table->setHorizontalHeader(m_header);
    m_table->setTextElideMode(Qt::ElideMiddle);
    // One line per row: each cell's text is cut once, where it does not fit.
    m_table->setWordWrap(false);
    m_table->setItemDelegate(new CellDelegate(m_table));
    connect(m_header, &Orvane_Header::ev_StateChanged, this, &Orvane_AnalyzeWindow::selectAllClicked);
    m_proxy = new Orvane_FileFilter(this);
    m_table->setAlternatingRowColors(true);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Metadata progress, nearly the whole row wide up to its maximum width.
    m_progressRow = new QHBoxLayout;
    m_progressRow->setAlignment(Qt::AlignCenter);
    m_progressRow->addStretch(5);
    m_metadataBar = new ProgressTextBar;
    m_progressRow->addWidget(m_metadataBar, 132);
    m_metadataBar->setFormat(QStringLiteral("Reading metadata: %p%"));
    m_metadataBar->hide();
    m_metadataBar->setOrientation(Qt::Horizontal);
    m_progressRow->addStretch(5);
    m_mainLayout->addLayout(m_progressRow);

    // Result line: the summary of an analysis or the counters of a conversion.
    m_resultRow = new QHBoxLayout;
    m_resultRow->setAlignment(Qt::AlignCenter);
    m_resultRow->addStretch(10);
    m_resultLine = new QLabel;
    m_resultRow->addWidget(m_resultLine);
    m_resultRow->addStretch(10);
    m_mainLayout->addLayout(m_resultRow);
    m_mainLayout->addStretch(5);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(5);
    m_pauseButton = new QPushButton(kPause);
    m_pauseButton->hide();
    m_convertAllButton = new QPushButton(QStringLiteral("Convert All"));
    m_convertSelectedButton = new QPushButton(QStringLiteral("Convert Selected"));
    m_convertAllButton->setEnabled(false);
    m_convertSelectedButton->setEnabled(false);
    m_closeButton = new QPushButton(QStringLiteral("Close"));
    m_buttonRow->addWidget(m_pauseButton, 0, Qt::AlignCenter);
    m_buttonRow->addWidget(m_convertAllButton, 0, Qt::AlignCenter);
    m_buttonRow->addWidget(m_convertSelectedButton, 0, Qt::AlignCenter);
    m_buttonRow->addStretch(5);
    m_buttonRow->addWidget(m_closeButton, 0, Qt::AlignCenter);
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    connect(m_convertAllButton, &QAbstractButton::clicked, this, &Orvane_AnalyzeWindow::runProcessAll);
    connect(m_convertSelectedButton, &QAbstractButton::clicked, this,
            &Orvane_AnalyzeWindow::runProcessSelected);
    connect(m_pauseButton, &QAbstractButton::clicked, this, &Orvane_AnalyzeWindow::pauseResumePressed);
    m_mainLayout->addLayout(m_buttonRow);

    m_passTimer = new QTimer(this);
    m_passTimer->setInterval(kPassRefreshMs);
    connect(m_passTimer, &QTimer::timeout, this, &Orvane_AnalyzeWindow::applyPassRefresh);
    keepFrameOnScreenWhenFramed(this);
}

Orvane_AnalyzeWindow::~Orvane_AnalyzeWindow() = default;

Orvane_FilesList* Orvane_AnalyzeWindow::filesList() const {
    return qobject_cast<Orvane_FilesList*>(m_proxy->sourceModel());
}

void Orvane_AnalyzeWindow::setFilesModel(Orvane_FilesList* list) {
    if (Orvane_FilesList* previous = filesList()) {
        disconnect(previous, &Orvane_FilesList::ev_groupCheckChanged, this,
                   &Orvane_AnalyzeWindow::groupSelectionChanged);
        disconnect(previous, &Orvane_FilesList::ev_allGroupCheckChanged, this,
                   &Orvane_AnalyzeWindow::deselectAllCalled);
    }
    m_proxy->setSourceModel(list);
    // Rows re-filter whenever the list reports changed data (a row's status arrives).
    m_proxy->setDynamicSortFilter(true);
    m_table->setModel(m_proxy);
    connect(list, &Orvane_FilesList::ev_groupCheckChanged, this,
            &Orvane_AnalyzeWindow::groupSelectionChanged);
    connect(list, &Orvane_FilesList::ev_allGroupCheckChanged, this,
            &Orvane_AnalyzeWindow::deselectAllCalled);
}

void Orvane_AnalyzeWindow::setupTable(int size) {
    const QFontMetrics metrics(QFont(QStringLiteral("Tahoma"), size));
    if (QAbstractItemModel* model = m_table->model())
        m_table->scrollTo(model->index(0, 0), QAbstractItemView::EnsureVisible);
    m_header->setChecked(false);

    // The check column is as wide as three letters; wider ones at the small sizes, where
    // the check box would not fit into "III".
    QHeaderView* columns = m_table->horizontalHeader();
    if (columns->count() > 0)
        columns->setSectionResizeMode(0, QHeaderView::Fixed);
    setDefaultSectionSizeExactly(
        columns, metrics.horizontalAdvance(size > 12 ? QStringLiteral("III") : QStringLiteral("WWI")));
    // The other columns start at their titles' widths and grow as the pass measures the
    // classified rows; a column that followed its contents would measure a thousand rows on
    // every layout of the table.
    m_contentWidths.fill(0, Orvane_FilesList::ColumnCount);
    m_contentWidthsValid = false;
    applyContentWidths();

    QHeaderView* rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    setDefaultSectionSizeExactly(rows, metrics.height() * 6 / 5 + 2);

    m_metadataBar->setValue(0);
}

void Orvane_AnalyzeWindow::markStartTime() {
    startTime = QDateTime::currentDateTime();
}

QString Orvane_AnalyzeWindow::elapsedText(const QDateTime& now) const {
    const qint64 ms = startTime.isNull() ? 0 : startTime.msecsTo(now);
    // Single precision on purpose: 1005 ms read 1.00 sec, as the program has always shown.
    const float seconds = float(ms) * 0.001f;
    int decimals = 0;
    if (ms < 1000)
        decimals = 3;
    else if (ms < 10000)
        decimals = 2;
    else if (ms < 100000)
        decimals = 1;
    return QStringLiteral("%1 sec").arg(double(seconds), 0, 'f', decimals);
}

void Orvane_AnalyzeWindow::setConvertEnabled(bool on) {
    m_convertAllButton->setEnabled(on);
    if (!on) {
        m_convertSelectedButton->setEnabled(false);
    } else if (Orvane_FilesList* list = filesList()) {
        m_convertSelectedButton->setEnabled(list->checkedCount() != 0);
    }
}

void Orvane_AnalyzeWindow::setPauseButtonState(bool visible, bool running) {
    m_pauseButton->setVisible(visible);
    m_pauseButton->setEnabled(true);
    if (stopMode)
        m_pauseButton->setText(running ? kStop : kStopped);
    else
        m_pauseButton->setText(running ? kPause : kResume);
}

void Orvane_AnalyzeWindow::showMetadataProgress(int value, int maximum) {
    if (m_metadataBar->isHidden()) {
        m_metadataBar->setMaximum(maximum);
        m_metadataBar->show();
        m_metadataBar->setMaximumWidth(width() / 2);
    }
    if (m_passRefresh)
        m_pendingProgress = std::max(m_pendingProgress, value);
    else
        applyMetadataProgress(value);
}

void Orvane_AnalyzeWindow::applyMetadataProgress(int value) {
    // A changed percentage repaints the bar at once, so it is set only when it grows.
    if (m_metadataBar->value() < value)
        m_metadataBar->setValue(value);
}

void Orvane_AnalyzeWindow::setColumnsFollowContents(bool on) {
    QHeaderView* columns = m_table->horizontalHeader();
    const int columnCount = m_table->model() ? m_table->model()->columnCount() : 0;
    for (int section = 1; section < columnCount && section < columns->count(); ++section)
        columns->setSectionResizeMode(section, on ? QHeaderView::ResizeToContents
                                                  : QHeaderView::Interactive);
}

void Orvane_AnalyzeWindow::beginPassRefresh() {
    m_pendingProgress = -1;
    m_pendingScrollRow = -1;
    if (Orvane_FilesList* list = filesList())
        list->setDeferRowUpdates(true);
    // A column that follows its contents is measured again after every changed row; during the
    // pass the timer fits the columns instead.
    setColumnsFollowContents(false);
    m_passRefresh = true;
    m_passTimer->start();
}

void Orvane_AnalyzeWindow::applyPassRefresh() {
    // Only the rows classified since the last refresh are measured: a column fitted by Qt
    // re-measures up to a thousand rows each time, far too long for the GUI thread.
    if (Orvane_FilesList* list = filesList())
        measureRows(list->flushRowUpdates());
    if (m_pendingProgress >= 0)
        applyMetadataProgress(m_pendingProgress);
    if (m_pendingScrollRow >= 0)
        applySourceRowScroll(m_pendingScrollRow);
    m_pendingProgress = -1;
    m_pendingScrollRow = -1;
    applyContentWidths();
}

void Orvane_AnalyzeWindow::endPassRefresh() {
    if (!m_passRefresh)
        return;
    m_passTimer->stop();
    applyPassRefresh();
    m_passRefresh = false;
    if (Orvane_FilesList* list = filesList())
        list->setDeferRowUpdates(false);
    // The columns keep the widths measured over every row; they stay interactive, as a
    // column that follows its contents would measure rows again after every changed row.
    m_contentWidthsValid = true;
}

int Orvane_AnalyzeWindow::sectionOf(int listColumn) const {
    const bool processingShown = m_proxy->showProcessingColumn() != 0;
    if (listColumn == Orvane_FilesList::ColumnProcessing)
        return processingShown ? listColumn : -1;
    return listColumn > Orvane_FilesList::ColumnProcessing && !processingShown ? listColumn - 1
                                                                               : listColumn;
}

void Orvane_AnalyzeWindow::measureRows(const QVector<int>& rows) {
    Orvane_FilesList* list = filesList();
    if (!list || rows.isEmpty())
        return;
    if (m_contentWidths.size() != Orvane_FilesList::ColumnCount)
        m_contentWidths.fill(0, Orvane_FilesList::ColumnCount);
    // The options a table view gives its delegate, without a cell rectangle.
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.state &= ~QStyle::State_MouseOver;
    option.font = m_table->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = m_table->iconSize().isValid()
                                ? m_table->iconSize()
                                : QSize(m_table->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_table),
                                        m_table->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_table));
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = m_table->textElideMode();
    option.showDecorationSelected = true;
    option.widget = m_table;
    QAbstractItemDelegate* delegate = m_table->itemDelegate();
    for (int row : rows)
        for (int column = Orvane_FilesList::ColumnFileName; column < Orvane_FilesList::ColumnCount;
             ++column) {
            // The processing column's width comes from the batch's hint.
            if (column == Orvane_FilesList::ColumnProcessing)
                continue;
            const int width = delegate->sizeHint(option, list->index(row, column)).width();
            m_contentWidths[column] = std::max(m_contentWidths[column], width);
        }
}

void Orvane_AnalyzeWindow::applyContentWidths() {
    QHeaderView* columns = m_table->horizontalHeader();
    const int grid = m_table->showGrid() ? 1 : 0;
    for (int column = Orvane_FilesList::ColumnFileName; column < m_contentWidths.size(); ++column) {
        const int section = sectionOf(column);
        if (column == Orvane_FilesList::ColumnProcessing || section < 0 || section >= columns->count())
            continue;
        columns->setSectionResizeMode(section, QHeaderView::Interactive);
        const int width = std::max(m_contentWidths.at(column) + grid, columns->sectionSizeHint(section));
        if (columns->sectionSize(section) != width)
            columns->resizeSection(section, width);
    }
}

void Orvane_AnalyzeWindow::showProcessingColumn(bool on) {
    m_proxy->setShowProcessingColumn(on ? 1 : 0);
    Orvane_FilesList* list = filesList();
    const int hint = list ? list->processingColumnSizeHint().width() : 0;
    if (m_contentWidthsValid && (!on || hint > 1)) {
        applyContentWidths();
        if (on) {
            QHeaderView* columns = m_table->horizontalHeader();
            const int section = sectionOf(Orvane_FilesList::ColumnProcessing);
            columns->setSectionResizeMode(section, QHeaderView::Interactive);
            columns->resizeSection(section, std::max(hint + (m_table->showGrid() ? 1 : 0),
                                                     columns->sectionSizeHint(section)));
        }
    } else if (on) {
        m_table->resizeColumnsToContents();
    }
    if (on) {
        widenToTable();
        narrowProcessingColumnToWindow();
    }
}

void Orvane_AnalyzeWindow::narrowProcessingColumnToWindow() {
    const int section = sectionOf(Orvane_FilesList::ColumnProcessing);
    if (!isVisible() || section < 0)
        return;
    // The table takes its width from the window now, not at the next layout pass.
    m_mainLayout->activate();
    QHeaderView* columns = m_table->horizontalHeader();
    int excess = columns->length() - m_table->viewport()->width();
    const auto narrow = [&](int target, int floor) {
        const int gives = std::min(excess, columns->sectionSize(target) - floor);
        if (gives <= 0)
            return;
        columns->setSectionResizeMode(target, QHeaderView::Interactive);
        columns->resizeSection(target, columns->sectionSize(target) - gives);
        excess -= gives;
    };
    if (excess <= 0)
        return;
    // Every column first keeps the room its texts need: the status column gives up the room
    // it holds for the longer step and failure texts, down to the width of the "Done: NAME"
    // texts that the converted rows keep.
    Orvane_FilesList* list = filesList();
    const int grid = m_table->showGrid() ? 1 : 0;
    const int statusFloor = columns->sectionSizeHint(section);
    if (list && list->processingColumnDoneWidth() > 1)
        narrow(section, std::max(statusFloor, list->processingColumnDoneWidth() + grid));
    if (excess <= 0)
        return;
    // Then a long file name gives way, down to a few words: its cell is cut in the middle and
    // the row's tooltip names it whole, while the status keeps the width of its "Done" texts.
    const int name = sectionOf(Orvane_FilesList::ColumnFileName);
    narrow(name, std::max(columns->sectionSizeHint(name),
                          m_table->fontMetrics().averageCharWidth() * kFileNameFloorChars));
    if (excess <= 0)
        return;
    narrow(section, statusFloor);
}

void Orvane_AnalyzeWindow::widenToTable() {
    // The table follows its contents, so the layout's hint is the width at which every column
    // shows; the window takes it up to the screen's free width, moving left where it would
    // otherwise leave the screen.
    const int wanted = sizeHint().width();
    if (!isVisible() || wanted <= width())
        return;
    const QScreen* place = screen();
    if (!place)
        return;
    const QRect free = place->availableGeometry();
    const QMargins margins = frameMarginsOf(this);
    const int frameExtra = margins.left() + margins.right();
    const int newWidth = std::min(wanted, free.width() - frameExtra);
    if (newWidth <= width())
        return;
    QRect frame = geometry().marginsAdded(margins);
    frame.setWidth(newWidth + frameExtra);
    if (frame.right() > free.right())
        frame.moveRight(free.right());
    if (frame.left() < free.left())
        frame.moveLeft(free.left());
    move(frame.topLeft());
    resize(newWidth, height());
}

void Orvane_AnalyzeWindow::showMetadataSummary(int files, int convertible) {
    m_metadataBar->setValue(0);
    m_metadataBar->hide();
    if (files <= 0) {
        m_resultLine->hide();
        return;
    }
    m_resultLine->setText(QStringLiteral("%1 files processed in %2, %3 Bayer-pattern RAW file%4 found")
                              .arg(files)
                              .arg(elapsedText(QDateTime::currentDateTime()))
                              .arg(convertible)
                              .arg(convertible == 1 ? QString() : QStringLiteral("s")));
    m_resultLine->show();
}

void Orvane_AnalyzeWindow::setResultMessage(QMap<ORV_Processing_Stats, int> cs) {
    const int processed = cs.value(StatsProcessed, 0);
    m_resultLine->setText(
        QStringLiteral("<b>Conversion finished</b>: %1 file%6 processed in %5, %2 written, "
                       "%3 skipped, %4 errors")
            .arg(processed)
            .arg(cs.value(StatsWritten, 0))
            .arg(cs.value(StatsSkipped, 0))
            .arg(cs.value(StatsErrors, 0))
            .arg(elapsedText(QDateTime::currentDateTime()))
            .arg(processed >= 2 ? QStringLiteral("s") : QString()));
    m_resultLine->show();
    repaint();
}

void Orvane_AnalyzeWindow::clearResult() {
    m_resultLine->setText(QString());
    repaint();
}

void Orvane_AnalyzeWindow::startConversion() {
    m_convertAllButton->setEnabled(false);
    m_convertSelectedButton->setEnabled(false);
    m_pauseButton->show();
    m_pauseButton->setEnabled(true);
    m_pauseButton->setText(stopMode ? kStop : kPause);
    m_resultLine->setText(QString());
    repaint();
    lastScrolledRow = 0;
}

void Orvane_AnalyzeWindow::runProcessAll() {
    startConversion();
    emit processAllPressed();
}

void Orvane_AnalyzeWindow::runProcessSelected() {
    startConversion();
    emit processSelectedPressed();
}

void Orvane_AnalyzeWindow::runProcessAllIfEnabled() {
    if (m_convertAllButton->isEnabled())
        runProcessAll();
}

void Orvane_AnalyzeWindow::pauseResumePressed() {
    // The button is disabled until the batch confirms the new state, so a second quick press
    // cannot send a second request.
    if (stopMode) {
        stopRequested = true;
        m_pauseButton->setText(kStopped);
        m_pauseButton->setEnabled(false);
    } else if (m_pauseButton->text() == kPause) {
        m_pauseButton->setText(kPausing);
        m_pauseButton->setEnabled(false);
        emit signalPause();
    } else if (m_pauseButton->text() == kResume) {
        m_pauseButton->setText(kResuming);
        m_pauseButton->setEnabled(false);
        emit signalResume();
    }
}

void Orvane_AnalyzeWindow::filterModeChanged() {
    m_proxy->setFilterMode(m_filterCombo->currentIndex());
}

void Orvane_AnalyzeWindow::setFilterIndex(int i) {
    m_filterCombo->blockSignals(true);
    m_filterCombo->setCurrentIndex(i);
    m_filterCombo->blockSignals(false);
    m_proxy->setFilterMode(i);
}

int Orvane_AnalyzeWindow::filterIndex() const {
    return m_filterCombo->currentIndex();
}

void Orvane_AnalyzeWindow::selectAllClicked(bool on) {
    if (Orvane_FilesList* list = filesList()) {
        list->selectDeselectAll(on);
        m_convertSelectedButton->setEnabled(on && m_convertAllButton->isEnabled());
    }
}

void Orvane_AnalyzeWindow::groupSelectionChanged(int, bool) {
    Orvane_FilesList* list = filesList();
    if (!list)
        return;
    m_convertSelectedButton->setEnabled(list->checkedCount() != 0 && m_convertAllButton->isEnabled());
    if (list->selectableCount() > 0)
        m_header->setChecked(list->checkedCount() == list->selectableCount());
}

void Orvane_AnalyzeWindow::deselectAllCalled() {
    m_convertSelectedButton->setEnabled(false);
}

void Orvane_AnalyzeWindow::scrollToSourceRow(int row) {
    if (m_passRefresh) {
        if (m_proxy->sourceModel() && m_proxy->filterAcceptsRow(row, QModelIndex()))
            m_pendingScrollRow = std::max(m_pendingScrollRow, row);
        return;
    }
    applySourceRowScroll(row);
}

void Orvane_AnalyzeWindow::applySourceRowScroll(int row) {
    Orvane_FilesList* list = filesList();
    if (!list || !m_proxy->filterAcceptsRow(row, QModelIndex()))
        return;
    const QModelIndex sourceIndex = list->index(row, 0);
    if (!sourceIndex.isValid())
        return;
    const QModelIndex proxyIndex = m_proxy->mapFromSource(sourceIndex);
    if (proxyIndex.row() > lastScrolledRow) {
        m_table->scrollTo(proxyIndex, QAbstractItemView::EnsureVisible);
        lastScrolledRow = proxyIndex.row();
    }
}

void Orvane_AnalyzeWindow::scrollToSourceIndex(const QModelIndex& index) {
    if (!index.isValid() || index.model() != m_proxy->sourceModel())
        return;
    // A row that the filter hides maps to row -1 and never scrolls.
    const QModelIndex proxyIndex = m_proxy->mapFromSource(index);
    if (lastScrolledRow < proxyIndex.row()) {
        m_table->scrollTo(proxyIndex, QAbstractItemView::EnsureVisible);
        lastScrolledRow = proxyIndex.row();
    }
}

void Orvane_AnalyzeWindow::resetScroll() {
    lastScrolledRow = 0;
    m_table->scrollTo(m_proxy->index(0, 0), QAbstractItemView::EnsureVisible);
}

void Orvane_AnalyzeWindow::closeEvent(QCloseEvent* event) {
    emit signalClosed(geometry());
    QDialog::closeEvent(event);
}

void Orvane_AnalyzeWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Orvane_AnalyzeWindow::showEvent(QShowEvent* event) {
    wasShown = true;
    QDialog::showEvent(event);
}
