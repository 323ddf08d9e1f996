#include "output_name.h"

#include "filename_part.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

QString composeOutputName(const OutputNameWidgets& widgets, const QString& baseName,
                          const QDateTime& date, int sequence, int& sequenceParts) {
    QString name;
    sequenceParts = 0;
    for (const Orvane_FilenamePart* part : widgets.filenameParts) {
        bool usesSequence = false;
        name += filenamePartText(part, baseName, date, sequence, usesSequence);
        if (usesSequence)
            ++sequenceParts;
    }
    return name + widgets.extensionCombo->currentText();
}

void filenameGenerationChanged(const OutputNameWidgets& widgets, const QDateTime& now) {
    int sequenceParts = 0;
    const QString name = composeOutputName(widgets, QStringLiteral("DSC0123"), now,
                                           widgets.startSeqSpin->value(), sequenceParts);
    widgets.sampleNameLabel->setText(name);
    widgets.startSeqSpin->setEnabled(sequenceParts > 0);
    widgets.startSeqLabel->setEnabled(sequenceParts > 0);
}

Qt::CaseSensitivity fileNameCaseSensitivity() {
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QStringList relativeFolderParts(const QDir& root, const QDir& folder) {
    return relativeFolderParts(root, folder, fileNameCaseSensitivity());
}

QStringList relativeFolderParts(const QDir& root, const QDir& folder, Qt::CaseSensitivity cs) {
    const QString rootPath = QDir::cleanPath(root.absolutePath());
    // Climb by path text rather than QDir::cdUp, which refuses a parent that does not exist
    // and would leave the walk standing on one folder.
    QString path = QDir::cleanPath(folder.absolutePath());
    QStringList parts;
    while (!path.isEmpty() && path.compare(rootPath, cs) != 0) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || QDir(path).isRoot())
            return QStringList(); // reached the top without meeting the root: not below it
        parts.prepend(path.mid(slash + 1));
        // Keep the slash of a top folder ("/" or "C:/") so that its own path is compared.
        const QString parent = path.left(slash);
        path = (parent.isEmpty() || parent.endsWith(QLatin1Char(':'))) ? path.left(slash + 1)
                                                                          : parent;
    }
    return parts;
}

QString joinUnderDir(const QDir& dir, const QStringList& parts) {
    return dir.absoluteFilePath(parts.join(QLatin1Char('/')));
}
