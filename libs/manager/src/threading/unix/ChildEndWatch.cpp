#include "threading/unix/ChildEndWatch.h"

#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/unix/Spawn.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hx::threading::child_end {

namespace {

// How often a child without a pidfd is looked at.
constexpr int cStepWithoutPidfdMs = 200;
// The epoll key of the wake-up descriptor; watches count from 1.
constexpr uint64_t cWakeKey = 0;

struct ChildWatch {
    pid_t pid;
    int fd; // the pidfd, -1 without one
    SmartPtr<ThreadInfo> owner;
    std::function<void()> ended;
    std::shared_ptr<std::atomic<bool>> wanted;
};

class ChildEndWatcher {
public:
    uint64_t add(pid_t pid, SmartPtr<ThreadInfo> const& owner, std::function<void()> ended)
    {
        int const fd = unix_tools::openExitDescriptor(pid);
        std::lock_guard<std::mutex> guard(mLock);
        if (!ensureDescriptors_locked()) {
            if (fd >= 0)
                ::close(fd);
            return 0;
        }
        uint64_t const id = mNextId++;
        if (fd >= 0) {
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.u64 = id;
            ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event);
        }
        mWatches[id] = { pid, fd, owner, std::move(ended), std::make_shared<std::atomic<bool>>(true) };
        if (!mRunning) {
            mRunning = true;
            std::thread([this] { run(); }).detach();
        } else {
            wake_locked();
        }
        return id;
    }

    void remove(uint64_t id)
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Fired already: its callback may be on its way to the owner, which must not run it now.
        if (auto const posted = mPosted.find(id); posted != mPosted.end()) {
            posted->second->store(false);
            mPosted.erase(posted);
        }
        auto const found = mWatches.find(id);
        if (found == mWatches.end())
            return;
        found->second.wanted->store(false);
        drop_locked(found);
        // A thread that steps for a child without a pidfd may now sleep on.
        wake_locked();
    }

    // The posted callback of watch `id` has reached its owner: whether it is still wanted.
    bool delivered(uint64_t id, std::atomic<bool>& wanted)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mPosted.erase(id);
        return wanted.exchange(false);
    }

    size_t count()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mWatches.size();
    }

private:
    using Watches = std::map<uint64_t, ChildWatch>;

    bool ensureDescriptors_locked()
    {
        if (mEpoll < 0)
            mEpoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (mWake < 0 && mEpoll >= 0) {
            mWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.u64 = cWakeKey;
            if (mWake >= 0)
                ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWake, &event);
        }
        return mEpoll >= 0 && mWake >= 0;
    }

    void wake_locked() const
    {
        uint64_t const one = 1;
        [[maybe_unused]] ssize_t const written = ::write(mWake, &one, sizeof one);
    }

    void drop_locked(Watches::iterator at)
    {
        if (at->second.fd >= 0) {
            ::epoll_ctl(mEpoll, EPOLL_CTL_DEL, at->second.fd, nullptr);
            ::close(at->second.fd);
        }
        mWatches.erase(at);
    }

    // The watch has fired: its callback goes to its owner, the watch goes.
    void fire_locked(Watches::iterator at, std::vector<std::pair<uint64_t, ChildWatch>>& fired)
    {
        fired.emplace_back(at->first, at->second);
        mPosted[at->first] = at->second.wanted;
        drop_locked(at);
    }

    static bool endedWithoutPidfd(pid_t pid)
    {
        siginfo_t info {};
        int const result = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        // Reaped already, or no child of ours: nothing will come of it any more either.
        return (result == 0 && info.si_pid == pid) || (result < 0 && errno == ECHILD);
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "ChildEndWatch");
        std::vector<std::pair<uint64_t, ChildWatch>> fired;
        epoll_event events[16];
        for (;;) {
            bool stepping = false;
            {
                std::lock_guard<std::mutex> guard(mLock);
                if (mWatches.empty()) {
                    mRunning = false;
                    return;
                }
                for (auto const& [id, watch] : mWatches)
                    stepping = stepping || watch.fd < 0;
            }
            int const ready = ::epoll_wait(mEpoll, events, int(std::size(events)), stepping ? cStepWithoutPidfdMs : -1);
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (int i = 0; i < ready; ++i) {
                    // epoll_event is packed: its key is copied out before it is bound to a reference.
                    uint64_t const key = events[i].data.u64;
                    if (key == cWakeKey) {
                        uint64_t count = 0;
                        [[maybe_unused]] ssize_t const got = ::read(mWake, &count, sizeof count);
                        continue;
                    }
                    // Dropped meanwhile, or fired by an earlier event of this batch.
                    auto const found = mWatches.find(key);
                    if (found != mWatches.end())
                        fire_locked(found, fired);
                }
                for (auto at = mWatches.begin(); at != mWatches.end();) {
                    auto const next = std::next(at);
                    if (at->second.fd < 0 && endedWithoutPidfd(at->second.pid))
                        fire_locked(at, fired);
                    at = next;
                }
            }
            for (auto& [id, watch] : fired) {
                std::shared_ptr<std::atomic<bool>> const wanted = watch.wanted;
                std::function<void()> const ended = std::move(watch.ended);
                post2thread(watch.owner, new delegate::FunctionTask([this, id = id, wanted, ended] {
                    if (delivered(id, *wanted))
                        ended();
                }));
            }
            fired.clear();
        }
    }

    std::mutex mLock;
    Watches mWatches; // under mLock
    // Fired watches whose callbacks are on their way; under mLock.
    std::map<uint64_t, std::shared_ptr<std::atomic<bool>>> mPosted;
    uint64_t mNextId = 1; // under mLock
    bool mRunning = false; // under mLock
    // Made once and kept: the thread comes and goes, the descriptors stay.
    int mEpoll = -1;
    int mWake = -1;
};

// Never destroyed: a detached watching thread may still be on its way out at the process's end.
ChildEndWatcher& watcher()
{
    static ChildEndWatcher* const instance = new ChildEndWatcher;
    return *instance;
}

} // namespace

uint64_t watch(pid_t pid, std::function<void()> ended)
{
    SmartPtr<ThreadInfo> const owner = currentThreadInfo();
    if (!owner || !ended)
        return 0;
    return watcher().add(pid, owner, std::move(ended));
}

void unwatch(uint64_t id)
{
    if (id != 0)
        watcher().remove(id);
}

size_t watched()
{
    return watcher().count();
}

} // namespace hx::threading::child_end
