#pragma once
// Orvane_App: the application object. It owns the main window, reads the command line into the
// start-up input, queues the window's programInit and turns the platform's file-open events
// into input. GUI thread only.

#include "main_window.h"
#include "startup_input.h"

#include <QApplication>
#include <QAtomicInt>
#include <QString>
#include <QStringList>

// Time stamps (ms since the epoch) of the last file-open event of each kind.
struct FileOpenTimes {
    qint64 lastFolderOpenTime = 0;
    qint64 lastFileOpenTime = 0;
};
// One file-open event at time now: before programInit it fills the start-up input, afterwards
// it changes the input; an event of one kind within 2000 ms of the previous one is ignored.
void applyFileOpenEvent(Orvane_MainWindow& window, FileOpenTimes& times, const QString& path,
                        qint64 now);

class Orvane_App : public QApplication {
    Q_OBJECT
public:
    Orvane_App(int& argc, char** argv);
    ~Orvane_App() override;

    Orvane_MainWindow& mainWindow() { return m_mainWindow; }

protected:
    bool event(QEvent* event) override;

private:
    // Loads the interface font before the window builds its style sheet.
    struct InterfaceSetup {
        InterfaceSetup();
    };

    FileOpenTimes m_openTimes;
    InterfaceSetup m_setup;
    Orvane_MainWindow m_mainWindow;
    QAtomicInt _appleDropped{0};
};
