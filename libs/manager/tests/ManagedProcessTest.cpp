#include "threading/unix/ChildErrorLog.h"
#include "threading/unix/ManagedProcessBase.h"

#include "io/Path.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace hx::threading;
using namespace std::chrono_literals;

namespace {

// A child that runs one shell script; the test reads what the owners read.
class ShellProcess : public ManagedProcessBase {
public:
    ShellProcess(std::string script, bool captureStdErr, bool useStdIn)
        : ManagedProcessBase(captureStdErr, useStdIn)
        , mScript(std::move(script))
    {
    }
    std::string executablePath() const override { return "/bin/sh"; }
    hx::ErrorID constructCall(CommandLineConstructor* commandLine) override
    {
        if (mRefuse)
            return hx::hx_WrongParameter;
        commandLine->mWords.push_back("-c");
        commandLine->mWords.push_back(mScript);
        return hx::NoError;
    }

    bool mRefuse = false;
    int32_t exitCode() const { return mExitCode; }
    std::string const& stdErr() const { return mStdErr; }

private:
    std::string mScript;
};

// The watcher is found where the program is built, as the program finds it beside itself.
struct ManagedProcess : ::testing::Test {
    hx::test::TempDir dir;
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;

    void SetUp() override { hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR; }
    void TearDown() override { hx::io::Path::mApplicationDirectory = savedDirectory; }

    std::string path(char const* name) const { return (dir.path() / name).string(); }
    // The pid a script wrote to a file, once it is there.
    long pidFrom(char const* name) const
    {
        std::string text;
        EXPECT_TRUE(hx::test::eventually([&] {
            text = hx::test::readFile(dir.path() / name);
            return !text.empty() && text.back() == '\n';
        }));
        return text.empty() ? -1 : std::stol(text);
    }
};

TEST_F(ManagedProcess, WatcherLiesInTheApplicationFolder)
{
    ShellProcess process("exit 0", false, false);
    EXPECT_EQ(process.watchrunExecutablePath(), std::string(HX_PROGRAM_DIR) + "watchrun");
    EXPECT_TRUE(std::filesystem::exists(process.watchrunExecutablePath()));
    EXPECT_TRUE(process.executableExists());
}

TEST_F(ManagedProcess, StandardInputPipeReachesTheChild)
{
    std::string file = path("received");
    ShellProcess process(
        "out=$(readlink /proc/$$/fd/1); echo \"$out\" > '" + path("stdout") + "'; exec cat > '" + file + "'", false,
        true);
    ASSERT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.state(), ManagedProcessBase::Running);
    EXPECT_EQ(process.writeToProcess("first line\n"), hx::NoError);
    EXPECT_EQ(process.writeToProcess(std::string(100000, 'x')), hx::NoError) << "more than one pipe buffer";
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::readFile(file).size() == 11 + 100000; }));
    EXPECT_EQ(hx::test::readFile(file).substr(0, 11), "first line\n");
    // Standard output stays ours.
    EXPECT_EQ(hx::test::readFile(path("stdout")), std::filesystem::read_symlink("/proc/self/fd/1").string() + "\n");
    EXPECT_EQ(process.kill(), hx::NoError);
}

TEST_F(ManagedProcess, ErrorTextAndExitCodeAfterTheEnd)
{
    ShellProcess process("echo err >&2; exit 3", true, false);
    ASSERT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.wait(false), hx::NoError);
    EXPECT_EQ(process.state(), ManagedProcessBase::Ended);
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_EQ(process.stdErr(), "err\n");
    EXPECT_TRUE(hx::test::zombieChildren(getpid()).empty());
    EXPECT_EQ(process.wait(false), hx::sl_WrongState);
}

TEST_F(ManagedProcess, ErrorTextLargerThanThePipeDoesNotBlockTheChild)
{
    ShellProcess process("head -c 300000 /dev/zero | tr \"\\000\" e >&2; exit 0", true, false);
    ASSERT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.wait(false), hx::NoError);
    EXPECT_EQ(process.stdErr(), std::string(300000, 'e'));
}

// The message of each line logged while `action` runs that starts with `prefix`, in order; what
// the action wrote to our own standard error meanwhile goes to `ours`.
std::vector<std::string> childErrorsLogged(
    std::string const& prefix, std::function<void()> const& action, std::filesystem::path const& ours)
{
    int const saved = ::dup(STDERR_FILENO);
    int const file = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    hx::test::LogCapture::loggedBy(action);
    ::dup2(saved, STDERR_FILENO);
    ::close(file);
    ::close(saved);
    std::vector<std::string> messages;
    for (auto const& [level, text] : hx::test::LogCapture::linesWithLevels()) {
        // "<level>:<n>: <file>(<line>): P-T: <ids> : <message>"
        size_t const ids = text.find("P-T: ");
        size_t const start = ids == std::string::npos ? ids : text.find(" : ", ids);
        std::string message = start == std::string::npos ? std::string() : text.substr(start + 3);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        if (message.rfind(prefix, 0) == 0)
            messages.push_back(message);
    }
    return messages;
}

// What a child writes to its standard error, unless its owner collects it, goes into our log line
// by line with the program's name: our standard error is a person's terminal.
TEST_F(ManagedProcess, ErrorTextNotCollectedGoesIntoTheLogLineByLine)
{
    std::string const piece(ChildErrorLog::cLongestLine, 'l');
    struct Case {
        char const* what;
        std::string script;
        std::vector<std::string> lines;
    } const cases[] = {
        { "two lines", "echo 'reading the password' >&2; echo 'binding port 6000' >&2",
            { "sh: reading the password", "sh: binding port 6000" } },
        { "a line ending in CR LF, a last one without its end", "printf 'one\\r\\ntwo' >&2", { "sh: one", "sh: two" } },
        { "a line longer than a log line", "printf '%s\\n' " + piece + piece + "end >&2",
            { "sh: " + piece, "sh: " + piece, "sh: end" } },
        { "a character where the line is cut",
            "printf '%s\\n' " + piece.substr(1)
                + "\xC3\xA9"
                  "end >&2",
            { "sh: " + piece.substr(1),
                "sh: \xC3\xA9"
                "end" } },
        { "a character that two writes split at the cut",
            "{ printf '%s\\303' " + piece.substr(1) + "; sleep 0.3; printf '\\251end\\n'; } >&2",
            { "sh: " + piece.substr(1),
                "sh: \xC3\xA9"
                "end" } },
    };
    for (Case const& c : cases) {
        std::vector<std::string> const logged = childErrorsLogged(
            "sh: ",
            [&] {
                ShellProcess process(c.script, false, false);
                ASSERT_EQ(process.run(), hx::NoError) << c.what;
                EXPECT_EQ(process.wait(false), hx::NoError) << c.what;
                EXPECT_TRUE(hx::test::LogCapture::waitForLine(c.lines.back(), 10000)) << c.what;
            },
            path("ours"));
        EXPECT_EQ(logged, c.lines) << c.what;
        EXPECT_EQ(hx::test::readFile(path("ours")), "") << c.what;
    }
}

// A grandchild that keeps the child's standard error open does not hold up the end of its owner.
TEST_F(ManagedProcess, ErrorLogEndsWithItsOwnerThoughAGrandchildKeepsItsPipe)
{
    std::string const grandchild = path("grandchild");
    auto const begun = std::chrono::steady_clock::now();
    std::vector<std::string> const logged = childErrorsLogged(
        "sh: ",
        [&] {
            ShellProcess process(
                "sleep 60 & echo $! > '" + grandchild + "'; echo started >&2; exec sleep 60", false, false);
            ASSERT_EQ(process.run(), hx::NoError);
            EXPECT_TRUE(hx::test::LogCapture::waitForLine("sh: started", 10000));
            pidFrom("grandchild");
        },
        path("ours"));
    auto const took = std::chrono::steady_clock::now() - begun;
    long const pid = pidFrom("grandchild");
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(hx::test::processGone(pid)) << "the grandchild still holds the pipe";
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_LT(took, 30s) << "the owner waited for the grandchild";
    EXPECT_EQ(logged, std::vector<std::string> { "sh: started" });
}

TEST_F(ManagedProcess, NonBlockingWaitWhileTheChildRuns)
{
    std::string file = path("pid");
    ShellProcess process("echo $$ > '" + file + "'; read line; echo late >&2; exit 5", true, true);
    ASSERT_EQ(process.run(), hx::NoError);
    pidFrom("pid");
    EXPECT_EQ(process.wait(true), hx::hx_ServiceAlreadyRunning);
    EXPECT_EQ(process.state(), ManagedProcessBase::Running);
    EXPECT_EQ(process.writeToProcess("go\n"), hx::NoError);
    EXPECT_EQ(process.wait(false), hx::NoError);
    EXPECT_EQ(process.exitCode(), 5);
    EXPECT_EQ(process.stdErr(), "late\n");
}

TEST_F(ManagedProcess, RefusedCallStartsNothing)
{
    ShellProcess process("exit 0", true, true);
    process.mRefuse = true;
    EXPECT_EQ(process.run(), hx::hx_WrongParameter);
    EXPECT_EQ(process.state(), ManagedProcessBase::Created);
    EXPECT_EQ(process.processId(), -1);
    EXPECT_EQ(process.wait(true), hx::sl_WrongState);
    EXPECT_EQ(process.wait(false), hx::sl_WrongState);
    EXPECT_EQ(process.kill(), hx::sl_WrongState);
    EXPECT_EQ(process.writeToProcess("x"), hx::sl_WrongState);
}

TEST_F(ManagedProcess, WritingWithoutAnInputPipeFails)
{
    ShellProcess process("exec sleep 30", false, false);
    ASSERT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.writeToProcess("x"), hx::hx_CouldNotWriteFile);
    EXPECT_EQ(process.kill(), hx::NoError);
}

TEST_F(ManagedProcess, WritingToAChildThatHasGoneFails)
{
    ShellProcess process("exec 0<&-; echo closed > '" + path("closed") + "'; exec sleep 30", false, true);
    ASSERT_EQ(process.run(), hx::NoError);
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::readFile(path("closed")) == "closed\n"; }));
    EXPECT_EQ(process.writeToProcess("nobody reads this\n"), hx::hx_CouldNotWriteFile);
    EXPECT_EQ(process.kill(), hx::NoError);
}

TEST_F(ManagedProcess, KillLeavesNoZombieNotEvenOfAChildIgnoringTerm)
{
    struct Case {
        char const* what;
        std::string script;
    } const cases[] = {
        { "ends on SIGTERM", "echo $$ > '" + path("pid") + "'; exec sleep 30" },
        { "ignores SIGTERM", "trap \"\" TERM; echo $$ > '" + path("pid") + "'; read line" },
    };
    for (Case const& c : cases) {
        std::filesystem::remove(path("pid"));
        ShellProcess process(c.script, true, true);
        ASSERT_EQ(process.run(), hx::NoError) << c.what;
        long watcher = process.processId();
        long program = pidFrom("pid");
        EXPECT_EQ(process.kill(), hx::NoError) << c.what;
        EXPECT_EQ(process.state(), ManagedProcessBase::Ended) << c.what;
        EXPECT_EQ(hx::test::processState(watcher), 0) << c.what << ": the watcher is reaped";
        EXPECT_TRUE(hx::test::eventually([&] { return hx::test::processGone(program); })) << c.what;
        EXPECT_TRUE(hx::test::zombieChildren(getpid()).empty()) << c.what;
        EXPECT_EQ(process.kill(), hx::sl_WrongState) << c.what;
    }
}

TEST_F(ManagedProcess, KillOfAChildEndingOnTermReturnsWithoutTheGrace)
{
    // With and without the error pipe the wait sleeps on the child's end, not on a step.
    for (bool const captureStdErr : { false, true }) {
        ShellProcess process("exec sleep 30", captureStdErr, false);
        ASSERT_EQ(process.run(), hx::NoError);
        auto const begin = std::chrono::steady_clock::now();
        EXPECT_EQ(process.kill(), hx::NoError);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, ManagedProcessBase::cStopGrace) << captureStdErr;
        EXPECT_EQ(process.state(), ManagedProcessBase::Ended);
    }
}

// Descriptors used up, or a sandbox that refuses pidfds: the kill still sees the child's end. In a
// process of its own: the descriptor limit is the whole process's.
TEST_F(ManagedProcess, KillWithoutADescriptorToSpareReturnsWithoutTheGrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const killQuickly = [](bool captureStdErr) {
        // The sanitizer needs a descriptor the first time it checks a class: the error log's
        // thread has run once before the descriptors go.
        {
            ShellProcess warm("exit 0", false, false);
            if (warm.run() != hx::NoError || warm.wait(false) != hx::NoError)
                return false;
        }
        ShellProcess process("exec sleep 30", captureStdErr, false);
        if (process.run() != hx::NoError)
            return false;
        hx::test::DescriptorsUsedUp const usedUp;
        auto const begin = std::chrono::steady_clock::now();
        bool const killed = process.kill() == hx::NoError;
        return killed && std::chrono::steady_clock::now() - begin < ManagedProcessBase::cStopGrace;
    };
    for (bool const captureStdErr : { false, true })
        EXPECT_EXIT(std::_Exit(killQuickly(captureStdErr) ? 0 : 1), ::testing::ExitedWithCode(0), "") << captureStdErr;
}

TEST_F(ManagedProcess, DestructionStopsARunningChild)
{
    long watcher = -1;
    {
        ShellProcess process("exec sleep 30", false, false);
        ASSERT_EQ(process.run(), hx::NoError);
        watcher = process.processId();
    }
    EXPECT_EQ(hx::test::processState(watcher), 0);
}

TEST_F(ManagedProcess, WatcherThatIgnoresTermIsKilledAfterTheGrace)
{
    hx::test::TempDir folder;
    hx::test::writeFile(folder.path() / "watchrun", "#!/bin/sh\ntrap '' TERM\nexec \"$@\"\n");
    std::filesystem::permissions(folder.path() / "watchrun", std::filesystem::perms::owner_all);
    hx::io::Path::mApplicationDirectory = folder.dir();

    ShellProcess process("echo $$ > '" + path("pid") + "'; read line", false, true);
    ASSERT_EQ(process.run(), hx::NoError);
    long pid = process.processId();
    EXPECT_EQ(pidFrom("pid"), pid) << "the stand-in watcher became the program";
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(process.kill(), hx::NoError);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, ManagedProcessBase::cStopGrace);
    EXPECT_EQ(hx::test::processState(pid), 0);
}

TEST_F(ManagedProcess, ChildThatCannotBeWaitedForCountsAsEnded)
{
    ShellProcess process("exit 0", false, false);
    ASSERT_EQ(process.run(), hx::NoError);
    // Somebody else reaps it behind the object's back.
    int status = 0;
    ASSERT_EQ(waitpid(pid_t(process.processId()), &status, 0), process.processId());
    EXPECT_EQ(process.wait(true), hx::hx_ProcessDoesNotExists);
    EXPECT_EQ(process.state(), ManagedProcessBase::Ended);
    EXPECT_EQ(process.kill(), hx::sl_WrongState) << "an id that may be reused is never signalled";
}

TEST_F(ManagedProcess, MissingWatcherFailsInTheChild)
{
    hx::test::TempDir empty;
    hx::io::Path::mApplicationDirectory = empty.dir();
    ShellProcess process("exit 0", false, false);
    EXPECT_EQ(process.run(), hx::NoError);
    EXPECT_EQ(process.wait(false), hx::NoError);
    EXPECT_EQ(process.exitCode(), 127);
}

TEST_F(ManagedProcess, WatchedChildEndsWithTheWatcher)
{
    // A parent of the watcher of its own, which the test kills.
    std::string watchrun = std::string(HX_PROGRAM_DIR) + "watchrun";
    std::string script = "echo $$ > '" + path("pid") + "'; exec sleep 30";
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        pid_t child = fork();
        if (child == 0) {
            execl(watchrun.c_str(), watchrun.c_str(), "/bin/sh", "-c", script.c_str(), nullptr);
            _exit(99);
        }
        pause();
        _exit(0);
    }
    long program = pidFrom("pid");
    ASSERT_GT(program, 0);
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::processGone(program); }));
}

TEST_F(ManagedProcess, WatchedChildDiesWhenTheWatcherIsKilled)
{
    ShellProcess process("echo $$ > '" + path("pid") + "'; trap \"\" TERM; exec sleep 30", false, false);
    ASSERT_EQ(process.run(), hx::NoError);
    long program = pidFrom("pid");
    kill(pid_t(process.processId()), SIGKILL);
    EXPECT_EQ(process.wait(false), hx::NoError);
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::processGone(program); }));
}

TEST(ManagedProcessFiles, DeleteFileAndClearString)
{
    hx::test::TempDir dir;
    std::string empty;
    ManagedProcessBase::deleteFileAndClearString(&empty);
    EXPECT_EQ(empty, "");

    std::string existing = (dir.path() / "key").string();
    hx::test::writeFile(existing, "secret");
    std::string name = existing;
    ManagedProcessBase::deleteFileAndClearString(&name);
    EXPECT_EQ(name, "");
    EXPECT_FALSE(std::filesystem::exists(existing));

    std::string missing = (dir.path() / "missing").string();
    ManagedProcessBase::deleteFileAndClearString(&missing);
    EXPECT_EQ(missing, "");
}

} // namespace
