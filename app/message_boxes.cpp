#include "message_boxes.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

namespace {

// Qt's message boxes size their text to the text; short texts would give a cramped box.
int execWidened(QMessageBox& box, int minimumLetters) {
    if (QWidget* label = box.findChild<QWidget*>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(minimumLetters *
                               label->fontMetrics().horizontalAdvance(QLatin1Char('W')));
    return box.exec();
}

constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

} // namespace

void warningBox(QWidget* parent, const QString& title, const QString& text) {
    qWarning() << "warning called" << title << text;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent, kBoxFlags);
    // Warnings name files and addresses; the user can select and copy them.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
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
