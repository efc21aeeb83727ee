#include "threading/Process.h"
#include "threading/unix/Spawn.h"

#include "hx_test/DebianPackage.h"
#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hx::threading;
using namespace std::chrono_literals;
using Words = std::vector<std::string>;

namespace {

ProcessOptions shell(std::string const& script, std::string const& workingDir = std::string())
{
    return ProcessOptions("/bin/sh", "-c '" + script + "'", CreationFlagsDefault, CurrentSessionId, "WinSta0\\Default",
        workingDir, "", "", "", ElevationTypeDefault, 0, 0, 0);
}

int waitForExit(Process& process)
{
    EXPECT_EQ(process.wait(false), process.getProcessId());
    return process.getReturnValue();
}

TEST(Process, ExitStatusOfTheProgram)
{
    Process process;
    EXPECT_EQ(process.getProcessId(), -1);
    ASSERT_EQ(process.executeProcess(shell("exit 3")), hx::NoError);
    EXPECT_GT(process.getProcessId(), 0);
    EXPECT_EQ(waitForExit(process), 3);
}

TEST(Process, ProgramFoundThroughThePathWhenNoExecutableIsGiven)
{
    hx::test::TempDir dir;
    Process process;
    ProcessOptions options("", "sh -c 'echo \"$0\" > out' named", CreationFlagsDefault, CurrentSessionId, "", dir.dir(),
        "", "", "", ElevationTypeDefault, 0, 0, 0);
    ASSERT_EQ(process.executeProcess(options), hx::NoError);
    EXPECT_EQ(waitForExit(process), 0);
    EXPECT_EQ(hx::test::readFile(dir.path() / "out"), "named\n");
}

TEST(Process, ProgramWithBlanksInItsNameGetsExactlyItsArguments)
{
    hx::test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "my dir");
    std::string const program = dir.dir() + "my dir/my tool";
    hx::test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > argv\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    for (std::string const& spelling : { program, "\"" + program + "\"", "'" + program + "'" }) {
        std::filesystem::remove(dir.path() / "argv");
        Process process;
        ProcessOptions options(spelling, "-a 'b c'", CreationFlagsDefault, CurrentSessionId, "WinSta0\\Default",
            dir.dir(), "", "", "", ElevationTypeDefault, 0, 0, 0);
        ASSERT_EQ(process.executeProcess(options), hx::NoError) << spelling;
        EXPECT_EQ(waitForExit(process), 0) << spelling;
        EXPECT_EQ(hx::test::readFile(dir.path() / "argv"), program + "\n-a\nb c\n") << spelling;
    }
}

TEST(Process, AChildGetsNoDescriptorButItsStandardHandles)
{
    // Opened without close-on-exec, as the network library opens its sockets.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int const socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    struct Case {
        int fd;
        int status;
    } const cases[] = { { ends[0], 1 }, { ends[1], 1 }, { socket, 1 }, { 2, 0 } };
    for (Case const& c : cases) {
        unix_tools::SpawnRequest request;
        request.arguments = { "/bin/sh", "-c", "[ -e /proc/$$/fd/" + std::to_string(c.fd) + " ]" };
        EXPECT_EQ(unix_tools::runToEnd(request), c.status) << "descriptor " << c.fd;
    }
    ::close(ends[0]);
    ::close(ends[1]);
    ::close(socket);
}

TEST(Process, WorkingFolder)
{
    hx::test::TempDir dir;
    Process process;
    ASSERT_EQ(process.executeProcess(shell("pwd -P > here", dir.dir())), hx::NoError);
    EXPECT_EQ(waitForExit(process), 0);
    EXPECT_EQ(hx::test::readFile(dir.path() / "here"), std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(Process, ProgramThatCannotRunEndsAtOnceWithAFailure)
{
    hx::test::TempDir dir;
    struct Case {
        char const* what;
        ProcessOptions options;
    } const cases[] = {
        { "no such program",
            ProcessOptions("/nonexistent/prog", "", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "",
                ElevationTypeDefault, 0, 0, 0) },
        { "no such working folder", shell("exit 0", dir.dir() + "missing/") },
    };
    for (Case const& c : cases) {
        Process process;
        ASSERT_EQ(process.executeProcess(c.options), hx::NoError) << c.what;
        EXPECT_EQ(waitForExit(process), 127) << c.what;
    }
}

TEST(Process, IsRunningTellsTheTruth)
{
    EXPECT_FALSE(Process().isRunning());
    EXPECT_TRUE(Process(getpid()).isRunning());

    // The child waits on a pipe of ours until we write to it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Process waiting;
    ProcessOptions options = shell("read line; exit 4");
    options.set_handles(fds[0], -1, -1);
    ASSERT_EQ(waiting.executeProcess(options), hx::NoError);
    close(fds[0]);
    EXPECT_TRUE(waiting.isRunning());
    EXPECT_TRUE(waiting.isRunning());
    ASSERT_EQ(write(fds[1], "go\n", 3), 3);
    close(fds[1]);
    EXPECT_TRUE(hx::test::eventually([&] { return !waiting.isRunning(); }));
    EXPECT_EQ(waiting.getReturnValue(), 4);
    EXPECT_FALSE(waiting.isRunning());
    EXPECT_EQ(hx::test::zombieChildren(getpid()).count(waiting.getProcessId()), 0u);
}

TEST(Process, TerminateKillsAndReapsOurChild)
{
    EXPECT_EQ(Process().terminate(), -1);

    Process process;
    ASSERT_EQ(process.executeProcess(shell("trap \"\" TERM; while :; do sleep 1; done")), hx::NoError);
    long pid = process.getProcessId();
    EXPECT_EQ(process.terminate(), 0);
    EXPECT_EQ(hx::test::processState(pid), 0) << "killed and reaped, so no zombie is left";
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.terminate(), -1) << "a reaped id is never signalled again";
}

TEST(Process, AwaitExitWakesAtTheEndAndLeavesTheReaping)
{
    Process process;
    ASSERT_EQ(process.executeProcess(shell("exec sleep 30")), hx::NoError);
    pid_t const pid = pid_t(process.getProcessId());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(unix_tools::awaitExit(pid, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_TRUE(process.isRunning());

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(unix_tools::awaitExit(pid, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "woken by the end, not by the limit";
    EXPECT_EQ(hx::test::zombieChildren(getpid()).count(pid), 1u) << "the owner reaps";
    EXPECT_EQ(process.wait(false), pid);
    EXPECT_FALSE(unix_tools::awaitExit(pid, 0ms)) << "a reaped id has no pidfd";
}

// Descriptors used up, or a sandbox that refuses pidfds: the waits still see a child's end. The
// checks that fail, each named on the standard error.
int failedWaitsWithoutADescriptorToSpare()
{
    Process sleeping;
    Process killed;
    bool const started = sleeping.executeProcess(shell("exec sleep 30")) == hx::NoError
        && killed.executeProcess(shell("exec sleep 30")) == hx::NoError;
    pid_t const pid = pid_t(sleeping.getProcessId());
    hx::test::DescriptorsUsedUp const usedUp;
    struct Check {
        char const* what;
        bool holds;
    } const checks[] = {
        { "started", started },
        { "no pidfd to be had", unix_tools::openExitDescriptor(pid) < 0 && errno == EMFILE },
        { "a running child is waited for up to the limit", !unix_tools::awaitExit(pid, 50ms) },
        { "the end wakes the wait", ::kill(pid, SIGTERM) == 0 && unix_tools::awaitExit(pid, 60s) },
        { "the wait leaves the reaping", waitpid(pid, nullptr, WNOHANG) == pid },
        { "terminate reaps", killed.terminate() == 0 && waitpid(pid_t(killed.getProcessId()), nullptr, WNOHANG) < 0 },
    };
    int failed = 0;
    for (Check const& check : checks) {
        if (!check.holds) {
            std::fprintf(stderr, "failed: %s\n", check.what);
            ++failed;
        }
    }
    return failed;
}

// In a process of its own: the descriptor limit is the whole process's.
TEST(Process, AwaitExitAndTerminateWithoutADescriptorToSpare)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(failedWaitsWithoutADescriptorToSpare()), ::testing::ExitedWithCode(0), "");
}

TEST(Process, TerminateOfABoundProcess)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        pause();
        _exit(0);
    }
    Process bound(pid);
    EXPECT_TRUE(bound.isRunning());
    EXPECT_EQ(bound.terminate(), 0);
    EXPECT_FALSE(bound.isRunning());
    EXPECT_EQ(hx::test::processState(pid), 0);
}

struct RefusingProcess : Process {
    int calls = 0;
    std::string seenExecutable;
    hx::ErrorID executeProcess(ProcessOptions const& options) override
    {
        ++calls;
        seenExecutable = options.mExecutable;
        return cStartFailed;
    }
};

TEST(Process, RunAsMapsTheStartResult)
{
    Process process;
    EXPECT_EQ(runAs(process, shell("exit 0")), hx::NoError);
    EXPECT_GT(process.getProcessId(), 0);
    EXPECT_EQ(waitForExit(process), 0);

    RefusingProcess refusing;
    EXPECT_EQ(runAs(refusing, shell("exit 0")), hx::hx_CouldNotStartService);
    EXPECT_EQ(refusing.calls, 1);
    EXPECT_EQ(refusing.seenExecutable, "/bin/sh");

    EXPECT_EQ(refusing.executeAs(shell("exit 0")), cStartFailed) << "executeAs goes through the virtual slot";
    EXPECT_EQ(refusing.calls, 2);
}

TEST(Process, RunAsAccountIsOursOrSwitchedOrRefused)
{
    uid_t const nobody = 65534;
    struct Case {
        char const* user;
        uid_t self;
        hx::ErrorID expected;
        bool switchUser;
        uid_t uid;
    } const cases[] = {
        { "", 0, hx::NoError, false, 0 },
        { "LOGON_USER", nobody, hx::NoError, false, 0 },
        { "root", 0, hx::NoError, false, 0 },
        { "nobody", nobody, hx::NoError, false, 0 },
        { "nobody", 0, hx::NoError, true, nobody },
        // Not root: another user's start is refused, never made as ourselves.
        { "root", nobody, hx::hx_AccessDenied, false, 0 },
        { "no-such-user-here", 0, hx::hx_WrongName, false, 0 },
    };
    for (Case const& c : cases) {
        RunAsAccount account;
        account.switchUser = !c.switchUser;
        EXPECT_EQ(resolveRunAsAccount(c.user, c.self, account), c.expected) << c.user << " " << c.self;
        EXPECT_EQ(account.switchUser, c.switchUser) << c.user << " " << c.self;
        if (c.switchUser) {
            EXPECT_EQ(account.uid, c.uid);
            EXPECT_EQ(account.name, c.user);
        }
    }
}

TEST(Process, RunAsAnotherUserRunsAsThatUserOrIsRefused)
{
    bool const root = geteuid() == 0;
    passwd const* other = getpwnam(root ? "nobody" : "root");
    ASSERT_NE(other, nullptr);
    std::string const expected = std::to_string(other->pw_uid) + "\n" + other->pw_dir + "\n";
    hx::test::TempDir dir;
    std::string const seen = dir.dir() + "seen";
    // The child tells who it runs as; the file is the test's, open to the other user.
    hx::test::writeFile(seen, "");
    ASSERT_EQ(chmod(dir.dir().c_str(), 0711), 0);
    ASSERT_EQ(chmod(seen.c_str(), 0666), 0);
    ProcessOptions options("/bin/sh", "-c 'id -u > \"" + seen + "\"; echo $HOME >> \"" + seen + "\"'",
        CreationFlagsDefault, CurrentSessionId, "", "/", other->pw_name, "", "", ElevationTypeDefault, 0, 0, 0);
    Process process;
    if (!root) {
        EXPECT_EQ(runAs(process, options), hx::hx_AccessDenied);
        EXPECT_EQ(process.getProcessId(), -1) << "nothing is started";
        return;
    }
    ASSERT_EQ(runAs(process, options), hx::NoError);
    EXPECT_EQ(waitForExit(process), 0);
    EXPECT_EQ(hx::test::readFile(seen), expected);
}

TEST(Process, FactoryAndFixedAnswers)
{
    std::shared_ptr<ProcessLCI> made = ProcessLCI::gGetSingletonFoo();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getProcessId(), -1);
    EXPECT_EQ(made->getReturnValue(), 0);
    EXPECT_EQ(made->executeAsService("n", "d", "x", shell("exit 0")), hx::hx_NotSupportedFeature);
}

TEST(Process, JobDescriptionSplitsAtEverySingleBlank)
{
    struct Case {
        std::string executable;
        std::string commandLine;
        Words arguments;
    } const cases[] = {
        { "/opt/X", "X -a -b", { "/opt/X", "-a", "-b" } },
        { "/opt/X", "X ", { "/opt/X", "" } },
        { "/opt/X", "X  -a", { "/opt/X", "", "-a" } },
        { "/opt/X", "X 'a b'", { "/opt/X", "'a", "b'" } },
        { "/opt/X", "X", { "/opt/X", "X" } },
        { "/opt/my dir/my tool", "my tool -a", { "/opt/my dir/my tool", "-a" } },
        { "/opt/my dir/my tool", "my tool\" -a", { "/opt/my dir/my tool", "-a" } },
    };
    for (Case const& c : cases) {
        ProcessOptions options = shell("");
        options.mExecutable = c.executable;
        options.mCommandLine = c.commandLine;
        JobDescription job = buildPlistFile(options);
        EXPECT_EQ(job.label, plistLabel);
        EXPECT_EQ(job.program, c.executable);
        EXPECT_EQ(job.arguments, c.arguments) << c.commandLine;
    }
}

TEST(Process, ADebianPackageIsKnownByItsNameAndItsFirstBytes)
{
    hx::test::TempDir dir;
    std::filesystem::path const package = hx::test::makeDebianPackage(dir.path() / "real.deb", "2.0");
    std::string const bytes = hx::test::readFile(package);
    hx::test::writeFile(dir.path() / "other.txt", "other\n");
    ASSERT_EQ(
        hx::test::runTool({ "ar", "rc", (dir.path() / "archive.deb").string(), "other.txt" }, { .folder = dir.path() })
            .status,
        0);
    std::filesystem::create_symlink(package, dir.path() / "link.deb");
    std::filesystem::create_directory(dir.path() / "folder.deb");
    struct Case {
        char const* what;
        std::string name;
        std::string bytes;
        bool package;
    } const cases[] = {
        { "a package dpkg-deb built", "real.deb", "", true },
        { "its bytes under another name", "copy.zip", bytes, false },
        { "its bytes named only .deb", ".deb", bytes, false },
        { "its name in capitals", "COPY.DEB", bytes, false },
        { "its first 21 bytes", "start.deb", bytes.substr(0, 21), true },
        { "one byte fewer", "short.deb", bytes.substr(0, 20), false },
        { "an empty file", "empty.deb", "", false },
        { "a zip archive's bytes", "zip.deb", "PK\3\4 and more", false },
        { "an ar archive of other members", "archive.deb", "", false },
        { "a link to the package", "link.deb", "", false },
        { "a folder", "folder.deb", "", false },
        { "nothing there", "missing.deb", "", false },
    };
    for (Case const& c : cases) {
        std::filesystem::path const path = dir.path() / c.name;
        if (!c.bytes.empty() || c.name == "empty.deb")
            hx::test::writeFile(path, c.bytes);
        EXPECT_EQ(isDebianPackage(path.string()), c.package) << c.what;
    }
}

// Stand-ins for pkexec and systemctl: pkexec records what it would run as administrator,
// systemctl answers the load state of the job's unit.
struct ElevatedFixture : ::testing::Test {
    hx::test::RecordingPkexec pkexec;
    hx::test::RecordingSystemctl systemctl;
    hx::test::RecordingProgram systemdRun { "systemd-run" };

    // What was submitted for a package, with "pkexec" first where it asked polkit: root submits it
    // itself.
    std::vector<Words> packageSubmissions() const
    {
        if (::geteuid() != 0)
            return pkexec.calls();
        EXPECT_TRUE(pkexec.calls().empty()) << ::testing::PrintToString(pkexec.calls());
        return systemdRun.calls();
    }

    // pkexec's status and systemctl's answer from now on; nothing recorded so far.
    void answer(int pkexecStatus, std::string const& loadState)
    {
        pkexec.answer(pkexecStatus);
        systemctl.answer(0, loadState + "\n");
        pkexec.forget();
    }
    ProcessOptions job() const
    {
        return ProcessOptions("/opt/host/prog", "-a -b", CreationFlagsDefault, CurrentSessionId, "", "/opt/host/", "",
            "", "", ElevationTypeDefault, 0, 0, 0);
    }
};

TEST_F(ElevatedFixture, SubmissionRunsTheJobAsATransientUnit)
{
    struct Case {
        char const* what;
        int pkexecStatus;
        char const* loadState;
        hx::ErrorID expected;
        bool stopsEarlierJob;
    } const cases[] = {
        { "authorised", 0, "not-found", hx::NoError, false },
        { "an earlier job is stopped first", 0, "loaded", hx::NoError, true },
        { "the submission fails", 1, "not-found", cStartFailed, false },
    };
    Words const submit = { "pkexec", "systemd-run", "--unit=" + plistLabel, "--collect", "--quiet", "--",
        "/opt/host/prog", "-a", "-b" };
    Words const stop = { "pkexec", "systemctl", "stop", "--", plistLabel + ".service" };
    for (Case const& c : cases) {
        answer(c.pkexecStatus, c.loadState);
        Process process;
        EXPECT_EQ(process.executeAsAdmin(job()), c.expected) << c.what;
        EXPECT_EQ(process.getProcessId(), -1) << c.what;
        std::vector<Words> expected;
        if (c.stopsEarlierJob)
            expected.push_back(stop);
        expected.push_back(submit);
        EXPECT_EQ(pkexec.calls(), expected) << c.what;
    }
}

TEST_F(ElevatedFixture, CancelledOrRefusedPromptSubmitsNothing)
{
    for (int const status : { 126, 127 }) {
        for (char const* loadState : { "not-found", "loaded" }) {
            answer(status, loadState);
            Process process;
            EXPECT_EQ(process.executeAsAdmin(job()), cStartFailed) << status << " " << loadState;
            // One prompt only: after a refusal nothing more is asked.
            EXPECT_EQ(pkexec.calls().size(), 1u) << status << " " << loadState;
        }
    }
}

TEST_F(ElevatedFixture, APackageIsInstalledByAptGetAndNeverExecuted)
{
    hx::test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "my setups");
    std::string const package
        = hx::test::makeDebianPackage(dir.path() / "my setups" / "tavolux_1.0_amd64.deb", "1.0").string();
    std::filesystem::permissions(package, std::filesystem::perms(0755));
    Words const install = { "apt-get", "install", "--yes", "--no-remove", "-o", "Dpkg::Options::=--force-confdef", "-o",
        "Dpkg::Options::=--force-confold" };
    std::string const registration = std::string("--property=ExecStartPost=") + cInstalledProgram
        + " --StartMode AsRemoteHostConfigurator --registerAtCompanyAccount ";
    struct Case {
        char const* what;
        std::string commandLine;
        std::string account; // registered at afterwards, empty: none
        int status;
        hx::ErrorID expected;
    } const cases[] = {
        { "no arguments", "", "", 0, hx::NoError },
        { "an installation during a session registers afterwards", "/CompanyAccountId=F123456789 /InSessionInstall ",
            "123456789", 0, hx::NoError },
        { "other arguments left out", "/S /CompanyAccountId=F1", "1", 0, hx::NoError },
        { "an account that is no number registers nothing", "/CompanyAccountId=F12;rm%h$HOME /InSessionInstall ", "", 0,
            hx::NoError },
        { "an empty account registers nothing", "/CompanyAccountId=F /InSessionInstall ", "", 0, hx::NoError },
        { "a failed install or registration fails the start", "/CompanyAccountId=F123456789 /InSessionInstall ",
            "123456789", 1, cStartFailed },
    };
    for (Case const& c : cases) {
        answer(c.status, "not-found");
        systemdRun.answer(c.status);
        systemdRun.forget();
        ProcessOptions const options(package, c.commandLine, CreationFlagsDefault, CurrentSessionId, "", "", "", "", "",
            ElevationTypeDefault, 0, 0, 0);
        Process process;
        EXPECT_EQ(process.executeAsAdmin(options), c.expected) << c.what;
        Words expected = { "systemd-run", "--unit=" + plistLabel, "--collect", "--quiet",
            "--setenv=DEBIAN_FRONTEND=noninteractive" };
        if (::geteuid() != 0)
            expected.insert(expected.begin(), "pkexec");
        if (!c.account.empty())
            expected.insert(expected.end(), { "--property=Type=oneshot", registration + c.account });
        expected.insert(expected.end(), { "--", "/usr/bin/apt-get" });
        expected.insert(expected.end(), install.begin() + 1, install.end());
        expected.push_back(package);
        EXPECT_EQ(packageSubmissions(), std::vector<Words> { expected }) << c.what;
    }
}

// Run as another user than root (DISABLED_AsAnotherUser): the package's install asks polkit, and a
// refusal (a user without administrator rights) fails the start.
TEST_F(ElevatedFixture, APackageOfAnotherUserThanRootAsksPolkit)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the other user is made by root");
    std::vector<std::string> command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
    for (std::string const& word : hx::test::disabledTestCommand("ElevatedFixture", "AsAnotherUser"))
        command.push_back(word);
    hx::test::ToolResult const result = hx::test::runTool(command, { .errorsToOut = true });
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

TEST_F(ElevatedFixture, DISABLED_AsAnotherUser)
{
    ASSERT_NE(::geteuid(), 0u);
    hx::test::TempDir dir;
    std::string const package = hx::test::makeDebianPackage(dir.path() / "tavolux_1.0_amd64.deb", "1.0").string();
    for (int const status : { 0, 126, 127 }) {
        answer(status, "not-found");
        Process process;
        EXPECT_EQ(process.executeAsAdmin(ProcessOptions(package, "/CompanyAccountId=F123456789 /InSessionInstall ",
                      CreationFlagsDefault, CurrentSessionId, "", "", "", "", "", ElevationTypeDefault, 0, 0, 0)),
            status == 0 ? hx::NoError : cStartFailed)
            << status;
        std::vector<Words> const calls = pkexec.calls();
        ASSERT_EQ(calls.size(), 1u) << status;
        EXPECT_EQ(calls[0][1], "systemd-run") << status;
        EXPECT_EQ(calls[0].back(), package) << status;
        EXPECT_TRUE(systemdRun.calls().empty()) << status;
    }
}

// An install still running is never stopped halfway through its package manager's work: the new
// submission meets the loaded job and fails on its own.
TEST_F(ElevatedFixture, ARunningPackageInstallIsNotStopped)
{
    hx::test::TempDir dir;
    std::string const package = hx::test::makeDebianPackage(dir.path() / "tavolux_1.0_amd64.deb", "1.0").string();
    answer(0, "loaded");
    Process process;
    process.executeAsAdmin(ProcessOptions(
        package, "", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "", ElevationTypeDefault, 0, 0, 0));
    std::vector<Words> const calls = packageSubmissions();
    ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0][::geteuid() == 0 ? 0 : 1], "systemd-run");
    EXPECT_EQ(calls[0].back(), package);
}

TEST(Process, ThePackageInstallTakesTheFileAsOneArgumentThatIsNeverAnOption)
{
    struct Case {
        std::string package;
        std::string file;
    } const cases[] = {
        { "/var/lib/x y/tavolux_1.0_amd64.deb", "/var/lib/x y/tavolux_1.0_amd64.deb" },
        { "tavolux_1.0_amd64.deb", "./tavolux_1.0_amd64.deb" },
        { "--purge.deb", "./--purge.deb" },
        { "setups/a'b\"c.deb", "./setups/a'b\"c.deb" },
    };
    for (Case const& c : cases) {
        JobDescription const job = packageInstallJob(c.package);
        EXPECT_EQ(job.label, plistLabel);
        EXPECT_EQ(job.program, "/usr/bin/apt-get");
        ASSERT_FALSE(job.arguments.empty());
        EXPECT_EQ(job.arguments.back(), c.file);
        EXPECT_EQ(std::count(job.arguments.begin(), job.arguments.end(), c.file), 1) << c.package;
        EXPECT_EQ(job.environment, Words { "DEBIAN_FRONTEND=noninteractive" });
    }
}

} // namespace
