#pragma once
// Orvane_PrefsDialog: the modal three-tab dialog in which the user edits every preference of a
// PrefsRecord; fromRecord fills it, toRecord reads it back. It writes nothing by itself.
// Each tab page scrolls inside its tab, and the dialog opens no larger than the available area of
// its owner's screen, so OK, Cancel and Restore Defaults stay on the screen at every font size.
// A widget: GUI thread only; its widgets are Qt children of the dialog.

#include "prefs_record.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScreen;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

class Orvane_PrefsDialog : public QDialog {
    Q_OBJECT
public:
    // hardLimit is the HardThreadsLimit preference; the dialog offers at most
    // max(1, min(hardLimit, logical processors)) workers. Starts showing the defaults.
    Orvane_PrefsDialog(int hardLimit, QWidget* parent);
    ~Orvane_PrefsDialog() override;

    // Record to widgets; with keepExtensions the "Extensions:" field keeps its text.
    void fromRecord(const PrefsRecord& record, bool keepExtensions);
    // Widgets to a new record holding all 27 keys.
    PrefsRecord toRecord() const;

    int maxWorkers() const { return m_maxWorkers; }
    // The scroll area that holds tab page `index` (0 to 2), or null.
    QScrollArea* pageScroll(int index) const;

    // Sizes the dialog to its content, at most the available area of its screen; the pages
    // scroll when the content does not fit. Runs on the first show, once the window manager has
    // framed the dialog, and when it comes to lie on another screen.
    void fitToScreen();
    void setVisible(bool visible) override;

    // "Output DNG settings"
    QComboBox* compressionCombo = nullptr;
    QComboBox* formatCombo = nullptr;
    QComboBox* previewCombo = nullptr;
    QComboBox* equalizationCombo = nullptr;
    QComboBox* cropModeCombo = nullptr;
    QSpinBox* cropSpins[4] = {nullptr, nullptr, nullptr, nullptr}; // Left, Top, Bottom, Right
    QCheckBox* blackOverrideBox = nullptr;
    QSpinBox* blackOverrideSpin = nullptr;
    QCheckBox* makeChangeBox = nullptr;
    QLineEdit* makeChangeEdit = nullptr;
    QComboBox* modelChangeCombo = nullptr;
    QLineEdit* modelChangeEdit = nullptr;
    QCheckBox* subtractBlackBox = nullptr;
    QCheckBox* makernotesBox = nullptr;
    QCheckBox* readOnlyBox = nullptr;
    QCheckBox* fileTimesBox = nullptr;
    // "Input files"
    QLineEdit* extensionsEdit = nullptr;
    // "Other"
    QComboBox* processingModeCombo = nullptr;
    QLabel* compressThreadsLabel = nullptr;
    QSpinBox* compressThreadsSpin = nullptr;
    QLabel* workerCountLabel = nullptr;
    QSpinBox* workerCountSpin = nullptr;
    QComboBox* updatesCombo = nullptr;
    QSpinBox* fontSizeSpin = nullptr;
    QComboBox* debugLogCombo = nullptr;

    QTabWidget* tabs = nullptr;
    QDialogButtonBox* buttons = nullptr;

public slots:
    // Restore Defaults: the default record except the extension list, and the font size derived
    // from the desktop.
    void setDefaults();
    // Enables the thread spin box of the chosen processing mode and greys the other's label.
    void processingModeChanged();

private slots:
    void BLOEnabler();
    void Cameranabler(int index);
    void Makernabler(bool on);

private:
    QGridLayout* addPage(const QString& title);
    int clampWorkers(int value) const;
    // The dialog's own screen once it is shown; before that its owner's (the one under the
    // owner window's centre), else its own.
    QScreen* targetScreen() const;
    // Moves the shown dialog, frame included, back inside the available area when it sticks out.
    void keepOnScreen();

    int m_maxWorkers;
    bool m_shownBefore = false;
    QVBoxLayout* m_layout = nullptr;
    QScrollArea* m_scrolls[3] = {nullptr, nullptr, nullptr};
    QGroupBox* m_pages[3] = {nullptr, nullptr, nullptr};
    QGridLayout* m_grids[3] = {nullptr, nullptr, nullptr};
};
