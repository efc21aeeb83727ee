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

#include "hx_test/ThreadRuleCases.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

using namespace hx;
using namespace hx::threading;
using hx::test::callFromIntruder;
using hx::test::ThreadRuleCase;
using hx::test::Worker;

namespace {

#ifndef NDEBUG

class IdleProcess : public ManagedProcessBase {
public:
    IdleProcess()
        : ManagedProcessBase(false, true)
    {
    }
    std::string executablePath() const override { return "/bin/true"; }
    ErrorID constructCall(CommandLineConstructor*) override { return NoError; }
};

// Each row makes the object on the calling thread, then uses it from an intruder.
std::vector<ThreadRuleCase> const cCases = {
    { "CompressState::initializeCompressionStates",
        [] {
            CompressState state;
            callFromIntruder([&] { state.initializeCompressionStates(6); });
        } },
    { "CompressState::deflate",
        [] {
            CompressState state;
            state.initializeCompressionStates(6);
            mem::MemoryAtomList buffer;
            callFromIntruder([&] { state.deflate(buffer); });
        } },
    { "CompressState::inflate",
        [] {
            CompressState state;
            state.initializeDecompressionStates(14);
            mem::MemoryAtomList buffer;
            callFromIntruder([&] { state.inflate(buffer, 0xFFFFFFFF); });
        } },
    { "CompressState::hasSufficientState",
        [] {
            CompressState state;
            BitArray clients(Point { 1, 1 });
            callFromIntruder([&] { state.hasSufficientState(clients); });
        } },
    { "CompressState::releaseCompressionStates",
        [] {
            CompressState state;
            callFromIntruder([&] { state.releaseCompressionStates(); });
        } },
    { "ManagedProcessBase::run",
        [] {
            IdleProcess process;
            callFromIntruder([&] { process.run(); });
        } },
    { "ManagedProcessBase::wait",
        [] {
            IdleProcess process;
            callFromIntruder([&] { process.wait(true); });
        } },
    { "ManagedProcessBase::kill",
        [] {
            IdleProcess process;
            callFromIntruder([&] { process.kill(); });
        } },
    { "ManagedProcessBase::writeToProcess",
        [] {
            IdleProcess process;
            callFromIntruder([&] { process.writeToProcess("x"); });
        } },
    { "ThreadObj wait",
        [] {
            Worker worker;
            callFromIntruder([&] { worker.WaitEx(0); });
        } },
    { "ThreadObj::Sleep",
        [] {
            Worker worker;
            callFromIntruder([&] { worker.Sleep(0); });
        } },
    { "ThreadObj::popNextFunc",
        [] {
            Worker worker;
            callFromIntruder([&] { worker.popNextFunc(); });
        } },
    { "ThreadObj::exec",
        [] {
            Worker worker;
            callFromIntruder([&] { worker.exec(ThreadObj::Task()); });
        } },
    { "MessageLoop::TriggerTasks",
        [] {
            MessageLoop loop;
            loop.AssignCurrentForeignThread();
            callFromIntruder([&] { loop.TriggerTasks(); });
        } },
    { "MessageLoop::Start",
        [] {
            MessageLoop loop;
            loop.AssignCurrentForeignThread();
            callFromIntruder([&] { loop.Start(); });
        } },
    { "InteractiveDesktop::switchToInputDesktop",
        [] {
            InteractiveDesktopLCI* mine = InteractiveDesktopLCI::gGetSingletonFoo(pthread_self());
            callFromIntruder([&] { mine->switchToInputDesktop(); });
        } },
    { "hx::time::OneShotTimer::stop",
        [] {
            Worker worker;
            hx::time::OneShotTimer timer;
            hx::test::runOn(worker, [&] {
                timer.start(
                    60000, [] {}, "bound");
            });
            callFromIntruder([&] { timer.stop(); });
        } },
    { "MainThreadOnly::entry", [] { callFromIntruder([] { HX_CHECK_MAIN_THREAD("MainThreadOnly::entry"); }); } },
    { "ReleaseManager",
        [] {
            InitializeManager(false, 0, nullptr);
            callFromIntruder([] { ReleaseManager(); });
        } },
};

HX_THREAD_RULE_TESTS(
    ThreadRuleEntry, CalledFromAnotherThreadEndsTheProcessNamingEntryAndThreads, cCases, hx::test::calledFromIntruder);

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
            callFromIntruder([&] { HX_CHECK_WRITE_LOCKED(rw, "Content::Paint"); });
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
    hx::test::expectRuleBreakEnds(GetParam().breakRule,
        std::string("Lock rule broken: Content::Paint called on thread .* without holding ") + GetParam().lock);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockRuleEntry, testing::ValuesIn(cLockCases),
    [](testing::TestParamInfo<LockCase> const& info) { return std::string(info.param.name); });

TEST(ThreadRule, TheBoundThreadIsNamedWhenTheLibraryKnowsIt)
{
    hx::test::expectRuleBreakEnds(
        [] {
            Worker worker;
            callFromIntruder([&] { worker.WaitEx(0); });
        },
        "belongs to thread 'worker' \\(\\$0x[0-9a-f]+\\)");
}

#endif

} // namespace
