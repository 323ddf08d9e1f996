/*
 * Forks Xvfb with -displayfd set to the write end of a pipe, then reads the display number from
 * the read end. The constructor therefore returns only once the server is ready or has failed. On
 * failure it kills and reaps the child and records a reason. On success it sets m_pid and
 * m_display, which running() and display() report. The destructor stops and reaps the server only
 * when it was started.
 */
#include "xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long to wait for Xvfb to report its display before giving up (a start-up guard only).
constexpr int kStartTimeoutMs = 20000;

} // namespace

XvfbServer::XvfbServer(const char* screen) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        m_failure = "pipe() failed";
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        m_failure = "fork() failed";
        return;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        // Xvfb's own output is sent to /dev/null so that it does not mix with the test log.
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // The child passes the inherited write end's descriptor number as text, which is how
        // -displayfd names it.
        const QByteArray fd = QByteArray::number(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", screen,
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must close its copy of the write end; otherwise read would never see end of file
    // after Xvfb exits, and only the timeout would end the wait.
    close(pipeFds[1]);

    // Xvfb writes "N\n" once it is ready; end of file means it exited (or is not installed).
    QByteArray number;
    pollfd readable{pipeFds[0], POLLIN, 0};
    while (!number.endsWith('\n')) {
        // The timeout is restarted for every chunk read, so the 20 s limit applies to each gap
        // between reads, not to the whole start-up.
        const int ready = poll(&readable, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[16];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, int(got));
    }
    close(pipeFds[0]);

    // This branch is taken on a timeout, a poll or read error, or end of file before a newline. An
    // exit status of 127 comes from the _exit after a failed execlp.
    if (!number.endsWith('\n')) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        m_failure = (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                        ? "Xvfb is not installed"
                        : "Xvfb did not start";
        return;
    }
    m_pid = pid;
    // trimmed drops the newline, so a report of "1\n" becomes ":1".
    m_display = ":" + number.trimmed();
}

XvfbServer::~XvfbServer() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}
