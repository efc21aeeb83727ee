// The program itself, started as it is built, without a display: the service restarter against a
// recording systemctl, with its options on the command line or in the include file; the run-as
// start; the rezevi-zara configurator's settings and its refusals; the start banner in the log;
// that no shell is ever started; and the client's instances of one login session, each run with
// lock, settings and machine folders of its test's own.
#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/FileLimitRefusal.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include "LogCleaner.h"
#include "StartVocabulary.h"
#include "process/InstanceLockFiles.h"
#include "process/ProcessRightToLifeObserver.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"
#include "threading/unix/Spawn.h"
#include "vorna/VornaStartModeConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <regex>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Commands = std::vector<std::vector<std::string>>;

std::string const cProgram = HX_PROGRAM_DIR "tvx_client";
std::vector<std::string> const cRestartService = { "systemctl", "restart", "rezevi-zara.service" };
std::vector<std::string> const cRestartAgentOfNobody
    = { "systemctl", "--user", "--machine=nobody@.host", "restart", "rezevi-zara-agent.service" };

std::string nobodyUid()
{
    passwd const* const entry = getpwnam("nobody");
    return entry ? std::to_string(entry->pw_uid) : "65534";
}

// Neither a display nor a Qt platform: the program has to find its own way to start.
struct WithoutDisplay : testing::Test {
    hx::test::ScopedEnv display { "DISPLAY", nullptr };
    hx::test::ScopedEnv platform { "QT_QPA_PLATFORM", nullptr };
    hx::test::ScopedEnv wayland { "WAYLAND_DISPLAY", nullptr };

    // What it prints on its standard output; its standard error (Qt's warnings) goes to ours.
    static hx::test::ToolResult run(std::vector<std::string> arguments, fs::path const& folder = {})
    {
        arguments.insert(arguments.begin(), cProgram);
        return hx::test::runTool(arguments, { .folder = folder, .deadline = std::chrono::seconds(60) });
    }
};

// The log file that a run with `--enableLog 2 32 --sessionLogPath <folder>` left there.
std::string logIn(fs::path const& folder)
{
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "sessions.txt")
            return hx::test::readFile(entry.path());
    }
    return {};
}

std::vector<std::string> linesOf(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(WithoutDisplay, ServiceRestarterRestartsAndEndsWithItsExitCode)
{
    std::string const nobody = nobodyUid();
    struct Case {
        char const* what;
        char const* consoleUid;
        int status;
        int exitCode;
        std::string printed;
        Commands calls;
    } const cases[] = {
        { "service and the console user's remote host", nobody.c_str(), 0, 0, "",
            { cRestartService, cRestartAgentOfNobody } },
        { "no console user", nullptr, 0, 0, "", { cRestartService } },
        { "the restart fails", nobody.c_str(), 1, 1,
            "Error: Unexpected error in client.exe (hx_CouldNotStartService)\n", { cRestartService } },
    };
    for (bool const fromIncludeFile : { false, true }) {
        for (Case const& c : cases) {
            std::string const what = std::string(c.what) + (fromIncludeFile ? ", from CommandLine.txt" : "");
            hx::test::RecordingSystemctl systemctl(c.status);
            hx::test::ScopedEnv console("HX_CONSOLE_UID", c.consoleUid);
            hx::test::TempDir folder;
            hx::test::ToolResult result;
            if (fromIncludeFile) {
                hx::test::writeFile(folder.path() / "CommandLine.txt", "--StartMode AsServiceRestarter\n");
                result = run({}, folder.path());
            } else {
                result = run({ "--StartMode", "AsServiceRestarter" }, folder.path());
            }
            EXPECT_EQ(result.status, c.exitCode) << what << "\n" << result.out;
            EXPECT_EQ(result.out, c.printed) << what;
            EXPECT_EQ(systemctl.calls(), c.calls) << what;
        }
    }
}

TEST_F(WithoutDisplay, IncludeFileInAFolderWithBlanksIsReadWhole)
{
    hx::test::RecordingSystemctl systemctl;
    hx::test::ScopedEnv console("HX_CONSOLE_UID", nullptr);
    hx::test::TempDir folder;
    fs::create_directory(folder.path() / "my options");
    fs::path const include = folder.path() / "my options" / "start.txt";
    hx::test::writeFile(include, "--StartMode AsServiceRestarter\n");
    hx::test::ToolResult const result = run({ "-I", include.string() });
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(systemctl.calls(), Commands { cRestartService });
}

// The program started with a low open-file limit that the system refuses to raise: what it prints
// on its standard output, and its exit status.
std::pair<std::string, int> runWithFileLimitRefused(std::vector<std::string> const& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cProgram.c_str()));
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int outFds[2];
    if (pipe(outFds) != 0)
        return { "", -1 };
    pid_t const child = fork();
    if (child == 0) {
        rlimit limits;
        getrlimit(RLIMIT_NOFILE, &limits);
        limits.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &limits);
        dup2(outFds[1], STDOUT_FILENO);
        close(outFds[0]);
        close(outFds[1]);
        if (hx::test::refuseFileLimitChanges())
            execv(argv[0], argv.data());
        _exit(127);
    }
    close(outFds[1]);
    std::string printed;
    char buffer[4096];
    for (ssize_t got; (got = read(outFds[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(got));
    close(outFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return { printed, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
}

TEST_F(WithoutDisplay, RefusedFileLimitIsReportedAndTheStartGoesOn)
{
    hx::test::RecordingSystemctl systemctl;
    hx::test::ScopedEnv console("HX_CONSOLE_UID", nullptr);
    auto const [printed, status] = runWithFileLimitRefused({ "--StartMode", "AsServiceRestarter" });
    EXPECT_EQ(printed, "setrlimit failed!!\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(systemctl.calls(), Commands { cRestartService });
}

TEST_F(WithoutDisplay, NoShellIsStarted)
{
    hx::test::RecordingSystemctl systemctl;
    hx::test::ScopedEnv console("HX_CONSOLE_UID", nobodyUid().c_str());
    // The leak check cannot stop the threads of a process that strace holds.
    hx::test::ScopedEnv sanitizer("ASAN_OPTIONS", "detect_leaks=0");
    hx::test::TempDir folder;
    fs::path const trace = folder.path() / "trace";
    hx::test::ToolResult const result
        = hx::test::runTool({ "strace", "-f", "-qq", "-e", "trace=execve", "-o", trace.string(), cProgram,
                                "--StartMode", "AsServiceRestarter" },
            { .errorsToOut = true, .deadline = std::chrono::seconds(60) });
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(systemctl.calls(), (Commands { cRestartService, cRestartAgentOfNobody }));

    std::vector<std::string> programs;
    std::regex const started(R"re(^\d+ +execve\("([^"]*)", \[(.*)\], )re");
    for (std::string const& line : linesOf(hx::test::readFile(trace))) {
        std::smatch match;
        if (!std::regex_search(line, match, started))
            continue;
        std::string const name = fs::path(match[1].str()).filename();
        EXPECT_TRUE(name != "sh" && name != "bash" && name != "dash") << line;
        // The recording stub answers with cat; that is the stub's, not the program's.
        if (name != "cat")
            programs.push_back(match[1].str());
        EXPECT_EQ(match[2].str().find("\"-c\""), std::string::npos) << line;
    }
    std::vector<std::string> const expected = { cProgram, systemctl.program().string(), systemctl.program().string() };
    EXPECT_EQ(programs, expected);
}

// The run-as argument that a starter writes for the options.
std::string runAsArgument(std::string const& executable)
{
    vorna::VornaStartModeConfig config;
    config.init(hx::threading::ProcessOptions(executable, "", hx::threading::CreationFlagsDefault,
        hx::threading::CurrentSessionId, "", "", "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0));
    return config.processOptionsAsBase64String();
}

TEST_F(WithoutDisplay, RunAsStartsTheProgramOfItsOptions)
{
    struct Case {
        char const* executable;
        int exitCode;
        bool failureLogged;
    } const cases[] = {
        { "/bin/true", 0, false },
        { "/nonexistent/program", 1, true },
    };
    for (Case const& c : cases) {
        hx::test::TempDir logs;
        hx::test::ToolResult const result = run({ "--StartMode", "AsRunAs", runAsArgument(c.executable), "--enableLog",
            "2", "32", "--sessionLogPath", logs.path().string() });
        EXPECT_EQ(result.status, c.exitCode) << c.executable << "\n" << result.out;
        std::string const log = logIn(logs.path());
        EXPECT_EQ(log.find(std::string("failed to start '") + c.executable + "'") != std::string::npos, c.failureLogged)
            << log;
    }
}

TEST_F(WithoutDisplay, BannerShowsTheStartWithoutItsPasswords)
{
    hx::test::RecordingSystemctl systemctl;
    struct Case {
        char const* option;
        char const* password;
    } const cases[] = {
        // Quoted when joined, bare, and quoted by the caller itself.
        { "--setAccessPassword", "a -b" },
        { "--setAccessPassword", "x1" },
        { "--setAccessPassword", "\"q w\"" },
        { "--setSettingsDialogPassword", "a -b" },
        { "--setSettingsDialogPassword", "x1" },
        { "--setSettingsDialogPassword", "\"q w\"" },
    };
    for (Case const& c : cases) {
        hx::test::TempDir logs;
        hx::test::ToolResult const result = run({ "--StartMode", "AsServiceRestarter", c.option, c.password,
            "--enableLog", "2", "32", "--sessionLogPath", logs.path().string() });
        ASSERT_EQ(result.status, 0) << result.out;
        std::vector<std::string> const lines = linesOf(logIn(logs.path()));
        auto const first = std::find_if(lines.begin(), lines.end(),
            [](std::string const& line) { return line.find("[hello] ") != std::string::npos; });
        ASSERT_NE(first, lines.end()) << c.option << " " << c.password;
        EXPECT_TRUE(std::regex_match(*first, std::regex(R"(LogVerbose:\d+: \[hello\] )" + cProgram))) << *first;
        std::vector<std::string> const rest(first + 1, first + std::min<ptrdiff_t>(6, lines.end() - first));
        std::vector<std::string> const expected = {
            "[hello]   version: " HX_MODULE_VERSION,
            "[hello]   args: --StartMode AsServiceRestarter " + std::string(c.option) + " "
                + std::string(hx::cReplacement) + " --enableLog 2 32 --sessionLogPath " + logs.path().string() + " ",
            "[hello]   running NOT as service",
            geteuid() == 0 ? "[hello]   running elevated" : "[hello]   running NOT elevated",
            "[hello]   ",
        };
        EXPECT_EQ(rest, expected) << c.option << " " << c.password;
        // Nor anywhere else in the log (too short a value could match by chance).
        if (std::string_view(c.password).size() > 2) {
            EXPECT_EQ(logIn(logs.path()).find(c.password), std::string::npos) << c.option << " " << c.password;
        }
    }
}

// The folders a client run reaches, the test's own: its locks (a user's runtime folder, root's
// "/run"), its settings and the machine's settings; no display.
struct ClientInstances : WithoutDisplay {
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeEnv { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::TempDir rootRun { "/tmp" };
    hx::test::ScopedEnv rootRunEnv { "HX_RUNTIME_DIR", rootRun.path().c_str() };
    hx::test::TempDir config;
    hx::test::ScopedEnv configEnv { "XDG_CONFIG_HOME", config.path().c_str() };
    hx::test::TempDir machine { "/tmp" };
    hx::test::ScopedEnv machineEnv { "HX_SHARED_DATA_DIR", (machine.path().string() + "/").c_str() };

    static std::vector<std::string> withPrivilege(int privilege)
    {
        // The log on the standard output, which is written at once; a remote host's server on this
        // machine, where nothing answers.
        return { "--startPrivilege", std::to_string(privilege), "--enableLog", "4", "32", "--gateway", "127.0.0.1" };
    }
    // Whether an instance of that privilege holds its lock in this login session.
    static bool lockHeld(tavolux::PrivilegeOfProcess privilege)
    {
        return service::isInstanceLockHeld(service::specificSessionMutexName(
            hx::threading::getCurrentSessionId(), tavolux::DefaultProductName, privilege));
    }
};

// The program running beside the test, its standard output read line by line as it comes; ended
// (SIGTERM, then SIGKILL) with the object when it still runs.
class RunningClient {
public:
    using Clock = std::chrono::steady_clock;

    explicit RunningClient(std::vector<std::string> const& arguments)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> words { cProgram };
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        mPid = fork();
        if (mPid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        mReader = std::thread([this, in = fds[0]] { readLines(in); });
    }
    ~RunningClient()
    {
        if (mPid > 0 && !mStatus) {
            kill(mPid, SIGTERM);
            if (!exitStatus(5000)) {
                kill(mPid, SIGKILL);
                exitStatus(5000);
            }
        }
        mStopping = true;
        if (mReader.joinable())
            mReader.join();
    }
    RunningClient(RunningClient const&) = delete;
    RunningClient& operator=(RunningClient const&) = delete;

    bool started() const { return mPid > 0; }
    // Its exit code once it has ended within `ms` (-1 for a signal); none while it runs.
    std::optional<int> exitStatus(int ms)
    {
        if (!mStatus && hx::threading::unix_tools::awaitExit(mPid, std::chrono::milliseconds(ms))) {
            int status = 0;
            if (waitpid(mPid, &status, 0) == mPid)
                mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return mStatus;
    }
    // When it wrote a line holding `part` first, waiting up to `ms` for it.
    std::optional<Clock::time_point> lineSeen(std::string const& part, int ms)
    {
        std::unique_lock lock(mMutex);
        std::optional<Clock::time_point> seen;
        mArrived.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (auto const& [when, line] : mLines)
                if (line.find(part) != std::string::npos) {
                    seen = when;
                    return true;
                }
            return false;
        });
        return seen;
    }
    std::string output()
    {
        std::lock_guard lock(mMutex);
        std::string all;
        for (auto const& entry : mLines)
            all += entry.second + "\n";
        return all;
    }

private:
    void readLines(int in)
    {
        std::string pending;
        char buffer[4096];
        // A child of the program may hold the pipe after the program has gone.
        for (;;) {
            pollfd ready { in, POLLIN, 0 };
            if (poll(&ready, 1, 100) == 0) {
                if (mStopping)
                    break;
                continue;
            }
            ssize_t const got = read(in, buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, size_t(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::lock_guard lock(mMutex);
                mLines.emplace_back(Clock::now(), pending.substr(0, end));
                mArrived.notify_all();
            }
        }
        close(in);
    }

    pid_t mPid = -1;
    std::optional<int> mStatus;
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<std::pair<Clock::time_point, std::string>> mLines;
    std::atomic<bool> mStopping { false };
    std::thread mReader;
};

TEST_F(ClientInstances, NonInteractiveInstanceRunsAloneAndASecondOneEnds)
{
    RunningClient first(withPrivilege(3));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(hx::test::eventually([] { return lockHeld(tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE); }, 60000))
        << first.output();
    // It keeps running: nothing ends a process without user interface but a stop from elsewhere.
    EXPECT_EQ(first.exitStatus(1500), std::nullopt) << first.output();
    EXPECT_EQ(first.output().find("onAppRun start failed due to: "), std::string::npos) << first.output();

    hx::test::ToolResult const second = run(withPrivilege(3));
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("onAppRun start failed due to: hx_ApplicationAlreadyRunning"), std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find("Error: "), std::string::npos) << second.out;

    EXPECT_EQ(first.exitStatus(0), std::nullopt) << "the first runs on";
    EXPECT_TRUE(lockHeld(tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE));
}

TEST_F(ClientInstances, CustomerModuleQuitsWhenTheRemoteHostStarts)
{
    HX_CASE_NEEDS(client::test::inAuditSession(), "no login session to share: the instances cannot see each other");
    // Both show windows: without a display of their own they are told to draw where no one sees.
    hx::test::ScopedEnv unseen("QT_QPA_PLATFORM", "offscreen");
    RunningClient customer(withPrivilege(5));
    ASSERT_TRUE(customer.started());
    ASSERT_TRUE(hx::test::eventually([] { return lockHeld(tavolux::STARTED_BY_USER_AS_INTERACTIVE); }, 60000))
        << customer.output();

    RunningClient remoteHost(withPrivilege(2));
    ASSERT_TRUE(remoteHost.started());
    std::optional<RunningClient::Clock::time_point> locked;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            if (lockHeld(tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE))
                locked = RunningClient::Clock::now();
            return locked.has_value();
        },
        60000))
        << remoteHost.output();
    std::optional<RunningClient::Clock::time_point> const quit
        = customer.lineSeen("an instance of higher rank runs in this login session: quit", 10000);
    ASSERT_TRUE(quit) << customer.output();
    // It looks every 350 ms; a loaded machine (CI's sanitizer phases, the load runs, a Release
    // build beside them) delays both the look and this test's own, by 2.3 s once, so the bound is
    // some periods: a quit on another trigger than the periodic look comes much later or never.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(*quit - *locked).count(), 5000);
    EXPECT_EQ(customer.exitStatus(60000), 0) << customer.output();
    EXPECT_EQ(remoteHost.exitStatus(0), std::nullopt) << "the remote host runs on";
}

// A start that could not begin its work: exit code 1, `line` alone on its standard error (`result`
// holds only that) and once in the log it wrote into `logs`.
void expectEndedSaying(
    hx::test::ToolResult const& result, fs::path const& logs, std::string const& line, char const* what)
{
    EXPECT_FALSE(result.timedOut) << what;
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_EQ(result.out, "tvx_client: " + line + "\n") << what;
    std::string const logged = logIn(logs);
    size_t const first = logged.find(line);
    EXPECT_NE(first, std::string::npos) << what << "\n" << logged;
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << what << ": logged twice";
}

// A start with windows but without a display would run where nobody sees it, until killed: it ends
// at once, saying why on standard error and once in the log.
TEST_F(ClientInstances, AStartWithWindowsButWithoutADisplayEndsAndSaysWhy)
{
    std::string const line = "no display to show the program's windows on: DISPLAY is not set; start it on the "
                             "desktop, or with DISPLAY naming the X display";
    struct Case {
        char const* what;
        std::vector<std::string> options;
    } const cases[] = {
        { "the customer module as a person starts it", {} },
        { "the customer module", { "--startPrivilege", "5" } },
        { "the remote host in a login session", { "--startPrivilege", "2" } },
    };
    for (Case const& c : cases) {
        hx::test::TempDir logs;
        std::vector<std::string> arguments { cProgram };
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), { "--enableLog", "2", "32", "--sessionLogPath", logs.path().string() });
        hx::test::ToolResult const result
            = hx::test::runTool(arguments, { .errorsOnly = true, .deadline = std::chrono::seconds(20) });
        expectEndedSaying(result, logs.path(), line, c.what);
    }
}

// A lock that cannot be kept at all (root's "/run" folder missing, a runtime folder others may
// enter) is no other instance to hand over to: the start ends with exit code 1, saying why on
// standard error and once in the log, instead of ending as a second start does.
TEST_F(ClientInstances, AStartWhoseLockFolderCannotBeUsedEndsAndSaysWhy)
{
    hx::test::ScopedEnv unseen("QT_QPA_PLATFORM", "offscreen");
    fs::path const missing = rootRun.path() / "missing";
    fs::path const open = runtime.path() / "open";
    fs::create_directory(open);
    fs::permissions(open,
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    bool const root = ::geteuid() == 0;
    struct Case {
        char const* what;
        int privilege;
    } const cases[] = {
        { "the root service or a run without windows", root ? 0 : 3 },
        { "the customer module", 5 },
    };
    for (Case const& c : cases) {
        // Root keeps its locks below HX_RUNTIME_DIR, every other account in its runtime folder.
        hx::test::ScopedEnv moved(root ? "HX_RUNTIME_DIR" : "XDG_RUNTIME_DIR", (root ? missing : open).c_str());
        std::string const line = "cannot keep this program's instance lock in "
            + (root ? (missing / "Tavolux").string() : open.string())
            + ": the folder cannot be made or is not safe to use";
        hx::test::TempDir logs;
        hx::test::ToolResult const result
            = hx::test::runTool({ cProgram, "--startPrivilege", std::to_string(c.privilege), "--enableLog", "2", "32",
                                    "--sessionLogPath", logs.path().string(), "--gateway", "127.0.0.1" },
                { .errorsOnly = true, .deadline = std::chrono::seconds(60) });
        expectEndedSaying(result, logs.path(), line, c.what);
        EXPECT_FALSE(fs::exists(missing)) << c.what;
    }
}

// The configurator run by the test in folders of its own: the machine's folder (the remote host's
// file in it), the person's folders and the log folder.
struct Configurator : WithoutDisplay {
    hx::test::TempDir folder;
    fs::path const shared = folder.path() / "shared";
    fs::path const logs = folder.path() / "logs";
    hx::test::ScopedEnv sharedData { "HX_SHARED_DATA_DIR", shared.c_str() };
    hx::test::ScopedEnv config { "XDG_CONFIG_HOME", (folder.path() / "config").c_str() };
    hx::test::ScopedEnv data { "XDG_DATA_HOME", (folder.path() / "data").c_str() };
    // As a script runs it through sudo: without a runtime folder of its own.
    hx::test::ScopedEnv runtime { "XDG_RUNTIME_DIR", nullptr };

    Configurator()
    {
        fs::create_directories(shared);
        fs::create_directories(logs);
        fs::permissions(shared,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
    }
    // Its options after the start mode, with the log options; `input` is its standard input.
    hx::test::ToolResult configure(std::vector<std::string> const& options, std::string const& input = "")
    {
        return hx::test::runTool(command(options), { .input = input, .deadline = std::chrono::seconds(120) });
    }
    // The same run; what it wrote on its standard error alone, as `out`.
    hx::test::ToolResult configureSeeingErrors(std::vector<std::string> const& options)
    {
        return hx::test::runTool(command(options), { .errorsOnly = true, .deadline = std::chrono::seconds(120) });
    }
    std::vector<std::string> command(std::vector<std::string> options) const
    {
        options.insert(options.begin(), { cProgram, "--StartMode", "AsRemoteHostConfigurator" });
        for (std::string const& word : { std::string("--enableLog"), std::string("2"), std::string("32"),
                 std::string("--sessionLogPath"), logs.string() })
            options.push_back(word);
        return options;
    }
    fs::path remoteHostFile() const { return shared / "Tavolux" / "tavolux client.ini"; }
    std::string remoteHost() const { return fs::exists(remoteHostFile()) ? hx::test::readFile(remoteHostFile()) : ""; }
    std::string log() const { return logIn(logs); }
};

std::string iniValue(std::string const& ini, std::string const& key)
{
    for (std::string const& line : linesOf(ini))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

TEST_F(Configurator, PasswordsFromStandardInputAreStoredHashedAndScrambledAndShownNowhere)
{
    std::string const settingsPassword = "S3ttings-Geheim";
    std::string const accessPassword = "Zugang-9x";
    std::vector<std::string> const options
        = { "--setSettingsDialogPassword", "-", "--setAccessPassword", "-", "--enableUsePasswordForSettingsDialog",
              "--disableUsePasswordForSettingsDialog", "--preferedCompanyAccount", "123456789" };
    // The process list is read while the program runs, as any local user could.
    std::atomic<bool> running { true };
    std::vector<std::string> seen;
    std::thread lister([&] {
        while (running) {
            std::string const list = hx::test::runTool({ "ps", "-eo", "args" }).out;
            if (list.find("AsRemoteHostConfigurator") != std::string::npos)
                seen.push_back(list);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    hx::test::ToolResult const result = configure(options, settingsPassword + "\n" + accessPassword + "\r\n");
    running = false;
    lister.join();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_FALSE(seen.empty()) << "the program was never seen running";
    for (std::string const& list : seen) {
        EXPECT_EQ(list.find(settingsPassword), std::string::npos) << list;
        EXPECT_EQ(list.find(accessPassword), std::string::npos) << list;
    }

    std::string const stored = remoteHost();
    EXPECT_EQ(hx::test::modeOf(remoteHostFile()), 0600u);
    // Enabling wins over disabling; the settings password is a salted hash, the access password
    // scrambled, neither readable.
    EXPECT_EQ(iniValue(stored, "settingsPasswordRequested"), "true") << stored;
    EXPECT_EQ(iniValue(stored, "settingsAccessPassword").rfind("pbkdf2-sha256$", 0), 0u) << stored;
    EXPECT_FALSE(iniValue(stored, "computerAccessPassword").empty()) << stored;
    std::string const logged = log();
    for (std::string const& secret : { settingsPassword, accessPassword }) {
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(logged.find("where every local user can read it"), std::string::npos) << logged;
    EXPECT_EQ(iniValue(hx::test::readFile(shared / "Tavolux" / "vorna.ini"), "preferedCompanyAccount"), "123456789");
}

TEST_F(Configurator, APasswordFileMustBeTheRunningUsersAlone)
{
    fs::path const file = folder.path() / "access";
    hx::test::writeFile(file, "aus-der-Datei\nzweite Zeile\n");
    struct Case {
        fs::perms rights;
        int exitCode;
        bool stored;
    } const cases[] = {
        { fs::perms::owner_read | fs::perms::group_read, 1, false },
        { fs::perms::owner_read | fs::perms::others_write, 1, false },
        { fs::perms::owner_read | fs::perms::owner_write, 0, true },
    };
    for (Case const& c : cases) {
        fs::permissions(file, c.rights);
        fs::remove(remoteHostFile());
        hx::test::ToolResult const result = configure({ "--setAccessPasswordFile", file.string() });
        EXPECT_EQ(result.status, c.exitCode) << result.out;
        EXPECT_EQ(!iniValue(remoteHost(), "computerAccessPassword").empty(), c.stored) << remoteHost();
        EXPECT_EQ(remoteHost().find("aus-der-Datei"), std::string::npos);
        // Read before the next run: two runs within one second write the same log file.
        if (!c.stored) {
            EXPECT_NE(log().find("password file refused: " + file.string() + " (others may read or write it)"),
                std::string::npos)
                << log();
        }
    }
    // A link to the file is refused, whatever it points to.
    fs::create_symlink(file, folder.path() / "link");
    EXPECT_EQ(configure({ "--setAccessPasswordFile", (folder.path() / "link").string() }).status, 1);
}

TEST_F(Configurator, TheGatewayIsStoredWithHttpsAnd443AndKeptWhenNotGiven)
{
    fs::path const machine = shared / "Tavolux" / "vorna.ini";
    ASSERT_EQ(configure({ "--gateway", "gw.example.com:22" }).status, 0);
    EXPECT_EQ(iniValue(hx::test::readFile(machine), "ServerAddress"), "https://gw.example.com:443/");
    ASSERT_EQ(configure({}).status, 0);
    EXPECT_EQ(iniValue(hx::test::readFile(machine), "ServerAddress"), "https://gw.example.com:443/");
}

// Without the gateway's key the connection fails at once: its error is named, not a time-out,
// and the account is still the preferred one; the run fails, saying so on standard error.
TEST_F(Configurator, AServerThatCannotBeReachedIsNamedAndTheAccountStillPreferred)
{
    auto const start = std::chrono::steady_clock::now();
    hx::test::ToolResult const result
        = configureSeeingErrors({ "--gateway", "127.0.0.1", "--registerAtCompanyAccount", "F 1234 56789" });
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    std::smatch named;
    std::string const logged = log();
    ASSERT_TRUE(std::regex_search(logged, named,
        std::regex("failed to add this computer to the remote hosts of 'CompanyAccountName~123456789' due to: "
                   "(\\w+)\n")))
        << logged;
    EXPECT_NE(named[1].str(), "sl_TimeOut");
    EXPECT_NE(named[1].str(), "NoError");
    EXPECT_EQ(result.out.rfind("tvx_client: failed to add this computer to the remote hosts of "
                               "'CompanyAccountName~123456789' due to: "
                      + named[1].str(),
                  0),
        0u)
        << result.out;
    EXPECT_EQ(iniValue(hx::test::readFile(shared / "Tavolux" / "vorna.ini"), "preferedCompanyAccount"), "123456789");
}

TEST_F(Configurator, ACompanyIdThatIsNoneIsNamedInTheResultLineAndTheRunFails)
{
    hx::test::ToolResult const result = configure({ "--registerAtCompanyAccount", "12345678" });
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out, "Error: Unexpected error in client.exe (vorna_InvalidParameter)\n");
    EXPECT_NE(log().find("failed to add this computer to the remote hosts of '' due to: vorna_InvalidParameter"),
        std::string::npos)
        << log();
    EXPECT_EQ(configureSeeingErrors({ "--registerAtCompanyAccount", "12345678" }).out,
        "tvx_client: failed to add this computer to the remote hosts of '' due to: vorna_InvalidParameter\n");
}

// A script that calls the configurator learns of what it could not use, and nothing is set.
TEST_F(Configurator, AnOptionItCannotUseIsNamedOnStandardErrorAndNothingIsSet)
{
    struct Case {
        std::vector<std::string> options;
        std::string line;
    } const cases[] = {
        { { "--setAccessPassword" },
            "the password of 'setAccessPassword' is missing (give '-' to read it from standard input, or "
            "'setAccessPasswordFile'): nothing is set" },
        { { "--setSettingsDialogPassword", "--enableUsePasswordForSettingsDialog" },
            "the password of 'setSettingsDialogPassword' is missing (give '-' to read it from standard input, or "
            "'setSettingsDialogPasswordFile'): nothing is set" },
        { { "--enableUsePasswordForSettingsDialog", "--setAcessPassword", "Geheim-1" },
            "'--setAcessPassword' is no option of the configurator: nothing is set" },
        { { "--enableUsePasswordForSettingsDialog", "-q" }, "'-q' is no option of the configurator: nothing is set" },
        { { "--registerAtCompanyAccount", "123456789", "987654321" },
            "'--registerAtCompanyAccount' cannot take the 2 values given: nothing is set" },
        { { "--enableUsePasswordForSettingsDialog", "Geheim-2" },
            "'--enableUsePasswordForSettingsDialog' cannot take the 1 value given: nothing is set" },
        { { "--startPrivilege", "vier" }, "'--startPrivilege' cannot take the 1 value given: nothing is set" },
        // Switched on with no password stored, no entry would ever match.
        { { "--enableUsePasswordForSettingsDialog" },
            "'--enableUsePasswordForSettingsDialog' needs a settings password ('--setSettingsDialogPassword') while "
            "none is set: nothing is set" },
    };
    for (Case const& c : cases) {
        fs::remove_all(shared / "Tavolux");
        for (auto const& entry : fs::directory_iterator(logs))
            fs::remove(entry.path());
        // A setting after the refused option, which a run that went on would store.
        std::vector<std::string> options = c.options;
        options.insert(options.end(), { "--preferedCompanyAccount", "123456789" });
        hx::test::ToolResult const result = configureSeeingErrors(options);
        std::string const what = ::testing::PrintToString(c.options);
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.out, "tvx_client: " + c.line + "\n") << what;
        fs::path const machine = shared / "Tavolux" / "vorna.ini";
        EXPECT_EQ(fs::exists(machine) ? iniValue(hx::test::readFile(machine), "preferedCompanyAccount") : "", "")
            << what;
        EXPECT_EQ(iniValue(remoteHost(), "settingsPasswordRequested"), "") << what;
        std::string const logged = log();
        size_t const first = logged.find(c.line);
        EXPECT_NE(first, std::string::npos) << what << "\n" << logged;
        EXPECT_EQ(logged.find(c.line, first + 1), std::string::npos) << what << ": logged twice";
        // The refusal never tells a value: a mistyped option's may be a password.
        for (char const* secret : { "Geheim-1", "Geheim-2" })
            EXPECT_EQ(result.out.find(secret), std::string::npos) << what << ": " << secret;
    }
    // The start options every start takes are the configurator's too.
    hx::test::ToolResult const accepted = configureSeeingErrors({ "--startPrivilege", "4", "--delayedStart", "1" });
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_EQ(accepted.out, "");
}

} // namespace
