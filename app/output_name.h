#pragma once
// Output file names from the three name parts and the extension, the sample name shown under
// them, and the folder helpers with which a batch mirrors the input folder tree.
// GUI thread only; the widgets belong to the main window.

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QSpinBox;
class Orvane_FilenamePart;

// The main window's "Output DNG filenames" widgets that the name is built from.
struct OutputNameWidgets {
    Orvane_FilenamePart* filenameParts[3] = {nullptr, nullptr, nullptr};
    QComboBox* extensionCombo = nullptr; // ".dng" or ".DNG"
    QSpinBox* startSeqSpin = nullptr;    // first sequence number of the next batch
    QLabel* startSeqLabel = nullptr;     // "Start seq."
    QLabel* sampleNameLabel = nullptr;   // the sample output name
};

// The three parts joined without separator, then the extension. sequenceParts counts the parts
// that are sequence tokens (0..3); they all show the same number.
QString composeOutputName(const OutputNameWidgets& widgets, const QString& baseName,
                          const QDateTime& date, int sequence, int& sequenceParts);

// Shows the name of the made-up source "DSC0123" shot at `now` with the current sequence start,
// and enables the sequence widgets exactly when a part uses the sequence.
void filenameGenerationChanged(const OutputNameWidgets& widgets,
                               const QDateTime& now = QDateTime::currentDateTime());

// The folder names from below root down to folder, top first, in the case the folder path has.
// Empty for the root itself and for a folder that does not lie below the root (the walk up
// ends at the top of the file system). Names compare case-sensitively where file names do.
QStringList relativeFolderParts(const QDir& root, const QDir& folder);
QStringList relativeFolderParts(const QDir& root, const QDir& folder, Qt::CaseSensitivity cs);

// The parts joined with "/" and made absolute against dir.
QString joinUnderDir(const QDir& dir, const QStringList& parts);

// How this platform's file systems compare file names.
Qt::CaseSensitivity fileNameCaseSensitivity();
