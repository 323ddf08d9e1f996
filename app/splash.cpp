/*
 * Builds the fixed-size splash dialog by stacking a title, the logo, a link label, a licence link,
 * a version label and a hidden OK button in one vertical layout, then centring it on the primary
 * screen. Clicks are not handled here: the product link is passed on through linkActivated, and
 * the licence link through EULA_Clicked. Escape and the keypad's Enter end the dialog with result
 * 1, the same result that accept gives.
 */
#include "splash.h"

#include "label_click.h"
#include "orvane_resources.h"
#include "program_info.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kBodyStyle[] =
    "white-space: pre-wrap; font-family:Tahoma,Sans Serif; font-style:normal; text-decoration:none;";
const char kMakerNotice[] = "&copy; 2026 Kavorin LLC. Provided as is, without warranty.";

// Rich text: the body style, a block with 10 px side margins, then the given paragraphs.
QString richBlock(const QString& paragraphs) {
    // Both strings go in with one arg call, so a "%" inside the paragraphs is not taken as a
    // placeholder.
    return QStringLiteral("<html><body style=\"%1\"><div style=\"margin-left:10px; "
                          "margin-right:10px;\">%2</div></body></html>")
        .arg(QLatin1String(kBodyStyle), paragraphs);
}

QString centredParagraph(int pointSize, const QString& content, bool bottomMargin) {
    // For example, 12 with "x" and no margin gives <p align="center"
    // style="font-size:12pt;">x</p>.
    return QStringLiteral("<p align=\"center\" style=\"%1font-size:%2pt;\">%3</p>")
        .arg(bottomMargin ? QStringLiteral("margin-bottom:2px; ") : QString())
        .arg(pointSize)
        .arg(content);
}

QRect primaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen the result is an empty rectangle, which gives a width of 0 from sizeFor and
    // skips the centring at the end.
    return screen ? screen->geometry() : QRect();
}

} // namespace

QSize Orvane_splash::sizeFor(int fontSize, const QSize& screen) {
    // Weight 75 is bold. For example, a screen 1920 px wide gives min(520, 1280) = 520, and a line
    // height of 20 px gives 12 × 20 + 260 = 500.
    const int h = QFontMetrics(QFont(QStringLiteral("Tahoma"), fontSize, 75, false)).height();
    return QSize(std::min(520, 2 * screen.width() / 3), 12 * h + 260);
}

Orvane_splash::Orvane_splash(int fontSize, QWidget* parent)
    : QDialog(parent), m_fontSize(fontSize) {
    // The resources must be registered before the logo is read from the ":/" path below.
    orvaneInitResources();
    const QRect screen = primaryScreenGeometry();
    m_layout = new QVBoxLayout(this);

    const QSize size = sizeFor(fontSize, screen.size());
    setFixedSize(size);
    // The flag replaces all other window flags, so the dialog has no frame or title bar.
    setWindowFlags(Qt::SplashScreen);
    setStyleSheet(QStringLiteral("QDialog {border: 4px solid black;}"));

    const int smallSize = static_cast<int>(fontSize * 0.95); // 11 pt for 12 pt

    m_titleLabel = new QLabel(
        QStringLiteral("<center><h3>Orvane<sup>&beta;</sup></h3>Convert Monochrome RAWs DNG"), this);
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignCenter);

    m_logoLabel = new QLabel(this);
    m_logoLabel->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/logo/Quarlit-h200px.png"))));
    m_logoLabel->setMargin(20);
    m_layout->addWidget(m_logoLabel, 0, Qt::AlignCenter);

    // The link shows the product page's address without its query.
    const QString shownAddress = productPageAddress.section(QLatin1Char('?'), 0, 0);
    m_linkLabel = new QLabel(this);
    // The owner opens the link, so that a page the desktop cannot open is reported.
    m_linkLabel->setOpenExternalLinks(false);
    m_linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(m_linkLabel, &QLabel::linkActivated, this, &Orvane_splash::linkActivated);
    m_linkLabel->setText(richBlock(
        centredParagraph(fontSize,
                         QStringLiteral("<a href=\"https://%1\">%2</a>")
                             .arg(productPageAddress.toHtmlEscaped(), shownAddress.toHtmlEscaped()),
                         true) +
        centredParagraph(fontSize, QLatin1String(kMakerNotice), true)));
    m_layout->addWidget(m_linkLabel, 0, Qt::AlignCenter);

    m_licenceLink = new QLabelClick(
        QStringLiteral("<a href=\"#\"><span style=\"font-size:%1pt;\">Licensing information</span></a>")
            .arg(smallSize),
        this);
    // The licence link's click is passed on unchanged for the owner to handle.
    connect(m_licenceLink, &QLabelClick::ev_Clicked, this, &Orvane_splash::EULA_Clicked);
    m_layout->addWidget(m_licenceLink, 0, Qt::AlignCenter);

    m_versionLabel = new QLabel(this);
    m_versionLabel->setOpenExternalLinks(true);
    m_versionLabel->setText(richBlock(centredParagraph(
        smallSize,
        QStringLiteral("Version %1 Build %2 (%3)")
            .arg(kProgramVersionText)
            .arg(kProgramBuildNumber)
            .arg(kProgramArchitecture),
        false)));
    m_layout->addWidget(m_versionLabel, 0, Qt::AlignCenter);

    // The stretch takes the spare height, which keeps the OK button at the bottom.
    m_layout->addStretch(3);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setMaximumWidth(8 * fontMetrics().horizontalAdvance(QLatin1Char('W')));
    okButton->setDefault(true);
    // accept ends the dialog with result 1, the same result as the keys handled in keyPressEvent.
    connect(okButton, SIGNAL(clicked(bool)), this, SLOT(accept()));
    m_layout->addWidget(okButton, 0, Qt::AlignCenter);
    okButton->hide();

    // The dialog is moved only when it is strictly smaller than the screen both ways. For example,
    // 520 × 500 on 1920 × 1080 goes to (700, 290).
    if (size.width() < screen.width() && size.height() < screen.height())
        move((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);
}

void Orvane_splash::keyPressEvent(QKeyEvent* event) {
    // Every key is logged, and the two closing keys are logged a second time.
    qDebug() << "Key caught";
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Enter) {
        qDebug() << "Key caught";
        event->accept();
        done(1);
        return;
    }
    QDialog::keyPressEvent(event);
}
