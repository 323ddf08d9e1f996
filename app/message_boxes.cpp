#include "message_boxes.h"

#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>

namespace {

// The widest a message box gets on the screen under the mouse (where Qt opens it): the whole
// width of a screen up to 1024 pixels wide, else 480 pixels less, at most 1000.
int widestBox() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1000;
    const int available = screen->availableGeometry().width();
    return available <= 1024 ? available : std::min(available - 480, 1000);
}

// Qt's message boxes size their text to the text; short texts would give a cramped box. The
// text is never made wider than the box can be, or it would be cut at the box's edge.
int execWidened(QMessageBox& box, int minimumLetters) {
    if (QWidget* label = box.findChild<QWidget*>(QStringLiteral("qt_msgbox_label"))) {
        const int wanted =
            minimumLetters * label->fontMetrics().horizontalAdvance(QLatin1Char('W'));
        label->setMinimumWidth(wanted);
        if (QLayout* layout = box.layout()) {
            const int around = layout->totalMinimumSize().width() - wanted; // icon, margins
            label->setMinimumWidth(std::max(1, std::min(wanted, widestBox() - around)));
        }
    }
    return box.exec();
}

constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// A zero-width space: a place where a line may break, invisible on screen.
constexpr char16_t kBreak = 0x200B;
// Runs of more visible characters than this without a blank are names (paths, addresses).
constexpr int kLongRun = 24;

// Tags at which a new line starts anyway: a run of characters ends there.
bool endsLine(const QString& tag) {
    int i = 1; // after '<'
    if (i < tag.size() && tag.at(i) == QLatin1Char('/'))
        ++i;
    int end = i;
    while (end < tag.size() && tag.at(end).isLetter())
        ++end;
    const QString name = tag.mid(i, end - i).toLower();
    return name == QLatin1String("br") || name == QLatin1String("p") ||
           name == QLatin1String("div") || name == QLatin1String("li") ||
           name == QLatin1String("tr") || name == QLatin1String("td");
}

} // namespace

QString breakableText(const QString& rich) {
    // Pieces of the text: a tag, an entity or one visible character, and whether it is visible.
    struct Piece {
        QString text;
        bool visible;
        bool blank;
    };
    QVector<Piece> pieces;
    for (int i = 0; i < rich.size();) {
        const QChar c = rich.at(i);
        int length = 1;
        bool visible = true;
        if (c == QLatin1Char('<')) {
            const int end = rich.indexOf(QLatin1Char('>'), i);
            length = (end < 0 ? rich.size() : end + 1) - i;
            visible = false;
        } else if (c == QLatin1Char('&')) {
            const int end = rich.indexOf(QLatin1Char(';'), i);
            if (end > i && end - i <= 10)
                length = end + 1 - i;
        } else if (c.isHighSurrogate() && i + 1 < rich.size()) {
            length = 2;
        }
        const QString text = rich.mid(i, length);
        pieces.append({text, visible, visible && (c.isSpace() || text == QLatin1String("&nbsp;"))});
        i += length;
    }
    // A run ends at a blank or a line-ending tag; a long one gets a break after each character.
    QString out;
    out.reserve(rich.size() * 2);
    int runStart = 0;
    auto flushRun = [&](int end) {
        int visibleCount = 0;
        for (int k = runStart; k < end; ++k)
            visibleCount += pieces[k].visible ? 1 : 0;
        int seen = 0;
        for (int k = runStart; k < end; ++k) {
            out += pieces[k].text;
            if (pieces[k].visible && visibleCount > kLongRun && ++seen < visibleCount)
                out += QChar(kBreak);
        }
    };
    for (int k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        if (piece.blank || (!piece.visible && endsLine(piece.text))) {
            flushRun(k);
            out += piece.text;
            runStart = k + 1;
        }
    }
    flushRun(pieces.size());
    return out;
}

void warningBox(QWidget* parent, const QString& title, const QString& text) {
    qWarning() << "warning called" << title << text;
    // Long names wrap at the box's edge instead of being cut; Qt breaks lines only at blanks
    // and a few signs, and a path or an address may have none for a whole line.
    const bool rich = Qt::mightBeRichText(text);
    QMessageBox box(QMessageBox::Warning, title, rich ? breakableText(text) : text,
                    QMessageBox::Ok, parent, kBoxFlags);
    // Warnings name files and addresses; the user can select and copy them.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // What the user copies from the box is the name itself, without the invisible breaks.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (rich && clipboard) {
        QObject::connect(clipboard, &QClipboard::changed, &box, [clipboard](QClipboard::Mode mode) {
            const QString copied = clipboard->text(mode);
            if (copied.contains(QChar(kBreak)))
                clipboard->setText(QString(copied).remove(QChar(kBreak)), mode);
        });
    }
    execWidened(box, 45);
}

bool questionBox(QWidget* parent, const QString& title, const QString& text) {
    qWarning() << "question called" << title << text;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent,
                    kBoxFlags);
    return execWidened(box, 60) == QMessageBox::Yes;
}

void setLabelTextElided(QLabel* label, bool elide, const QString& text) {
    if (!elide) {
        label->setText(text);
        return;
    }
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width() - 2));
}
