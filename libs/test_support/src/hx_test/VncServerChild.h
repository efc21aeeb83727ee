// hx::test::VncServerChild: our VNC server started on a virtual display as the program starts it
// (password on standard input, standard input kept for commands), listening on a loopback port of
// its own, its error output kept in a file. The includer defines HX_PROGRAM_DIR, the folder of the
// built programs.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "threading/unix/Spawn.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hx::test {

class VncServerChild {
public:
    VncServerChild(std::string const& display, std::vector<std::string> const& extra = {},
        std::string const& password = "secret12")
        : mPort(freePort())
        , mErrors(mFolder.path() / "errors")
    {
        std::vector<std::string> arguments { (std::filesystem::path(HX_PROGRAM_DIR) / "tvxvncserver").string(),
            "-listen", "127.0.0.1", "-rfbport", std::to_string(mPort), "-interactive" };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& word : arguments)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ScopedEnv onDisplay("DISPLAY", display.c_str());
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        mInput = input[1];
        command(password);
    }
    ~VncServerChild()
    {
        if (mPid > 0) {
            command("stop");
            if (!eventually([&] { return waitpid(mPid, nullptr, WNOHANG) == mPid; }, 10000)) {
                kill(mPid, SIGKILL);
                waitpid(mPid, nullptr, 0);
            }
        }
        if (mInput >= 0)
            close(mInput);
    }
    VncServerChild(VncServerChild const&) = delete;
    VncServerChild& operator=(VncServerChild const&) = delete;

    // Accepts connections within the bounded wait.
    bool listening()
    {
        return mPid > 0 && eventually([&] { return portAccepts(mPort); });
    }
    bool alive() const { return mPid > 0 && kill(mPid, 0) == 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }
    void command(std::string const& line)
    {
        std::string const text = line + "\n";
        [[maybe_unused]] ssize_t const written = write(mInput, text.data(), text.size());
    }
    int port() const { return mPort; }
    pid_t pid() const { return mPid; }
    // Sends `signal` and waits up to `withinMs` for the server to end; true when it ended, and then
    // it is reaped here.
    bool endsOn(int signal, int withinMs)
    {
        if (mPid <= 0 || kill(mPid, signal) != 0)
            return false;
        if (!threading::unix_tools::awaitExit(mPid, std::chrono::milliseconds(withinMs))
            || waitpid(mPid, nullptr, WNOHANG) != mPid)
            return false;
        mPid = -1;
        return true;
    }
    std::string errors() const { return readFile(mErrors); }

private:
    TempDir mFolder;
    int mPort;
    std::filesystem::path mErrors;
    pid_t mPid = -1;
    int mInput = -1;
};

} // namespace hx::test
