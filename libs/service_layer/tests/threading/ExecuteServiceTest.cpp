// The execute service: starts from an argument vector (never a shell), for another account, as
// administrator and of the program itself, each answered exactly once on the right thread.
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteServiceImpl.h"
#include "process/ExecuteStarts.h"
#include "process/IPC_ServiceServer.h"
#include "service/ServiceRepository.h"
#include "vorna/RunAsPassword.h"

#include "io/Path.h"

#include "hx_test/DebianPackage.h"
#include "hx_test/Eventually.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

using namespace hx::test;
using service::ExecuteServiceImpl;
using service::SystemAccount;
using Words = std::vector<std::string>;

namespace {

// The OS abstraction with the answers a test wants about rights and the service role.
class ExecuteTestOs : public service::OS_AbstractionServiceImpl {
public:
    bool adminRightsAreActive() const override { return mActive; }
    bool isAdminGroupMember() const override { return mMember; }
    bool isService() const override { return mService; }

    bool mActive = false;
    bool mMember = false;
    bool mService = false;
};

// One answer of a start, with the name of the thread it came on.
struct ExecuteAnswer {
    hx::ErrorID error = hx::NoError;
    int64_t processId = 0;
    std::string thread;
};

std::string executeThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

bool executeOnPool(std::string const& threadName)
{
    return threadName.rfind("ThreadPool", 0) == 0;
}

// The answers of the starts a test makes, counted so a second answer would show.
class ExecuteAnswers {
public:
    service::ExecuteService::OnResult callback()
    {
        return [this](hx::ErrorID error, int64_t processId) {
            std::lock_guard lock(mMutex);
            mAnswers.push_back({ error, processId, executeThreadName() });
        };
    }
    // The first answer, waited for at most 30 s.
    std::optional<ExecuteAnswer> first()
    {
        if (!eventually([&] { return count() > 0; }))
            return std::nullopt;
        std::lock_guard lock(mMutex);
        return mAnswers.front();
    }
    size_t count()
    {
        std::lock_guard lock(mMutex);
        return mAnswers.size();
    }

private:
    std::mutex mMutex;
    std::vector<ExecuteAnswer> mAnswers;
};

// The service on an owner thread of its own, beside the OS abstraction the test sets up.
class ExecuteFixture : public ::testing::Test {
protected:
    void SetUp() override { makeService(tavolux::STARTED_BY_USER_AS_INTERACTIVE); }
    void TearDown() override { dropService(); }

    void makeService(tavolux::PrivilegeOfProcess privilege, bool withIpc = false)
    {
        runOn(owner, [&] {
            repository = std::make_unique<service::ServiceRepository>();
            os = SmartPtr<ExecuteTestOs>(new ExecuteTestOs());
            os->mService = serviceProcess;
            repository->registerType(service::OS_AbstractionService::cServiceName, os);
            if (withIpc) {
                repository->registerType<service::IPC_ServiceServer>();
                repository->registerType<service::IPC_ClientService>();
            }
            repository->registerType<ExecuteServiceImpl>(
                [privilege](service::Service* made) { ExecuteServiceImpl::configure(made, privilege); });
            execute = repository->instance<service::ExecuteService>();
        });
    }
    void dropService()
    {
        runOn(owner, [&] {
            execute = nullptr;
            os = nullptr;
            repository.reset();
        });
    }
    ExecuteServiceImpl& impl() { return static_cast<ExecuteServiceImpl&>(*execute); }

    // A program in `folder` that writes its arguments, one a line, to `record`; with `readsInput`
    // it first copies its standard input to `record`.in.
    std::string recorder(std::filesystem::path const& folder, std::string const& record, bool readsInput = false)
    {
        std::filesystem::create_directories(folder);
        std::string const program = (folder / "recorder").string();
        std::string const input = readsInput ? "cat > '" + record + ".in'\n" : "";
        writeFile(program,
            "#!/bin/sh\n" + input + "printf '%s\\n' \"$@\" > '" + record + ".tmp'\nmv '" + record + ".tmp' '" + record
                + "'\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }
    Words recordedArguments(std::string const& record)
    {
        Words words;
        if (!eventually([&] { return std::filesystem::exists(record); }))
            return { "<never recorded>" };
        std::istringstream in(readFile(record));
        for (std::string line; std::getline(in, line);)
            words.push_back(line);
        return words;
    }

    TempDir dir;
    Worker owner { "execute-owner" };
    bool serviceProcess = false;
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<ExecuteTestOs> os;
    SmartPtr<service::ExecuteService> execute;
};

TEST(ExecuteStarts, VersionSegmentIsTheLastFourPartNumber)
{
    struct Case {
        char const* folder;
        char const* version;
    } const cases[] = {
        { "/opt/pkg/15.0.2.100/bin/", "15.0.2.100" },
        { "/opt/pkg/bin/", "" },
        { "/opt/1.2.3/", "" },
        { "/opt/1.2.3.4.5/", "" },
        { "/opt/1.2.3.4a/", "" },
        { "/opt/1.2.3.4/x/5.6.7.8/bin", "5.6.7.8" },
        { "/opt/.../", "" },
        { "/opt/1..2.3/", "" },
        { "/opt/01.002.3.4000/", "01.002.3.4000" },
        { "9.9.9.9", "9.9.9.9" },
        { "", "" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(service::versionSegment(c.folder), c.version) << c.folder;
}

// The wait keeps the thread's queue running, and the program's end, not the limit, ends it.
TEST(ExecuteStarts, WaitWhileRunningServesTheQueueAndEndsWithTheProgram)
{
    Worker worker;
    hx::ErrorID result = hx::hx_NotInitialized;
    bool killedInside = false;
    std::chrono::steady_clock::duration took {};
    runOn(worker, [&] {
        hx::threading::Process process;
        ASSERT_EQ(process.executeProcess(hx::threading::ProcessOptions("/bin/sh", "-c 'exec sleep 30'",
                      hx::threading::CreationFlagsDefault, hx::threading::CurrentSessionId, "", "", "", "", "",
                      hx::threading::ElevationTypeDefault, 0, 0, 0)),
            hx::NoError);
        pid_t const pid = pid_t(process.getProcessId());
        hx::threading::ThreadObj::currentThreadObj()->post(
            task([&killedInside, pid] { killedInside = ::kill(pid, SIGTERM) == 0; }));
        auto const start = std::chrono::steady_clock::now();
        result = service::waitWhileRunning(process, 60000);
        took = std::chrono::steady_clock::now() - start;
    });
    EXPECT_EQ(result, hx::NoError);
    EXPECT_TRUE(killedInside);
    EXPECT_LT(took, std::chrono::seconds(30)) << "woken by the end, not by the limit";
}

// With no thread to be had (the account's process limit reached), the wait looks at the program
// instead of sleeping on its end, and the descriptors meant for the watching thread are closed.
// The limit holds for the whole account, so it is set in a process of the test's own, as another
// user where we are root (root's processes are never limited).
TEST(ExecuteStarts, WaitWithoutAThreadLooksAtTheProgramAndKeepsNoDescriptor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const openDescriptors = [] {
        int count = 0;
        for (int fd = 0; fd < 4096; ++fd)
            count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
        return count;
    };
    auto const waitWithoutThreads = [&] {
        hx::threading::Process process;
        if (process.executeProcess(
                hx::threading::ProcessOptions("/bin/sleep", "0.3", hx::threading::CreationFlagsDefault,
                    hx::threading::CurrentSessionId, "", "", "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0))
            != hx::NoError)
            std::_Exit(10);
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                || ::setresuid(65534, 65534, 65534) != 0))
            std::_Exit(11);
        rlimit const none { 0, 0 };
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            std::_Exit(12);
        int const before = openDescriptors();
        hx::ErrorID result = hx::hx_NotInitialized;
        try {
            result = service::waitWhileRunning(process, 20000);
        } catch (std::system_error const&) {
            std::fprintf(stderr, "the wait threw\n");
        }
        int const after = openDescriptors();
        std::fprintf(stderr, "result %d, descriptors %d before, %d after, running %d\n", int(result), before, after,
            int(process.isRunning()));
        std::_Exit(result == hx::NoError && after == before && !process.isRunning() ? 0 : 1);
    };
    EXPECT_EXIT(waitWithoutThreads(), testing::ExitedWithCode(0), "result 0, descriptors");
}

// The acceptance check: shell words in the arguments reach the program as they are and run nothing.
TEST_F(ExecuteFixture, RunPassesEveryWordLiterallyAndNeverRunsAShell)
{
    // The marker's path is written unquoted among the words: below /tmp, whatever TMPDIR holds.
    hx::test::TempDir markerDir { "/tmp" };
    std::string const marker = markerDir.dir() + "touched-by-a-shell";
    struct Case {
        char const* what;
        std::string folder;
        std::string commandLine;
        Words expected;
    } const cases[] = {
        { "version folder", "pkg/15.0.2.100/bin", "--quiet", { "15.0.2.100", "--quiet" } },
        { "no version folder", "pkg/bin", "--quiet", { "--quiet" } },
        { "command substitution", "a", "\"$(touch " + marker + ")\"", { "$(touch " + marker + ")" } },
        { "back quotes and separators", "b", "`touch " + marker + "` ;touch " + marker + " && touch " + marker,
            { "`touch", marker + "`", ";touch", marker, "&&", "touch", marker } },
        { "quoted blanks stay one word", "c", "'a b' \"c  d\" e", { "a b", "c  d", "e" } },
    };
    for (Case const& c : cases) {
        std::string const record = dir.dir() + "record-" + c.folder.substr(0, 1) + std::to_string(&c - cases);
        std::string const program = recorder(dir.path() / c.folder, record);
        ExecuteAnswers answers;
        runOn(owner,
            [&] { execute->run(program, c.commandLine, hx::threading::CreationFlagsDefault, answers.callback()); });
        std::optional<ExecuteAnswer> answer = answers.first();
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->error, hx::NoError) << c.what;
        EXPECT_GT(answer->processId, 0) << c.what;
        EXPECT_TRUE(executeOnPool(answer->thread)) << c.what;
        EXPECT_EQ(recordedArguments(record), c.expected) << c.what;
        // The pool task reaps the program: it leaves no zombie behind.
        EXPECT_TRUE(eventually([&] { return processState(answer->processId) == 0; })) << c.what;
        EXPECT_EQ(answers.count(), 1u) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ExecuteFixture, RunThatCannotStartCallsBackOnThePoolWithTheReason)
{
    std::string const plain = dir.dir() + "not-executable";
    writeFile(plain, "#!/bin/sh\n");
    struct Case {
        std::string executable;
        hx::ErrorID expected;
    } const cases[] = {
        { dir.dir() + "missing/program", hx::hx_FileDoesNotExists },
        { plain, hx::hx_FileDoesNotExists },
        { dir.dir(), hx::hx_FileDoesNotExists },
        { "", hx::hx_WrongParameter },
    };
    for (Case const& c : cases) {
        ExecuteAnswers answers;
        runOn(
            owner, [&] { execute->run(c.executable, "-x", hx::threading::CreationFlagsDefault, answers.callback()); });
        std::optional<ExecuteAnswer> answer = answers.first();
        ASSERT_TRUE(answer) << c.executable;
        EXPECT_EQ(answer->error, c.expected) << c.executable;
        EXPECT_EQ(answer->processId, -1) << c.executable;
        EXPECT_TRUE(executeOnPool(answer->thread)) << c.executable;
    }
    // An empty callback is skipped, the start still happens.
    std::string const record = dir.dir() + "silent-record";
    std::string const program = recorder(dir.path() / "silent", record);
    runOn(owner, [&] { execute->run(program, "one", hx::threading::CreationFlagsDefault, nullptr); });
    EXPECT_EQ(recordedArguments(record), Words { "one" });
}

TEST_F(ExecuteFixture, RunAsHandsThePasswordThroughStandardInputOnly)
{
    std::string const record = dir.dir() + "own-record";
    std::string const program = recorder(dir.path() / "own", record, true);
    std::string const password = "se cret $(touch x)";
    LogCapture capture;
    for (std::string const user : { "", "LOGON_USER" }) {
        std::filesystem::remove(record);
        ExecuteAnswers answers;
        std::optional<ExecuteAnswer> answer;
        std::string const logged = LogCapture::loggedBy([&] {
            runOn(owner, [&] {
                execute->runAs(program, "--pass word", SystemAccount { user, password, "" },
                    hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault,
                    hx::threading::ElevationTypeDefault, answers.callback(), service::cNoTimeLimit);
            });
            answer = answers.first();
        });
        ASSERT_TRUE(answer) << user;
        // An account without a user name stands for the session's user.
        EXPECT_NE(logged.find("[obtainRootRights], user: LOGON_USER runAsAsync result: NoError"), std::string::npos)
            << logged;
        EXPECT_NE(
            logged.find("[obtainRootRights] runAsAsync, result: NoError, procID: " + std::to_string(answer->processId)),
            std::string::npos)
            << logged;
        EXPECT_EQ(logged.find("se cret"), std::string::npos) << "no password in the log";
        EXPECT_EQ(answer->error, hx::NoError) << user;
        EXPECT_GT(answer->processId, 0) << user;
        EXPECT_TRUE(executeOnPool(answer->thread)) << user;
        // The wait ended with the program: its record is complete by now.
        EXPECT_TRUE(std::filesystem::exists(record)) << user;
        EXPECT_EQ(recordedArguments(record), (Words { "--pass", "word" })) << user;
        std::string received;
        EXPECT_EQ(vorna::readRunAsPasswordFrame(readFile(record + ".in"), received), hx::NoError) << user;
        EXPECT_EQ(received, password) << user;
    }
}

TEST_F(ExecuteFixture, RunAsStopsWaitingAtTheTimeLimitWithTheProcessId)
{
    std::string const program = dir.dir() + "sleeper";
    writeFile(program, "#!/bin/sh\nexec sleep 30\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ExecuteAnswers answers;
    runOn(owner, [&] {
        execute->runAs(program, "", SystemAccount(), hx::threading::CurrentSessionId,
            hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, answers.callback(), 300);
    });
    std::optional<ExecuteAnswer> answer = answers.first();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, hx::sl_TimeOut);
    ASSERT_GT(answer->processId, 0);
    EXPECT_FALSE(processGone(answer->processId)) << "the program still runs";
    ::kill(pid_t(answer->processId), SIGKILL);
    ::waitpid(pid_t(answer->processId), nullptr, 0);
}

// Another user's start really runs as that user (we are root) or is refused (we are not); never
// as ourselves.
TEST_F(ExecuteFixture, RunAsAnotherUserSwitchesOrIsRefused)
{
    bool const root = ::geteuid() == 0;
    passwd const* other = ::getpwnam(root ? "nobody" : "root");
    ASSERT_NE(other, nullptr);
    std::string const user = other->pw_name;
    uid_t const otherUid = other->pw_uid;
    // The other account reaches it, so not below a private TMPDIR.
    TempDir shared { "/tmp" };
    std::string const seen = shared.dir() + "who";
    std::string const program = shared.dir() + "who-am-i";
    writeFile(program, "#!/bin/sh\nid -u > '" + seen + "'\n");
    writeFile(seen, "");
    ASSERT_EQ(::chmod(shared.dir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(seen.c_str(), 0666), 0);
    ExecuteAnswers answers;
    runOn(owner, [&] {
        execute->runAs(program, "", SystemAccount { user, "pw", "" }, hx::threading::CurrentSessionId,
            hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, answers.callback(), 10000);
    });
    std::optional<ExecuteAnswer> answer = answers.first();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(executeOnPool(answer->thread));
    if (!root) {
        EXPECT_EQ(answer->error, hx::hx_AccessDenied);
        EXPECT_EQ(answer->processId, -1);
        EXPECT_EQ(readFile(seen), "") << "nothing ran";
        return;
    }
    EXPECT_EQ(answer->error, hx::NoError);
    EXPECT_EQ(readFile(seen), std::to_string(otherUid) + "\n");
}

// Stand-ins for pkexec and systemctl: the elevated start records what it would submit.
class ExecuteAdminFixture : public ExecuteFixture {
protected:
    void SetUp() override
    {
        ExecuteFixture::SetUp();
        systemctl.answer(0, "not-found\n");
    }
    // What the last elevated start would have run as administrator (root submits a package's
    // install itself); empty when none was asked for.
    Words submitted()
    {
        std::vector<Words> const calls = pkexec.calls();
        if (!calls.empty())
            return Words(calls.back().begin() + 1, calls.back().end());
        std::vector<Words> const own = systemdRun.calls();
        return own.empty() ? Words() : own.back();
    }

    RecordingPkexec pkexec;
    RecordingSystemctl systemctl;
    hx::test::RecordingProgram systemdRun { "systemd-run" };
};

TEST_F(ExecuteAdminFixture, RunAsAdminGoesThroughTheElevatedStart)
{
    std::string const program = recorder(dir.path() / "setup", dir.dir() + "unused");
    Words const expected = { "systemd-run", "--unit=" + hx::threading::plistLabel, "--collect", "--quiet", "--",
        program, "--install", "$(touch", "x)" };
    struct Case {
        int pkexecStatus;
        hx::ErrorID error;
    } const cases[] = { { 0, hx::NoError }, { 126, hx::threading::cStartFailed }, { 1, hx::threading::cStartFailed } };
    for (Case const& c : cases) {
        pkexec.answer(c.pkexecStatus);
        pkexec.forget();
        ExecuteAnswers answers;
        runOn(owner, [&] {
            execute->runAsAdmin(program, "--install $(touch x)", SystemAccount(), hx::threading::CurrentSessionId,
                hx::threading::CreationFlagsDefault, answers.callback(), 600000);
        });
        std::optional<ExecuteAnswer> answer = answers.first();
        ASSERT_TRUE(answer) << c.pkexecStatus;
        EXPECT_EQ(answer->error, c.error) << c.pkexecStatus;
        EXPECT_EQ(answer->processId, -1) << "no child of ours runs the program";
        EXPECT_TRUE(executeOnPool(answer->thread));
        EXPECT_EQ(submitted(), expected) << c.pkexecStatus;
    }
}

// A package the update service fetched is not executable: its elevated start is its install.
TEST_F(ExecuteAdminFixture, RunAsAdminInstallsAPackageAndRefusesAnyOtherFileThatIsNoProgram)
{
    std::string const package = makeDebianPackage(dir.path() / "tavolux_1.0_amd64.deb", "1.0").string();
    std::string const other = dir.dir() + "notes.deb";
    writeFile(other, "not a package\n");
    // The session's company account: the installed configurator registers this computer there.
    Words const install = { "systemd-run", "--unit=" + hx::threading::plistLabel, "--collect", "--quiet",
        "--setenv=DEBIAN_FRONTEND=noninteractive", "--property=Type=oneshot",
        std::string("--property=ExecStartPost=") + hx::threading::cInstalledProgram
            + " --StartMode AsRemoteHostConfigurator --registerAtCompanyAccount 7",
        "--", "/usr/bin/apt-get", "install", "--yes", "--no-remove", "-o", "Dpkg::Options::=--force-confdef", "-o",
        "Dpkg::Options::=--force-confold", package };
    struct Case {
        std::string file;
        hx::ErrorID error;
        Words submitted;
    } const cases[] = {
        { package, hx::NoError, install },
        { other, hx::hx_FileDoesNotExists, {} },
    };
    for (Case const& c : cases) {
        pkexec.forget();
        systemdRun.forget();
        ExecuteAnswers answers;
        runOn(owner, [&] {
            execute->runAsAdmin(c.file, " /CompanyAccountId=F7 /InSessionInstall ", SystemAccount(),
                hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault, answers.callback(), 600000);
        });
        std::optional<ExecuteAnswer> answer = answers.first();
        ASSERT_TRUE(answer) << c.file;
        EXPECT_EQ(answer->error, c.error) << c.file;
        EXPECT_EQ(answer->processId, -1) << c.file;
        EXPECT_TRUE(executeOnPool(answer->thread));
        EXPECT_EQ(submitted(), c.submitted) << c.file;
    }
}

TEST_F(ExecuteAdminFixture, RunAsAdminIfPossibleAsksTheOsAbstraction)
{
    std::string const record = dir.dir() + "plain";
    std::string const program = recorder(dir.path() / "if-possible", record);
    struct Case {
        bool active;
        bool member;
        bool elevated;
    } const cases[] = {
        { false, true, true },
        { false, false, false },
        { true, true, false },
    };
    for (Case const& c : cases) {
        pkexec.forget();
        std::filesystem::remove(record);
        runOn(owner, [&] {
            os->mActive = c.active;
            os->mMember = c.member;
            EXPECT_EQ(impl().shouldRunProcessAsAdmin(), c.elevated);
        });
        ExecuteAnswers answers;
        runOn(owner, [&] { execute->runAsAdminIfPossible(program, "-u", answers.callback()); });
        std::optional<ExecuteAnswer> answer = answers.first();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->error, hx::NoError);
        if (c.elevated) {
            EXPECT_EQ(answer->processId, -1);
            EXPECT_EQ(submitted().back(), "-u");
        } else {
            EXPECT_GT(answer->processId, 0);
            EXPECT_EQ(recordedArguments(record), Words { "-u" });
            EXPECT_TRUE(submitted().empty());
        }
    }
}

// A package is never executed, whichever start is asked for and whatever the OS abstraction
// answers: it is installed, by root itself (a process already root: no polkit), and by anyone
// else through polkit, whose refusal is the failed elevation's (100507).
TEST_F(ExecuteAdminFixture, APackageIsInstalledByEveryStartAndNeverExecuted)
{
    std::string const package = makeDebianPackage(dir.path() / "tavolux_1.0_amd64.deb", "1.0").string();
    bool const root = ::geteuid() == 0;
    struct Case {
        char const* start;
        bool active;
        bool member;
        int status; // of pkexec, or of systemd-run where root submits itself
        hx::ErrorID error;
    } const cases[] = {
        { "run", false, false, 0, hx::NoError },
        { "run", true, true, 0, hx::NoError },
        { "if possible", false, false, 0, hx::NoError },
        { "if possible", true, false, 0, hx::NoError },
        { "if possible", false, true, 0, hx::NoError },
        { "if possible", false, false, 127, hx::threading::cStartFailed },
        { "run", false, false, 126, hx::threading::cStartFailed },
    };
    for (Case const& c : cases) {
        std::string const what = std::string(c.start) + " " + std::to_string(c.active) + std::to_string(c.member) + " "
            + std::to_string(c.status);
        pkexec.answer(c.status);
        systemdRun.answer(c.status);
        pkexec.forget();
        systemdRun.forget();
        ExecuteAnswers answers;
        runOn(owner, [&] {
            os->mActive = c.active;
            os->mMember = c.member;
            if (std::string(c.start) == "run")
                execute->run(package, "", hx::threading::CreationFlagsDefault, answers.callback());
            else
                execute->runAsAdminIfPossible(package, "", answers.callback());
        });
        std::optional<ExecuteAnswer> answer = answers.first();
        ASSERT_TRUE(answer) << what;
        EXPECT_EQ(answer->error, c.error) << what;
        EXPECT_EQ(answer->processId, -1) << what;
        std::vector<Words> const submitted = root ? systemdRun.calls() : pkexec.calls();
        ASSERT_EQ(submitted.size(), 1u) << what;
        EXPECT_EQ(submitted[0][root ? 0 : 1], "systemd-run") << what;
        EXPECT_NE(std::find(submitted[0].begin(), submitted[0].end(), "/usr/bin/apt-get"), submitted[0].end()) << what;
        EXPECT_EQ(submitted[0].back(), package) << what;
        if (root) {
            EXPECT_TRUE(pkexec.calls().empty()) << what;
        }
    }
}

TEST_F(ExecuteAdminFixture, ElevatedStartOfItselfAsksForTheLiftRightsMode)
{
    std::string const saved = hx::io::Path::mProcessPathWithName;
    hx::io::Path::mProcessPathWithName = "/opt/host/tvx_client";
    ExecuteAnswers answers;
    ExecuteServiceImpl::startAyncElevated(answers.callback());
    hx::io::Path::mProcessPathWithName = saved;
    std::optional<ExecuteAnswer> answer = answers.first();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, hx::NoError);
    EXPECT_EQ(answer->thread, executeThreadName()) << "answered inside the call";
    Words const words = submitted();
    ASSERT_GE(words.size(), 4u);
    // The command line ends in a blank, which the job passes on as an empty last argument.
    EXPECT_EQ(Words(words.end() - 4, words.end()),
        (Words { "/opt/host/tvx_client", "--StartMode", "AsLiftRightsForClient", "" }));
}

TEST_F(ExecuteFixture, RootRightsForTheCurrentSession)
{
    ExecuteAnswers answers;
    std::string owning;
    runOn(owner, [&] {
        owning = executeThreadName();
        execute->obtainRootRightsForCurrentSession(SystemAccount(), 15000, answers.callback());
        execute->obtainRootRightsForCurrentSession(SystemAccount(), 15000, nullptr);
    });
    std::optional<ExecuteAnswer> answer = answers.first();
    ASSERT_TRUE(answer);
    if (::geteuid() == 0) {
        // Elevated already: answered at once, inside the call.
        EXPECT_EQ(answer->error, hx::vorna_NotImplemented);
        EXPECT_EQ(answer->thread, owning);
    } else {
        // The OS abstraction knows no executable of ours here: nothing undefined is started.
        EXPECT_EQ(answer->error, hx::hx_WrongParameter);
        EXPECT_TRUE(executeOnPool(answer->thread));
    }
    EXPECT_EQ(answer->processId, -1);
    EXPECT_EQ(answers.count(), 1u);
}

TEST_F(ExecuteFixture, RootRightsOperationsAreNotAvailableHere)
{
    using Operation = std::function<void(service::ExecuteService&, service::ExecuteService::OnSuccess const&,
        service::ExecuteService::OnFailure const&)>;
    Operation const operations[] = {
        [](auto& e, auto const& s, auto const& f) { e.obtainRootRightsAfterRebootForConsoleSession(s, f); },
        [](auto& e, auto const& s, auto const& f) { e.disableObtainRootRightsAfterReboot(s, f); },
        [](auto& e, auto const& s, auto const& f) { e.obtainRootRightsForSession(hx::threading::SessionId1, s, f); },
        [](auto& e, auto const& s, auto const& f) { e.obtainRootRightsForConsoleSession(s, f); },
        [](auto& e, auto const& s, auto const& f) { e.obtainRootRightsForAllSessions(s, f); },
        [](auto& e, auto const& s, auto const& f) { e.stopObtainRootRights(s, f); },
    };
    runOn(owner, [&] {
        for (Operation const& operation : operations) {
            int successes = 0;
            std::vector<hx::ErrorID> failures;
            operation(
                *execute, [&] { ++successes; }, [&](hx::ErrorID error) { failures.push_back(error); });
            EXPECT_EQ(successes, 0);
            EXPECT_EQ(failures, std::vector<hx::ErrorID> { hx::vorna_NotImplemented });
            operation(
                *execute, [&] { ++successes; }, nullptr);
            EXPECT_EQ(successes, 0);
        }
        ExecuteAnswer seen;
        ExecuteServiceImpl::startMySelfWithSystemRights([&](hx::ErrorID error, int64_t id) {
            seen = { error, id, "" };
        });
        EXPECT_EQ(seen.error, hx::vorna_NotImplemented);
        EXPECT_EQ(seen.processId, -1);
        EXPECT_FALSE(execute->isManagingAnyChild());
    });
}

TEST_F(ExecuteFixture, OnlyTheRemoteHostsServiceStartsActOnItsBehalf)
{
    runOn(owner, [&] { EXPECT_FALSE(impl().actOnBehalfOfRemoteHost()) << "configured as a user's start"; });
    dropService();
    runOn(owner, [&] {
        repository = std::make_unique<service::ServiceRepository>();
        repository->registerType<ExecuteServiceImpl>();
        execute = repository->instance<service::ExecuteService>();
        EXPECT_EQ(impl().privilege(), tavolux::UNDEFINED_PRIVILEGE_MODE);
        EXPECT_FALSE(execute->actOnBehalfOfRemoteHost()) << "unconfigured";
        for (int privilege = 0; privilege <= 6; ++privilege) {
            ExecuteServiceImpl::configure(execute.get(), tavolux::PrivilegeOfProcess(privilege));
            EXPECT_EQ(execute->actOnBehalfOfRemoteHost(), privilege == 2 || privilege == 3) << privilege;
        }
    });
}

// The restart starts a stand-in in place of the test binary, so the test itself runs on. The
// stand-in ends at once; it must not stay behind as a zombie of ours.
TEST_F(ExecuteFixture, RestartMyselfStartsTheOwnExecutableWithoutOptions)
{
    std::string const saved = hx::io::Path::mProcessPathWithName;
    std::string const record = dir.dir() + "restarted";
    std::string const standIn = recorder(dir.path() / "self", record);
    LogCapture capture;
    hx::io::Path::mProcessPathWithName = standIn;
    hx::ErrorID started = hx::hx_WrongParameter;
    std::string const quiet = LogCapture::loggedBy([&] { runOn(owner, [&] { started = execute->restartMyself(); }); });
    hx::io::Path::mProcessPathWithName = dir.dir() + "gone/tvx_client";
    hx::ErrorID failed = hx::NoError;
    std::string const loud = LogCapture::loggedBy([&] { runOn(owner, [&] { failed = execute->restartMyself(); }); });
    hx::io::Path::mProcessPathWithName = saved;

    EXPECT_EQ(started, hx::NoError);
    EXPECT_EQ(quiet.find("restartMyself"), std::string::npos) << quiet;
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(readFile(record), "\n") << "no start options";
    auto const recordersOfOurs = [] {
        std::set<long> found;
        for (auto const& [pid, state] : childProcesses(::getpid()))
            if (procLine("/proc/" + std::to_string(pid) + "/stat").find("(recorder)") != std::string::npos)
                found.insert(pid);
        return found;
    };
    EXPECT_TRUE(eventually([&] { return recordersOfOurs().empty(); }, 10000))
        << recordersOfOurs().size() << " left, first " << *recordersOfOurs().begin();
    EXPECT_EQ(failed, hx::threading::cStartFailed);
    EXPECT_NE(loud.find("restartMyself failed due to "), std::string::npos) << loud;
    EXPECT_NE(loud.find("100507"), std::string::npos) << loud;
}

// A service process answers the four calls of the local IPC; another process registers none.
// The service offers the four calls on its socket's server to root and to the user at the console.
TEST_F(ExecuteFixture, IpcCallsAreOfferedOnlyInAServiceProcessToRootAndTheConsoleUser)
{
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    ScopedEnv runtime("HX_RUNTIME_DIR", dir.path().c_str());
    FakeSessionProbe probe;
    probe.logind = true;
    probe.active = "c2";
    probe.activeUser = 1000;
    ScopedSessionProbe scope(&probe);
    char const* const names[] = { service::cObtainRootRightsOnceAfterRebootForConsoleSession,
        service::cObtainRootRightsForConsoleSession, service::cObtainRootRightsForAllSessions,
        service::cStopObtainRootRights, service::cObtainRootRightsForSession };
    struct Caller {
        uint32_t uid;
        bool allowed;
    };
    Caller const callers[] = { { 0, true }, { 1000, true }, { 1001, false } };
    for (bool asService : { true, false }) {
        dropService();
        serviceProcess = asService;
        makeService(tavolux::STARTED_AS_SERVICE, true);
        runOn(owner, [&] {
            auto server = repository->instance<service::IPC_ServiceServer>();
            ASSERT_TRUE(server);
            for (Caller const& caller : callers) {
                service::middleware::RpcReceiver receiver;
                server->offerCalls(receiver, caller.uid);
                for (char const* name : names) {
                    std::vector<std::string> results;
                    std::vector<hx::ErrorID> failures;
                    receiver.invoke(
                        name, "peer", "[]", [&](std::string const& text) { results.push_back(text); },
                        [&](hx::ErrorID error) { failures.push_back(error); });
                    bool const registered = asService && name != service::cObtainRootRightsForSession;
                    hx::ErrorID const expected = !registered ? hx::sl_UnknownMethod
                        : caller.allowed                     ? hx::vorna_NotImplemented
                                                             : hx::hx_AccessDenied;
                    EXPECT_TRUE(results.empty()) << name;
                    EXPECT_EQ(failures, std::vector<hx::ErrorID> { expected })
                        << name << " as service " << asService << " for user " << caller.uid;
                }
            }
        });
        runOn(owner, [&] { repository->shutdownServices(); });
    }
    dropService();
}

TEST_F(ExecuteFixture, ForwardingNeedsAnIpcClientAndAConnection)
{
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
    std::vector<hx::ErrorID> failures;
    int successes = 0;
    // Without an IPC client nothing is sent and nobody is called.
    runOn(owner, [&] {
        impl().tryExecuteRemote(
            service::cStopObtainRootRights, [&] { ++successes; },
            [&](hx::ErrorID error) { failures.push_back(error); });
    });
    runOn(owner, [] {});
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(failures.empty());

    dropService();
    makeService(tavolux::STARTED_BY_USER_AS_INTERACTIVE, true);
    runOn(owner, [&] {
        impl().tryExecuteRemote(
            service::cStopObtainRootRights, [&] { ++successes; },
            [&](hx::ErrorID error) { failures.push_back(error); });
    });
    // The client's failure is posted to the owner thread.
    EXPECT_TRUE(eventually([&] {
        size_t seen = 0;
        runOn(owner, [&] { seen = failures.size(); });
        return seen > 0;
    }));
    runOn(owner, [&] {
        EXPECT_EQ(failures, std::vector<hx::ErrorID> { hx::sl_NotConnectedToServer });
        EXPECT_EQ(successes, 0);
        repository->shutdownServices();
    });
    dropService();
}

} // namespace
