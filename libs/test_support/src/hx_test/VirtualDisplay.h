#pragma once

#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

// A virtual X server (Xvfb) for the length of a test, one screen of the given size ("WxHxD"). The
// server picks a free display number itself and writes it to a pipe once it accepts connections:
// neither other tests starting servers at the same moment nor a slow start on a busy machine can
// make it fail. `name()` is empty when it did not start.
//
// The server does not reset when its last client leaves, so what one client sets stays for the
// next (the monitors `xrandr --setmonitor` defines, for example), and a client that connects while
// a reset runs (a program started right after a tool such as xsetroot ended) is not left
// unanswered.
class VirtualDisplay {
public:
    explicit VirtualDisplay(std::string const& screen = "64x64x24")
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            close(ends[0]);
            std::string const fd = std::to_string(ends[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                screen.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string number;
        pollfd ready { ends[0], POLLIN, 0 };
        char c = 0;
        // The line with the number; nothing (the server gave up) or no line within a minute fails.
        while (mPid > 0 && poll(&ready, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (c == '\n' && !number.empty())
            mName = ":" + number;
    }
    ~VirtualDisplay()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    // ":N", the value for DISPLAY.
    std::string const& name() const { return mName; }

private:
    pid_t mPid = -1;
    std::string mName;
};

} // namespace hx::test
