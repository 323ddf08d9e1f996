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
#include <QEvent>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVector>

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

namespace {

// A piece of rich text: a tag, an entity or one visible character.
struct Piece {
    QString text;
    bool visible;
    bool blank;
};

QVector<Piece> piecesOf(const QString& rich) {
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
    return pieces;
}

// Calls run(first, end) for every run of visible pieces without a blank or a line-ending tag,
// and copy(piece) for each piece between them.
template <class Run, class Copy>
void forEachRun(const QVector<Piece>& pieces, Run run, Copy copy) {
    int runStart = 0;
    for (int k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        if (piece.blank || (!piece.visible && endsLine(piece.text))) {
            run(runStart, k);
            copy(piece);
            runStart = k + 1;
        }
    }
    run(runStart, pieces.size());
}

int visibleCount(const QVector<Piece>& pieces, int first, int end) {
    int count = 0;
    for (int k = first; k < end; ++k)
        count += pieces[k].visible ? 1 : 0;
    return count;
}

// The character an entity stands for ("&amp;" -> "&"); other pieces as they are.
QString shownText(const Piece& piece) {
    if (piece.text.size() > 1 && piece.text.at(0) == QLatin1Char('&'))
        return QTextDocumentFragment::fromHtml(piece.text).toPlainText();
    return piece.text;
}

// The weight and slant a tag starts or ends, kept as open counts.
void followStyle(const QString& tag, int& bold, int& italic) {
    const QString name = tag.mid(1, tag.size() - 2).trimmed().toLower().section(QLatin1Char(' '), 0, 0);
    if (name == QLatin1String("b") || name == QLatin1String("strong"))
        ++bold;
    else if (name == QLatin1String("/b") || name == QLatin1String("/strong"))
        bold = std::max(0, bold - 1);
    else if (name == QLatin1String("i") || name == QLatin1String("em"))
        ++italic;
    else if (name == QLatin1String("/i") || name == QLatin1String("/em"))
        italic = std::max(0, italic - 1);
}

} // namespace

QString breakableText(const QString& rich) {
    const QVector<Piece> pieces = piecesOf(rich);
    // A run ends at a blank or a line-ending tag; a long one gets a break after each character.
    QString out;
    out.reserve(rich.size() * 2);
    forEachRun(
        pieces,
        [&](int first, int end) {
            const int count = visibleCount(pieces, first, end);
            int seen = 0;
            for (int k = first; k < end; ++k) {
                out += pieces[k].text;
                if (pieces[k].visible && count > kLongRun && ++seen < count)
                    out += QChar(kBreak);
            }
        },
        [&](const Piece& piece) { out += piece.text; });
    return out;
}

QString lineBrokenText(const QString& rich, const QFont& font, int width) {
    const QVector<Piece> pieces = piecesOf(rich);
    QString out;
    out.reserve(rich.size() + rich.size() / 8);
    int bold = 0;
    int italic = 0;
    auto metricsNow = [&]() {
        QFont shown = font;
        if (bold > 0)
            shown.setBold(true);
        if (italic > 0)
            shown.setItalic(true);
        return QFontMetricsF(shown);
    };
    forEachRun(
        pieces,
        [&](int first, int end) {
            // A long run is cut greedily into pieces that fit the width together with the break
            // after them, however wide a font draws it: each break then ends its line, and a
            // following piece (wider than what is left) starts the next one.
            const bool longRun = visibleCount(pieces, first, end) > kLongRun;
            QString line;
            for (int k = first; k < end; ++k) {
                const Piece& piece = pieces[k];
                if (!piece.visible) {
                    followStyle(piece.text, bold, italic);
                    out += piece.text;
                    continue;
                }
                if (longRun && !line.isEmpty()) {
                    const QFontMetricsF metrics = metricsNow();
                    const qreal gap = metrics.horizontalAdvance(QLatin1Char(' ')) + 1;
                    if (metrics.horizontalAdvance(line + shownText(piece)) + gap > width) {
                        out += QChar(kBreak);
                        line.clear();
                    }
                }
                line += shownText(piece);
                out += piece.text;
            }
        },
        [&](const Piece& piece) {
            if (!piece.visible)
                followStyle(piece.text, bold, italic);
            out += piece.text;
        });
    return out;
}

namespace {

// Keeps a message box's rich text broken for its label's width: whenever the label takes a new
// width, long names get their breaks where its lines end.
class LineBreaker : public QObject {
public:
    LineBreaker(QMessageBox& box, QLabel& label, const QString& rich)
        : QObject(&box), m_box(box), m_label(label), m_rich(rich) {
        label.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_label && !m_busy &&
            (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
            const int width = m_label.contentsRect().width() - 1;
            const QString text = lineBrokenText(m_rich, m_label.font(), width);
            if (width > 0 && text != m_label.text()) {
                // The box sizes itself to the new text; the label's width stays.
                m_busy = true;
                m_box.setText(text);
                m_busy = false;
            }
        }
        return false;
    }

private:
    QMessageBox& m_box;
    QLabel& m_label;
    const QString m_rich;
    bool m_busy = false;
};

} // namespace

void warningBox(QWidget* parent, const QString& title, const QString& text) {
    qWarning() << "warning called" << title << text;
    // Long names wrap at the box's edge instead of being cut; Qt breaks lines only at blanks
    // and a few signs, and a path or an address may have none for a whole line.
    const bool rich = Qt::mightBeRichText(text);
    // Until the box has its width, a long name may break anywhere; from then on it breaks only
    // where the label's lines end (a font without a glyph for the invisible break would draw a
    // gap at each one).
    QMessageBox box(QMessageBox::Warning, title, rich ? breakableText(text) : text,
                    QMessageBox::Ok, parent, kBoxFlags);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); label && rich)
        new LineBreaker(box, *label, text);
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
