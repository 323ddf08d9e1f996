#pragma once
// Starts a private Xvfb server for one test program and stops it again. Xvfb picks a free
// display number itself (-displayfd) and reports it once it accepts connections, so parallel
// test programs never race for a number. Not thread-safe; one instance per program, made
// before the QApplication.

#include <QByteArray>

#include <sys/types.h>

class XvfbServer {
public:
    // screen: the one screen's width x height x depth, as Xvfb's -screen option takes it.
    explicit XvfbServer(const char* screen = "1280x1024x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return m_pid > 0; }
    // ":N" while running.
    QByteArray display() const { return m_display; }
    // Why the server is not running, for the skip message.
    QByteArray failure() const { return m_failure; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
    QByteArray m_failure;
};
