#include "scroll_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

Orvane_ScrollDialog::Orvane_ScrollDialog(const QString& title, bool withSaveButton, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    const QFontMetrics metrics = fontMetrics();
    setMinimumWidth(60 * metrics.horizontalAdvance(QLatin1Char('W')));
    setMinimumHeight(40 * metrics.height());

    m_layout = new QVBoxLayout(this);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setReadOnly(true);
    m_layout->addWidget(m_textEdit);

    m_buttonRow = new QHBoxLayout;
    m_saveButton = new QPushButton(QStringLiteral("Save to file"), this);
    connect(m_saveButton, &QPushButton::clicked, this, &Orvane_ScrollDialog::SavePressed);
    m_saveButton->setVisible(withSaveButton);
    m_buttonRow->addWidget(m_saveButton);
    m_buttonRow->addStretch(4);
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close); // hides; text survives
    m_buttonRow->addWidget(m_closeButton);
    m_layout->addLayout(m_buttonRow);
}

void Orvane_ScrollDialog::clearText() { m_textEdit->setText(QString()); }

QString Orvane_ScrollDialog::plainText() const { return m_textEdit->toPlainText(); }

void Orvane_ScrollDialog::appendText(const QString& text) {
    QTextCursor cursor = m_textEdit->textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    cursor.insertText(text);
    if (!text.endsWith(QLatin1Char('\n')))
        cursor.insertText(QStringLiteral("\n"));
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    m_textEdit->setTextCursor(cursor);
}

void Orvane_ScrollDialog::showEvent(QShowEvent* event) {
    wasShown = true;
    QDialog::showEvent(event);
}

void Orvane_ScrollDialog::SavePressed() {
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save to text file"),
                                                          QString(), QStringLiteral("*.txt"));
    if (fileName.isEmpty())
        return; // cancelled
    saveToFile(fileName);
}

// The file is written beside its final name and renamed over it only when complete, so a failed
// save never leaves a half-written file in place of an older one.
bool Orvane_ScrollDialog::saveToFile(QString fileName) {
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".txt");
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true); // a folder that allows no new files but this one
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (written) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream.setGenerateByteOrderMark(true);
        stream << m_textEdit->toPlainText();
        stream.flush();
        written = stream.status() == QTextStream::Ok && file.commit();
    }
    if (!written) {
        QMessageBox::information(
            this, QStringLiteral("File open error"),
            QStringLiteral("Cannot create file %1: %2").arg(fileName, file.errorString()),
            QMessageBox::Ok);
        return false;
    }
    return true;
}
