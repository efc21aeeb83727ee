// hx::threading::ManagedProcessBase: one long-lived child program (a server, the tunnel's ssh),
// started through the watcher "watchrun" that lies beside our executable. The watcher runs the
// program with its own standard input and error and ends it when the watcher ends or loses its
// parent, so a child never outlives us. Optionally the child's standard input and error are pipes:
// the owner writes commands to it, and what it wrote to standard error is collected when it has
// been waited for or stopped; a standard error not collected goes into our log (ChildErrorLog).
//
// States: Created -> run -> Running (or StartFailed; Created stays when constructCall refuses);
// Running -> wait (the child ended), kill, a failed wait or destruction -> Ended. wait, kill and
// writeToProcess act only while Running. One child per object; a restart makes a new object.
// Every child is reaped: kill and the destructor ask it to end, wait a bounded time, then kill it.
// watchEnd tells the owner when the child has ended by itself, without looking at it again and
// again (child_end, ChildEndWatch.h); the owner then reaps it with wait(true).
//
// ManagedServerProcess only remembers where a server child listens.
//
// Used from its owner's thread (the one that made it) only; run, wait, kill and writeToProcess
// check that in debug builds. Nothing is locked.
#pragma once

#include "ErrorID.h"
#include "policies/CallPolicy.h"
#include "threading/Process.h"
#include "threading/ProcessOptions.h"
#include "threading/unix/Pipe.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hx::threading {

class ChildErrorLog;

class ManagedProcessBase {
public:
    enum State : int32_t {
        Created = 0,
        Running = 1,
        StartFailed = 2,
        Ended = 3,
    };
    // How long kill waits for the child after SIGTERM before it kills it. The watcher itself gives
    // its program a shorter grace, so a program that ignores SIGTERM is still ended in an orderly way.
    static constexpr std::chrono::milliseconds cStopGrace { 2000 };

    ManagedProcessBase(bool captureStdErr, bool useStdIn);
    ManagedProcessBase(ManagedProcessBase const&) = delete;
    ManagedProcessBase& operator=(ManagedProcessBase const&) = delete;
    // Stops a child that still runs, as kill does.
    virtual ~ManagedProcessBase();

    // The program to run.
    virtual std::string executablePath() const = 0;
    virtual bool executableExists() const;
    // Starts the program through the watcher: NoError, constructCall's error (nothing started),
    // or cStartFailed when no child could be created.
    virtual hx::ErrorID run();
    // sl_WrongState unless running; hx_ServiceAlreadyRunning when noHang is set and the child still
    // runs; hx_ProcessDoesNotExists when it cannot be waited for (it is no child of ours any more:
    // the object then counts as ended); NoError when it ended (exit code and error text filled).
    virtual hx::ErrorID wait(bool noHang);
    // sl_WrongState unless running; else SIGTERM, a bounded wait, SIGKILL if needed, and the child
    // is reaped: NoError, or hx_ProcessDoesNotExists when it could not be waited for. The exit code
    // is left as it was.
    virtual hx::ErrorID kill();
    // Appends the program's arguments, one word each; an error stops the start.
    virtual hx::ErrorID constructCall(CommandLineConstructor* commandLine) = 0;
    // Calls `ended` on the owner thread once the running child has ended; it is not reaped yet.
    // One watch at a time: a new one takes the old one's place. The child's reaping (wait, kill,
    // the destructor) and stopWatchingEnd drop it, and no call comes after that. False when not
    // running, or when the owner is no thread object.
    bool watchEnd(std::function<void()> ended);
    void stopWatchingEnd();

    std::string watchrunExecutablePath() const;
    // sl_WrongState unless running; NoError when every byte reached the child's input pipe, else
    // hx_CouldNotWriteFile (also without an input pipe, or when the child has closed its input).
    hx::ErrorID writeToProcess(std::string const& text);
    // Closes our writing end of the error pipe and takes what is left in it; mStdErr is then all the
    // child wrote to standard error.
    void readAndCloseStdErr();
    // Deletes the file of that name (logged when that fails) and clears the text.
    static void deleteFileAndClearString(std::string* fileName);

    int32_t state() const { return mState; }
    long processId() const { return mProcess.getProcessId(); }

protected:
    int32_t mState = Created;
    Process mProcess;
    int32_t mExitCode = 0;
    Pipe mStdErrPipe;
    Pipe mStdInPipe;
    std::string mStdErr;
    bool mCaptureStdErr;
    bool mUseStdIn;

private:
    // Waits for the child's end, draining its error pipe meanwhile so that it never blocks on a
    // full pipe. A negative limit waits as long as it takes. The process id when it ended (the
    // status is in mProcess), 0 when the limit passed, -1 when the wait failed.
    pid_t awaitEnd(std::chrono::milliseconds limit);
    // Takes what the error pipe holds now without blocking; false once the child's end is closed.
    bool drainStdErr();
    // The child is gone: its pipes are no longer needed.
    void finish();
    hx::ErrorID stop();

    // What the child wrote so far, collected while waiting.
    std::string mStdErrCollected;
    SingleThreadPolicy mOwner;
    uint64_t mEndWatch = 0;
    // Ends after the destructor has stopped the child.
    std::unique_ptr<ChildErrorLog> mErrorLog;
};

class ManagedServerProcess {
public:
    virtual ~ManagedServerProcess() = default;
    virtual void setListeningAddress(std::string const& interface, int port)
    {
        mInterface = interface;
        mPort = port;
    }
    virtual std::string interface() const { return mInterface; }
    virtual int port() const { return mPort; }

protected:
    std::string mInterface;
    int32_t mPort = 0;
};

} // namespace hx::threading
