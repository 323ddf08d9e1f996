/*
 * Lays out the progress window as three grid rows (text, detail and a right-aligned Cancel button)
 * at a fixed width of 40 "W" advances, against which the detail is elided; Cancel sets the flag
 * the walk polls, then rejects.
 */
#include "message_dialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

Orvane_MessageDialog::Orvane_MessageDialog(const QString& title, const QString& text,
                                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setFixedWidth(40 * fontMetrics().horizontalAdvance(QLatin1Char('W')));
    m_layout = new QGridLayout(this);
    m_textLabel = new QLabel(text, this);
    m_layout->addWidget(m_textLabel, 0, 0, 1, 3, Qt::AlignLeft);
    // Starts with the main text until setDetailTextElided replaces it.
    m_detailLabel = new QLabel(text, this);
    m_layout->addWidget(m_detailLabel, 1, 0, 1, 3, Qt::AlignLeft);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_layout->addWidget(m_cancelButton, 2, 2, 1, 1, Qt::AlignRight);
    connect(m_cancelButton, &QPushButton::pressed, this, &Orvane_MessageDialog::cancel);
}

void Orvane_MessageDialog::setDetailTextElided(const QString& detail) {
    m_detailLabel->setText(fontMetrics().elidedText(detail, Qt::ElideMiddle, width() - 2));
}

// Returns the shown, possibly elided text.
QString Orvane_MessageDialog::detailText() const { return m_detailLabel->text(); }

void Orvane_MessageDialog::cancel() {
    cancelled = true;
    reject();
}
