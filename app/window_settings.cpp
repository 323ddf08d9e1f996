/*
 * Restores the main window's remembered state from an open settings store and writes it back,
 * working through the widget pointers and callbacks that a WindowSettingsTarget carries. Loading
 * tests each saved rectangle against the screens' available areas. The main window takes only its
 * saved top-left corner, else a default place; the debug and analyze windows take their saved
 * rectangles fitted into a screen. Boxes, combo indexes, folders and name parts follow, and
 * enableMirrorFolders runs last. Saving writes the same keys, but skips windows not shown this run
 * and empty folders, so earlier stored values survive.
 */
#include "window_settings.h"

#include "analyze_window.h"
#include "filename_part.h"
#include "orvane_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>

namespace {

// A stored value that is not a rectangle reads as a null rectangle.
QRect rectValue(QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    return value.canConvert<QRect>() ? value.toRect() : QRect();
}

// Key of name part i without padding, for example "fnpart1" for i = 1; loading and saving both
// build keys here, so they match.
QString namePartKey(int i) { return QStringLiteral("fnpart%1").arg(i, 0, 10); }

// A stored list index outside the combo box's list reads as the key's default, so the box always
// has a current entry and nothing saves -1.
int storedIndex(QSettings& store, const QString& key, const QComboBox* combo, int defaultIndex) {
    // A missing key gives the default. For a combo box of 3 entries, a stored 5 or -1 also gives
    // the default.
    const int value = store.value(key, defaultIndex).toInt();
    return value >= 0 && value < combo->count() ? value : defaultIndex;
}

} // namespace

// The width test comes first, so a rectangle 100 px wide or narrower is off screen whatever it
// overlaps. For example, 800 x 600 at (-780, 100) against a screen at (0, 0, 1920, 1040) overlaps
// it by only 20 px in width, so it is off screen.
bool isRectOnScreen(const QRect& rect, const QList<QRect>& availableScreens) {
    if (rect.width() <= 100)
        return false;
    for (const QRect& screen : availableScreens) {
        const QRect overlap = rect.intersected(screen);
        if (overlap.width() > 30 && overlap.height() > 30)
            return true;
    }
    return false;
}

namespace {

// One available area per screen, in the order QGuiApplication lists them; with no screens the list
// is empty and isRectOnScreen is false.
QList<QRect> availableScreens() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return screens;
}

} // namespace

bool isRectOnScreen(const QRect& rect) { return isRectOnScreen(rect, availableScreens()); }

// bestArea starts at -1, so even when nothing overlaps (area 0) the first screen is chosen and the
// rectangle is moved onto it.
QRect fitRectToScreens(const QRect& rect, const QList<QRect>& availableScreens) {
    QRect best;
    qint64 bestArea = -1;
    for (const QRect& screen : availableScreens) {
        const QRect overlap = rect.intersected(screen);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    if (best.isEmpty())
        return rect;
    // The size is bounded to the screen first, so the moves below can always put the whole
    // rectangle inside. For example, (1800, 900, 400 x 300) on a 1920 x 1040 screen has right
    // 2199, which moves left to 1520, and bottom 1199, which moves top to 740.
    QRect fitted(rect.topLeft(), rect.size().boundedTo(best.size()));
    if (fitted.right() > best.right())
        fitted.moveRight(best.right());
    if (fitted.bottom() > best.bottom())
        fitted.moveBottom(best.bottom());
    if (fitted.left() < best.left())
        fitted.moveLeft(best.left());
    if (fitted.top() < best.top())
        fitted.moveTop(best.top());
    return fitted;
}

QPoint defaultMainWindowPosition(int availableHeight) {
    return availableHeight <= 1024 ? QPoint(50, 10) : QPoint(100, 100);
}

void loadWindowSettings(QSettings& store, const WindowSettingsTarget& t) {
    const QRect mainRect = rectValue(store, QStringLiteral("MainWinGeometry"));
    const QRect debugRect = rectValue(store, QStringLiteral("DebugGeometry"));
    const QRect analyzeRect = rectValue(store, QStringLiteral("AnalyzeGeometry"));

    // The main window keeps the size its constructor gave it; only the saved place is used.
    QRect placed = t.mainWindow->geometry();
    // A null or narrow saved rectangle becomes 1 x 1, which isRectOnScreen rejects because of its
    // width, so the default place is used.
    if (mainRect.width() > 100)
        placed.moveTopLeft(mainRect.topLeft());
    else
        placed = QRect(0, 0, 1, 1);
    if (isRectOnScreen(placed)) {
        t.mainWindow->setGeometry(placed);
    } else {
        const QScreen* primary = QGuiApplication::primaryScreen();
        // Without a primary screen the height is 0, which gives (50, 10).
        const int height = primary ? primary->availableGeometry().height() : 0;
        // move keeps the size set by the main window's constructor.
        t.mainWindow->move(defaultMainWindowPosition(height));
    }
    // A saved rectangle larger than the screen (another monitor, a hand-edited file) is shrunk
    // and moved into the screen it overlaps most, so every edge of the window can be reached.
    if (t.debugWindow && isRectOnScreen(debugRect))
        t.debugWindow->setGeometry(fitRectToScreens(debugRect, availableScreens()));
    // A saved rectangle that fails the screen test leaves the window at its constructed geometry.
    if (t.analyzeWindow && isRectOnScreen(analyzeRect))
        t.analyzeWindow->setGeometry(fitRectToScreens(analyzeRect, availableScreens()));

    t.recurseBox->setChecked(switchValue(store, QStringLiteral("recurseFolders"), false));
    t.preserveStructureBox->setChecked(
        switchValue(store, QStringLiteral("preserveFolderStructure"), false));
    t.filterBox->setChecked(switchValue(store, QStringLiteral("filter"), false));
    t.filterEdit->setText(store.value(QStringLiteral("filterValue"), QString()).toString());
    // The filter label and edit are enabled only while the restored filter box is checked.
    t.filterLabel->setEnabled(t.filterBox->isChecked());
    t.filterEdit->setEnabled(t.filterBox->isChecked());

    // -1 (never saved) and an index outside the filter list leave the filter as constructed.
    const int analyzeFilter = store.value(QStringLiteral("AnalyzeFilter"), -1).toInt();
    if (t.analyzeWindow && analyzeFilter >= 0 &&
        analyzeFilter < t.analyzeWindow->filterCombo()->count())
        t.analyzeWindow->setFilterIndex(analyzeFilter);

    // A saved input folder that vanished or became unreadable is ignored (and left in the store).
    const QString input = store.value(QStringLiteral("InputFolder"), QString()).toString();
    const QFileInfo inputInfo(input);
    // A usable restored folder replaces the input file list, which is cleared before the optional
    // summary callback runs.
    if (!input.isEmpty() && inputInfo.isDir() && inputInfo.isReadable()) {
        *t.inputFolder = input;
        t.inputFiles->clear();
        if (t.updateInputSummary)
            t.updateInputSummary();
    }

    t.existingFileCombo->setCurrentIndex(
        storedIndex(store, QStringLiteral("overwriteDestination"), t.existingFileCombo, 0));
    t.skipNonMonochromeBox->setChecked(
        switchValue(store, QStringLiteral("skipNotMonochrome"), true));
    t.suppressMosaicBox->setChecked(switchValue(store, QStringLiteral("suppressMosaic"), true));

    {
        // The destination slot must not run here: it could open the output folder dialog.
        const QSignalBlocker blocker(t.destinationCombo);
        // The blocker ends at the closing brace, so later changes to the destination combo signal
        // as usual.
        t.destinationCombo->setCurrentIndex(
            storedIndex(store, QStringLiteral("destFolderType"), t.destinationCombo, 0));
    }

    const QString output = store.value(QStringLiteral("outputFolder"), QString()).toString();
    const QFileInfo outputInfo(output);
    // The output folder must be writable, not just readable. It is shown only when the destination
    // is not entry 0, the entry for which the output folder button is disabled below.
    if (!output.isEmpty() && outputInfo.isDir() && outputInfo.isWritable()) {
        *t.outputFolder = output;
        if (t.destinationCombo->currentIndex() != 0 && t.showOutputFolder)
            t.showOutputFolder(output);
    }
    t.outputFolderButton->setEnabled(t.destinationCombo->currentIndex() != 0);

    for (int i = 0; i < 3; ++i) {
        const QString key = namePartKey(i);
        // store.contains is passed along, so a missing key can be told apart from a stored empty
        // text; the last argument marks part 0.
        setFilenamePartValue(t.names.filenameParts[i], store.value(key).toString(),
                             store.contains(key), i == 0);
    }
    t.names.startSeqSpin->setValue(store.value(QStringLiteral("serialCount"), 0).toInt());
    t.names.extensionCombo->setCurrentIndex(
        storedIndex(store, QStringLiteral("outputExtension"), t.names.extensionCombo, 0));

    // Runs last, after the recurse box, the structure box and the folders it may depend on have
    // been restored.
    if (t.enableMirrorFolders)
        t.enableMirrorFolders();
}

void saveWindowSettings(QSettings& store, const WindowSettingsTarget& t) {
    // The whole rectangle is stored, although loading uses only its top-left corner.
    store.setValue(QStringLiteral("MainWinGeometry"), t.mainWindow->geometry());
    if (t.debugWindow && t.debugWindowShown)
        store.setValue(QStringLiteral("DebugGeometry"), t.debugWindow->geometry());
    // When the analyze window was not shown this run, its stored geometry and filter stay as they
    // were.
    if (t.analyzeWindow && t.analyzeWindow->wasShown) {
        // The rectangle kept at the window's last close; its live geometry when none was kept.
        const QRect analyzeRect =
            t.analyzeWindowRect.width() > 10 ? t.analyzeWindowRect : t.analyzeWindow->geometry();
        // A null kept rectangle has width 0, so it falls back to the live geometry.
        store.setValue(QStringLiteral("AnalyzeGeometry"), analyzeRect);
        store.setValue(QStringLiteral("AnalyzeFilter"), t.analyzeWindow->filterIndex());
    }
    store.setValue(QStringLiteral("skipNotMonochrome"), t.skipNonMonochromeBox->isChecked());
    store.setValue(QStringLiteral("suppressMosaic"), t.suppressMosaicBox->isChecked());
    // An empty input folder is not written, so the previously stored one remains.
    if (!t.inputFolder->isEmpty())
        store.setValue(QStringLiteral("InputFolder"), *t.inputFolder);
    store.setValue(QStringLiteral("overwriteDestination"), t.existingFileCombo->currentIndex());
    store.setValue(QStringLiteral("recurseFolders"), t.recurseBox->isChecked());
    store.setValue(QStringLiteral("preserveFolderStructure"), t.preserveStructureBox->isChecked());
    store.setValue(QStringLiteral("filter"), t.filterBox->isChecked());
    store.setValue(QStringLiteral("filterValue"), t.filterEdit->text());
    store.setValue(QStringLiteral("destFolderType"), t.destinationCombo->currentIndex());
    if (!t.outputFolder->isEmpty())
        store.setValue(QStringLiteral("outputFolder"), *t.outputFolder);
    for (int i = 0; i < 3; ++i)
        store.setValue(namePartKey(i), t.names.filenameParts[i]->currentText());
    store.setValue(QStringLiteral("serialCount"), t.names.startSeqSpin->value());
    store.setValue(QStringLiteral("outputExtension"), t.names.extensionCombo->currentIndex());
}
