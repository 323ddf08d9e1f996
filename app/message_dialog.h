#pragma once
// Orvane_MessageDialog: the non-modal "Cancel"-able progress window of a long folder walk: a text
// line and a detail line elided in the middle. A widget: GUI thread only, owned by its parent.

#include <QDialog>

class QGridLayout;
class QLabel;
class QPushButton;

class Orvane_MessageDialog : public QDialog {
    Q_OBJECT
public:
    Orvane_MessageDialog(const QString& title, const QString& text, QWidget* parent);

    // Shows the detail shortened in the middle to the dialog's width minus 2 px.
    void setDetailTextElided(const QString& detail);
    QString detailText() const;

    bool cancelled = false; // set by "Cancel"; the walk reads it after processing events

private slots:
    void cancel();

private:
    QGridLayout* m_layout = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
