// hx::test::WatchedChild: an outside program on an X display for the length of a test, its output
// read all along, for the tests that meet x11vnc, xclip and xdotool.
#pragma once

#include "hx_test/TestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hx::test {

// An outside program running for the length of a test on the virtual display; a thread of its own
// reads its output all along (a program that fills an unread pipe stalls). Ended with SIGTERM, and
// SIGKILL when that does not end it.
class WatchedChild {
public:
    WatchedChild(std::vector<std::string> const& arguments, std::string const& display)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        mPid = fork();
        if (mPid == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv;
            for (auto const& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        mOut = out[0];
        mReader = std::thread([this] { readAll(); });
    }
    ~WatchedChild()
    {
        endChild(mPid);
        // A grandchild may still hold the pipe open: the reader stops on the flag, not on its end.
        mStop = true;
        if (mReader.joinable())
            mReader.join();
        if (mOut >= 0)
            close(mOut);
    }
    WatchedChild(WatchedChild const&) = delete;
    WatchedChild& operator=(WatchedChild const&) = delete;

    // Whether the output holds `text` within `ms`.
    bool waitFor(std::string const& text, int ms = 30000)
    {
        std::unique_lock lock(mMutex);
        mGrown.wait_for(
            lock, std::chrono::milliseconds(ms), [&] { return mSeen.find(text) != std::string::npos || mEnded; });
        return mSeen.find(text) != std::string::npos;
    }
    // Whether the program has closed its output within `ms`.
    bool waitForEnd(int ms = 30000)
    {
        std::unique_lock lock(mMutex);
        return mGrown.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mEnded; });
    }
    std::string seen()
    {
        std::lock_guard lock(mMutex);
        return mSeen;
    }
    // For signals: -1 where the fork failed.
    pid_t pid() const { return mPid; }

private:
    void readAll()
    {
        pollfd ready { mOut, POLLIN, 0 };
        while (!mStop) {
            if (poll(&ready, 1, 100) != 1)
                continue;
            char buffer[4096];
            ssize_t const n = read(mOut, buffer, sizeof buffer);
            std::lock_guard lock(mMutex);
            if (n <= 0) {
                mEnded = true;
                mGrown.notify_all();
                return;
            }
            mSeen.append(buffer, size_t(n));
            mGrown.notify_all();
        }
    }

    pid_t mPid = -1;
    int mOut = -1;
    std::atomic<bool> mStop { false };
    std::mutex mMutex;
    std::condition_variable mGrown;
    std::string mSeen;
    bool mEnded = false;
    // Last: it reads the members above from its start on.
    std::thread mReader;
};

} // namespace hx::test
