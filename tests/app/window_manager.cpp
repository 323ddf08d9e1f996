#include "window_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long openbox may take to manage the screen (a start-up guard only).
constexpr int kStartTimeoutMs = 20000;

} // namespace

WindowManager::WindowManager(const QByteArray& display) {
    if (!m_home.isValid()) {
        m_failure = "no temporary folder";
        return;
    }
    // openbox runs its --startup command once it manages the screen; the file it leaves says so.
    const QByteArray ready =
        QFile::encodeName(QDir(m_home.path()).filePath(QStringLiteral("ready")));
    const QByteArray startup = "touch '" + ready + "'";
    const QByteArray home = QFile::encodeName(m_home.path());
    const pid_t pid = fork();
    if (pid < 0) {
        m_failure = "fork() failed";
        return;
    }
    if (pid == 0) {
        setenv("DISPLAY", display.constData(), 1);
        // Its caches and session files go into the temporary folder, not the user's home.
        setenv("HOME", home.constData(), 1);
        setenv("XDG_CONFIG_HOME", home.constData(), 1);
        setenv("XDG_CACHE_HOME", home.constData(), 1);
        setenv("XDG_DATA_HOME", home.constData(), 1);
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("openbox", "openbox", "--sm-disable", "--startup", startup.constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the file, or for openbox to end (not installed, no display).
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (!QFileInfo::exists(QFile::decodeName(ready))) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            m_failure = (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                            ? "openbox is not installed"
                            : "openbox did not start";
            return;
        }
        if (clock.elapsed() > kStartTimeoutMs) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            m_failure = "openbox did not start in time";
            return;
        }
        QThread::msleep(20);
    }
    m_pid = pid;
}

WindowManager::~WindowManager() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}
