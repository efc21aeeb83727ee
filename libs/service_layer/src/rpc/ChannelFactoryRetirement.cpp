#include "rpc/ChannelFactoryRetirement.h"

#include "delegate/Task.h"
#include "threading/Post.h"

#include <condition_variable>
#include <cstdlib>
#include <list>
#include <thread>
#include <utility>
#include <vector>

namespace service::middleware {

namespace {

using RetirementClock = std::chrono::steady_clock;

struct RetiredFactory {
    std::shared_ptr<ClosingChannels> closing;
    std::unique_ptr<JSON_ChannelFactory> factory;
    SmartPtr<hx::threading::ThreadInfo> owner;
    RetirementClock::time_point deadline;
};

// The retired factories and the one thread that hands them on. Never destroyed. At exit, before
// the statics go that the factories' transport threads use, every factory still kept is waited for
// and released there: an owner thread no longer runs its queue then.
class FactoryRetirementQueue {
public:
    static FactoryRetirementQueue& instance()
    {
        static FactoryRetirementQueue* const queue = new FactoryRetirementQueue();
        return *queue;
    }

    // Registered with the thread's start, after the statics of the libraries: runs before they go.
    static void finishAtExit()
    {
        FactoryRetirementQueue& queue = instance();
        std::unique_lock<std::mutex> hold(queue.mLock);
        queue.mEnding = true;
        queue.mChange.notify_one();
        queue.mDrained.wait_for(hold, cExitBound, [&queue] { return queue.mWaiting.empty() && queue.mHandingOn == 0; });
    }

    void add(RetiredFactory retired)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mWaiting.push_back(std::move(retired));
        if (!mStarted) {
            mStarted = true;
            std::thread([this] { run(); }).detach();
            std::atexit(&FactoryRetirementQueue::finishAtExit);
        }
        mChange.notify_one();
    }

    void wake()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mChange.notify_one();
    }

    size_t waiting()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mWaiting.size() + mHandingOn;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold(mLock);
        while (true) {
            std::vector<RetiredFactory> due = takeDue();
            if (!due.empty()) {
                mHandingOn += due.size();
                bool const ending = mEnding;
                hold.unlock();
                for (RetiredFactory& retired : due)
                    handOn(std::move(retired), ending);
                hold.lock();
                mHandingOn -= due.size();
                if (mWaiting.empty() && mHandingOn == 0)
                    mDrained.notify_all();
                continue;
            }
            if (mWaiting.empty())
                mChange.wait(hold);
            else
                mChange.wait_until(hold, earliestDeadline());
        }
    }

    // Under mLock.
    std::vector<RetiredFactory> takeDue()
    {
        std::vector<RetiredFactory> due;
        auto const now = RetirementClock::now();
        for (auto it = mWaiting.begin(); it != mWaiting.end();) {
            if (it->closing->none() || it->deadline <= now) {
                due.push_back(std::move(*it));
                it = mWaiting.erase(it);
            } else {
                ++it;
            }
        }
        return due;
    }

    // Under mLock, with mWaiting not empty.
    RetirementClock::time_point earliestDeadline() const
    {
        RetirementClock::time_point earliest = mWaiting.front().deadline;
        for (RetiredFactory const& retired : mWaiting)
            earliest = std::min(earliest, retired.deadline);
        return earliest;
    }

    static void handOn(RetiredFactory retired, bool ending)
    {
        if (!retired.owner || ending) {
            retired.factory.reset();
            return;
        }
        // Released by the task when it runs, so never here once the owner took it.
        auto box = std::make_shared<std::unique_ptr<JSON_ChannelFactory>>(std::move(retired.factory));
        SmartPtr<hx::delegate::Foo_w_ArgsBase> release(new hx::delegate::FunctionTask([box] { box->reset(); }));
        if (!hx::threading::post2thread(retired.owner, release))
            box->reset();
    }

    // Longer than any factory waits for its closures.
    static constexpr std::chrono::seconds cExitBound { 10 };

    std::mutex mLock;
    std::condition_variable mChange;
    std::condition_variable mDrained;
    std::list<RetiredFactory> mWaiting; // under mLock
    size_t mHandingOn = 0; // under mLock
    bool mStarted = false; // under mLock
    bool mEnding = false; // under mLock
};

} // namespace

void ClosingChannels::opened()
{
    std::lock_guard<std::mutex> hold(mLock);
    ++mCount;
}

void ClosingChannels::ended()
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (--mCount > 0)
            return;
    }
    FactoryRetirementQueue::instance().wake();
}

bool ClosingChannels::none() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mCount <= 0;
}

void ChannelFactoryRetirement::retire(std::shared_ptr<ClosingChannels> closing,
    std::unique_ptr<JSON_ChannelFactory> factory, SmartPtr<hx::threading::ThreadInfo> owner,
    std::chrono::milliseconds limit)
{
    FactoryRetirementQueue::instance().add(
        { std::move(closing), std::move(factory), std::move(owner), RetirementClock::now() + limit });
}

size_t ChannelFactoryRetirement::waiting()
{
    return FactoryRetirementQueue::instance().waiting();
}

} // namespace service::middleware
