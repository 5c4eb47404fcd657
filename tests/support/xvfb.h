// A private X server for a test process: Xvfb started with -displayfd, so that it
// picks a free display number itself; DISPLAY and the xcb platform are set for the
// QGuiApplication that the process creates afterwards and for every program it starts.
// Those get no session bus either: without one libdbus autolaunches a bus by forking
// (Qt asks for the bus as soon as a window is set up on X), and the forked child can
// deadlock in the sanitizer build's allocator.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvtest {

class Xvfb {
    // The server ends with the test process, also when that one is killed.
    class ServerProcess : public QProcess {
    protected:
        void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
    };

public:
    // Starts the server with one screen of the given size (for example "640x480x24");
    // ok() tells whether it runs.
    explicit Xvfb(const QString& screen)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_server.setProgram("Xvfb");
        m_server.setArguments({"-displayfd", QString::number(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                               "-noreset"});
        m_server.start();  // the child inherits the pipe
        m_server.waitForStarted();
        ::close(fds[1]);
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_server.state() != QProcess::NotRunning && poll(&p, 1, 10000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.isEmpty())
            return;
        m_display = ":" + QString::fromLatin1(number);
        qputenv("DISPLAY", m_display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    ~Xvfb()
    {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }
    bool ok() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    ServerProcess m_server;
    QString m_display;
};

}  // namespace orvtest
