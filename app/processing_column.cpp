#include "processing_column.h"

#include "progress_codes.h"

#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>

namespace {

// Messages whose place marker stands for a folder.
bool namesAFolder(int code) {
    return code == 11 || code == 17;
}

} // namespace

bool carriesRenameNote(int code) {
    return code != 23 && code != 24;
}

QSize processingColumnSize(const QFont& font, const QList<ORV_job_item>& jobs,
                           const QMap<int, QString>& renameNotes) {
    const QFontMetrics metrics(font);
    const QString margin = QStringLiteral(" AAA");
    int width = 0;
    for (const ORV_job_item& job : jobs) {
        const QString note = renameNotes.value(job.index);
        const QString names[] = {QFileInfo(job.outputFileName).fileName(),
                                 QFileInfo(job.inputPath).fileName()};
        for (auto message = processingMessages.cbegin(); message != processingMessages.cend();
             ++message) {
            if (namesAFolder(message.key()))
                continue;
            for (const QString& name : names) {
                const QString text = message->contains(QLatin1String("%1")) ? message->arg(name)
                                                                           : *message;
                const QString shownNote = carriesRenameNote(message.key()) ? note : QString();
                width = std::max(width, metrics.horizontalAdvance(text + shownNote + margin));
            }
        }
    }
    return QSize(width, metrics.height() * 8 / 5);
}
