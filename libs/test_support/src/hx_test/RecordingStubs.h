// Programs that the processes of a test call but that the test must not really run (systemctl,
// pkexec, systemd-run, xdg-open), stood in for by shell scripts in one fresh folder that leads PATH
// for the object's lifetime. Each stand-in appends its argument vector to its own record, one word
// a line, which the test reads back with calls(). Beyond that a stand-in either answers (prints a
// given output, ends with a given status), or, for pkexec, has this object run its command as
// the test process's user (root in CI), as the real one runs it as administrator, or, for
// systemd-run, starts the words after "--" detached in a session of their own, as the service
// manager starts a unit, and ends with 0.
//
// The elevated commands run one after the other on a thread of this object, with the environment
// the test gives, PATH this folder first, and PKEXEC_UID the caller's uid; their output goes to
// "<name>.out" in the folder. The destructor kills a command still running. A program of another
// user (the UI session's test user) reaches the stand-ins once the folder is lent to that user
// after the last stand-in was added (UiSession::lend). Everything but started() is for the test's
// thread only.
#pragma once

#include "hx_test/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hx::test {

// Stand-in programs in a fresh folder that leads PATH until the end of the scope.
class StubPath {
public:
    StubPath()
        : mOldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", (mDir.path().string() + ":" + mOldPath).c_str(), 1);
    }
    ~StubPath() { setenv("PATH", mOldPath.c_str(), 1); }
    StubPath(StubPath const&) = delete;
    StubPath& operator=(StubPath const&) = delete;

    // A shell script of that name, executable.
    void add(std::string const& name, std::string const& script)
    {
        writeFile(mDir.path() / name, "#!/bin/sh\n" + script);
        std::filesystem::permissions(mDir.path() / name, std::filesystem::perms::owner_all);
    }
    std::filesystem::path file(std::string const& name) const { return mDir.path() / name; }
    std::filesystem::path const& folder() const { return mDir.path(); }
    // PATH as it was before this folder led it.
    std::string const& oldPath() const { return mOldPath; }

private:
    // Below /tmp whatever TMPDIR holds: a PATH entry cannot hold a colon.
    TempDir mDir { "/tmp" };
    std::string mOldPath;
};

class RecordingStubs {
public:
    using Call = std::vector<std::string>;

    RecordingStubs() = default;
    ~RecordingStubs();
    RecordingStubs(RecordingStubs const&) = delete;
    RecordingStubs& operator=(RecordingStubs const&) = delete;

    // `name` records each call, prints `output` and ends with `status`; again for the calls from
    // then on.
    void answer(std::string const& name, int status = 0, std::string const& output = {});
    // `name` records each call and has this object run the command it is given, with
    // `environment` ("NAME=value") and this folder first on PATH; it ends with the command's
    // status (127 when it could not start).
    void elevate(std::string const& name, std::vector<std::string> const& environment);
    // `name` records each call and starts the words after its options (after "--" where given)
    // in a session of their own, not waited for, their output in "<name>.out"; it ends with 0,
    // or 1 when no command was given.
    void detach(std::string const& name);

    // Each call's argument vector, the program's name first; a call still being recorded is left out.
    std::vector<Call> calls(std::string const& name) const;
    // Forgets the calls recorded so far.
    void forget(std::string const& name) const;
    // The processes the stand-ins started: elevated commands and detached ones. Any thread.
    std::vector<long> started() const;

    std::filesystem::path program(std::string const& name) const { return mStubs.file(name); }
    std::filesystem::path record(std::string const& name) const { return mStubs.file(name + ".calls"); }
    // The output an answering stand-in prints: a test may put a FIFO here to hold it at its answer.
    std::filesystem::path reply(std::string const& name) const { return mStubs.file(name + ".reply"); }
    std::filesystem::path const& folder() const { return mStubs.folder(); }
    // PATH for a process that is to find the stand-ins: this folder, then the PATH it replaced.
    std::string path() const { return mStubs.folder().string() + ":" + mStubs.oldPath(); }

private:
    // The script's first lines: the record of the call, made before anything can fail.
    std::string recording(std::string const& name) const;
    void serveElevations();
    // Runs one request file's command; its status goes to the caller's FIFO.
    void runElevated(std::filesystem::path const& request);

    StubPath mStubs;
    std::vector<std::string> mElevatedEnvironment;
    mutable std::mutex mLock;
    std::vector<long> mStarted;
    std::atomic<bool> mStopping { false };
    std::thread mElevation;
};

} // namespace hx::test
