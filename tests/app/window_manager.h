#pragma once
// Runs openbox on a test program's private X display, so that windows get the title bar and
// borders a desktop gives them, and stops it again. Not thread-safe; one instance per program,
// made after the X server and before the QApplication.

#include <QByteArray>
#include <QTemporaryDir>

#include <sys/types.h>

class WindowManager {
public:
    // display: ":N" of a running X server.
    explicit WindowManager(const QByteArray& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_pid > 0; }
    // Why no window manager runs, for the skip message.
    QByteArray failure() const { return m_failure; }

private:
    pid_t m_pid = -1;
    QByteArray m_failure;
    QTemporaryDir m_home;
};
