#pragma once
// Orvane_UpdateNotification: the notice that a background check found a newer version, with
// "Open download page" (result 1) and "Skip" (result 0). A widget: GUI thread only.

#include <QDialog>
#include <QGridLayout>

class QLabel;
class QPushButton;

class Orvane_UpdateNotification : public QDialog {
    Q_OBJECT
public:
    Orvane_UpdateNotification(const QString& version, QWidget* parent);
    ~Orvane_UpdateNotification() override;

    QLabel* textLabel = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* skipButton = nullptr;

private slots:
    void DownloadPressed();
    void skipPressed();

private:
    QGridLayout m_layout;
};
