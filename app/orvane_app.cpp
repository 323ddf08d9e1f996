#include "orvane_app.h"

#include "orvane_resources.h"
#include "style_sheet.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMetaObject>
#include <QNetworkProxyFactory>

void applyFileOpenEvent(Orvane_MainWindow& window, FileOpenTimes& times, const QString& path,
                        qint64 now) {
    window.splash.hide();
    qDebug() << "Event FileOpen:" << path;
    // A folder walk lists the input chosen before it; an event meanwhile changes nothing.
    if (window.isWalkRunning())
        return;
    if (QFileInfo(path).isDir()) {
        if (now > times.lastFolderOpenTime + 2000) {
            if (window.initialized > 0) {
                qDebug() << "MacEvent: dropping folder" << path;
                window.setInputFolder(path);
            } else {
                qDebug() << "MacEvent: set as startup folder" << path;
                window.startupFolder = path;
            }
        }
        times.lastFolderOpenTime = now;
        return;
    }
    // Anything that is not a folder counts as a file, existing or not.
    if (now > times.lastFileOpenTime + 2000) {
        if (window.initialized > 0) {
            qDebug() << "MacEvent: dropping file" << path;
            QStringList files = window.inputFiles;
            files.append(path);
            window.setInputFiles(files);
        } else {
            qDebug() << "MacEvent: set as startup file" << path;
            window.startupFiles.append(path);
        }
    } else {
        qDebug() << "MacEvent: Ignoring file" << path;
    }
    // A stream of events less than 2000 ms apart keeps being ignored after its first file.
    times.lastFileOpenTime = now;
}

Orvane_App::InterfaceSetup::InterfaceSetup() {
    orvaneInitResources();
    loadInterfaceFont();
}

// The splash is shown only when the process got no arguments at all.
Orvane_App::Orvane_App(int& argc, char** argv)
    : QApplication(argc, argv), m_mainWindow(argc < 2) {
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i)
        qDebug() << "Got ARGV[i]/wchar_t" << i + 1 << arguments.at(i);
    const StartupInput input = classifyArguments(arguments);
    for (const QString& ignored : input.ignored)
        qWarning() << "Command-line argument ignored:" << ignored << ignoredArgumentReason(ignored);
    // Shown once the window has been set up, like the window's other warnings.
    m_mainWindow.startupWarning = ignoredArgumentsWarning(input.ignored);
    if (!input.folder.isEmpty()) {
        m_mainWindow.splash.hide();
        qDebug() << "Set startup folder to" << input.folder;
        m_mainWindow.startupFolder = input.folder;
    } else if (!input.files.isEmpty()) {
        m_mainWindow.splash.hide();
        qDebug() << "Set startup file to" << input.files.first();
        m_mainWindow.startupFiles = input.files;
    } else {
        setDefaultCurrentFolder();
    }
    m_mainWindow.show();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QMetaObject::invokeMethod(&m_mainWindow, "programInit", Qt::QueuedConnection);
}

Orvane_App::~Orvane_App() = default;

bool Orvane_App::event(QEvent* event) {
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    applyFileOpenEvent(m_mainWindow, m_openTimes,
                       static_cast<QFileOpenEvent*>(event)->file(),
                       QDateTime::currentMSecsSinceEpoch());
    const int previous = _appleDropped.fetchAndStoreOrdered(1);
    Q_UNUSED(previous);
    qDebug() << "_appleDropped changed to" << _appleDropped.loadRelaxed();
    return true;
}
