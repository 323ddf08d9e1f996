#include "update_dialog.h"

#include "orvane_updates.h"
#include "update_query.h"
#include "update_texts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

Orvane_UpdateDialog::Orvane_UpdateDialog(Orvane_updates* downloader, const QUrl& queryUrl,
                                         int widthUnit, QWidget* parent)
    : QDialog(parent), m_downloader(downloader), m_queryUrl(queryUrl), m_widthUnit(widthUnit) {
    setLayout(&m_layout);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Orvane: update check"));

    textLabel = new QLabel(QStringLiteral("Downloading update data...."), this);
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setWordWrap(true);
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
        failed(answer.error, true);
        return;
    }
    cancelButton->hide();
    m_failed = false;
    if (answer.kind == UpdateAnswer::Kind::NewVersion) {
        setWindowTitle(QStringLiteral("Orvane: new version available"));
        showText(newVersionLabel(answer.version));
        downloadButton->show();
        skipButton->show();
        m_downloadPage = answer.page;
    } else {
        setWindowTitle(QStringLiteral("Orvane: up to date"));
        showText(QStringLiteral("Orvane is up to date"));
        okButton->show();
    }
}

void Orvane_UpdateDialog::failed(QString error, bool answered) {
    cancelButton->hide();
    downloadButton->hide();
    skipButton->hide();
    m_failed = true;
    m_downloadPage.clear();
    setWindowTitle(QStringLiteral("Orvane: update check"));
    showText(failedCheckLabel(answered ? UpdateFailure::UnusableAnswer : UpdateFailure::NoAnswer,
                              error));
    okButton->show();
}

void Orvane_UpdateDialog::showText(const QString& text) {
    textLabel->setText(text);
    textLabel->ensurePolished(); // the style sheet's font, before it is measured
    // The width the text takes on one line, measured as the label lays it out.
    QTextDocument document;
    document.setDefaultFont(textLabel->font());
    document.setDocumentMargin(0);
    document.setHtml(text);
    const int oneLine = int(std::ceil(document.idealWidth()));
    const int margins = m_layout.contentsMargins().left() + m_layout.contentsMargins().right();
    int widest = 60 * m_widthUnit;
    if (const QScreen* shown = screen())
        widest = std::min(widest, shown->availableGeometry().width() * 9 / 10 - margins);
    const int narrowest = std::min(widest, 40 * m_widthUnit - margins);
    const int width = std::max(narrowest, std::min(oneLine, widest));
    // Fixed minimums the layout passes on to the window: a window does not grow for a label's
    // height-for-width by itself.
    textLabel->setMinimumWidth(width);
    textLabel->setMinimumHeight(textLabel->heightForWidth(width));
    m_layout.activate();
    if (isVisible())
        adjustSize();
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
