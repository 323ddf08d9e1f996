/*
 * Builds the three-tab preferences dialog, moves a PrefsRecord into its widgets and back, and
 * sizes it to the screen. The constructor lays out each tab through addPage, wires the check boxes
 * and combo boxes to the slots that enable their dependent fields, then fills everything from a
 * default record through fromRecord. toRecord reads the widgets into a new record, clamping worker
 * counts to m_maxWorkers, the limit worked out once in the constructor. fitToScreen and
 * keepOnScreen size and place the window within the available area of targetScreen, on the first
 * show and again once the frame exists.
 */
#include "prefs_dialog.h"

#include "content_scroll_area.h"
#include "style_sheet.h"
#include "window_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A combo box's current index is the value stored for its key, so the order of items is the order
// of stored values.
QComboBox* makeCombo(QWidget* parent, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    return combo;
}

// The lowest and highest value of an integer preference, from the record's table.
QPair<int, int> rangeOf(const char* key) {
    // A key missing from the table trips the assertion in debug builds and gives the range 0..0
    // otherwise, which pins a spin box to zero.
    const IntPreference* entry = PrefsRecord::intPreference(QLatin1String(key));
    Q_ASSERT(entry);
    return entry ? qMakePair(entry->lowest, entry->highest) : qMakePair(0, 0);
}

// Processing-mode labels stay enabled and are greyed by colour alone through these style sheets.
const QString kLabelActive = QStringLiteral("QLabel {color: #000000;}");
const QString kLabelGreyed = QStringLiteral("QLabel {color: #808080;}");

} // namespace

// m_maxWorkers is hardLimit capped by the machine's ideal thread count, never below 1: a limit of
// 16 on an 8-thread machine gives 8, a limit of 0 gives 1.
Orvane_PrefsDialog::Orvane_PrefsDialog(int hardLimit, QWidget* parent)
    : QDialog(parent), m_maxWorkers(std::max(1, std::min(hardLimit, QThread::idealThreadCount()))) {
    // Removes the context-help button from the dialog's title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The tab pages scroll when the screen is smaller than they ask (a large font on a small
    // screen); the button box below the tabs stays in view.
    m_layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    // Stretch factor 1 gives the tabs all extra height, so the button box keeps its own height at
    // the bottom.
    m_layout->addWidget(tabs, 1);

    // Tab "Output DNG settings": three columns; a combo box's item index is the stored value.
    QGridLayout* grid = addPage(QStringLiteral("Output DNG settings"));
    // addPage fills slot tabs->count(), so the first page is m_pages[0]; widgets take it as parent
    // before the grid places them.
    QWidget* page = m_pages[0];
    grid->addWidget(new QLabel(QStringLiteral("Compression"), page), 0, 0);
    compressionCombo = makeCombo(page, {QStringLiteral("compressed (lossless)"),
                                        QStringLiteral("uncompressed")});
    grid->addWidget(compressionCombo, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Data format"), page), 1, 0);
    formatCombo = makeCombo(page, {QStringLiteral("16-bit integer"), QStringLiteral("32-bit float")});
    grid->addWidget(formatCombo, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Preview"), page), 2, 0);
    previewCombo = makeCombo(page, {QStringLiteral("Keep original preview"),
                                    QStringLiteral("Convert to BW RGB JPEG"),
                                    QStringLiteral("Convert to Monochrome JPEG")});
    grid->addWidget(previewCombo, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Mosaic suppression"), page), 3, 0);
    equalizationCombo = makeCombo(page, {QStringLiteral("Method A"), QStringLiteral("Method B")});
    grid->addWidget(equalizationCombo, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Crop mode"), page), 4, 0);
    cropModeCombo = makeCombo(page, {QStringLiteral("DefaultCrop* DNG tags"),
                                     QStringLiteral("Save cropped area only")});
    grid->addWidget(cropModeCombo, 4, 1, 1, 2);
    auto* marginsLabel = new QLabel(QStringLiteral("Crop Margins"), page);
    marginsLabel->setWordWrap(true);
    grid->addWidget(marginsLabel, 5, 0, 2, 1);
    const QString prefixes[4] = {QStringLiteral("Left: "), QStringLiteral("Top: "),
                                 QStringLiteral("Bottom: "), QStringLiteral("Right: ")};
    // Left, Top, Bottom, Right go to row 5 + i / 2, column 1 + i % 2: Left and Top on row 5,
    // Bottom and Right on row 6, next to the label spanning both rows.
    for (int i = 0; i < 4; ++i) {
        cropSpins[i] = new QSpinBox(page);
        cropSpins[i]->setRange(rangeOf("DefaultCropLeftMargin").first,
                               rangeOf("DefaultCropLeftMargin").second); // pixels
        cropSpins[i]->setSingleStep(4);
        cropSpins[i]->setPrefix(prefixes[i]);
        cropSpins[i]->setAlignment(Qt::AlignRight);
        grid->addWidget(cropSpins[i], 5 + i / 2, 1 + i % 2);
    }
    blackOverrideBox = new QCheckBox(QStringLiteral("Override black level"), page);
    grid->addWidget(blackOverrideBox, 7, 0);
    blackOverrideSpin = new QSpinBox(page);
    blackOverrideSpin->setRange(rangeOf("BlackLevelOverrideValue").first,
                                rangeOf("BlackLevelOverrideValue").second);
    blackOverrideSpin->setSingleStep(1);
    // Disabled until BLOEnabler sees the override box checked.
    blackOverrideSpin->setEnabled(false);
    grid->addWidget(blackOverrideSpin, 7, 1);
    makeChangeBox = new QCheckBox(QStringLiteral("Change Make tag"), page);
    grid->addWidget(makeChangeBox, 8, 0);
    makeChangeEdit = new QLineEdit(page);
    // Enabled and given a placeholder by Makernabler when the make box is checked.
    makeChangeEdit->setEnabled(false);
    grid->addWidget(makeChangeEdit, 8, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Change Model tag"), page), 9, 0);
    modelChangeCombo = makeCombo(page, {QStringLiteral("No change"), QStringLiteral("Prepend"),
                                        QStringLiteral("Append"), QStringLiteral("Replace")});
    grid->addWidget(modelChangeCombo, 9, 1);
    modelChangeEdit = new QLineEdit(page);
    // Cameranabler enables it for the Prepend, Append and Replace entries.
    modelChangeEdit->setEnabled(false);
    grid->addWidget(modelChangeEdit, 9, 2);
    subtractBlackBox = new QCheckBox(QStringLiteral("Subtract black level"), page);
    grid->addWidget(subtractBlackBox, 10, 0, 1, 3);
    makernotesBox = new QCheckBox(QStringLiteral("Copy vendor Makernotes data to DNG"), page);
    grid->addWidget(makernotesBox, 11, 0, 1, 3);
    readOnlyBox = new QCheckBox(QStringLiteral("Mark output files as read-only"), page);
    grid->addWidget(readOnlyBox, 12, 0, 1, 3);
    fileTimesBox = new QCheckBox(QStringLiteral("Set file date to the same as the source file"), page);
    grid->addWidget(fileTimesBox, 13, 0, 1, 3);

    // Tab "Input files": the field stays at the top above an expanding spacer.
    grid = addPage(QStringLiteral("Input files"));
    page = m_pages[1];
    grid->addWidget(new QLabel(QStringLiteral("Extensions:"), page), 0, 0, Qt::AlignRight);
    extensionsEdit = new QLineEdit(page);
    grid->addWidget(extensionsEdit, 0, 1, 1, 5);
    // Rows 1 to 4 stay empty; the expanding spacer at row 5 takes the page's spare height.
    grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);

    // Tab "Other": two columns; row 3 stays empty.
    grid = addPage(QStringLiteral("Other"));
    page = m_pages[2];
    grid->addWidget(new QLabel(QStringLiteral("Processing mode:"), page), 0, 0);
    processingModeCombo = makeCombo(page, {QStringLiteral("Single worker"),
                                           QStringLiteral("Multiple workers")});
    grid->addWidget(processingModeCombo, 0, 1);
    compressThreadsLabel = new QLabel(QStringLiteral("DNG Compression threads:"), page);
    grid->addWidget(compressThreadsLabel, 1, 0);
    compressThreadsSpin = new QSpinBox(page);
    // Both thread spin boxes stop at the smaller of m_maxWorkers and the key's table maximum, and
    // start at 1 whatever the table says.
    compressThreadsSpin->setRange(
        1, std::min(m_maxWorkers, rangeOf("DNGCompressThreadCount").second));
    grid->addWidget(compressThreadsSpin, 1, 1);
    workerCountLabel = new QLabel(QStringLiteral("Worker count:"), page);
    grid->addWidget(workerCountLabel, 2, 0);
    workerCountSpin = new QSpinBox(page);
    workerCountSpin->setRange(1, std::min(m_maxWorkers, rangeOf("ThreadCount").second));
    grid->addWidget(workerCountSpin, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Updates check frequency"), page), 4, 0);
    updatesCombo = makeCombo(page, {QStringLiteral("Every program run"), QStringLiteral("Every day"),
                                    QStringLiteral("Every 3 days"), QStringLiteral("Every week"),
                                    QStringLiteral("Every 2 weeks"), QStringLiteral("Every month"),
                                    QStringLiteral("Never")});
    grid->addWidget(updatesCombo, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Base font size"), page), 5, 0);
    fontSizeSpin = new QSpinBox(page);
    fontSizeSpin->setRange(rangeOf("StandardFontSize").first, rangeOf("StandardFontSize").second);
    fontSizeSpin->setSuffix(QStringLiteral(" pt"));
    grid->addWidget(fontSizeSpin, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Debug log messages"), page), 6, 0);
    debugLogCombo = makeCombo(page, {QStringLiteral("None"), QStringLiteral("Errors"),
                                     QStringLiteral("All")});
    grid->addWidget(debugLogCombo, 6, 1);
    // The spacer on row 7 keeps the rows at the top when the page is taller than they need.
    grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);

    buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    m_layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Restore Defaults refills the fields without closing the dialog; only OK and Cancel end it.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QAbstractButton::clicked, this,
            &Orvane_PrefsDialog::setDefaults);
    // These connections come before fromRecord so that the values it sets enable their fields
    // through these slots.
    connect(blackOverrideBox, &QAbstractButton::toggled, this, &Orvane_PrefsDialog::BLOEnabler);
    connect(makeChangeBox, &QAbstractButton::toggled, this, &Orvane_PrefsDialog::Makernabler);
    connect(modelChangeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Orvane_PrefsDialog::Cameranabler);
    connect(processingModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Orvane_PrefsDialog::processingModeChanged);

    // Fills every field, the extension list included, from a default-constructed record.
    fromRecord(PrefsRecord(), false);
    // Fitted again with its own frame once the window manager has drawn it, and on another
    // screen.
    refitWhenFramed(this, [this] {
        fitToScreen();
        keepOnScreen();
    });
}

Orvane_PrefsDialog::~Orvane_PrefsDialog() = default;

QGridLayout* Orvane_PrefsDialog::addPage(const QString& title) {
    // The page's slot index equals its tab index, so pageScroll(i) and m_pages[i] name the i-th
    // tab's scroll area and page.
    const int i = tabs->count();
    m_scrolls[i] = new ContentScrollArea(tabs);
    m_pages[i] = new QGroupBox(m_scrolls[i]);
    m_grids[i] = new QGridLayout(m_pages[i]);
    // The group box becomes the scroll area's content; the scroll area, parented to tabs, is what
    // the tab shows.
    m_scrolls[i]->setWidget(m_pages[i]);
    tabs->addTab(m_scrolls[i], title);
    return m_grids[i];
}

QScrollArea* Orvane_PrefsDialog::pageScroll(int index) const {
    // Null for any index outside the three pages.
    return index >= 0 && index < 3 ? m_scrolls[index] : nullptr;
}

void Orvane_PrefsDialog::setVisible(bool visible) {
    // Sized before Qt places it over its parent, so the placement sees the final size. Only the
    // first show fits it: a re-show keeps the size and place the user gave it.
    const bool first = visible && !m_shownBefore;
    if (first)
        fitToScreen();
    QDialog::setVisible(visible);
    if (first) {
        m_shownBefore = true;
        keepOnScreen();
    }
}

// While hidden, the dialog follows its owner's window: the screen under that window's frame
// centre, or the window's own screen when the centre lies on none. Without an owner, its own
// screen.
QScreen* Orvane_PrefsDialog::targetScreen() const {
    if (isVisible())
        return screen();
    if (QWidget* owner = parentWidget()) {
        if (QScreen* onOwner = QGuiApplication::screenAt(owner->window()->frameGeometry().center()))
            return onOwner;
        return owner->window()->screen();
    }
    return screen();
}

void Orvane_PrefsDialog::fitToScreen() {
    QScreen* screen = targetScreen();
    if (!screen)
        return;
    // Polishing applies styles and fonts and activating the layout updates it, so the size hints
    // below are those of the current contents.
    ensurePolished();
    for (QWidget* page : m_pages)
        page->ensurePolished();
    if (layout())
        layout()->activate();
    const QSize room = windowRoom(screen->availableGeometry(), frameMarginsOf(this));
    QSize wanted = sizeHint().expandedTo(minimumSizeHint());
    // A scroll bar takes room of its own; without it the other direction would need one too.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The height check runs first so the width check sees the added bar: room 800x600, wanted
    // 790x900, bar 16 gives 806 wide, over 800, so 916 high, resized to 800x600.
    if (wanted.height() > room.height())
        wanted.rwidth() += bar;
    if (wanted.width() > room.width())
        wanted.rheight() += bar;
    // The user may make it larger, never larger than the screen.
    setMaximumSize(room);
    resize(wanted.boundedTo(room));
}

void Orvane_PrefsDialog::keepOnScreen() {
    QScreen* screen = targetScreen();
    if (!screen)
        return;
    // frameGeometry includes the window frame, and move places the frame's top-left, so the whole
    // frame is kept inside the available area.
    const QRect outer = frameGeometry();
    const QPoint place = keepInside(screen->availableGeometry(), outer.topLeft(), outer.size());
    // Moves only when keepInside changes the place, so a dialog already inside stays put.
    if (place != outer.topLeft())
        move(place);
}

// With m_maxWorkers 8: 12 gives 8, 0 or a negative value gives 1.
int Orvane_PrefsDialog::clampWorkers(int value) const {
    return std::max(1, std::min(value, m_maxWorkers));
}

// The order of the assignments matters: the check box and combo box signals enable their fields
// as the values arrive, and the black-level field is settled right after the make box.
void Orvane_PrefsDialog::fromRecord(const PrefsRecord& record, bool keepExtensions) {
    // Every number goes through the same clamp as a loaded settings file: an index outside its
    // list shows the key's default, so a combo box always has a current entry and OK never
    // stores -1.
    auto number = [&record](const char* key) {
        // A key without a table entry passes its stored value through unclamped.
        const QString name = QLatin1String(key);
        const IntPreference* entry = PrefsRecord::intPreference(name);
        return entry ? PrefsRecord::clampedValue(*entry, record.intValue(name))
                     : record.intValue(name);
    };
    auto text = [&record](const char* key) { return record.stringValue(QLatin1String(key)); };
    auto choose = [&](QComboBox* combo, const char* key) {
        // The list must have exactly the table's highest value plus one entries, the values
        // counting from 0.
        Q_ASSERT(combo->count() == rangeOf(key).second + 1);
        combo->setCurrentIndex(number(key));
    };

    choose(updatesCombo, "UpdatesCheckFrequency");
    choose(debugLogCombo, "DebugLog");
    choose(compressionCombo, "DNGCompression");
    choose(formatCombo, "DNGFormat");
    choose(previewCombo, "PreviewFormat");
    choose(equalizationCombo, "EqualizationMode");
    choose(cropModeCombo, "CropMode");
    cropSpins[0]->setValue(number("DefaultCropLeftMargin"));
    cropSpins[1]->setValue(number("DefaultCropTopMargin"));
    cropSpins[2]->setValue(number("DefaultCropBottomMargin"));
    cropSpins[3]->setValue(number("DefaultCropRightMargin"));
    blackOverrideBox->setChecked(number("BlackLevelOverride") != 0);
    blackOverrideSpin->setValue(number("BlackLevelOverrideValue"));
    choose(modelChangeCombo, "cameraModelChange");
    makeChangeBox->setChecked(number("cameraMakerChange") != 0);
    // Called directly because setChecked emits toggled only on a change: a box already in its new
    // state would leave the spin box's enabled state as it was.
    BLOEnabler();
    readOnlyBox->setChecked(number("OutputFilesLocked") != 0);
    fileTimesBox->setChecked(number("SetFileTimes") != 0);
    subtractBlackBox->setChecked(number("SubtractBlack") != 0);
    makernotesBox->setChecked(number("CopyMakernotes") != 0);
    fontSizeSpin->setValue(number("StandardFontSize"));
    modelChangeEdit->setText(text("cameraModelChangeString"));
    makeChangeEdit->setText(text("cameraMakerChangeString"));
    if (!keepExtensions)
        extensionsEdit->setText(text("ExtensionsList"));
    // After the table's clamp, clampWorkers caps the value at m_maxWorkers: with a limit of 8, a
    // stored 12 that the table allows shows 8.
    workerCountSpin->setValue(clampWorkers(number("ThreadCount")));
    choose(processingModeCombo, "ThreadMode");
    compressThreadsSpin->setValue(clampWorkers(number("DNGCompressThreadCount")));
    // Called directly for the same reason as BLOEnabler: choosing the index the combo already had
    // emits nothing.
    processingModeChanged();
}

PrefsRecord Orvane_PrefsDialog::toRecord() const {
    // Each value is inserted into a new record, replacing any it holds for that key.
    PrefsRecord record;
    auto setNumber = [&record](const char* key, int value) {
        record.intValues.insert(QLatin1String(key), value);
    };
    auto setText = [&record](const char* key, const QString& value) {
        record.stringValues.insert(QLatin1String(key), value);
    };
    // Check boxes are stored as 1 or 0.
    auto flag = [](const QCheckBox* box) { return box->isChecked() ? 1 : 0; };

    setNumber("UpdatesCheckFrequency", updatesCombo->currentIndex());
    setNumber("DebugLog", debugLogCombo->currentIndex());
    setNumber("DNGCompression", compressionCombo->currentIndex());
    setNumber("DNGFormat", formatCombo->currentIndex());
    setNumber("PreviewFormat", previewCombo->currentIndex());
    setNumber("EqualizationMode", equalizationCombo->currentIndex());
    setNumber("CropMode", cropModeCombo->currentIndex());
    setNumber("DefaultCropLeftMargin", cropSpins[0]->value());
    setNumber("DefaultCropTopMargin", cropSpins[1]->value());
    setNumber("DefaultCropBottomMargin", cropSpins[2]->value());
    setNumber("DefaultCropRightMargin", cropSpins[3]->value());
    setNumber("BlackLevelOverride", flag(blackOverrideBox));
    setNumber("BlackLevelOverrideValue", blackOverrideSpin->value());
    setNumber("cameraModelChange", modelChangeCombo->currentIndex());
    setNumber("cameraMakerChange", flag(makeChangeBox));
    setNumber("OutputFilesLocked", flag(readOnlyBox));
    setNumber("SetFileTimes", flag(fileTimesBox));
    setNumber("SubtractBlack", flag(subtractBlackBox));
    setNumber("CopyMakernotes", flag(makernotesBox));
    setNumber("StandardFontSize", fontSizeSpin->value());
    setText("cameraModelChangeString", modelChangeEdit->text());
    setText("cameraMakerChangeString", makeChangeEdit->text());
    setText("ExtensionsList", extensionsEdit->text());
    setNumber("ThreadCount", clampWorkers(workerCountSpin->value()));
    // Clamped to 0..1, so an empty combo's index -1 is stored as 0.
    setNumber("ThreadMode", std::max(0, std::min(processingModeCombo->currentIndex(), 1)));
    setNumber("DNGCompressThreadCount", clampWorkers(compressThreadsSpin->value()));
    // Stores the effective limit, not the hardLimit passed in: 16 on an 8-thread machine is stored
    // as 8.
    setNumber("HardThreadsLimit", m_maxWorkers);
    return record;
}

void Orvane_PrefsDialog::setDefaults() {
    // Keeps the extension list, then overrides the record's font-size default with
    // defaultFontSize().
    fromRecord(PrefsRecord(), true);
    fontSizeSpin->setValue(defaultFontSize());
}

void Orvane_PrefsDialog::processingModeChanged() {
    // Index 0 (Single worker) enables the compression-thread count and greys the worker count;
    // Multiple workers does the reverse.
    const bool single = processingModeCombo->currentIndex() == 0;
    compressThreadsSpin->setEnabled(single);
    workerCountSpin->setEnabled(!single);
    compressThreadsLabel->setStyleSheet(single ? kLabelActive : kLabelGreyed);
    workerCountLabel->setStyleSheet(single ? kLabelGreyed : kLabelActive);
}

// Reads the box instead of the toggled argument, so fromRecord can call it with none.
void Orvane_PrefsDialog::BLOEnabler() { blackOverrideSpin->setEnabled(blackOverrideBox->isChecked()); }

void Orvane_PrefsDialog::Cameranabler(int index) {
    // Index 0 (No change) and -1 (no entry) disable the field; 1 to 3 enable it with the
    // placeholder of that action, e.g. 1, Prepend, shows "BW-".
    modelChangeEdit->setEnabled(index >= 1 && index <= 3);
    static const QString placeholders[4] = {QString(), QStringLiteral("BW-"), QStringLiteral("-BW"),
                                            QStringLiteral("CameraModel")};
    modelChangeEdit->setPlaceholderText(index >= 0 && index <= 3 ? placeholders[index] : QString());
}

void Orvane_PrefsDialog::Makernabler(bool on) {
    // The placeholder goes with the enabled state, so a disabled field shows no hint.
    makeChangeEdit->setEnabled(on);
    makeChangeEdit->setPlaceholderText(on ? QStringLiteral("CameraVendor") : QString());
}
