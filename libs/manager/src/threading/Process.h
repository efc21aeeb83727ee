// hx::threading::Process: the system's handle on one operating-system process. It starts a program
// described by ProcessOptions (argument vector, never a shell), can be bound to the id of a
// process that already runs, tells whether it still runs, ends it and reports its exit value.
// ProcessLCI is the interface behind it; gGetSingletonFoo makes the process objects, so tests
// can put a fake in place.
//
// The elevated start asks the user for administrator rights through polkit ("pkexec") and runs
// the program as a privileged job that outlives us: a transient systemd unit named after
// plistLabel. A job of that label that is still loaded is stopped first.
//
// A Process is used by one thread at a time; nothing is locked. executeAsAdmin blocks its caller
// while the authorisation prompt is shown.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "threading/ProcessOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::threading {

// The code of a failed start; it has no name of its own.
inline constexpr auto cStartFailed = static_cast<hx::ErrorID>(100507);

class ProcessLCI {
public:
    virtual ~ProcessLCI() = default;
    // NoError when the child was created, else cStartFailed.
    virtual hx::ErrorID executeProcess(ProcessOptions const& options) = 0;
    // NoError when the privileged job was submitted, else cStartFailed.
    virtual hx::ErrorID executeAsAdmin(ProcessOptions const& options) = 0;
    // The account fields are not applied: an ordinary start.
    virtual hx::ErrorID executeAs(ProcessOptions const& options) = 0;
    virtual hx::ErrorID executeAsService(
        char const* name, char const* displayName, char const* description, ProcessOptions const& options)
        = 0;
    virtual void setProcessHandle(unsigned handle) = 0;
    virtual void setProcessId(long processId) = 0;
    virtual void resetProcess() = 0;
    // -1 without a process, else the result of sending SIGKILL.
    virtual int32_t terminate() = 0;
    virtual unsigned getProcessHandle() const = 0;
    virtual long getProcessId() const = 0;
    virtual bool isRunning() const = 0;
    // The exit status of the last wait (bits 8 to 15 of the wait status); 0 before any.
    virtual int32_t getReturnValue() const = 0;

    using Factory = std::shared_ptr<ProcessLCI> (*)();
    static Factory gGetSingletonFoo;
};

// Signals may be connected to a process object (it is a slot owner).
class Process : public ProcessLCI, public hx::delegate::CallBack {
public:
    Process() = default;
    // Bound to a running process; nothing is started.
    explicit Process(long processId);
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;
    // Disconnects its slots; neither waits for nor ends the process.
    ~Process() override;

    static std::shared_ptr<ProcessLCI> createProcessObj();

    hx::ErrorID executeProcess(ProcessOptions const& options) override;
    hx::ErrorID executeAsAdmin(ProcessOptions const& options) override;
    hx::ErrorID executeAs(ProcessOptions const& options) override;
    hx::ErrorID executeAsService(
        char const* name, char const* displayName, char const* description, ProcessOptions const& options) override;
    void setProcessHandle(unsigned) override { }
    void setProcessId(long) override { }
    void resetProcess() override { setProcessHandle(0); }
    // Sends SIGKILL; a child of ours is then reaped, so it leaves no zombie.
    int32_t terminate() override;
    unsigned getProcessHandle() const override { return static_cast<unsigned>(mPid); }
    long getProcessId() const override { return mPid; }
    // A child of ours is asked without blocking (and reaped when it has ended); another process
    // counts as running while it exists.
    bool isRunning() const override;
    int32_t getReturnValue() const override { return (mStatus >> 8) & 0xff; }
    virtual std::string getCreationDate() const { return std::string(); }

    // Waits for a child of ours: its id when it has ended (the status is kept), 0 when noHang is
    // set and it still runs, -1 with errno set when the wait failed.
    pid_t wait(bool noHang);
    // The raw status of the last successful wait.
    int exitStatus() const { return mStatus; }

private:
    pid_t mPid = -1;
    mutable int mStatus = 0;
    // The child was reaped: its id may now belong to another process.
    mutable bool mReaped = false;
};

// An ordinary start through the process's virtual slot: NoError, or hx_CouldNotStartService.
hx::ErrorID runAs(Process& process, ProcessOptions const& options);

// The label of the privileged job, the same for removal and submission.
extern std::string const plistLabel;

// The privileged job: the program and its arguments, the executable first, then the rest of the
// command line after its first word split at every single blank (empty pieces kept, quotation
// marks not interpreted).
struct JobDescription {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
};
JobDescription buildPlistFile(ProcessOptions const& options);

} // namespace hx::threading
