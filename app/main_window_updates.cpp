// The main window's update checks: the schedule armed at construction, the interval test on
// each frame of the time line, the background answer's notice and the manual check's dialog.
// LastUpdateCheck is stored after every background check that got an answer and after a manual
// check that got one and was not cancelled. A failed background check leaves the next one due,
// after a wait that grows with each further failure.

#include "main_window.h"

#include "orvane_settings.h"
#include "update_dialog.h"
#include "update_notification.h"
#include "window_frame.h"
#include "update_query.h"
#include "update_schedule.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QTimeLine>
#include <QTimer>

namespace {

void storeLastCheck(quint32 now) {
    Orvane_Settings store;
    storeLastUpdateCheck(store, now);
}

// The download page comes from the network: only a web address is handed to the system, so a
// reply cannot make it open a local file or start a program through another scheme.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

void Orvane_MainWindow::armUpdateSchedule() {
    updateQueryUrl = buildUpdateUrl();
    updateTimeLine = createUpdateTimeLine();
    notificationRunner = [this](const QString& version) {
        Orvane_UpdateNotification notice(version, this);
        keepFrameOnScreenWhenFramed(&notice);
        return notice.exec();
    };
    // "Every program run" checks once, 15 s after start; a later change of the preference takes
    // effect at the next start. Every other value runs the time line, which tests the interval.
    if (prefs.intValue(QStringLiteral("UpdatesCheckFrequency")) < 1) {
        QTimer::singleShot(kFirstRunCheckDelayMs, this, SLOT(backgroundCheckUpdates()));
    } else {
        connect(updateTimeLine, SIGNAL(frameChanged(int)), this, SLOT(runBgUpdateCheck()));
        updateTimeLine->start();
    }
}

void Orvane_MainWindow::runBgUpdateCheck() {
    quint32 last = 0;
    {
        Orvane_Settings store;
        last = lastUpdateCheck(store);
    }
    if (m_updateState.checkDue(prefs.intValue(QStringLiteral("UpdatesCheckFrequency")), last))
        backgroundCheckUpdates();
}

// While a background request is in flight the downloader sends nothing more.
void Orvane_MainWindow::backgroundCheckUpdates() { updates.download(updateQueryUrl, 0); }

void Orvane_MainWindow::someDownloaded(QByteArray bytes, int tag) {
    if (tag == 0)
        processBgUpdates(bytes);
    else if (tag == 1)
        emit ev_fgUpdatesDownloaded(bytes);
}

void Orvane_MainWindow::someDownloadFailed(QString error, int tag, bool answered) {
    if (tag == 0) {
        m_updateState.checkFailed();
        qWarning() << "Background update check failed:" << error;
    } else if (tag == 1) {
        emit ev_fgUpdateFailed(error, answered);
    }
}

void Orvane_MainWindow::processBgUpdates(QByteArray body) {
    // A modal notice inside an analysis, a batch (the single worker's job processes events) or
    // a folder walk would stall it: the answer waits until the work has ended, and the schedule
    // sends nothing more meanwhile.
    if (m_walkRunning || workRunning()) {
        m_updateState.keepAnswer(body);
        return;
    }
    const UpdateAnswer answer = readUpdateAnswer(body);
    if (answer.kind == UpdateAnswer::Kind::Failed) {
        m_updateState.checkFailed();
        qWarning() << "Background update check failed:" << answer.error;
        return;
    }
    m_updateState.checkAnswered();
    if (answer.kind == UpdateAnswer::Kind::NewVersion) {
        const QUrl page(answer.page, QUrl::TolerantMode);
        if (notificationRunner(answer.version) == 1 && isWebAddress(page))
            openDownloadPage(page);
    }
    storeLastCheck(updateClock());
}

// A page the system does not open (no browser, no opener) is named in a warning the user can
// copy it from, and in the log, as the Help items' pages are.
void Orvane_MainWindow::openDownloadPage(const QUrl& page) {
    openWebPage(page, QStringLiteral("Could not open the download page"));
}

void Orvane_MainWindow::deliverDeferredUpdate() {
    if (!m_updateState.hasKeptAnswer() || m_walkRunning || workRunning())
        return;
    processBgUpdates(m_updateState.takeKeptAnswer());
}

void Orvane_MainWindow::manualUpdateCheck() {
    if (m_walkRunning)
        return;
    const int widthUnit =
        QFontMetrics(QFont(QStringLiteral("Tahoma"), prefs.intValue(QStringLiteral("StandardFontSize"))))
            .horizontalAdvance(QLatin1Char('w'));
    Orvane_UpdateDialog dialog(&updates, updateQueryUrl, widthUnit, this);
    keepFrameOnScreenWhenFramed(&dialog);
    connect(this, SIGNAL(ev_fgUpdatesDownloaded(QByteArray)), &dialog, SLOT(downloaded(QByteArray)));
    connect(this, &Orvane_MainWindow::ev_fgUpdateFailed, &dialog, &Orvane_UpdateDialog::failed);
    if (dialog.downloader())
        dialog.downloader()->download(dialog.queryUrl(), 1);
    switch (dialog.exec()) {
    case 1:
        if (dialog.downloadPage().size() >= 2) {
            const QUrl page(dialog.downloadPage(), QUrl::TolerantMode);
            if (isWebAddress(page))
                openDownloadPage(page);
        }
        storeLastCheck(updateClock());
        break;
    case 2:
    case 3:
        storeLastCheck(updateClock());
        break;
    default: // cancelled, closed or failed: nothing is stored
        break;
    }
}
