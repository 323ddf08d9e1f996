/*
 * Ranks every job's output and source file name by the summed advances of its characters, and each
 * noted name with its rename note by the two sums together. It keeps the eight highest of each and
 * shapes only those into every progress message except the folder ones, with the margin appended.
 * The widest result in hintFont is the hint; ProgressDone texts are also measured in cellFont for
 * done. With no jobs, nothing is shaped and both widths are 0.
 */
#include "processing_column.h"

#include "output_naming.h"
#include "progress_codes.h"

#include <QFontMetrics>
#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Names shaped exactly with every message; the rest lose to them by their advance sums.
constexpr size_t kShapedCandidates = 8;

// Messages whose place marker stands for a folder.
bool namesAFolder(int code) {
    return code == ProgressBadOutputFolder || code == ProgressCouldNotCreate;
}

// The width of a text as the sum of its characters' advances, each measured once.
class AdvanceSums {
public:
    explicit AdvanceSums(const QFontMetrics& metrics) : m_metrics(metrics) {}
    // The advance of each character code is asked of the metrics once and then read from the hash.
    // The sum ignores kerning and shaping, so it serves only to rank.
    int of(const QString& text) {
        int sum = 0;
        for (const QChar c : text) {
            auto found = m_advances.constFind(c.unicode());
            if (found == m_advances.cend())
                found = m_advances.insert(c.unicode(), m_metrics.horizontalAdvance(c));
            sum += *found;
        }
        return sum;
    }

private:
    const QFontMetrics& m_metrics;
    QHash<ushort, int> m_advances;
};

// Keeps the count entries of largest rank; ties keep the first seen.
template <typename T>
class Widest {
public:
    explicit Widest(size_t count) : m_count(count) {}
    void offer(int rank, const T& value) {
        // A full list ignores a rank equal to its smallest, so the earlier entry wins the tie.
        if (m_entries.size() == m_count && rank <= m_entries.back().first)
            return;
        // Entries stay in descending rank; upper_bound places a new rank after equal ones. With
        // ranks 9, 5 and an offer of 5, it goes third.
        auto place = std::upper_bound(m_entries.begin(), m_entries.end(), rank,
                                      [](int r, const std::pair<int, T>& e) { return r > e.first; });
        m_entries.insert(place, std::make_pair(rank, value));
        // Inserting first and then dropping the last keeps at most m_count entries.
        if (m_entries.size() > m_count)
            m_entries.pop_back();
    }
    const std::vector<std::pair<int, T>>& entries() const { return m_entries; }

private:
    size_t m_count;
    std::vector<std::pair<int, T>> m_entries;
};

} // namespace

bool carriesRenameNote(int code) {
    return code == ProgressDone || code == ProgressOverwriting;
}

ProcessingColumnWidths processingColumnWidths(const QFont& hintFont, const QFont& cellFont,
                                              const QList<ORV_job_item>& jobs,
                                              const QMap<int, QString>& renameNotes) {
    const QFontMetrics metrics(hintFont);
    const QFontMetrics cellMetrics(cellFont);
    AdvanceSums sums(metrics);
    Widest<QString> names(kShapedCandidates);
    Widest<std::pair<QString, QString>> notedNames(kShapedCandidates);
    for (const ORV_job_item& job : jobs) {
        const QString output = fileNameOf(job.outputFileName);
        const QString source = fileNameOf(job.inputPath);
        const int outputSum = sums.of(output);
        const int sourceSum = sums.of(source);
        // A row can show either file name, so both compete.
        names.offer(outputSum, output);
        names.offer(sourceSum, source);
        const auto note = renameNotes.constFind(job.index);
        if (note != renameNotes.cend() && !note->isEmpty()) {
            const int noteSum = sums.of(*note);
            // The pair is ranked by name plus note, since the note follows the message text.
            notedNames.offer(outputSum + noteSum, std::make_pair(output, *note));
            notedNames.offer(sourceSum + noteSum, std::make_pair(source, *note));
        }
    }

    const QString margin = QStringLiteral(" AAA");
    int width = 0;
    int done = 0;
    const auto measure = [&](int code, const QString& message, const QString& name,
                             const QString& note) {
        const QString text =
            (message.contains(QLatin1String("%1")) ? message.arg(name) : message) + note + margin;
        width = std::max(width, metrics.horizontalAdvance(text));
        if (code == ProgressDone)
            done = std::max(done, cellMetrics.horizontalAdvance(text));
    };
    for (auto message = processingMessages.cbegin(); message != processingMessages.cend(); ++message) {
        if (namesAFolder(message.key()))
            continue;
        for (const auto& name : names.entries())
            measure(message.key(), *message, name.second, QString());
        if (carriesRenameNote(message.key()))
            for (const auto& noted : notedNames.entries())
                measure(message.key(), *message, noted.second.first, noted.second.second);
    }
    // With a 20-pixel line the height is 20 * 8 / 5 = 32.
    return ProcessingColumnWidths{QSize(width, metrics.height() * 8 / 5), done};
}
