#pragma once
// Orvane_splash: the frameless start-up splash (title, logo, web link, licence link, version), shown
// again modal with "OK" as the about box. A widget: GUI thread only, owned by the main window.

#include <QDialog>

class QLabel;
class QLabelClick;
class QPushButton;
class QVBoxLayout;

class Orvane_splash : public QDialog {
    Q_OBJECT
public:
    Orvane_splash(int fontSize, QWidget* parent);

    // The fixed size for a base font size on a screen: width min(520, 2/3 of the screen width),
    // height 12 bold Tahoma lines + 260 px.
    static QSize sizeFor(int fontSize, const QSize& screen);

    QPushButton* okButton = nullptr; // hidden on the splash, shown by the about box

signals:
    void EULA_Clicked();
    // The product link was clicked (its whole address); the owner opens it.
    void linkActivated(QString link);

protected:
    // Escape and the keypad's Enter close with result 1; other keys (Return included) go to QDialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_fontSize;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_logoLabel = nullptr;
    QLabel* m_linkLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabelClick* m_licenceLink = nullptr;
};
