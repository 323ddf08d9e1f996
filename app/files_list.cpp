/*
 * A table model over a list of paths: setFileList builds one item per path and stamps it with a
 * new generation, and updateItem takes analysed items back, dropping any from an earlier list.
 * updateSelectable then marks the rows whose status is Bayer or X-Trans. Only those rows carry a
 * check box, a green background and the processing texts, which live in maps keyed by row. Every
 * change reaches views as dataChanged over whole rows, sent at once or, while deferred, queued and
 * sent by flushRowUpdates in merged runs.
 */
#include "files_list.h"

#include "output_naming.h"

#include <QColor>
#include <QDir>

#include <algorithm>

// Built once, on the first call; a column missing from the map gets no header text from
// headerData.
const QMap<int, QString>& Orvane_FilesList::columnTitles() {
    static const QMap<int, QString> titles = {
        {ColumnCheck, QString(QChar(0x2714))}, // heavy check mark
        {ColumnFileName, QStringLiteral("Filename")},
        {ColumnProcessing, QStringLiteral("Processing status")},
        {ColumnAnalyzeStatus, QStringLiteral("Analyze status")},
        {ColumnCamera, QStringLiteral("Camera (#)")},
        {ColumnShotDate, QStringLiteral("Shot Date")}};
    return titles;
}

// A status missing from the map shows as an empty string in the analyze column.
const QMap<int, QString>& Orvane_FilesList::analyzeStatusTexts() {
    static const QMap<int, QString> texts = {
        {StatusPending, QStringLiteral("Analyzing")},
        {StatusOpened, QStringLiteral("OK")},
        {StatusFilterNotPassed, QStringLiteral("Filter not passed")},
        {StatusNoMosaic, QStringLiteral("Not Bayer or X-Trans")},
        {StatusAlreadyConverted, QStringLiteral("Already Converted")},
        {StatusAlreadyMonochrome, QStringLiteral("Already Monochrome")},
        {StatusBayer, QStringLiteral("OK: Bayer mosaic")},
        {StatusXTrans, QStringLiteral("OK: X-Trans mosaic")},
        {StatusError, QStringLiteral("Error")}};
    return texts;
}

Orvane_FilesList::Orvane_FilesList(QObject* parent) : QAbstractListModel(parent) {}

Orvane_FilesList::~Orvane_FilesList() = default;

int Orvane_FilesList::rowCount(const QModelIndex&) const {
    return m_items.size();
}

int Orvane_FilesList::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

// Set by updateSelectable only; check state, background, processing text and name span all answer
// only for these rows.
bool Orvane_FilesList::isSelectable(int row) const {
    return m_selectableRows.contains(row);
}

// The role tests run in order: NameSpanRole is tested before the branch for roles from
// Qt::UserRole up, so it never falls into that branch.
QVariant Orvane_FilesList::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    // Also covers an invalid index, whose row is -1.
    if (row < 0 || row >= m_items.size())
        return QVariant();
    const int column = index.column();
    const ORV_data_item& item = m_items.at(row);

    // The processing status reads from its start, whatever the column's width; the other
    // columns are centred.
    if (role == Qt::TextAlignmentRole)
        return column == ColumnProcessing ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role == Qt::SizeHintRole) {
        // A width of 0 or 1, or the default invalid size, counts as unset and leaves the cell's
        // size to the view.
        if (column == ColumnProcessing && m_processingColumnSizeHint.width() > 1)
            return m_processingColumnSizeHint;
        return QVariant();
    }
    if (role == NameSpanRole) {
        // The span covers the whole file name, so the cell is cut inside the name and keeps its
        // extension.
        if (column == ColumnFileName)
            return QVariant::fromValue(NameSpan{0, int(item.fileName.size())});
        // A status without a name is cut at its end: it starts with what happened.
        if (column == ColumnProcessing && isSelectable(row))
            return QVariant::fromValue(m_processingNameSpan.value(row, NameSpan()));
        return QVariant();
    }
    // The filter proxy reads the analyze status from column 3 with any other user role.
    if (role >= Qt::UserRole) {
        // Other columns give no value for these roles, so only column 3 drives the filter.
        if (column == ColumnAnalyzeStatus)
            return int(item.status);
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
        case ColumnFileName:
            return item.fileName;
        case ColumnProcessing:
            if (!isSelectable(row))
                return QVariant();
            // A selectable row without a report yet shows an empty string rather than no value.
            return m_processingText.value(row, QString(""));
        case ColumnAnalyzeStatus:
            return analyzeStatusTexts().value(item.status, QString(""));
        case ColumnCamera:
            // Camera and date stay blank while the row is analysed and after a failed read.
            if (item.status == StatusPending || item.status == StatusError)
                return QVariant();
            if (!item.serial.isEmpty())
                return QStringLiteral("%1 %2 (%3)").arg(item.make, item.model, item.serial);
            return QStringLiteral("%1 %2").arg(item.make, item.model);
        case ColumnShotDate:
            if (item.status == StatusPending || item.status == StatusError)
                return QVariant();
            return item.shotDate.isNull()
                       ? QString("")
                       : item.shotDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole)
        return toolTip(row);
    if (role == Qt::CheckStateRole) {
        // Returned as an int, the form Qt accepts for a check state; rows that cannot be converted
        // have no check box.
        if (column == ColumnCheck && isSelectable(row))
            return int(m_checkedRows.contains(row) ? Qt::Checked : Qt::Unchecked);
        return QVariant();
    }
    if (role == Qt::BackgroundRole) {
        if (!isSelectable(row))
            return QVariant();
        // Light green, a little darker when ticked; odd rows lean a little towards blue so the
        // rows stay apart. The pattern follows the model's rows, not the filtered view's.
        const int odd = row % 2;
        // An odd ticked row gets (180, 255, 200); an even unticked one (230, 255, 230).
        if (m_checkedRows.contains(row))
            return QColor(180, 255, 180 + 20 * odd, 255);
        return QColor(230, 255, 230 + 10 * odd, 255);
    }
    return QVariant();
}

namespace {

// A word of a tooltip longer than this many characters gets places to break.
constexpr int kLongWord = 40;

bool isNameSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('_') ||
           c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Escaped text for a rich-text tooltip. Qt wraps a rich-text tooltip at a width of its own
// choosing, but only between words: a long name or path would run off the screen, so a word
// longer than kLongWord characters may break after its separators and, in a run without any,
// after every kLongWord characters (zero-width spaces, which draw nothing).
QString tipText(const QString& text) {
    // Room for about one inserted break per eight characters, so most texts need no regrowth.
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int wordStart = 0;
    const auto addWord = [&](int end) {
        const QStringRef word = text.midRef(wordStart, end - wordStart);
        // A word of up to 40 characters is copied as it is, separators and all.
        if (word.size() <= kLongWord) {
            out += word;
            return;
        }
        int run = 0;
        for (const QChar c : word) {
            out += c;
            // After each separator, and after 40 characters without one, a break is added and the
            // count starts again: a 45-character run gets one break after its 40th character.
            if (isNameSeparator(c) || ++run >= kLongWord) {
                out += QChar(0x200B);
                run = 0;
            }
        }
    };
    // Each whitespace character ends a word and is copied unchanged; two spaces in a row give an
    // empty word, which adds nothing.
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i).isSpace()) {
            addWord(i);
            out += text.at(i);
            wordStart = i + 1;
        }
    addWord(text.size());
    // Escaping comes last and touches only markup characters, so the inserted zero-width spaces
    // pass through it.
    return out.toHtmlEscaped();
}

} // namespace

QString Orvane_FilesList::toolTip(int row) const {
    // Rich text built from escaped parts: a file or folder name that looks like markup shows as
    // it is. Qt wraps it at a readable width; long names and paths break at their separators.
    const ORV_data_item& item = m_items.at(row);
    // Native separators: backslashes on Windows, as the user knows the path.
    const QString folder = QDir::toNativeSeparators(item.dirPath);
    QString text = QStringLiteral("<p>File: %1<br>Folder: %2")
                       .arg(tipText(item.fileName), tipText(folder));
    if (item.status == StatusError && !item.failureReason.isEmpty())
        text += QStringLiteral("<br>Could not be read: %1").arg(tipText(item.failureReason));
    // Processing, reason and replaced-output lines appear only for selectable rows, and the last
    // two only while a processing text is set.
    const QString processing = isSelectable(row) ? m_processingText.value(row) : QString();
    if (!processing.isEmpty())
        text += QStringLiteral("<br>Processing status: %1").arg(tipText(processing));
    const QString reason = isSelectable(row) ? m_processingReason.value(row) : QString();
    if (!processing.isEmpty() && !reason.isEmpty())
        text += QStringLiteral("<br>Reason: %1").arg(tipText(reason));
    const QString replaced = isSelectable(row) ? m_replacedOutput.value(row) : QString();
    if (!processing.isEmpty() && !replaced.isEmpty())
        text += QStringLiteral("<br>Replaced an older DNG: %1").arg(tipText(replaced));
    return text + QStringLiteral("</p>");
}

// The value is ignored: each call flips the tick, since remove returns false when the row was not
// ticked and it is then inserted.
bool Orvane_FilesList::setData(const QModelIndex& index, const QVariant&, int role) {
    if (role != Qt::CheckStateRole || index.column() != ColumnCheck || !isSelectable(index.row()))
        return false;
    const int row = index.row();
    if (!m_checkedRows.remove(row))
        m_checkedRows.insert(row);
    refreshRow(row);
    // Sends the row's new state after the views have been told.
    emit ev_groupCheckChanged(row, m_checkedRows.contains(row));
    return true;
}

QVariant Orvane_FilesList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto found = columnTitles().constFind(section);
        return found == columnTitles().constEnd() ? QVariant() : QVariant(*found);
    }
    if (orientation == Qt::Horizontal && section == ColumnCheck && role == Qt::SizeHintRole)
        return QSize(10, 10);
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags Orvane_FilesList::flags(const QModelIndex& index) const {
    // No cell is selectable: a row is chosen by its check box only.
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Editable and user-checkable on column 0 only, so a click reaches setData there and nowhere
    // else.
    if (index.column() == ColumnCheck)
        result |= Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
    return result;
}

// Each per-row map is cleared with the items, so no text or tick outlives its list; rows stay
// unselectable until updateSelectable runs.
void Orvane_FilesList::setFileList(const QStringList& paths) {
    beginResetModel();
    m_items.clear();
    m_selectableRows.clear();
    m_checkedRows.clear();
    m_processingText.clear();
    m_processingNameSpan.clear();
    m_processingReason.clear();
    m_replacedOutput.clear();
    m_pendingRows.clear();
    // A new generation lets updateItem refuse items that still come back from the previous list.
    ++m_generation;
    m_items.reserve(paths.size());
    for (const QString& path : paths) {
        ORV_data_item item;
        item.fullPath = path;
        PathParts parts = splitPath(path);
        item.fileName = std::move(parts.name);
        item.dirPath = std::move(parts.folder);
        const int dot = item.fileName.lastIndexOf(QLatin1Char('.'));
        // The text after the last dot: "a.tar.gz" gives "gz", a name without a dot gives an empty
        // suffix, "name." gives an empty one too.
        item.suffix = dot < 0 ? QString() : item.fileName.mid(dot + 1);
        item.generation = m_generation;
        m_items.append(item);
    }
    for (int row = 0; row < m_items.size(); ++row)
        m_items[row].index = row;
    endResetModel();
    // Sent after the reset, since every tick was cleared.
    emit ev_allGroupCheckChanged();
}

void Orvane_FilesList::updateItem(ORV_data_item item) {
    // A stale generation or an index outside the list is dropped silently; otherwise the whole
    // item replaces the row's, index and generation included.
    if (item.generation != m_generation || item.index < 0 || item.index >= m_items.size())
        return;
    m_items[item.index] = item;
    if (m_deferRowUpdates)
        m_pendingRows.append(item.index);
    else
        refreshRow(item.index);
}

void Orvane_FilesList::setDeferRowUpdates(bool on) {
    // Flushed before deferral ends, so queued rows are reported ahead of any immediate update.
    if (!on)
        flushRowUpdates();
    m_deferRowUpdates = on;
}

// Pending {5, 2, 3, 3, 9} sorts to 2, 3, 3, 5, 9, reports [2, 3, 5, 9] and sends dataChanged for
// rows 2-3, 5 and 9; out-of-range rows are skipped.
QVector<int> Orvane_FilesList::flushRowUpdates() {
    QVector<int> reported;
    if (m_pendingRows.isEmpty())
        return reported;
    std::sort(m_pendingRows.begin(), m_pendingRows.end());
    const int rows = m_items.size();
    int first = -1;
    int last = -1;
    for (int row : qAsConst(m_pendingRows)) {
        if (row < 0 || row >= rows)
            continue;
        if (reported.isEmpty() || reported.last() != row)
            reported.append(row);
        // A row equal or next to the current run's end extends the run instead of starting a new
        // signal.
        if (first >= 0 && row <= last + 1) {
            last = std::max(last, row);
            continue;
        }
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, ColumnCount - 1), {});
        first = last = row;
    }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1), {});
    m_pendingRows.clear();
    return reported;
}

// Rebuilt from the current statuses; every row may gain or lose its check box and colour, hence
// the full refresh.
void Orvane_FilesList::updateSelectable() {
    m_selectableRows.clear();
    for (int row = 0; row < m_items.size(); ++row) {
        const int status = m_items.at(row).status;
        if (status == StatusBayer || status == StatusXTrans)
            m_selectableRows.insert(row);
    }
    refreshAll();
}

// Ticking all adds every selectable row; unticking clears every tick.
void Orvane_FilesList::selectDeselectAll(bool on) {
    if (on)
        m_checkedRows.unite(m_selectableRows);
    else
        m_checkedRows.clear();
    refreshSelectableSpan();
}

void Orvane_FilesList::refreshSelectableSpan() {
    if (m_selectableRows.isEmpty())
        return;
    // The set is unordered, so the first and last selectable rows are found by search; the refresh
    // covers every row between them.
    const auto [lo, hi] = std::minmax_element(m_selectableRows.cbegin(), m_selectableRows.cend());
    const int top = std::max(0, *lo);
    // Clamped to the list, so a row past its end never makes an invalid range.
    const int bottom = std::min(rowCount() - 1, *hi);
    emit dataChanged(index(top, 0), index(bottom, ColumnCount - 1), {});
}

// Jobs in row order, each stamped with the current generation so its result can be told apart from
// one for a later list.
QList<ORV_job_item> Orvane_FilesList::selectableJobs() const {
    QList<ORV_job_item> jobs;
    for (int row = 0; row < m_items.size(); ++row)
        if (m_selectableRows.contains(row)) {
            jobs.append(ORV_job_item(m_items.at(row).fullPath, row));
            jobs.last().generation = m_generation;
        }
    return jobs;
}

// Walks the rows rather than the set, so the jobs come in row order.
QList<ORV_job_item> Orvane_FilesList::checkedJobs() const {
    QList<ORV_job_item> jobs;
    for (int row = 0; row < m_items.size(); ++row)
        if (m_checkedRows.contains(row)) {
            jobs.append(ORV_job_item(m_items.at(row).fullPath, row));
            jobs.last().generation = m_generation;
        }
    return jobs;
}

void Orvane_FilesList::setProcessingText(int row, const QString& text, const QString& reason,
                                         NameSpan name) {
    if (!isSelectable(row))
        return;
    m_processingText.insert(row, text);
    // A span reaching past the text is dropped: text of 20 characters with span {6, 16} ends at
    // 22, so the row falls back to the default invalid span and is cut at its end.
    if (name.isValid() && name.start + name.length <= text.size())
        m_processingNameSpan.insert(row, name);
    else
        m_processingNameSpan.remove(row);
    // A later step's report replaces an earlier failure's reason along with its text.
    if (reason.isEmpty())
        m_processingReason.remove(row);
    else
        m_processingReason.insert(row, reason);
    refreshRow(row);
}

// Shown in the tooltip only while the row has a processing text.
void Orvane_FilesList::noteReplacedOutput(int row, const QString& replacedName) {
    if (!isSelectable(row))
        return;
    m_replacedOutput.insert(row, replacedName);
    refreshRow(row);
}

// Ticks and the selectable set stay; only the texts, spans, reasons and replaced names go.
void Orvane_FilesList::clearProcessingTexts() {
    m_processingText.clear();
    m_processingNameSpan.clear();
    m_processingReason.clear();
    m_replacedOutput.clear();
    refreshAll();
}

void Orvane_FilesList::setProcessingColumnSizeHint(const QSize& size, int doneWidth) {
    m_processingColumnSizeHint = size;
    // A negative doneWidth takes the hint's width; otherwise it is capped at it: width 300 with
    // doneWidth 400 or -1 gives 300.
    m_processingColumnDoneWidth = doneWidth < 0 ? size.width() : std::min(doneWidth, size.width());
}

QDateTime Orvane_FilesList::shotDate(int row) const {
    // A row outside the list gives a null date.
    if (row < 0 || row >= m_items.size())
        return QDateTime();
    return m_items.at(row).shotDate;
}

QList<ORV_data_item> Orvane_FilesList::itemList() const {
    return m_items.toList();
}

int Orvane_FilesList::checkedCount() const {
    return m_checkedRows.size();
}

int Orvane_FilesList::selectableCount() const {
    return m_selectableRows.size();
}

void Orvane_FilesList::refreshRow(int row) {
    // All columns of the row, with an empty role list: every role may have changed.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {});
}

void Orvane_FilesList::refreshAll() {
    // An empty model has no cells to refresh; Qt's views reject invalid change ranges.
    if (m_items.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {});
}
