// Every entry whose header names its thread ends the process, naming the entry and both threads,
// when it is called from another thread, and every lock check ends it when the caller lacks the lock
// (debug builds; Release compiles the checks out).
#include "deflate/CompressState.h"
#include "manager.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "policies/CallPolicy.h"
#include "threading/InteractiveDesktop.h"
#include "threading/Lockable.h"
#include "threading/MainThreadCheck.h"
#include "threading/MessageLoop.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/ThreadObj.h"
#include "threading/unix/ManagedProcessBase.h"
#include "time/OneShotTimer.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace hx;
using namespace hx::threading;
using hx::test::Worker;

namespace {

#ifndef NDEBUG

// Runs `call` on a thread of its own named "intruder" and waits for it.
void fromIntruder(std::function<void()> const& call)
{
    std::thread intruder([&] {
        pthread_setname_np(pthread_self(), "intruder");
        call();
    });
    intruder.join();
}

class IdleProcess : public ManagedProcessBase {
public:
    IdleProcess()
        : ManagedProcessBase(false, true)
    {
    }
    std::string executablePath() const override { return "/bin/true"; }
    ErrorID constructCall(CommandLineConstructor*) override { return NoError; }
};

struct Case {
    char const* unit;
    // Makes the object on the calling thread, then uses it from an intruder.
    std::function<void()> breakRule;
};

std::vector<Case> const cCases = {
    { "CompressState::initializeCompressionStates",
        [] {
            CompressState state;
            fromIntruder([&] { state.initializeCompressionStates(6); });
        } },
    { "CompressState::deflate",
        [] {
            CompressState state;
            state.initializeCompressionStates(6);
            mem::MemoryAtomList buffer;
            fromIntruder([&] { state.deflate(buffer); });
        } },
    { "CompressState::inflate",
        [] {
            CompressState state;
            state.initializeDecompressionStates(14);
            mem::MemoryAtomList buffer;
            fromIntruder([&] { state.inflate(buffer, 0xFFFFFFFF); });
        } },
    { "CompressState::hasSufficientState",
        [] {
            CompressState state;
            BitArray clients(Point { 1, 1 });
            fromIntruder([&] { state.hasSufficientState(clients); });
        } },
    { "CompressState::releaseCompressionStates",
        [] {
            CompressState state;
            fromIntruder([&] { state.releaseCompressionStates(); });
        } },
    { "ManagedProcessBase::run",
        [] {
            IdleProcess process;
            fromIntruder([&] { process.run(); });
        } },
    { "ManagedProcessBase::wait",
        [] {
            IdleProcess process;
            fromIntruder([&] { process.wait(true); });
        } },
    { "ManagedProcessBase::kill",
        [] {
            IdleProcess process;
            fromIntruder([&] { process.kill(); });
        } },
    { "ManagedProcessBase::writeToProcess",
        [] {
            IdleProcess process;
            fromIntruder([&] { process.writeToProcess("x"); });
        } },
    { "ThreadObj wait",
        [] {
            Worker worker;
            fromIntruder([&] { worker.WaitEx(0); });
        } },
    { "ThreadObj::Sleep",
        [] {
            Worker worker;
            fromIntruder([&] { worker.Sleep(0); });
        } },
    { "ThreadObj::popNextFunc",
        [] {
            Worker worker;
            fromIntruder([&] { worker.popNextFunc(); });
        } },
    { "ThreadObj::exec",
        [] {
            Worker worker;
            fromIntruder([&] { worker.exec(ThreadObj::Task()); });
        } },
    { "MessageLoop::TriggerTasks",
        [] {
            MessageLoop loop;
            loop.AssignCurrentForeignThread();
            fromIntruder([&] { loop.TriggerTasks(); });
        } },
    { "MessageLoop::Start",
        [] {
            MessageLoop loop;
            loop.AssignCurrentForeignThread();
            fromIntruder([&] { loop.Start(); });
        } },
    { "InteractiveDesktop::switchToInputDesktop",
        [] {
            InteractiveDesktopLCI* mine = InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
            fromIntruder([&] { mine->switchToInputDesktop(); });
        } },
    { "hx::time::OneShotTimer::stop",
        [] {
            Worker worker;
            hx::time::OneShotTimer timer;
            hx::test::runOn(worker, [&] {
                timer.start(
                    60000, [] {}, "bound");
            });
            fromIntruder([&] { timer.stop(); });
        } },
    { "MainThreadOnly::entry", [] { fromIntruder([] { HX_CHECK_MAIN_THREAD("MainThreadOnly::entry"); }); } },
    { "ReleaseManager",
        [] {
            InitializeManager(false, 0, nullptr);
            fromIntruder([] { ReleaseManager(); });
        } },
};

// One test per entry: each death test starts the binary again, seconds under the sanitizers.
class ThreadRuleEntry : public testing::TestWithParam<Case> { };

TEST_P(ThreadRuleEntry, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads)
{
    // The child re-runs the binary: the intruder threads would make a plain fork unsafe.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Case const& c = GetParam();
    EXPECT_DEATH(c.breakRule(),
        std::string("Thread rule broken: ") + c.unit + " called on thread 'intruder' .* but it belongs to thread");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ThreadRuleEntry, testing::ValuesIn(cCases), [](testing::TestParamInfo<Case> const& info) {
        std::string name;
        for (char const* c = info.param.unit; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

// One row per kind of lock check: what the caller holds, and what the message names.
struct LockCase {
    char const* name;
    std::function<void()> breakRule;
    char const* lock;
};

std::vector<LockCase> const cLockCases = {
    { "NoWriteLock",
        [] {
            ReaderWriterLockable rw;
            HX_CHECK_WRITE_LOCKED(rw, "Content::Paint");
        },
        "the write lock" },
    { "ReadLockWhereTheWriteLockIsNeeded",
        [] {
            ReaderWriterLockable rw;
            ScopedReadLock reading(&rw);
            HX_CHECK_WRITE_LOCKED(rw, "Content::Paint");
        },
        "the write lock" },
    { "WriteLockHeldByAnotherThread",
        [] {
            ReaderWriterLockable rw;
            ScopedWriteLock writing(&rw);
            fromIntruder([&] { HX_CHECK_WRITE_LOCKED(rw, "Content::Paint"); });
        },
        "the write lock" },
    { "NoLock",
        [] {
            Lockable lock;
            HX_CHECK_LOCKED(lock, "Content::Paint");
        },
        "the lock" },
};

class LockRuleEntry : public testing::TestWithParam<LockCase> { };

TEST_P(LockRuleEntry, CalledWithoutTheLockEndsTheProcessNamingEntryAndLock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LockCase const& c = GetParam();
    EXPECT_DEATH(
        c.breakRule(), std::string("Lock rule broken: Content::Paint called on thread .* without holding ") + c.lock);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockRuleEntry, testing::ValuesIn(cLockCases),
    [](testing::TestParamInfo<LockCase> const& info) { return std::string(info.param.name); });

TEST(ThreadRule, TheBoundThreadIsNamedWhenTheLibraryKnowsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        [] {
            Worker worker;
            fromIntruder([&] { worker.WaitEx(0); });
        }(),
        "belongs to thread 'worker' \\(\\$0x[0-9a-f]+\\)");
}

#endif

} // namespace
