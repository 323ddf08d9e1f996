#pragma once
// The main window's remembered state: window positions, input and output folders, filter,
// processing boxes, destination, name parts, sequence start and extension, restored once at
// start-up and written once at close. Free functions over the window's widgets and an open
// settings store; GUI thread only; nothing here owns a widget.

#include "output_name.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QWidget;
class Orvane_AnalyzeWindow;

// What the window settings read and write. The main window fills it with its own members.
struct WindowSettingsTarget {
    QWidget* mainWindow = nullptr;
    QWidget* debugWindow = nullptr;
    bool debugWindowShown = false;      // read by save: the debug window was shown this run
    Orvane_AnalyzeWindow* analyzeWindow = nullptr;
    QRect analyzeWindowRect;            // read by save: the analyze window's geometry at its close

    QCheckBox* recurseBox = nullptr;
    QCheckBox* preserveStructureBox = nullptr;
    QCheckBox* filterBox = nullptr;
    QLabel* filterLabel = nullptr;
    QLineEdit* filterEdit = nullptr;
    QComboBox* existingFileCombo = nullptr;
    QCheckBox* skipNonMonochromeBox = nullptr;
    QCheckBox* suppressMosaicBox = nullptr;
    QComboBox* destinationCombo = nullptr;
    QPushButton* outputFolderButton = nullptr;
    OutputNameWidgets names;

    QString* inputFolder = nullptr;
    QStringList* inputFiles = nullptr;
    QString* outputFolder = nullptr;

    // Refreshes the input and output labels after the input folder was restored.
    std::function<void()> updateInputSummary;
    // Re-evaluates "Preserve subfolder structure".
    std::function<void()> enableMirrorFolders;
    // Shows a restored output folder (native separators, elided) in the output label.
    std::function<void(const QString&)> showOutputFolder;
};

// True when the rectangle is wider than 100 px and overlaps one of the screens' available
// areas by more than 30 x 30 px.
bool isRectOnScreen(const QRect& rect, const QList<QRect>& availableScreens);
// The same test against the desktop's screens.
bool isRectOnScreen(const QRect& rect);

// The rectangle shrunk to and moved inside the available area it overlaps most (the first such
// area on a tie); unchanged when no area is given.
QRect fitRectToScreens(const QRect& rect, const QList<QRect>& availableScreens);

// Where the main window goes when its saved place is unusable: (50, 10) on a desktop whose
// default screen is at most 1024 px high, else (100, 100).
QPoint defaultMainWindowPosition(int availableHeight);

void loadWindowSettings(QSettings& store, const WindowSettingsTarget& target);
void saveWindowSettings(QSettings& store, const WindowSettingsTarget& target);
