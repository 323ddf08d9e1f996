#pragma once
// Orvane_UpdateDialog: the window of a manual update check. It waits for the answer with
// "Cancel", then says the program is up to date ("OK") or offers the new version's download
// page ("Open download page", "Skip"), or that the check failed ("OK"): the update server could
// not be reached, or its answer could not be read. The text wraps, and the dialog grows to show
// all of it. Results: 0 cancelled or closed, 1 open page, 2 skip, 3 OK after an answer, 4 OK after
// a failed check. A widget: GUI thread only; the downloader is not owned.

#include <QDialog>
#include <QGridLayout>
#include <QUrl>

class QLabel;
class QPushButton;
class Orvane_updates;

class Orvane_UpdateDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { Cancelled = 0, OpenPage = 1, Skipped = 2, UpToDate = 3, CheckFailed = 4 };

    // widthUnit: the width in pixels of "w" in the interface font; the dialog is 40 units wide.
    Orvane_UpdateDialog(Orvane_updates* downloader, const QUrl& queryUrl, int widthUnit,
                        QWidget* parent);
    ~Orvane_UpdateDialog() override;

    // Shows the dialog, widens it to 40 width units, then runs it modally.
    int exec() override;

    Orvane_updates* downloader() const { return m_downloader; }
    QUrl queryUrl() const { return m_queryUrl; }
    // The announced download page; empty until an answer names one.
    QString downloadPage() const { return m_downloadPage; }

    QLabel* textLabel = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* skipButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* okButton = nullptr;

public slots:
    // Shows the answer of the update server; one that cannot be read is a failed check.
    void downloaded(QByteArray body);
    // Says why the check failed: nothing came back (answered false), or the server's answer
    // cannot be used (answered true).
    void failed(QString error, bool answered = false);

private slots:
    void cancelPressed();
    void downloadPressed();
    void skipPressed();
    void okPressed();

private:
    // Shows rich text in the label, as wide as the text needs between 40 and 60 width units (and
    // no wider than the screen allows), wrapped to as many lines as it takes.
    void showText(const QString& text);

    Orvane_updates* m_downloader;
    QGridLayout m_layout;
    QUrl m_queryUrl;
    QString m_downloadPage;
    int m_widthUnit;
    bool m_failed = false;
};
