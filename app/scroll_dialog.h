#pragma once
// Orvane_ScrollDialog: a read-only scrolling text window with "Close" and an optional
// "Save to file" (UTF-8 with a byte-order mark). The debug log and the licence agreement use it.
// A widget: GUI thread only; appendText is a slot so other threads can reach it by queued calls.

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

class Orvane_ScrollDialog : public QDialog {
    Q_OBJECT
public:
    Orvane_ScrollDialog(const QString& title, bool withSaveButton, QWidget* parent);

    void clearText();
    // The whole text as plain text.
    QString plainText() const;
    // Writes the text to the file (".txt" added when the name has no suffix); on failure shows the
    // "File open error" box and returns false.
    bool saveToFile(QString fileName);

    bool wasShown = false; // set by the first show, never cleared

public slots:
    // Appends the text and a line feed unless it already ends with one; the view follows the end.
    void appendText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void SavePressed();

private:
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QTextEdit* m_textEdit = nullptr;
};
