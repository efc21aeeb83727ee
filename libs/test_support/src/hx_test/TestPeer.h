// hx::test::TestPeer: the test's handle on the peer program (`testpeer` in HX_PROGRAM_DIR), which
// plays the other side of a session. Started from an argument vector, no shell; its standard input
// is one end of a socket pair (a write to a peer that died fails instead of raising SIGPIPE), its
// standard output a pipe that a reader thread splits into lines: replies, and unsolicited lines
// ("closed <code>") kept apart. Its standard error is the test's.
//
// Every wait is bounded (cBound): a peer that does not come up, answer or end fails the test with
// what was awaited, never hangs it. The end sends "quit", waits for the exit and kills the peer
// otherwise; the child is always reaped. Made, called and ended on one test thread. Uses GoogleTest.
#pragma once

#include "threading/unix/Spawn.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef HX_PROGRAM_DIR
#error "TestPeer.h starts the peer from HX_PROGRAM_DIR: the test binary defines it"
#endif

namespace hx::test {

class TestPeer {
public:
    static constexpr auto cBound = std::chrono::seconds(60);

    // testpeer --connect 127.0.0.1:<port>, waited for until it reports ready.
    explicit TestPeer(int port)
        : TestPeer(std::vector<std::string> { "--connect", "127.0.0.1:" + std::to_string(port) })
    {
        EXPECT_TRUE(ready()) << "the peer began with \"" << mFirstLine << "\"";
    }
    // With these arguments; writes `firstInput` as its first input line (the session token of
    // --listen) and waits for its first line, whatever it is.
    explicit TestPeer(std::vector<std::string> const& arguments, std::optional<std::string> const& firstInput = {})
    {
        int input[2];
        int output[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no descriptors for the peer";
            return;
        }
        threading::unix_tools::SpawnRequest request;
        request.arguments = { std::string(HX_PROGRAM_DIR) + "testpeer" };
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.stdIn = input[1];
        request.stdOut = output[1];
        mPid = threading::unix_tools::spawnChild(request);
        ::close(input[1]);
        ::close(output[1]);
        mInput = input[0];
        mReader = std::thread([this, fd = output[0]] { readLines(fd); });
        if (firstInput) {
            std::string const line = *firstInput + "\n";
            EXPECT_EQ(send(mInput, line.data(), line.size(), MSG_NOSIGNAL), ssize_t(line.size()));
        }
        EXPECT_GT(mPid, 0) << "the peer did not start";
        // A peer refusing its arguments writes nothing: only silence past the bound fails here.
        mFirstLine = nextLine(mReplies, "its first line", false).value_or("");
    }
    TestPeer(TestPeer const&) = delete;
    TestPeer& operator=(TestPeer const&) = delete;
    ~TestPeer() { end(); }

    bool ready() const { return mFirstLine.rfind("ready ", 0) == 0; }
    std::string const& firstLine() const { return mFirstLine; }
    // The peer's id of its channel to us, from its "ready" line.
    int channel() const { return ready() ? std::stoi(mFirstLine.substr(6)) : -1; }
    pid_t pid() const { return mPid; }

    // The reply line to the command; "" (and a failed test) when none came within the bound.
    std::string call(std::string const& command, std::chrono::seconds bound = cBound)
    {
        std::string const line = command + "\n";
        if (mInput < 0 || send(mInput, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
            ADD_FAILURE() << "the peer does not take the command \"" << command << "\"";
            return {};
        }
        return nextLine(mReplies, "the reply to \"" + command + "\"", true, bound).value_or("");
    }
    // The next reply line that no command asked for ("ready <id>" after "listening <port>"); ""
    // (and a failed test) after the bound.
    std::string nextLine() { return nextLine(mReplies, "a line").value_or(""); }
    // The next line the peer wrote by itself ("closed <code>"); "" (and a failed test) after the bound.
    std::string unsolicited() { return nextLine(mUnsolicited, "an unsolicited line").value_or(""); }

    // Its exit code once it ended by itself; -1 (and a failed test) when it runs on after the bound
    // (it is killed then) or a signal ended it.
    int exitCode()
    {
        if (mPid <= 0)
            return mExitCode;
        if (!threading::unix_tools::awaitExit(mPid, cBound)) {
            ADD_FAILURE() << "the peer did not end within 60 s";
            ::kill(mPid, SIGKILL);
        }
        reap();
        return mExitCode;
    }
    // Killed at once, as a peer that crashes.
    void kill()
    {
        if (mPid > 0)
            ::kill(mPid, SIGKILL);
        reap();
    }
    // "quit", then its exit code (exitCode()).
    int end()
    {
        if (mPid > 0 && mInput >= 0)
            send(mInput, "quit\n", 5, MSG_NOSIGNAL);
        int const code = exitCode();
        if (mInput >= 0)
            ::close(mInput);
        mInput = -1;
        if (mReader.joinable())
            mReader.join();
        return code;
    }

    // The word as the peer's commands take it: every byte outside [0-9A-Za-z._~-] as %XX.
    static std::string encode(std::string const& word) { return sl::escapeString(word); }
    // A word of the peer's replies back as its text.
    static std::string decode(std::string const& word)
    {
        std::string text;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 2 < word.size()) {
                text += char(std::stoi(word.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                text += word[i];
            }
        }
        return text;
    }

private:
    void readLines(int fd)
    {
        std::string pending;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::string line = pending.substr(0, end);
                std::lock_guard lock(mMutex);
                (line.rfind("closed ", 0) == 0 ? mUnsolicited : mReplies).push_back(std::move(line));
                mChanged.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard lock(mMutex);
        mEnded = true;
        mChanged.notify_all();
    }
    std::optional<std::string> nextLine(std::deque<std::string>& lines, std::string const& what, bool endFails = true,
        std::chrono::seconds bound = cBound)
    {
        std::unique_lock lock(mMutex);
        mChanged.wait_for(lock, bound, [&] { return !lines.empty() || mEnded; });
        if (lines.empty() && (endFails || !mEnded)) {
            ADD_FAILURE() << "the peer gave no line for " << what
                          << (mEnded ? ": its output ended" : " within " + std::to_string(bound.count()) + " s");
            return std::nullopt;
        }
        if (lines.empty())
            return std::nullopt;
        std::string line = std::move(lines.front());
        lines.pop_front();
        return line;
    }
    void reap()
    {
        if (mPid <= 0)
            return;
        int status = 0;
        if (threading::unix_tools::waitForChild(mPid, &status, false) == mPid)
            mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        mPid = -1;
    }

    pid_t mPid = -1;
    int mInput = -1;
    int mExitCode = -1;
    std::string mFirstLine;
    std::thread mReader;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::string> mReplies;
    std::deque<std::string> mUnsolicited;
    bool mEnded = false;
};

} // namespace hx::test
