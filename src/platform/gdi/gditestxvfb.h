// Tests that need a real X server start a private Xvfb screen with this; it is stopped when
// the object goes. Start answers false when no Xvfb can be had, and the test then skips.
#pragma once

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class GdiTestXvfb {
public:
    GdiTestXvfb() = default;
    GdiTestXvfb(const GdiTestXvfb&) = delete;
    GdiTestXvfb& operator=(const GdiTestXvfb&) = delete;
    ~GdiTestXvfb() { Stop(); }

    // The server picks a free display and writes its number to the pipe once it accepts
    // clients, so nothing races its start.
    bool Start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            // The server ends with the process that started it, and holds none of its
            // descriptors (a death test's status pipe would never close).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (fds[1] == 3)
                fcntl(3, F_SETFD, 0); // dup2 onto itself would keep close-on-exec
            else
                dup2(fds[1], 3);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            close_range(4, ~0u, 0);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd ready = {fds[0], POLLIN, 0};
        char c;
        while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        m_display = ":" + number;
        return true;
    }

    // Points this process's window system at the screen (tests force headless otherwise).
    void Use() const {
        setenv("DISPLAY", m_display.c_str(), 1);
        unsetenv("HV_HEADLESS");
    }

    const std::string& Display() const { return m_display; }

    // Ends the server (a test of a display that goes away calls it early).
    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
