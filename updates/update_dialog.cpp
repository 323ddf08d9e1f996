#include "update_dialog.h"

#include "orvane_updates.h"
#include "update_query.h"

#include <QFontMetrics>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>

Orvane_UpdateDialog::Orvane_UpdateDialog(Orvane_updates* downloader, const QUrl& queryUrl,
                                         int widthUnit, QWidget* parent)
    : QDialog(parent), m_downloader(downloader), m_queryUrl(queryUrl), m_widthUnit(widthUnit) {
    setLayout(&m_layout);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Orvane: update check"));

    textLabel = new QLabel(QStringLiteral("Downloading update data...."), this);
    m_layout.addWidget(textLabel, 0, 0, 1, 5);
    // Cancel, OK and Skip share one cell; only one of them is visible at a time.
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    skipButton = new QPushButton(QStringLiteral("Skip"), this);
    downloadButton = new QPushButton(QStringLiteral("Open download page"), this);
    m_layout.addWidget(cancelButton, 1, 4);
    m_layout.addWidget(okButton, 1, 4);
    m_layout.addWidget(skipButton, 1, 4);
    m_layout.addWidget(downloadButton, 1, 3);
    okButton->hide();
    skipButton->hide();
    downloadButton->hide();

    const int textWidth = downloadButton->fontMetrics().horizontalAdvance(downloadButton->text());
    downloadButton->setMinimumWidth(textWidth * 10 / 8);
    setMinimumWidth(3 * textWidth);

    connect(cancelButton, SIGNAL(pressed()), this, SLOT(cancelPressed()));
    connect(okButton, SIGNAL(pressed()), this, SLOT(okPressed()));
    connect(downloadButton, SIGNAL(pressed()), this, SLOT(downloadPressed()));
    connect(skipButton, SIGNAL(pressed()), this, SLOT(skipPressed()));
}

// The member layout detaches itself from the dialog when it is destroyed, before the dialog is.
Orvane_UpdateDialog::~Orvane_UpdateDialog() = default;

int Orvane_UpdateDialog::exec() {
    // A window takes its modality when it is shown, and QDialog::exec finds this one visible
    // already: without this the main window would stay usable behind the dialog.
    setWindowModality(Qt::ApplicationModal);
    show();
    setMinimumWidth(40 * m_widthUnit);
    return QDialog::exec();
}

void Orvane_UpdateDialog::downloaded(QByteArray body) {
    const UpdateAnswer answer = readUpdateAnswer(body);
    if (answer.kind == UpdateAnswer::Kind::Failed) {
        failed(answer.error);
        return;
    }
    cancelButton->hide();
    m_failed = false;
    if (answer.kind == UpdateAnswer::Kind::NewVersion) {
        setWindowTitle(QStringLiteral("Orvane: new version available"));
        textLabel->setText(QStringLiteral("Orvane update (<b>%1</b>) available.")
                               .arg(answer.version.toHtmlEscaped()));
        downloadButton->show();
        skipButton->show();
        m_downloadPage = answer.page;
    } else {
        setWindowTitle(QStringLiteral("Orvane: up to date"));
        textLabel->setText(QStringLiteral("Orvane is up to date"));
        okButton->show();
    }
}

void Orvane_UpdateDialog::failed(QString error) {
    cancelButton->hide();
    downloadButton->hide();
    skipButton->hide();
    m_failed = true;
    m_downloadPage.clear();
    setWindowTitle(QStringLiteral("Orvane: update check"));
    textLabel->setText(QStringLiteral("The update server could not be reached: %1")
                           .arg(error.toHtmlEscaped()));
    okButton->show();
}

void Orvane_UpdateDialog::cancelPressed() {
    // The aborted request reaches this dialog as an empty body just before it closes.
    if (m_downloader && m_downloader->pendingReplies.size() > 1 && m_downloader->pendingReplies[1])
        m_downloader->abort(1);
    done(0);
}

void Orvane_UpdateDialog::downloadPressed() { done(1); }

void Orvane_UpdateDialog::skipPressed() { done(2); }

void Orvane_UpdateDialog::okPressed() { done(m_failed ? CheckFailed : UpToDate); }
