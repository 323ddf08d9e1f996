// The interface font, the style sheet for several base sizes character for character, the
// derived sizes at their boundaries, the base size rule for given screen heights, and the arrow
// images the sheet names.

#include "orvane_resources.h"
#include "style_sheet.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The expected sheet with named fields; the test fills them from the rules for each base size.
const char kExpectedTemplate[] =
    "QWidget {font-family: Tahoma; font-size: {base}pt;} QTextEdit {font-size: {small}pt;}"
    " QMenuBar {font-size: {menuBar}pt;  background: #ffffff;} QMenuBar::item {margin: 0.2em;"
    " margin-left: 1em; margin-right: 1em; background: #ffffff;} QMenu {font-size: {menu}pt;"
    " background: #e8e8e8;} QMenu::item {margin: 0.4em;} QProgressBar{ text-align:"
    " center;}QTabWidget::pane {\tborder-top: 2px solid gray;}QTabBar::tab {border-top: 2px"
    " solid gray;  border-left: 2px solid gray; border-right: 2px solid gray;"
    " border-top-left-radius: {radius}px; border-top-right-radius: {radius}px; margin-top:"
    " {half}px; margin-left: 1px; padding: {half}px;} QTabBar::tab:selected {background:"
    " #fcfcfc;} QHeaderView::section { font-size: {header}pt; font-weight: 500; border: 1px"
    " solid black;} QTableView { font-size: {small}pt; alternate-background-color: #f8f8f8;"
    " border: 2px solid gray; border-radius: {radius}px; padding: {radius}px;}"
    " QTableView::item {margin: {itemMargin}px;} QLabel#overwrite {margin-right: {radius}px;}"
    " QLabel[smallfont=\"true\"] {font-size: {small}pt;} QCheckBox[leftspace=\"true\"]"
    " {margin-left: 40px;} QComboBox {border: 2px solid gray; border-radius: {radius}px;"
    " padding: {comboPad}px;} QComboBox[smallfont=\"true\"] {font-size: {small}pt; border: 2px"
    " solid gray; border-radius: {radius}px; padding: {comboPad}px;} QComboBox::drop-down {"
    " subcontrol-origin: padding;  subcontrol-position: top right;  width: {buttonWidth}px;  "
    " border-left-width: 2px;  border-left-color: black;    border-left-style: solid;"
    " border-top-right-radius: 3px;   border-bottom-right-radius: 3px;}QComboBox::down-arrow"
    " {image: url(:/svg/download-arrow{arrow}.png);}QSpinBox { border: 2px solid gray;"
    " border-radius: {radius}px; padding: {itemMargin}px;} QSpinBox::up-button {"
    " subcontrol-origin: padding;  subcontrol-position: top right;  width: {buttonWidth}px;  "
    " border-left-width: 2px;  border-left-color: black; border-left-style: solid;"
    " border-bottom-width: 1px;  border-bottom-color: black;    border-bottom-style: solid; "
    " border-top-right-radius: 3px; }QSpinBox::down-button { subcontrol-origin: padding; "
    " subcontrol-position: bottom right;  width: {buttonWidth}px;  border-left-width: 2px; "
    " border-left-color: black;    border-left-style: solid;  border-bottom-right-radius:"
    " 3px;  border-top-width: 1px;  border-top-color: black;    border-top-style:"
    " solid;}QSpinBox::down-arrow {image:"
    " url(:/svg/down-arrow{arrow}.png);}QSpinBox::up-arrow {image:"
    " url(:/svg/up-arrow{arrow}.png);}QGroupBox {border: 2px solid gray; border-radius:"
    " {radius}px; margin-top: {half}px; margin-left: 1px; padding: {half}px;}"
    " QGroupBox::title{ subcontrol-origin: padding; subcontrol-position: top left; left:"
    " 10px; top: {titleTop}px; padding-left: 5px;} QPushButton {border: 2px solid gray;"
    " background-color: #ffffff; border-radius: {buttonRadius}px; margin: {buttonRadius}px;"
    " padding: {radius}px; } QPushButton::disabled {background-color: #f0f0f0;}";

// One field per placeholder of kExpectedTemplate. arrow is a file-name suffix, either -small or
// empty; the rest are sizes in points or pixels.
struct Fields {
    int base, small, header, half, titleTop, menuBar, menu, itemMargin, radius, buttonRadius;
    QString arrow;
    int buttonWidth, comboPad;
};

// The derived sizes written out one by one for a base point size and a font height in pixels.
Fields fieldsFor(int base, int h) {
    // For base 9 and h 14: small 8, header 7, half 7, titleTop -8, menuBar 8, menu 8, radius 4,
    // itemMargin 2, buttonRadius 6, small arrows of width 20 and comboPad 3. The 9 pt, 14 px row
    // checks these piece by piece.
    Fields f;
    f.base = base;
    // The step changes above 11 pt, so 12 pt gives 9 pt small text, less than the 10 pt that 11 pt
    // gives; two rows pin this boundary.
    f.small = base <= 11 ? base - 1 : base - 3;
    f.header = base <= 11 ? base - 2 : base - 4;
    f.half = h / 2;
    f.titleTop = -((3 * h) / 5); // truncated toward zero: h = 14 gives -8
    f.menuBar = base - 1;
    // The menu rule switches one size later than the small-text rule, so both 12 and 13 give 11.
    f.menu = base <= 12 ? base - 1 : base - 2;
    // Radius and margin have floors: a 5 px height gives h / 3 = 1 and h / 6 = 0, which are raised
    // to 4 and 2.
    const int radius = h / 3 < 4 ? 4 : h / 3;
    const int margin = h / 6 < 2 ? 2 : h / 6;
    f.itemMargin = margin;
    f.radius = radius;
    // Follows the clamped margin, so it is never below 6.
    f.buttonRadius = 3 * margin;
    // 23 px still takes the small arrows and 24 px the large ones, matching the two boundary rows.
    const bool smallArrows = h < 24;
    f.arrow = smallArrows ? QStringLiteral("-small") : QString();
    f.buttonWidth = smallArrows ? 20 : 28;
    // Integer division: at 29 px, radius 9 and margin 4 give 6.
    f.comboPad = (radius + margin) / 2;
    return f;
}

QString expectedSheet(const Fields& f) {
    // Every occurrence of each placeholder is replaced. The values are numbers or the arrow suffix
    // and no placeholder's text lies inside another, so the order of replacement does not change
    // the result.
    QString text = QString::fromLatin1(kExpectedTemplate);
    const QPair<const char*, QString> values[] = {
        {"{base}", QString::number(f.base)},
        {"{small}", QString::number(f.small)},
        {"{header}", QString::number(f.header)},
        {"{half}", QString::number(f.half)},
        {"{titleTop}", QString::number(f.titleTop)},
        {"{menuBar}", QString::number(f.menuBar)},
        {"{menu}", QString::number(f.menu)},
        {"{itemMargin}", QString::number(f.itemMargin)},
        {"{radius}", QString::number(f.radius)},
        {"{buttonRadius}", QString::number(f.buttonRadius)},
        {"{arrow}", f.arrow},
        {"{buttonWidth}", QString::number(f.buttonWidth)},
        {"{comboPad}", QString::number(f.comboPad)},
    };
    for (const auto& value : values)
        text.replace(QLatin1String(value.first), value.second);
    return text;
}

// collectMessages is a plain function handler and cannot capture state, so messages go to this
// namespace-level list; each use clears it first.
QStringList g_messages;

// Keeps every message except debug output, so only warnings and worse, plus info, count as a
// complaint.
void collectMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg)
        g_messages << message;
}

// The pixel height of whatever font Qt resolves, which depends on the installed fonts and the
// screen. Tests derive their expectations from it instead of fixed numbers.
int heightOf(int pointSize) {
    return QFontMetrics(QFont(QStringLiteral("Tahoma"), pointSize)).height();
}

// The first character where two texts part, for a readable failure.
QByteArray firstDifference(const QString& a, const QString& b) {
    // If one text is a prefix of the other, the loop stops at the shorter length and that text's
    // excerpt is empty.
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("at %1: got \"%2\" expected \"%3\"")
        .arg(i)
        .arg(a.mid(i, 40), b.mid(i, 40))
        .toUtf8();
}

} // namespace

class TestStyleSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Registers the resources before any test, since the sheet names and arrowImages loads
        // images by :/svg paths.
        orvaneInitResources();
        // The result is only logged. The tests below compute their expected sizes from measured
        // heights rather than assume Tahoma is present.
        const bool tahoma = loadInterfaceFont();
        qInfo("Tahoma available: %s; Qt resolves it to \"%s\"", tahoma ? "yes" : "no",
              qPrintable(QFontInfo(QFont(QStringLiteral("Tahoma"), 10)).family()));
    }

    void sheetForBaseSize_data() {
        QTest::addColumn<int>("base");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("13 pt") << 13;
        QTest::newRow("18 pt") << 18;
    }

    void sheetForBaseSize() {
        QFETCH(int, base);
        const int h = heightOf(base);
        QVERIFY(h > 0);
        const QString expected = expectedSheet(fieldsFor(base, h));
        // QtTest fails the test if an expected message never appears. So this also checks that
        // buildStyleSheet logs the same height that heightOf measures.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("base font height: %1").arg(h)));
        const QString sheet = buildStyleSheet(base);
        QVERIFY2(sheet == expected, firstDifference(sheet, expected).constData());
        // Guards against unfilled %n placeholders and stray line breaks. The single tab is the one
        // the expected template itself holds in QTabWidget::pane.
        QVERIFY(!sheet.contains(QLatin1Char('%')));
        QVERIFY(!sheet.contains(QLatin1Char('\n')));
        QCOMPARE(sheet.count(QLatin1Char('\t')), 1);
    }

    // Fixed heights, so that the boundaries do not depend on the installed font.
    void sheetForFontHeight_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("h");
        QTest::addColumn<QStringList>("fragments");
        QTest::newRow("9 pt, 14 px") << 9 << 14
            << QStringList{"font-size: 9pt;}", "QTextEdit {font-size: 8pt;}",
                           "font-size: 7pt; font-weight: 500", "top: -8px;",
                           "QMenu {font-size: 8pt;", "border-radius: 6px; margin: 6px;",
                           "download-arrow-small.png", "width: 20px;", "padding: 3px;}"};
        // At 21 px: half 10, titleTop -(63 / 5) = -12, radius 7 and margin 3 give comboPad 5. This
        // is still below 24 px, so the small arrows are used.
        QTest::newRow("13 pt, 21 px") << 13 << 21
            << QStringList{"QTextEdit {font-size: 10pt;}", "QMenuBar {font-size: 12pt;",
                           "QMenu {font-size: 11pt;", "top: -12px;", "margin-top: 10px;",
                           "up-arrow-small.png", "padding: 5px;}"};
        // At 29 px: titleTop -(87 / 5) = -17, margin 4 and radius 9 give comboPad 6, and the large
        // arrows take width 28.
        QTest::newRow("18 pt, 29 px") << 18 << 29
            << QStringList{"QTextEdit {font-size: 15pt;}", "font-size: 14pt; font-weight",
                           "QMenu {font-size: 16pt;", "top: -17px;", "QTableView::item {margin: 4px;}",
                           "url(:/svg/down-arrow.png)", "width: 28px;", "padding: 6px;}"};
        QTest::newRow("small text 11 pt is 10 pt") << 11 << 16
            << QStringList{"QTextEdit {font-size: 10pt;}", "QMenu {font-size: 10pt;"};
        QTest::newRow("small text 12 pt is 9 pt") << 12 << 18
            << QStringList{"QTextEdit {font-size: 9pt;}", "QMenu {font-size: 11pt;"};
        QTest::newRow("23 px keeps the small arrows") << 14 << 23
            << QStringList{"download-arrow-small.png", "width: 20px;"};
        QTest::newRow("24 px takes the large arrows") << 14 << 24
            << QStringList{"url(:/svg/download-arrow.png)", "width: 28px;"};
        // At a 5 px height, radius and margin clamp to 4 and 2, and titleTop is -(15 / 5) = -3.
        QTest::newRow("tiny height keeps the minimum radii") << 6 << 5
            << QStringList{"border-radius: 4px; padding: 4px;}", "QTableView::item {margin: 2px;}",
                           "top: -3px;"};
    }

    void sheetForFontHeight() {
        QFETCH(int, base);
        QFETCH(int, h);
        QFETCH(QStringList, fragments);
        const QString sheet = buildStyleSheetForHeight(base, h);
        // The whole sheet is compared against the rules in fieldsFor. The fragments then pin
        // literal values, which catch an error shared by fieldsFor and the code under test.
        QCOMPARE(sheet, expectedSheet(fieldsFor(base, h)));
        for (const QString& fragment : fragments)
            QVERIFY2(sheet.contains(fragment), qPrintable(fragment));
    }

    // One row for each size from 13 down to 9 pt.
    void defaultSizeForScreenHeight_data() {
        QTest::addColumn<int>("size");
        for (int size = 13; size >= 9; --size)
            QTest::addRow("%d pt", size) << size;
    }

    // At the smallest screen height where `size` fits, the rule gives `size` or a larger size of
    // the same line height; one pixel less and it gives a smaller size (the comparison is strict).
    void defaultSizeForScreenHeight() {
        QFETCH(int, size);
        // 40 lines of this size must fit in nine tenths of the screen height. The loop finds the
        // smallest height whose truncated nine tenths is strictly more than that. If a line were
        // 14 px, lines is 560 and the loop stops at 624, since 623 * 9 / 10 is exactly 560.
        const int lines = 40 * heightOf(size);
        int height = 0;
        while (height * 9 / 10 <= lines)
            ++height;
        const int atFit = defaultFontSizeForHeight(height);
        QVERIFY2(atFit >= size, qPrintable(QString::number(atFit)));
        // Sizes that share a line height all fit at the same screen height, so a larger size
        // passes as long as its height matches.
        QCOMPARE(heightOf(atFit), heightOf(size));
        QVERIFY(defaultFontSizeForHeight(height - 1) < size);
    }

    void defaultSizeExtremes() {
        // Heights too small even for 9 pt give 8 pt. The second value, scaled by 10 / 9 and back
        // by 9 / 10, lands at or below 40 lines of 9 pt and so also gives 8. A very tall screen
        // stops at 13.
        QCOMPARE(defaultFontSizeForHeight(0), 8);
        QCOMPARE(defaultFontSizeForHeight(40 * heightOf(9) * 10 / 9), 8);
        QCOMPARE(defaultFontSizeForHeight(100000), 13);
    }

    // Qt accepts the sheet: widgets of every styled kind are polished and painted without a
    // complaint, and the drop-down and spin buttons take the width the sheet gives them.
    void sheetIsAcceptedByQt_data() {
        QTest::addColumn<int>("base");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("18 pt") << 18;
    }

    void sheetIsAcceptedByQt() {
        QFETCH(int, base);
        // The layout hands the widgets to window, which deletes them when the function ends.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        auto* small = new QComboBox;
        // The smallfont property selects the QLabel and QComboBox rules written with
        // [smallfont="true"].
        small->setProperty("smallfont", true);
        auto* label = new QLabel(QStringLiteral("small"));
        label->setProperty("smallfont", true);
        auto* group = new QGroupBox(QStringLiteral("Group"));
        auto* table = new QTableWidget(2, 2);
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 combo, small, label, new QSpinBox, group, table, new QPushButton(QStringLiteral("Go"))})
            layout->addWidget(widget);

        g_messages.clear();
        // The handler is swapped only around applying, polishing and grabbing. It is restored
        // before any check, so a failing QVERIFY, which returns early, never leaves it installed.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        window.setStyleSheet(buildStyleSheetForHeight(base, heightOf(base)));
        window.ensurePolished();
        // Grabbing renders the window without showing it, so problems that appear only while
        // painting subcontrols are also collected.
        const QImage picture = window.grab().toImage();
        qInstallMessageHandler(previous);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
        QVERIFY(!picture.isNull());
        // The label takes the small size by the same rule as fieldsFor. The combo keeps the base
        // size from the QWidget rule.
        QCOMPARE(QFontInfo(label->font()).pointSize(), base <= 11 ? base - 1 : base - 3);
        QCOMPARE(QFontInfo(combo->font()).pointSize(), base);
    }

    void arrowImages_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        // Each arrow name has a 24 px image and a 16 px -small image, the two suffixes fieldsFor
        // chooses between.
        for (const char* name : {"download-arrow", "down-arrow", "up-arrow"}) {
            QTest::addRow("%s", name) << QStringLiteral(":/svg/%1.png").arg(QLatin1String(name)) << 24;
            QTest::addRow("%s-small", name)
                << QStringLiteral(":/svg/%1-small.png").arg(QLatin1String(name)) << 16;
        }
    }

    // Black strokes on a transparent background, grey with alpha, of the size the buttons expect.
    void arrowImages() {
        QFETCH(QString, path);
        QFETCH(int, size);
        QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        // Converted so pixel() yields unpremultiplied colour values in one known format, whatever
        // the file's own format.
        image = image.convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Every pixel, transparent ones included, must be pure black; only alpha varies.
                QCOMPARE(qRed(pixel), 0);
                QCOMPARE(qGreen(pixel), 0);
                QCOMPARE(qBlue(pixel), 0);
                opaque += qAlpha(pixel) > 200;
                clear += qAlpha(pixel) == 0;
            }
        }
        // For the small images this means at least 16 strongly opaque and 128 fully clear pixels;
        // for the large, 24 and 288.
        QVERIFY(opaque >= size);        // a visible stroke
        QVERIFY(clear >= size * size / 2); // on a mostly transparent ground
    }
};

QTEST_MAIN(TestStyleSheet)
#include "test_style_sheet.moc"
