#pragma once

#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

// A virtual X server for the length of a test. The server picks a free display number itself and
// writes it to a pipe once it accepts connections: neither other tests starting servers at the
// same moment nor a slow start on a busy machine can make it fail. `name()` is empty when it did
// not start.
//
// Neither server resets when its last client leaves: a client that connects during that reset
// (a program started right after a tool such as xsetroot ended) may never be answered.
//
// Xvfb serves one screen of the given size ("WxHxD"). Its RandR keeps one fixed monitor, so tests
// that set monitors of their own (`xrandr --setmonitor`) or change them take the X server with
// the dummy video driver instead, whose desktop is `screen` ("WxH") and whose monitors follow
// RandR; it runs only as root.
class VirtualDisplay {
public:
    enum class Server { Xvfb, DummyDriver };

    explicit VirtualDisplay(std::string const& screen = "64x64x24", Server server = Server::Xvfb)
    {
        if (server == Server::DummyDriver && !writeDummyConfig(screen))
            return;
        int ends[2];
        if (pipe(ends) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            close(ends[0]);
            std::string const fd = std::to_string(ends[1]);
            if (server == Server::Xvfb)
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                    screen.c_str(), static_cast<char*>(nullptr));
            else
                execlp("Xorg", "Xorg", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-config",
                    mConfig.c_str(), "-logfile", (mConfig + ".log").c_str(), static_cast<char*>(nullptr));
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
        if (!mConfig.empty()) {
            unlink(mConfig.c_str());
            unlink((mConfig + ".log").c_str());
            unlink((mConfig + ".log.old").c_str());
        }
    }
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    // ":N", the value for DISPLAY.
    std::string const& name() const { return mName; }

private:
    // The desktop "WxH" as the dummy driver's virtual screen.
    bool writeDummyConfig(std::string const& screen)
    {
        size_t const x = screen.find('x');
        if (x == std::string::npos)
            return false;
        std::string const width = screen.substr(0, x);
        std::string const height = screen.substr(x + 1, screen.find('x', x + 1) - x - 1);
        char path[] = "/tmp/hx-dummy-xorg-XXXXXX";
        int const fd = mkstemp(path);
        if (fd < 0)
            return false;
        mConfig = path;
        std::string const config = "Section \"Device\"\n Identifier \"d\"\n Driver \"dummy\"\n VideoRam 256000\n"
                                   "EndSection\nSection \"Screen\"\n Identifier \"s\"\n Device \"d\"\n"
                                   " DefaultDepth 24\n SubSection \"Display\"\n  Depth 24\n  Virtual "
            + width + " " + height + "\n EndSubSection\nEndSection\n";
        bool const written = write(fd, config.data(), config.size()) == ssize_t(config.size());
        close(fd);
        return written;
    }

    pid_t mPid = -1;
    std::string mName;
    std::string mConfig; // the dummy driver's configuration file
};

} // namespace hx::test
