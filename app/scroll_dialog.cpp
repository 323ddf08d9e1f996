#include "scroll_dialog.h"

#include "failure_reasons.h"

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

#include <cerrno>

namespace {

// Why fileName could not be saved, from the errno of the failed step. Saving makes the file's
// name, so a missing folder or a name the disk refuses is said as such. A step that failed
// without a system error: the name is a folder's, or the file could not be written.
QString saveFailureReason(const QString& fileName, int error) {
    if (error == 0 && QFileInfo(fileName).isDir())
        error = EISDIR;
    if (error == 0)
        return QStringLiteral("the file could not be written");
    return nameErrorReason(error);
}

} // namespace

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
    // The errno of the step that failed, read at once: the reason is said in the program's own
    // words, not in the system's text that the file object keeps.
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
    int error = written ? 0 : errno;
    if (written) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream.setGenerateByteOrderMark(true);
        stream << m_textEdit->toPlainText();
        stream.flush();
        written = stream.status() == QTextStream::Ok;
        if (written) {
            errno = 0;
            written = file.commit();
        }
        if (!written)
            error = errno;
    }
    if (!written) {
        QMessageBox::information(this, QStringLiteral("File open error"),
                                 QStringLiteral("Cannot create file %1: %2")
                                     .arg(fileName, saveFailureReason(fileName, error)),
                                 QMessageBox::Ok);
        return false;
    }
    return true;
}
