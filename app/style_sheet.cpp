#include "style_sheet.h"

#include "orvane_resources.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

const char kFamily[] = "Tahoma";

// One line without line breaks. Placeholders: %1 base pt, %2 small pt, %3 header pt,
// %4 half height px, %5 group title offset px (negative), %6 menu bar pt, %7 menu pt,
// %8 item margin px, %9 radius/padding px, %10 button radius/margin px, %11 arrow image suffix,
// %12 drop-down and spin button width px, %13 combo padding px.
const char kTemplate[] =
        "QWidget {font-family: Tahoma; font-size: %1pt;} QTextEdit {font-size: %2pt;}"
        " QMenuBar {font-size: %6pt;  background: #ffffff;} QMenuBar::item {margin: 0.2em; "
        "margin-left: 1em; margin-right: 1em; background: #ffffff;}"
        " QMenu {font-size: %7pt; background: #e8e8e8;} QMenu::item {margin: 0.4em;}"
        " QProgressBar{ text-align: center;}QTabWidget::pane {\tborder-top: 2px solid gray;}"
        "QTabBar::tab {border-top: 2px solid gray;  border-left: 2px solid gray; border-right: 2px "
        "solid gray; border-top-left-radius: %9px; border-top-right-radius: %9px; margin-top: "
        "%4px; margin-left: 1px; padding: %4px;}"
        " QTabBar::tab:selected {background: #fcfcfc;} QHeaderView::section { font-size: %3pt; "
        "font-weight: 500; border: 1px solid black;}"
        " QTableView { font-size: %2pt; alternate-background-color: #f8f8f8; border: 2px solid "
        "gray; border-radius: %9px; padding: %9px;}"
        " QTableView::item {margin: %8px;} QLabel#overwrite {margin-right: %9px;}"
        " QLabel[smallfont=\"true\"] {font-size: %2pt;} QCheckBox[leftspace=\"true\"] {margin-left: "
        "40px;}"
        " QComboBox {border: 2px solid gray; border-radius: %9px; padding: %13px;}"
        " QComboBox[smallfont=\"true\"] {font-size: %2pt; border: 2px solid gray; border-radius: "
        "%9px; padding: %13px;}"
        " QComboBox::drop-down { subcontrol-origin: padding;  subcontrol-position: top right;  "
        "width: %12px;   border-left-width: 2px;  border-left-color: black;    border-left-style: "
        "solid; border-top-right-radius: 3px;   border-bottom-right-radius: 3px;}"
        "QComboBox::down-arrow {image: url(:/svg/download-arrow%11.png);}"
        "QSpinBox { border: 2px solid gray; border-radius: %9px; padding: %8px;}"
        " QSpinBox::up-button { subcontrol-origin: padding;  subcontrol-position: top right;  "
        "width: %12px;   border-left-width: 2px;  border-left-color: black; border-left-style: "
        "solid; border-bottom-width: 1px;  border-bottom-color: black;    border-bottom-style: "
        "solid;  border-top-right-radius: 3px; }"
        "QSpinBox::down-button { subcontrol-origin: padding;  subcontrol-position: bottom right;  "
        "width: %12px;  border-left-width: 2px;  border-left-color: black;    border-left-style: "
        "solid;  border-bottom-right-radius: 3px;  border-top-width: 1px;  border-top-color: "
        "black;    border-top-style: solid;}"
        "QSpinBox::down-arrow {image: url(:/svg/down-arrow%11.png);}QSpinBox::up-arrow {image: "
        "url(:/svg/up-arrow%11.png);}"
        "QGroupBox {border: 2px solid gray; border-radius: %9px; margin-top: %4px; margin-left: "
        "1px; padding: %4px;}"
        " QGroupBox::title{ subcontrol-origin: padding; subcontrol-position: top left; left: 10px; "
        "top: %5px; padding-left: 5px;}"
        " QPushButton {border: 2px solid gray; background-color: #ffffff; border-radius: %10px; "
        "margin: %10px; padding: %9px; }"
        " QPushButton::disabled {background-color: #f0f0f0;}";

// Wine's Tahoma as Debian's fonts-wine installs it; the second folder is where other font
// packages put it. Only the regular face is loaded: Wine's bold file (tahomabd.ttf) holds the
// regular outlines with the wider advances of a bold, its bold look only in bitmaps for 9 to 16
// pixels that Qt's smoothed text does not use, so its text would read as regular letters set apart, with a
// gap after every "/" of a path. Without it Qt draws bold by thickening the regular outlines,
// spaced as the regular text around it.
const char* const kTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/fonts/truetype/wine/tahoma.ttf",
};

bool hasTahoma() {
    return QFontDatabase().families().contains(QLatin1String(kFamily), Qt::CaseInsensitive);
}

} // namespace

bool loadInterfaceFont() {
    if (hasTahoma())
        return true;
    for (const char* path : kTahomaFiles) {
        if (QFile::exists(QLatin1String(path)) &&
            QFontDatabase::addApplicationFont(QLatin1String(path)) >= 0)
            break;
    }
    return hasTahoma();
}

int tahomaHeight(int pointSize, int weight) {
    const QFont font(QLatin1String(kFamily), pointSize, weight, false);
    return QFontMetrics(font).height();
}

int defaultFontSizeForHeight(int availableHeight) {
    const int limit = availableHeight * 9 / 10;
    for (int size = 13; size >= 9; --size) {
        if (tahomaHeight(size) * 40 < limit)
            return size;
    }
    return 8;
}

int defaultFontSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return defaultFontSizeForHeight(screen ? screen->availableGeometry().height() : 0);
}

QString buildStyleSheetForHeight(int base, int fontHeight) {
    orvaneInitResources(); // the sheet names the arrow images under :/svg/
    const int h = fontHeight;
    const int b = base < 12 ? base + 2 : base;
    const int d = std::max(4, h / 3);
    const int e = std::max(2, h / 6);
    const int menuSize = base > 12 ? base - 2 : base - 1;
    // QString::arg replaces the lowest-numbered placeholder left, so the calls go %1, %2, ... %13.
    return QString::fromLatin1(kTemplate)
        .arg(base)
        .arg(b - 3)
        .arg(b - 4)
        .arg(h / 2)
        .arg((-3 * h) / 5)
        .arg(base - 1)
        .arg(menuSize)
        .arg(e)
        .arg(d)
        .arg(3 * e)
        .arg(d < 8 ? QStringLiteral("-small") : QString())
        .arg(d < 8 ? 20 : 28)
        .arg((d + e) / 2);
}

QString buildStyleSheet(int base) {
    const int h = tahomaHeight(base);
    qDebug() << "base font height:" << h;
    return buildStyleSheetForHeight(base, h);
}
