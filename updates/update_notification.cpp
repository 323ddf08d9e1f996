#include "update_notification.h"

#include "update_texts.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

Orvane_UpdateNotification::Orvane_UpdateNotification(const QString& version, QWidget* parent)
    : QDialog(parent) {
    setLayout(&m_layout);
    setWindowTitle(QStringLiteral("Orvane: new version available"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setAutoFillBackground(true);
    setPalette(white);

    // The version comes from the network: cut and escaped, it can only ever show as short text.
    textLabel = new QLabel(newVersionLabel(version), this);
    textLabel->setTextFormat(Qt::RichText);
    m_layout.addWidget(textLabel, 0, 0, 1, 4);
    // Column 0 of the button row stays empty so the buttons stand to the right.
    downloadButton = new QPushButton(QStringLiteral("Open download page"), this);
    m_layout.addWidget(downloadButton, 1, 1, 1, 2);
    skipButton = new QPushButton(QStringLiteral("Skip"), this);
    m_layout.addWidget(skipButton, 1, 3);

    connect(downloadButton, SIGNAL(pressed()), this, SLOT(DownloadPressed()));
    connect(skipButton, SIGNAL(pressed()), this, SLOT(skipPressed()));
}

// The member layout detaches itself from the dialog when it is destroyed, before the dialog is.
Orvane_UpdateNotification::~Orvane_UpdateNotification() = default;

void Orvane_UpdateNotification::DownloadPressed() { done(1); }

void Orvane_UpdateNotification::skipPressed() { done(0); }
