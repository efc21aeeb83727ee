// A child's end told without looking at it again and again: the watch's callback comes once, on
// the thread that asked, when the child ends by itself or another kills it, and leaves the child
// for its owner to reap; a watch that was dropped, or a child that kill reaped, calls nothing; the
// watching thread sleeps while its children run and is gone once none is watched; without a
// descriptor to spare for a pidfd the end is still found.
#include "threading/unix/ChildEndWatch.h"
#include "threading/unix/ManagedProcessBase.h"

#include "io/Path.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/WakeUps.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>

namespace {

using hx::threading::ManagedProcessBase;

// A shell script run through the watcher.
class WatchedScript : public ManagedProcessBase {
public:
    explicit WatchedScript(std::string script)
        : ManagedProcessBase(false, false)
        , mScript(std::move(script))
    {
    }
    std::string executablePath() const override { return "/bin/sh"; }
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor* commandLine) override
    {
        commandLine->mWords.push_back("-c");
        commandLine->mWords.push_back(mScript);
        return hx::NoError;
    }
    int32_t exitCode() const { return mExitCode; }

private:
    std::string mScript;
};

// The kernel's id of this process's thread named `name`; 0 when there is none.
long threadNamed(std::string const& name)
{
    std::error_code error;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string const comm = hx::test::procLine(task.path() / "comm");
        if (comm.substr(0, comm.find('\n')) == name)
            return std::stol(task.path().filename());
    }
    return 0;
}

// The child is made, run, watched and reaped on its owner, a thread object.
struct ChildEnd : ::testing::Test {
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;
    hx::test::Worker owner { "child end owner" };
    std::unique_ptr<WatchedScript> child;
    std::atomic<int> calls { 0 };
    std::atomic<int> callsElsewhere { 0 };

    void SetUp() override { hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR; }
    void TearDown() override
    {
        hx::test::runOn(owner, [this] { child.reset(); });
        hx::io::Path::mApplicationDirectory = savedDirectory;
    }

    // Starts `script` on the owner and watches it: false when either fails.
    bool startWatched(std::string const& script) { return start(script) && watch(); }
    bool start(std::string const& script)
    {
        bool started = false;
        hx::test::runOn(owner, [&] {
            child = std::make_unique<WatchedScript>(script);
            started = child->run() == hx::NoError;
        });
        return started;
    }
    bool watch()
    {
        bool watched = false;
        hx::test::runOn(owner, [&] {
            watched = child->watchEnd(
                [this] { ++(pthread_equal(pthread_self(), owner.getSystemId()) ? calls : callsElsewhere); });
        });
        return watched;
    }
    void onOwner(std::function<void()> const& body) { hx::test::runOn(owner, body); }
    long watcherPid()
    {
        long pid = -1;
        onOwner([&] { pid = child->processId(); });
        return pid;
    }
};

TEST_F(ChildEnd, TheOwnerIsToldOnceAndReapsTheChild)
{
    struct Case {
        char const* name;
        char const* script;
        bool killedByAnother;
        int exitCode; // -1: not looked at
    } const cases[] = {
        { "a child that ends by itself", "sleep 0.2; exit 3", false, 3 },
        { "a child that another kills", "exec sleep 30", true, -1 },
    };
    for (Case const& c : cases) {
        calls = 0;
        ASSERT_TRUE(startWatched(c.script)) << c.name;
        long const watcher = watcherPid();
        if (c.killedByAnother) {
            std::set<long> program;
            ASSERT_TRUE(hx::test::eventually([&] {
                return !(program = hx::test::descendantProcesses(watcher)).empty();
            })) << c.name;
            ::kill(pid_t(*program.begin()), SIGKILL);
        }
        ASSERT_TRUE(hx::test::eventually([&] { return calls.load() == 1; })) << c.name;
        EXPECT_EQ(callsElsewhere.load(), 0) << c.name;
        EXPECT_EQ(hx::test::processState(watcher), 'Z') << c.name << ": left for its owner to reap";
        hx::ErrorID reaped = hx::sl_WrongState;
        int32_t code = -1;
        onOwner([&] {
            reaped = child->wait(true);
            code = child->exitCode();
        });
        EXPECT_EQ(reaped, hx::NoError) << c.name;
        if (c.exitCode >= 0) {
            EXPECT_EQ(code, c.exitCode) << c.name;
        }
        EXPECT_EQ(hx::test::processState(watcher), 0) << c.name;
        EXPECT_EQ(calls.load(), 1) << c.name;
        EXPECT_EQ(hx::threading::child_end::watched(), 0u) << c.name;
    }
}

TEST_F(ChildEnd, ADroppedWatchCallsNothing)
{
    struct Case {
        char const* name;
        std::function<void(ChildEnd&)> drop;
    } const cases[] = {
        { "kill reaps the child", [](ChildEnd& t) { t.onOwner([&t] { t.child->kill(); }); } },
        { "the watch is stopped before the child ends",
            [](ChildEnd& t) {
                long const watcher = t.watcherPid();
                t.onOwner([&t] { t.child->stopWatchingEnd(); });
                ::kill(pid_t(watcher), SIGKILL);
                ASSERT_TRUE(hx::test::eventually([watcher] { return hx::test::processState(watcher) == 'Z'; }));
            } },
        { "the process object goes", [](ChildEnd& t) { t.onOwner([&t] { t.child.reset(); }); } },
    };
    for (Case const& c : cases) {
        calls = 0;
        ASSERT_TRUE(startWatched("exec sleep 30")) << c.name;
        c.drop(*this);
        EXPECT_EQ(hx::threading::child_end::watched(), 0u) << c.name;
        // Whatever the watching thread would have posted by now has run on the owner.
        hx::test::sleepMs(100);
        onOwner([] {});
        EXPECT_EQ(calls.load() + callsElsewhere.load(), 0) << c.name;
    }
}

TEST_F(ChildEnd, TheWatchingThreadSleepsWhileTheChildRunsAndGoesWithTheLastWatch)
{
    ASSERT_TRUE(startWatched("exec sleep 30"));
    long thread = 0;
    ASSERT_TRUE(hx::test::eventually([&] { return (thread = threadNamed("ChildEndWatch")) != 0; }));
    auto const switches = [thread] {
        return hx::test::contextSwitchesIn(hx::test::procFile("/proc/self/task/" + std::to_string(thread) + "/status"));
    };
    uint64_t const from = switches();
    // A span to count in, not a wait for anything.
    hx::test::sleepMs(1000);
    EXPECT_LE(switches() - from, 1u) << "the watching thread woke while the child ran";
    onOwner([this] { child->kill(); });
    EXPECT_TRUE(hx::test::eventually([] { return threadNamed("ChildEndWatch") == 0; }));
    EXPECT_EQ(calls.load(), 0);
}

// In a process of its own: the descriptor limit is the whole process's.
TEST_F(ChildEnd, WithoutADescriptorForAPidfdTheEndIsStillFound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const foundInSteps = [this] {
        // The watch's own descriptors are made with the first watch and kept.
        if (!startWatched("exit 0") || !hx::test::eventually([this] { return calls.load() == 1; }))
            return false;
        onOwner([this] { child->wait(true); });
        if (!start("sleep 0.3; exit 4"))
            return false;
        bool watched = false;
        {
            hx::test::DescriptorsUsedUp const usedUp;
            watched = watch();
        }
        bool const told = watched && hx::test::eventually([this] { return calls.load() == 2; });
        int32_t code = -1;
        onOwner([&] {
            child->wait(true);
            code = child->exitCode();
        });
        return told && code == 4 && callsElsewhere.load() == 0;
    };
    EXPECT_EXIT(std::_Exit(foundInSteps() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
