// The small windows: splash and about box, the scrolling text window with its save, the message
// boxes (a bold name in a warning spaced as the text around it), the elided label setter and the
// folder-walk progress window.

#include "drawn_texts.h"
#include "label_click.h"
#include "menu_table.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "orvane_resources.h"
#include "scroll_dialog.h"
#include "splash.h"
#include "style_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace {

// Runs `act` on the next modal window once its own event loop runs (the box's exec() blocks; acting
// earlier, while show() still processes events, would close it before exec() can notice). After
// about 20 s it acts on whatever modal window there is, so that a broken box fails the test
// instead of hanging it.
void onNextModal(std::function<void(QWidget*)> act, int baseLevel = -1, int triesLeft = 2000) {
    // The base loop level is taken only on the first call and handed down through every retry, so
    // readiness is always measured against the nesting depth at the moment the test armed the
    // callback, before the box's exec() started its own loop.
    if (baseLevel < 0)
        baseLevel = QThread::currentThread()->loopLevel();
    // The first try runs as soon as events are processed; each retry waits 10 ms, so the 2000
    // tries add up to about 20 s.
    QTimer::singleShot(triesLeft == 2000 ? 0 : 10, [act, baseLevel, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ready means a visible modal window and an event loop nested deeper than the base, which
        // is what exec() adds while the box is open.
        const bool ready = modal != nullptr && modal->isVisible() &&
                           QThread::currentThread()->loopLevel() > baseLevel;
        // On the last try any modal window is acted on even if it is not ready; when there is none
        // at all, the chain stops without calling act.
        if (ready || (triesLeft == 0 && modal != nullptr))
            act(modal);
        else if (triesLeft > 0)
            onNextModal(act, baseLevel, triesLeft - 1);
    });
}

// Returns the first descendant push button whose text matches exactly, or nullptr when there is
// none; callers check the result with QVERIFY before using it.
QPushButton* buttonWithText(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The widest run of blank columns of band between its first and its last column with ink: the
// widest gap a reader sees inside the text drawn there. Ink is a pixel darker than mid-grey on
// the light background of a box.
int widestBlankRun(const QImage& image, const QRect& band) {
    // Clipping the band to the image keeps every pixel() call inside the image, even when the band
    // was computed from font metrics and reaches past an edge.
    const QRect rows = band.intersected(image.rect());
    int widest = 0;
    // A run counts blank columns since the last inked one, and it is only recorded when the next
    // inked column arrives after an earlier one. Blanks before the first ink and after the last
    // are never recorded. For example, the columns blank, ink, blank, blank, ink, blank give 2.
    int run = 0;
    bool inked = false;
    for (int x = rows.left(); x <= rows.right(); ++x) {
        bool ink = false;
        // The column scan stops at its first inked pixel, because one is enough to mark the whole
        // column.
        for (int y = rows.top(); y <= rows.bottom() && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 160;
        if (!ink) {
            ++run;
            continue;
        }
        if (inked)
            widest = std::max(widest, run);
        inked = true;
        run = 0;
    }
    return widest;
}

// The advance of a capital W is the letter width that sizes are given in, such as 45 or 60 letters
// for a box's text and 40 letters for the progress window.
int letterWidth(const QWidget* widget) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('W'));
}

// The width a shown message box leaves its text: from the text's left edge to the box's margin.
int roomForLabel(const QWidget* box, const QWidget* label) {
    return box->width() - box->layout()->contentsMargins().right() - label->x();
}

} // namespace

// m_dir is one temporary folder shared by every test function. Files one row creates there
// (old.txt, plain.txt, folder.txt) are still present for the rows and functions that follow.
class TestDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Resources and the interface font are loaded before any window is built, so the sizes
    // measured below use the same font the windows get.
    void initTestCase() {
        orvaneInitResources();
        loadInterfaceFont();
        QVERIFY(m_dir.isValid());
    }

    // Worked widths: 600 × 2/3 = 400, and 779 × 2/3 = 519.33, which becomes 519. From 780 px the
    // two-thirds share reaches 520, and that is where the width stays.
    void splashSize_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("width");
        QTest::newRow("600 px wide: two thirds") << QSize(600, 400) << 400;
        QTest::newRow("779 px wide: two thirds") << QSize(779, 600) << 519;
        QTest::newRow("780 px wide: 520") << QSize(780, 600) << 520;
        QTest::newRow("1920 px wide: 520") << QSize(1920, 1080) << 520;
    }

    void splashSize() {
        QFETCH(QSize, screen);
        QFETCH(int, width);
        // The height follows the line height of 12 pt bold Tahoma: 12 lines of it plus 260 px.
        const int h = QFontMetrics(QFont(QStringLiteral("Tahoma"), 12, 75)).height();
        QCOMPARE(Orvane_splash::sizeFor(12, screen), QSize(width, 12 * h + 260));
    }

    void splashContent() {
        Orvane_splash splash(12, nullptr);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(splash.size(), Orvane_splash::sizeFor(12, screen));
        // Equal minimum and maximum sizes mean the splash cannot be resized.
        QCOMPARE(splash.minimumSize(), splash.maximumSize());
        QVERIFY(splash.windowFlags().testFlag(Qt::SplashScreen));
        // The OK button is hidden on the splash but is still the default button, which is what
        // lets Return press it once the about box shows it.
        QVERIFY(splash.okButton->isHidden());
        QVERIFY(splash.okButton->isDefault());

        QStringList texts;
        bool logo = false;
        for (const QLabel* label : splash.findChildren<QLabel*>()) {
            texts << label->text();
            logo = logo || (label->pixmap() != nullptr && !label->pixmap()->isNull());
        }
        QVERIFY(logo);
        QVERIFY(texts.contains(
            QStringLiteral("<center><h3>Orvane<sup>&beta;</sup></h3>Convert Monochrome RAWs DNG")));
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("Version 1.1.3 Release Build 46 (")));
        QVERIFY(all.contains(QStringLiteral("font-size:11pt;\">Licensing information")));
        QVERIFY(all.contains(QStringLiteral("<a href=\"https://")));
    }

    void splashKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("okShown");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape closes the splash") << int(Qt::Key_Escape) << 0 << false << true;
        QTest::newRow("keypad Enter closes the splash")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true;
        QTest::newRow("Return does nothing while OK is hidden")
            << int(Qt::Key_Return) << 0 << false << false;
        QTest::newRow("Return presses OK in the about box") << int(Qt::Key_Return) << 0 << true << true;
        QTest::newRow("a letter does nothing") << int(Qt::Key_A) << 0 << true << false;
    }

    // Each row shows the window with OK visible or hidden, sends one key and checks whether the
    // window closed.
    void splashKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, okShown);
        QFETCH(bool, closes);
        Orvane_splash splash(12, nullptr);
        splash.okButton->setVisible(okShown);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QTest::keyClick(&splash, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(splash.isVisible(), !closes);
        // A closing key leaves the result 1, which is the accepted value, and this holds even for
        // Escape.
        if (closes)
            QCOMPARE(splash.result(), 1);
    }

    void licenceLinkAnywhere() {
        Orvane_splash splash(12, nullptr);
        QSignalSpy clicked(&splash, &Orvane_splash::EULA_Clicked);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QLabelClick* link = splash.findChild<QLabelClick*>();
        QVERIFY(link != nullptr);
        // The first click lands on a corner of the label away from the text. The count of 2 shows
        // that the whole label area emits the signal, not only the drawn link.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(1, 1)); // a corner, off the text
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        QCOMPARE(clicked.count(), 2);
    }

    void scrollDialogText() {
        Orvane_ScrollDialog window(QStringLiteral("Debug log"), true, nullptr);
        QCOMPARE(window.windowTitle(), QStringLiteral("Debug log"));
        // The minimum size is 60 letters wide and 40 text lines high.
        QCOMPARE(window.minimumWidth(), 60 * letterWidth(&window));
        QCOMPARE(window.minimumHeight(), 40 * window.fontMetrics().height());
        window.appendText(QStringLiteral("abc"));
        window.appendText(QStringLiteral("def\n"));
        // appendText adds a line feed only when the text lacks one: "abc" and "def\n" give
        // "abc\ndef\n" with no doubled break.
        QCOMPARE(window.plainText(), QStringLiteral("abc\ndef\n"));

        QVERIFY(!window.wasShown);
        window.show();
        QVERIFY(window.wasShown);
        QPushButton* close = buttonWithText(&window, QStringLiteral("Close"));
        QVERIFY(close != nullptr);
        close->click();
        QVERIFY(!window.isVisible());
        // wasShown stays true after the window is closed, and text appended while it is hidden is
        // still kept.
        QVERIFY(window.wasShown);
        window.appendText(QStringLiteral("while hidden"));
        QCOMPARE(window.plainText(), QStringLiteral("abc\ndef\nwhile hidden\n"));
        window.clearText();
        QCOMPARE(window.plainText(), QString());
    }

    void scrollDialogSaveButton_data() {
        QTest::addColumn<bool>("withSave");
        QTest::newRow("debug log: with save") << true;
        QTest::newRow("licence: without save") << false;
    }

    void scrollDialogSaveButton() {
        QFETCH(bool, withSave);
        Orvane_ScrollDialog window(QStringLiteral("t"), withSave, nullptr);
        QPushButton* save = buttonWithText(&window, QStringLiteral("Save to file"));
        QVERIFY(save != nullptr);
        // The save button always exists and is only hidden when the window is built without save.
        QCOMPARE(save->isHidden(), !withSave);
    }

    void scrollDialogSave_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix gets .txt") << "report" << "report.txt";
        QTest::newRow("other suffix is kept") << "report.log" << "report.log";
        QTest::newRow("existing file is replaced") << "old.txt" << "old.txt";
    }

    void scrollDialogSave() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        const QString path = m_dir.filePath(written);
        {
            // old.txt is rewritten before every row with text longer than what the save writes.
            // The third row therefore shows that the saved file replaces it completely, with no
            // tail of the older text left behind.
            QFile old(m_dir.filePath(QStringLiteral("old.txt")));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older and longer text that must not survive\n");
        }
        Orvane_ScrollDialog window(QStringLiteral("Debug log"), true, nullptr);
        window.appendText(QStringLiteral("abc"));
        window.appendText(QStringLiteral("Grüße €"));
        QVERIFY(window.saveToFile(m_dir.filePath(name)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The expected bytes are a UTF-8 byte-order mark followed by both appended texts in UTF-8,
        // each ended by a line feed.
        QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF" "abc\nGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n"));
    }

    // A save that fails names the file and says why in the program's own words, never in the
    // system's text ("No such file or directory", "File too large").
    void scrollDialogSaveFailure_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing")
            << "no-such-folder/report.txt" << qint64(0)
            << "the folder is gone or the name is not allowed";
        QTest::newRow("a file where a folder should be")
            << "plain.txt/report.txt" << qint64(0) << "not a folder";
        QTest::newRow("a folder of that name") << "folder.txt" << qint64(0) << "a folder, not a file";
        // Far more text than is buffered before the disk is written.
        QTest::newRow("file-size limit")
            << "limited.txt" << qint64(4096) << "file too large for the disk or the file-size limit";
    }

    void scrollDialogSaveFailure() {
        QFETCH(QString, target);
        QFETCH(qint64, fileSizeLimit);
        QFETCH(QString, reason);
        {
            // An empty plain.txt makes "plain.txt/report.txt" ask for a folder where a file
            // stands, and folder.txt is created as a folder so that a save to that name meets a
            // folder.
            QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.txt")));
        const QString path = m_dir.filePath(target);
        Orvane_ScrollDialog window(QStringLiteral("Debug log"), true, nullptr);
        // 200000 characters are far past the 4096-byte limit of the last row, so the write must
        // fail on the disk and not only in the buffer.
        window.appendText(QString(200000, QLatin1Char('x')));
        QString title;
        QString text;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box != nullptr) {
                title = box->windowTitle();
                text = box->text();
            }
            modal->close();
        });
        struct rlimit before {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of
        // ending the process.
        const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (fileSizeLimit > 0) {
            struct rlimit limited = before;
            limited.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const bool saved = window.saveToFile(path);
        // The limit and the signal handler are restored right after the save and before any check.
        // A failing check returns early, and the limit would otherwise stay in force for the rest
        // of the run.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousSignal);
        QVERIFY(!saved);
        QCOMPARE(title, QStringLiteral("File open error"));
        QCOMPARE(text, QStringLiteral("Cannot create file %1: %2").arg(path, reason));
        // After a failed save neither the target nor any file starting with "limited", hidden ones
        // included, is left in the folder.
        QVERIFY(!QFileInfo(path).isFile());
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QStringList{QStringLiteral("limited*")},
                                                       QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void warningBoxShape() {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        int labelWidth = 0;
        int wanted = 0;
        bool selectable = false;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box != nullptr) {
                icon = box->icon();
                title = box->windowTitle();
                text = box->text();
                buttons = box->standardButtons();
                QWidget* label = box->findChild<QWidget*>(QStringLiteral("qt_msgbox_label"));
                if (label != nullptr) {
                    // The box's text label gets a minimum width of 45 letters, capped by the room
                    // the shown box leaves it.
                    labelWidth = label->minimumWidth();
                    wanted = std::min(45 * letterWidth(label), roomForLabel(box, label));
                }
                if (auto* textLabel = qobject_cast<QLabel*>(label))
                    selectable = textLabel->textInteractionFlags() & Qt::TextSelectableByMouse;
            }
            modal->close();
        });
        // The box also logs a warning line with its title and text. The test fails if that line is
        // not seen, so the expectation checks the logging as well.
        QTest::ignoreMessage(QtWarningMsg, "warning called \"Input\" \"Empty.\"");
        warningBox(nullptr, QStringLiteral("Input"), QStringLiteral("Empty."));
        QCOMPARE(int(icon), int(QMessageBox::Warning));
        QCOMPARE(title, QStringLiteral("Input"));
        QCOMPARE(text, QStringLiteral("Empty."));
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(wanted > 0);
        QCOMPARE(labelWidth, wanted);
        // Warnings name files and addresses, which the user may want to copy.
        QVERIFY(selectable);
    }

    // A long name in a warning, at the default and the largest font: the text lies inside the
    // box, every line of it fits the text's width (the name wraps instead of running past the
    // edge), and copying the selected text gives the name whole.
    void warningWrapsLongNames_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("name");
        const QString address = QStringLiteral(
            "https://www.example.org/contact/Orvane?utm_source=program&utm_medium=support&"
            "utm_campaign=orvane1");
        const QString path = QStringLiteral("/home/photographer/") +
                             QString(223, QLatin1Char('n')) + QStringLiteral(".CR2");
        QTest::newRow("address, 12 pt") << 12 << address;
        QTest::newRow("address, 18 pt") << 18 << address;
        QTest::newRow("223-character name, 18 pt") << 18 << path;
    }
    void warningWrapsLongNames() {
        QFETCH(int, points);
        QFETCH(QString, name);
        // The application font is enlarged only for this box and put back before the checks, so a
        // failing check does not leave a large font for later tests.
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        // The name is HTML-escaped because the message is rich text, and characters such as & or ?
        // in the address must reach the label as text.
        const QString text = QStringLiteral("Orvane could not open<br/><b>%1</b><br/>Copy it.")
                                 .arg(name.toHtmlEscaped());
        bool inside = false;
        qreal widestLine = 0;
        qreal textHeight = 0;
        int textWidth = 0;
        int labelHeight = 0;
        int lines = 0;
        int breaksInsideLines = 0;
        QString copied;
        onNextModal([&](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (label) {
                inside = label->width() <= roomForLabel(modal, label) &&
                         label->y() + label->height() <= modal->height();
                // The label lays out its text at its width, breaking lines at word boundaries.
                QTextDocument document;
                document.setDefaultFont(label->font());
                document.setDocumentMargin(0); // as a label lays it out
                QTextOption option = document.defaultTextOption();
                option.setWrapMode(QTextOption::WordWrap);
                document.setDefaultTextOption(option);
                // A document built from the label's text, with zero margin and word wrap at the
                // label's contents width, reproduces the label's layout so that line widths,
                // heights and line counts can be measured.
                document.setHtml(label->text());
                textWidth = label->contentsRect().width();
                document.setTextWidth(textWidth);
                // idealWidth is the width of the widest laid-out line. The check below requires it
                // to fit the text width, so the name is not allowed to run past the edge.
                widestLine = document.idealWidth();
                textHeight = document.size().height();
                // An invisible break sits only where a line ends: a font without a glyph for it
                // draws a gap there, at the line's end, never between two letters of the name.
                lines = 0;
                for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                    const QString blockText = block.text();
                    QTextLayout* layout = block.layout();
                    lines += layout->lineCount();
                    for (int at = blockText.indexOf(QChar(0x200B)); at >= 0;
                         at = blockText.indexOf(QChar(0x200B), at + 1)) {
                        const QTextLine line = layout->lineForTextPosition(at);
                        // A break counts as misplaced unless it is the last character of the line
                        // that holds it.
                        if (!line.isValid() || at != line.textStart() + line.textLength() - 1)
                            ++breaksInsideLines;
                    }
                }
                labelHeight = label->contentsRect().height();
                // characterCount includes the document's closing paragraph separator, hence the -1
                // to select exactly the text.
                label->setSelection(0, document.characterCount() - 1);
                QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
                copied = QGuiApplication::clipboard()->text();
            }
            modal->close();
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^warning called")));
        warningBox(nullptr, QStringLiteral("Could not open the web page"), text);
        QApplication::setFont(before);
        QVERIFY(inside);
        QVERIFY2(widestLine <= textWidth,
                 qPrintable(QStringLiteral("%1 > %2").arg(widestLine).arg(textWidth)));
        QVERIFY2(textHeight <= labelHeight + 1,
                 qPrintable(QStringLiteral("%1 > %2").arg(textHeight).arg(labelHeight)));
        QVERIFY2(copied.contains(name), qPrintable(copied));
        // The copied text must hold the name whole and without the invisible breaks that were
        // inserted to let it wrap.
        QVERIFY(!copied.contains(QChar(0x200B)));
        QCOMPARE(breaksInsideLines, 0);
        // The two <br/> tags make three lines, so a fourth can only come from the name wrapping.
        QVERIFY(lines >= 4); // the name wrapped: more than the three lines of the text
    }

    // The bold name in a "could not open" warning, drawn in the interface font, is spaced as
    // the text around it is: no blank between two of its letters is wider than the widest in
    // the same name drawn in the label's own font (a path read off the box is typed without
    // blanks).
    void warningNameSpacedAsItsText_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("name");
        const QString manual = QStringLiteral("/home/photographer/build/app/Orvane-Manual.pdf");
        const QString address = QStringLiteral("https://www.example.org/support/orvane");
        QTest::newRow("manual, 9 pt") << 9 << manual;
        QTest::newRow("manual, 12 pt") << 12 << manual;
        QTest::newRow("address, 12 pt") << 12 << address;
        QTest::newRow("address, 18 pt") << 18 << address;
    }
    void warningNameSpacedAsItsText() {
        QFETCH(int, points);
        QFETCH(QString, name);
        if (!loadInterfaceFont())
            QSKIP("no Tahoma on this machine");
        // The style sheet is built for the row's point size and cleared right after the box
        // closes, so that it does not reach later tests.
        qApp->setStyleSheet(buildStyleSheet(points));
        QImage drawn;
        QFont labelFont;
        QPoint nameStart(-1, -1); // the left end of the name's baseline
        onNextModal([&](QWidget* modal) {
            if (auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                labelFont = label->font();
                drawn = label->grab().toImage();
                // The drawn piece for the name is found by its first 8 characters with the
                // invisible breaks removed, because the breaks sit inside the drawn text and would
                // stop a plain comparison from matching.
                for (const DrawnText& text : drawnTexts(label))
                    if (QString(text.text).remove(QChar(0x200B)).startsWith(name.left(8)))
                        nameStart = text.at.toPoint();
            }
            modal->close();
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^warning called")));
        warningBox(nullptr, QStringLiteral("Could not open the manual"), openFailedText(name));
        qApp->setStyleSheet(QString());
        QVERIFY(!drawn.isNull());
        QVERIFY2(nameStart.y() >= 0, "the name is not drawn");
        QCOMPARE(labelFont.family(), QStringLiteral("Tahoma"));

        // The rows of the letters' bodies, from the baseline up by the x-height (the lines
        // above and below reach into the name's ascent and descent), across the name.
        QFont bold = labelFont;
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        const int xHeight = boldMetrics.xHeight();
        // The band is padded by 2 px on each side, so ink at the name's first and last letters
        // still falls inside it.
        const QRect nameBodies(nameStart.x() - 2, nameStart.y() - xHeight,
                               boldMetrics.horizontalAdvance(name) + 4, xHeight);
        QVERIFY2(nameBodies.top() >= 0 && nameStart.y() <= drawn.height(), "the name is not drawn");
        const int inWarning = widestBlankRun(drawn, nameBodies);

        // The same name in the label's own (regular) font, on the same background.
        const QFontMetrics metrics(labelFont);
        // The reference image leaves 10 px of margin on each side and 5 px above and below. It is
        // filled with the label's top-left pixel, so ink is judged against the same background in
        // both pictures.
        QImage plain(metrics.horizontalAdvance(name) + 20, metrics.height() + 10,
                     QImage::Format_RGB32);
        plain.fill(drawn.pixel(0, 0));
        const QPoint baseline(10, 5 + metrics.ascent());
        {
            QPainter painter(&plain);
            painter.setFont(labelFont);
            painter.setPen(Qt::black);
            painter.drawText(baseline, name);
        }
        const int inOwnFont = widestBlankRun(
            plain, QRect(baseline.x() - 2, baseline.y() - metrics.xHeight(),
                         metrics.horizontalAdvance(name) + 4, metrics.xHeight()));
        QVERIFY2(inOwnFont > 0, "no blank between letters in the label's font");
        QVERIFY2(inWarning <= inOwnFont,
                 qPrintable(QStringLiteral("blank of %1 px inside the name, %2 px in the label's font")
                                .arg(inWarning)
                                .arg(inOwnFont)));
    }

    // Invisible breaks go into long runs only, never into tags, entities or ordinary words.
    void breakableText() {
        const QString plain = ::breakableText(QStringLiteral("<b>Short words stay whole.</b>"));
        // Text with only short words comes back unchanged.
        QCOMPARE(plain, QStringLiteral("<b>Short words stay whole.</b>"));
        const QString name = QStringLiteral("/a/very/long/path&amp;with/entities/in/it.CR2");
        const QString broken =
            ::breakableText(QStringLiteral("Open<br/><b>%1</b><br/>now").arg(name));
        QVERIFY(broken.contains(QChar(0x200B)));
        // Removing the breaks gives back exactly the input, so breaks are only ever added and
        // nothing else changes.
        QCOMPARE(QString(broken).remove(QChar(0x200B)),
                 QStringLiteral("Open<br/><b>%1</b><br/>now").arg(name));
        QVERIFY(broken.contains(QStringLiteral("&amp;")));
        // These two prefixes show that no break is placed in the tags, in "Open", before the run's
        // first character or after its last.
        QVERIFY(broken.startsWith(QStringLiteral("Open<br/><b>/")));
        QVERIFY(broken.endsWith(QStringLiteral("2</b><br/>now")));
    }

    void questionBoxAnswer_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(QMessageBox::No) << false;
    }

    void questionBoxAnswer() {
        QFETCH(int, answer);
        QFETCH(bool, result);
        int labelWidth = 0;
        int wanted = 0;
        onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A modal window that is not a message box is closed without an answer, and the zero
            // widths then fail the checks below.
            if (box == nullptr) {
                modal->close();
                return;
            }
            QWidget* label = box->findChild<QWidget*>(QStringLiteral("qt_msgbox_label"));
            labelWidth = label ? label->minimumWidth() : 0;
            // Questions get 60 letters of width, where warnings get 45, and both are capped by the
            // room the box leaves the label.
            wanted = label ? std::min(60 * letterWidth(label), roomForLabel(box, label)) : 0;
            box->button(QMessageBox::StandardButton(answer))->click();
        });
        QTest::ignoreMessage(QtWarningMsg, "question called \"Overwrite\" \"Replace?\"");
        QCOMPARE(questionBox(nullptr, QStringLiteral("Overwrite"), QStringLiteral("Replace?")), result);
        QVERIFY(wanted > 0);
        QCOMPARE(labelWidth, wanted);
    }

    void elidedLabel() {
        QLabel label;
        label.resize(120, 20);
        const QString longPath = QStringLiteral("/photos/2026/a very long folder name/and another one/IMG_0001.CR2");
        setLabelTextElided(&label, true, longPath);
        QVERIFY(label.text() != longPath);
        QVERIFY(label.text().contains(QChar(0x2026)));
        QVERIFY(label.text().endsWith(QStringLiteral("CR2")));
        // The elided text must fit within 118 px, 2 px less than the 120 px label. It keeps its
        // end, so the extension stays visible.
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= 118);
        setLabelTextElided(&label, false, longPath);
        // With eliding off, the full text is set, and a text that already fits stays whole even
        // with eliding on.
        QCOMPARE(label.text(), longPath);
        setLabelTextElided(&label, true, QStringLiteral("/a"));
        QCOMPARE(label.text(), QStringLiteral("/a"));
    }

    void messageDialog() {
        Orvane_MessageDialog dialog(QStringLiteral("Fetching files from subfolder(s)"),
                                    QStringLiteral("Scanning folders"), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Fetching files from subfolder(s)"));
        // The progress window has a fixed width of 40 letters, and its detail line is elided to 2
        // px less than that width.
        QCOMPARE(dialog.width(), 40 * letterWidth(&dialog));
        QCOMPARE(dialog.minimumWidth(), dialog.maximumWidth());
        QCOMPARE(dialog.detailText(), QStringLiteral("Scanning folders"));
        const QString longPath = QStringLiteral("/photos/").repeated(40) + QStringLiteral("IMG.CR2");
        dialog.setDetailTextElided(longPath);
        QVERIFY(dialog.detailText().contains(QChar(0x2026)));
        QVERIFY(dialog.fontMetrics().horizontalAdvance(dialog.detailText()) <= dialog.width() - 2);

        dialog.show();
        QVERIFY(!dialog.cancelled);
        QPushButton* cancel = buttonWithText(&dialog, QStringLiteral("Cancel"));
        QVERIFY(cancel != nullptr);
        // Cancel acts on the press: the flag is set and the window hidden before any release. The
        // release is sent afterwards only to end the click.
        QTest::mousePress(cancel, Qt::LeftButton); // acts on press, not on release
        QVERIFY(dialog.cancelled);
        QVERIFY(!dialog.isVisible());
        QTest::mouseRelease(cancel, Qt::LeftButton);
    }
};

// QTEST_MAIN builds the application and runs the private slots in the order they are declared,
// each _data slot feeding its test rows.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
