// hx::threading::Process: the system's handle on one operating-system process. It starts a program
// described by ProcessOptions (argument vector, never a shell), can be bound to the id of a
// process that already runs, tells whether it still runs, ends it and reports its exit value.
// ProcessLCI is the interface behind it; gGetSingletonFoo makes the process objects, so tests
// can put a fake in place.
//
// The elevated start asks the user for administrator rights through polkit ("pkexec") and runs
// the program as a privileged job that outlives us: a transient systemd unit named after
// plistLabel. A job of that label that is still loaded is stopped first. A Debian package given
// as the program is not executed: the job installs it with apt-get (packageInstallJob), and a
// loaded job is not stopped for it, so that its submission fails while another one runs. Root
// submits a package's job itself, without polkit. A job with a command to run afterwards (the
// installed configurator's registration) is one unit that ends when both have: the submission
// then waits for them and fails when either fails.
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

namespace unix_tools {
struct SpawnRequest;
}

// The code of a failed start; it has no name of its own.
inline constexpr auto cStartFailed = static_cast<hx::ErrorID>(100507);

class ProcessLCI {
public:
    virtual ~ProcessLCI() = default;
    // NoError when the child was created, else cStartFailed.
    virtual hx::ErrorID executeProcess(ProcessOptions const& options) = 0;
    // NoError when the privileged job was submitted, else cStartFailed.
    virtual hx::ErrorID executeAsAdmin(ProcessOptions const& options) = 0;
    // A start under the account of mUser (see resolveRunAsAccount); the domain and the password are
    // not used here. The error of the account, else that of the start.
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
    // Spawns the request and takes its child as this object's process.
    hx::ErrorID start(unix_tools::SpawnRequest const& request);

    pid_t mPid = -1;
    mutable int mStatus = 0;
    // The child was reaped: its id may now belong to another process.
    mutable bool mReaped = false;
};

// The account a start for a user name runs under.
struct RunAsAccount {
    // False: as this process's own user, nothing is switched.
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
    std::string shell;
};
// For a process whose effective user is `self`: an empty name or cLOGON_USER (the user of this
// process's own session) and the name of `self` start as ourselves; another user of the system only
// when `self` is root (hx_AccessDenied otherwise: we never start as ourselves in place of another
// user); a name the system does not know gives hx_WrongName.
hx::ErrorID resolveRunAsAccount(std::string const& user, uid_t self, RunAsAccount& account);

// A start through the process's executeAs slot: NoError; hx_CouldNotStartService when no process
// was created; the account's own error when the account cannot be taken.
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
    // "NAME=value" entries the job's environment gets besides the service manager's own.
    std::vector<std::string> environment;
    // Run once the program has ended successfully, the executable first; empty: nothing.
    std::vector<std::string> afterwards;
};
JobDescription buildPlistFile(ProcessOptions const& options);

// A regular file (a link does not count) named "*.deb" whose bytes begin as a Debian package's:
// the archive's signature and its first member "debian-binary".
bool isDebianPackage(std::string const& path);
// The job that installs the package file: "apt-get install" from /usr/bin, dependencies resolved
// without a question, nothing removed (apt-get then stops instead), a conffile the administrator
// changed kept, no debconf question asked. The file is one argument whatever it holds; a relative
// path is led by "./", which apt-get needs to take it as a file. The setup's arguments of an
// installation during a session ("/CompanyAccountId=F<number> /InSessionInstall ") make the
// installed configurator register this computer at that company account afterwards; a number
// that is not all digits registers nothing.
JobDescription packageInstallJob(std::string const& package, std::string const& setupArguments = std::string());
// Where the package puts the program (debian/rules).
inline constexpr char const* cInstalledProgram = "/usr/lib/tavolux/tvx_client";

} // namespace hx::threading
