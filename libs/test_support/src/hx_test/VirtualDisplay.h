#pragma once

#include "hx_test/DisplayCookie.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

// A virtual X server (Xvfb) for the length of a test, one screen of the given size ("WxHxD"). The
// server writes its number to a pipe once it accepts connections, so a slow start on a busy machine
// cannot make it fail. `name()` is empty when it did not start.
//
// Tests run in network namespaces of their own, where the abstract socket that tells an Xvfb that a
// number is taken cannot be seen, and Xvfb takes no lock file when it picks the number itself: two
// tests got the same number and compiled their keymaps into the same file (root's Xvfb compiles
// them below /var/lib/xkb, which every test shares). So each server's number is held with a file
// lock that every test process sees, and Xvfb is told the number. The locks lie in
// /tmp/hx-test-locks, which the test launcher keeps shared where it gives a test a /tmp of its own.
//
// The server does not reset when its last client leaves, so what one client sets stays for the
// next (the monitors `xrandr --setmonitor` defines, for example), and a client that connects while
// a reset runs (a program started right after a tool such as xsetroot ended) is not left
// unanswered.
//
// Each server admits only holders of its cookie (DisplayCookie.h), which XAUTHORITY gives every
// client the test starts; a client that runs as another user gets a copy of its own (copyCookie).
//
// Xvfb's screen keeps the size it started with. A resizable display is TigerVNC's X server instead
// (its own VNC port closed), whose screen takes each size `xrandr --fb` gives it, as a desktop's
// does when a person changes the resolution.
class VirtualDisplay {
public:
    enum class Size { Fixed, Resizable };

    explicit VirtualDisplay(std::string const& screen = "64x64x24", Size size = Size::Fixed)
    {
        for (int number = 0; number < cNumbers && mName.empty(); ++number) {
            if (!reserve(number))
                continue;
            mCookie = std::make_unique<DisplayCookie>(number);
            if (mCookie->valid())
                start(number, screen, size);
            if (mName.empty()) {
                mCookie.reset();
                release();
            }
        }
    }
    ~VirtualDisplay()
    {
        stop();
        mCookie.reset();
        release();
    }
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    // ":N", the value for DISPLAY.
    std::string const& name() const { return mName; }
    // Writes `file` with this display's cookie alone, 0600 and owned by owner:group, for a client
    // that runs as another user (XAUTHORITY=file); true when it did.
    bool copyCookie(std::filesystem::path const& file, uid_t owner, gid_t group) const
    {
        return !mName.empty() && mCookie->copyTo(file, owner, group);
    }

private:
    static constexpr int cNumbers = 1000;
    static constexpr char const* cLocks = "/tmp/hx-test-locks";

    bool reserve(int number)
    {
        // Sticky and open to all, as /tmp: every account's tests take their numbers there.
        if (mkdir(cLocks, 01777) == 0)
            chmod(cLocks, 01777);
        std::string const path = std::string(cLocks) + "/.hx-test-display-" + std::to_string(number) + ".lock";
        mReservation = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444);
        if (mReservation >= 0 && flock(mReservation, LOCK_EX | LOCK_NB) == 0)
            return true;
        release();
        return false;
    }

    void release()
    {
        if (mReservation >= 0)
            close(mReservation);
        mReservation = -1;
    }

    // The server ends at once when a server it did not start (a desktop's) has the number.
    void start(int number, std::string const& screen, Size size)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        // Made before the fork: the child of a process with threads must not allocate.
        std::string const fd = std::to_string(ends[1]);
        std::string display(":");
        display += std::to_string(number);
        std::string const geometry = screen.substr(0, screen.rfind('x'));
        std::string const depth = screen.substr(screen.rfind('x') + 1);
        char const* const auth = mCookie->serverFile().c_str();
        mPid = fork();
        if (mPid == 0) {
            close(ends[0]);
            fcntl(ends[1], F_SETFD, 0);
            if (size == Size::Fixed) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                    "-auth", auth, "-screen", "0", screen.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            // It reports every screen update on standard error.
            int const nowhere = open("/dev/null", O_WRONLY);
            dup2(nowhere, STDERR_FILENO);
            execlp("Xtigervnc", "Xtigervnc", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                "-auth", auth, "-geometry", geometry.c_str(), "-depth", depth.c_str(), "-rfbport", "-1",
                "-SecurityTypes", "None", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string told;
        pollfd ready { ends[0], POLLIN, 0 };
        char c = 0;
        // The line with the number; nothing (the server gave up) or no line within a minute fails.
        while (mPid > 0 && poll(&ready, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
            told += c;
        close(ends[0]);
        if (c == '\n' && told == std::to_string(number))
            mName = ":" + told;
        else
            stop();
    }

    // Xvfb can take a SIGTERM that comes while it starts and not end: it then sleeps in its poll
    // until a timeout minutes away. So it is asked again every second, and killed after five.
    void stop()
    {
        constexpr int cTicksPerSecond = 100;
        for (int tick = 0; mPid > 0 && tick < 5 * cTicksPerSecond; ++tick) {
            if (tick % cTicksPerSecond == 0)
                kill(mPid, SIGTERM);
            pid_t const ended = waitpid(mPid, nullptr, WNOHANG);
            if (ended == mPid || (ended < 0 && errno != EINTR))
                mPid = -1;
            else
                usleep(1000000 / cTicksPerSecond);
        }
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            while (waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) { }
            mPid = -1;
        }
    }

    pid_t mPid = -1;
    int mReservation = -1;
    std::unique_ptr<DisplayCookie> mCookie;
    std::string mName;
};

} // namespace hx::test
