#include "threading/Process.h"

#include "FullLog.h"
#include "threading/unix/Spawn.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <sstream>

namespace hx::threading {

namespace {

// How long terminate waits for a killed child of ours to be reaped.
constexpr std::chrono::milliseconds cReapAfterKill { 1000 };

// pkexec's answers when the user dismissed the prompt or was not authorised.
constexpr int cPromptDismissed = 126;
constexpr int cNotAuthorised = 127;
// Our own exit status when pkexec itself could not be executed.
constexpr int cHelperMissing = 125;

} // namespace

ProcessLCI::Factory ProcessLCI::gGetSingletonFoo = &Process::createProcessObj;

std::string const plistLabel = "com.rezevi-zara.elevated";

Process::Process(long processId)
    : mPid(static_cast<pid_t>(processId))
{
}

Process::~Process()
{
    disconnect_all();
}

std::shared_ptr<ProcessLCI> Process::createProcessObj()
{
    return std::make_shared<Process>();
}

namespace {

unix_tools::SpawnRequest requestFor(ProcessOptions const& options)
{
    unix_tools::SpawnRequest request;
    request.file = options.processName();
    request.arguments = options.arguments();
    request.workingDirectory = options.workingDirectory();
    request.stdIn = options.stdInHandle();
    request.stdOut = options.stdOutHandle();
    request.stdErr = options.stdErrHandle();
    return request;
}

// Our environment with the account's own HOME, USER, LOGNAME and SHELL.
std::vector<std::string> environmentFor(RunAsAccount const& account)
{
    std::vector<std::string> const own
        = { "HOME=" + account.home, "USER=" + account.name, "LOGNAME=" + account.name, "SHELL=" + account.shell };
    std::vector<std::string> environment = own;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string const text(*entry);
        std::string const name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (std::string const& mine : own)
            replaced = replaced || mine.compare(0, name.size(), name) == 0;
        if (!replaced)
            environment.push_back(text);
    }
    return environment;
}

} // namespace

hx::ErrorID resolveRunAsAccount(std::string const& user, uid_t self, RunAsAccount& account)
{
    account = RunAsAccount();
    if (user.empty() || user == cLOGON_USER)
        return hx::NoError;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return hx::hx_WrongName;
    if (found->pw_uid == self)
        return hx::NoError;
    if (self != 0)
        return hx::hx_AccessDenied;
    account = { true, found->pw_uid, found->pw_gid, found->pw_name, found->pw_dir, found->pw_shell };
    return hx::NoError;
}

hx::ErrorID Process::start(unix_tools::SpawnRequest const& request)
{
    pid_t pid = unix_tools::spawnChild(request);
    if (pid <= 0)
        return cStartFailed;
    mPid = pid;
    mStatus = 0;
    mReaped = false;
    return hx::NoError;
}

hx::ErrorID Process::executeProcess(ProcessOptions const& options)
{
    return start(requestFor(options));
}

hx::ErrorID Process::executeAs(ProcessOptions const& options)
{
    RunAsAccount account;
    if (hx::ErrorID error = resolveRunAsAccount(options.mUser, geteuid(), account); error != hx::NoError)
        return error;
    // The copy rebuilds the launch description from fields the caller may have changed since.
    ProcessOptions copy(options);
    copy.set_handles(options.stdInHandle(), options.stdOutHandle(), options.stdErrHandle());
    if (!account.switchUser)
        return executeProcess(copy);

    int groupCount = 64;
    std::vector<gid_t> groups(static_cast<size_t>(groupCount));
    while (getgrouplist(account.name.c_str(), account.gid, groups.data(), &groupCount) < 0)
        groups.resize(size_t(groupCount));
    groups.resize(size_t(groupCount));
    unix_tools::SpawnRequest request = requestFor(copy);
    request.account = unix_tools::SpawnRequest::Account { account.uid, account.gid, groups };
    request.environment = environmentFor(account);
    return start(request);
}

hx::ErrorID Process::executeAsService(char const*, char const*, char const*, ProcessOptions const&)
{
    HX_LOG(LogError) << "Not supported" << std::endl;
    return hx::hx_NotSupportedFeature;
}

pid_t Process::wait(bool noHang)
{
    if (mPid <= 0 || mReaped) {
        errno = ECHILD;
        return -1;
    }
    int status = 0;
    pid_t result = unix_tools::waitForChild(mPid, &status, noHang);
    if (result == mPid) {
        mStatus = status;
        mReaped = true;
    }
    return result;
}

bool Process::isRunning() const
{
    if (mPid <= 0 || mReaped)
        return false;
    int status = 0;
    pid_t result = unix_tools::waitForChild(mPid, &status, true);
    if (result == 0)
        return true;
    if (result == mPid) {
        mStatus = status;
        mReaped = true;
        return false;
    }
    // Not a child of ours: it runs while it exists.
    return ::kill(mPid, 0) == 0 || errno == EPERM;
}

int32_t Process::terminate()
{
    if (mPid <= 0 || mReaped)
        return -1;
    int32_t result = ::kill(mPid, SIGKILL);
    if (result != 0)
        return result;
    // Only a child of ours is reaped; its pidfd wakes the wait when it has died.
    if (wait(true) == 0 && unix_tools::awaitExit(mPid, cReapAfterKill))
        wait(true);
    return result;
}

hx::ErrorID runAs(Process& process, ProcessOptions const& options)
{
    hx::ErrorID const error = process.executeAs(options);
    return error == cStartFailed ? hx::hx_CouldNotStartService : error;
}

JobDescription buildPlistFile(ProcessOptions const& options)
{
    JobDescription job { plistLabel, options.mExecutable, { options.mExecutable }, {}, {} };
    std::string const& line = options.mCommandLine;
    size_t const start = options.argumentsStart();
    std::string rest = start == std::string::npos ? line : line.substr(start);
    for (size_t begin = 0;;) {
        size_t end = rest.find(' ', begin);
        job.arguments.push_back(rest.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return job;
}

namespace {

std::string unitName(std::string const& label)
{
    return label + ".service";
}

// Runs a command as this process's account; its exit status or our own failure status.
int runAsIs(std::vector<std::string> command)
{
    unix_tools::SpawnRequest request;
    request.arguments = std::move(command);
    request.failureStatus = cHelperMissing;
    return unix_tools::runToEnd(request);
}

// Runs a command with administrator rights; pkexec's exit status or our own failure status.
int runElevated(std::vector<std::string> command)
{
    command.insert(command.begin(), "pkexec");
    return runAsIs(std::move(command));
}

// The setup's arguments that a package's install does not take: all but the company account and
// the mark of an installation during a session.
std::string otherSetupArguments(std::string const& arguments)
{
    std::istringstream words(arguments);
    std::string others;
    for (std::string word; words >> word;)
        if (word.rfind("/CompanyAccountId=", 0) != 0 && word != "/InSessionInstall")
            others += (others.empty() ? "" : " ") + word;
    return others;
}

bool refused(int status)
{
    return status == cPromptDismissed || status == cNotAuthorised;
}

// A unit of that name is still known to the service manager (running, or ended and not yet collected).
bool jobLoaded(std::string const& label)
{
    unix_tools::SpawnRequest request;
    request.arguments = { "systemctl", "show", "--property=LoadState", "--value", "--", unitName(label) };
    std::string state;
    return unix_tools::runToEnd(request, &state) == 0 && state.rfind("loaded", 0) == 0;
}

} // namespace

hx::ErrorID Process::executeAsAdmin(ProcessOptions const& options)
{
    bool const package = isDebianPackage(options.mExecutable);
    std::string const setup = options.argumentsStart() == std::string::npos
        ? std::string()
        : options.mCommandLine.substr(options.argumentsStart());
    JobDescription job = package ? packageInstallJob(options.mExecutable, setup) : buildPlistFile(options);
    if (package && !otherSetupArguments(setup).empty())
        HX_LOG(LogWarning) << "the package '" << options.mExecutable << "' is installed without the arguments '"
                           << otherSetupArguments(setup) << "'" << std::endl;
    // A job of the same label would block the new one: it goes first, whatever that gives. An
    // install still running stays: stopped, it would leave the package manager's work half done.
    if (!package && jobLoaded(job.label) && refused(runElevated({ "systemctl", "stop", "--", unitName(job.label) })))
        return cStartFailed;

    std::vector<std::string> submit = { "systemd-run", "--unit=" + job.label, "--collect", "--quiet" };
    for (std::string const& entry : job.environment)
        submit.push_back("--setenv=" + entry);
    if (!job.afterwards.empty()) {
        // One unit: the afterwards command runs only once the program has ended successfully.
        std::string command;
        for (std::string const& word : job.afterwards)
            command += (command.empty() ? "" : " ") + word;
        submit.insert(submit.end(), { "--property=Type=oneshot", "--property=ExecStartPost=" + command });
    }
    submit.insert(submit.end(), { "--", job.program });
    submit.insert(submit.end(), job.arguments.begin() + 1, job.arguments.end());
    // Root installs a package without asking polkit.
    int status = package && ::geteuid() == 0 ? runAsIs(submit) : runElevated(submit);
    if (status == 0)
        return hx::NoError;
    // Authorisation that the user cancelled or was refused is no failure of ours to log.
    if (!refused(status))
        HX_LOG(LogError) << "Execute as admin failed due to " << cStartFailed << std::endl;
    return cStartFailed;
}

} // namespace hx::threading
