#pragma once
// Orvane_UpdateDialog: the window of a manual update check. It waits for the answer with
// "Cancel", then says the program is up to date ("OK") or offers the new version's download
// page ("Open download page", "Skip"). Results: 0 cancelled or closed, 1 open page, 2 skip, 3 OK.
// A widget: GUI thread only; the downloader is not owned.

#include <QDialog>
#include <QGridLayout>
#include <QUrl>

class QLabel;
class QPushButton;
class Orvane_updates;

class Orvane_UpdateDialog : public QDialog {
    Q_OBJECT
public:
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
    // Shows the answer of the update server (an empty body reads as "up to date").
    void downloaded(QByteArray body);

private slots:
    void cancelPressed();
    void downloadPressed();
    void skipPressed();
    void okPressed();

private:
    Orvane_updates* m_downloader;
    QGridLayout m_layout;
    QUrl m_queryUrl;
    QString m_downloadPage;
    int m_widthUnit;
};
