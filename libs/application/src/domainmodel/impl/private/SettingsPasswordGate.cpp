/*
 * Keeps a queue, a wrong-try count and an earliest next time for each user, and moves each queue
 * on one try at a time. check() queues a try, answerDue() either sets the timer or sends the front
 * try to the thread pool, and onDigest() takes the result back on the home thread, reports it and
 * calls answerDue() again. The map is touched on the home thread only, so it needs no lock.
 */
#include "domainmodel/impl/private/SettingsPasswordGate.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "security/SettingsPassword.h"
#include "str_utils.h"
#include "threading/Post.h"
#include "threading/ThreadPool.h"

#include <algorithm>
#include <utility>

namespace application::dm {

SettingsPasswordGate::SettingsPasswordGate(SmartPtr<RemoteHostSettings> const& store, uint32_t firstWaitMs)
    : mStore(store)
    , mFirstWaitMs(firstWaitMs)
    , mHome(hx::threading::currentThreadInfo())
{
}

SettingsPasswordGate::~SettingsPasswordGate() = default;

void SettingsPasswordGate::check(
    uint32_t uid, std::string const& password, Verdict const& verdict, std::function<void()> const& refused)
{
    checkThread("SettingsPasswordGate::check");
    Caller& caller = mCallers[uid];
    // The try being digested has already left the queue, so a user can have one under way and
    // cMaxWaitingTries more behind it.
    if (caller.waiting.size() >= cMaxWaitingTries) {
        HX_LOG(LogError) << "[RemoteHostSettings] refused user " << uid
                         << " a settings password try: too many are waiting" << std::endl;
        hx::threading::post2current(new hx::delegate::FunctionTask(refused));
        return;
    }
    caller.waiting.push_back({ password, verdict });
    if (!caller.timer.isPending())
        answerDue(uid);
}

void SettingsPasswordGate::answerDue(uint32_t uid)
{
    Caller& caller = mCallers[uid];
    // While a digest runs, new tries just stay queued; onDigest() picks them up.
    if (caller.digestUnderWay || caller.waiting.empty())
        return;
    Clock::time_point const now = Clock::now();
    if (now < caller.notBefore) {
        // Rounded up, since a timer cut to whole milliseconds could fire just before notBefore and
        // have to be set again.
        auto const wait = std::chrono::ceil<std::chrono::milliseconds>(caller.notBefore - now);
        std::weak_ptr<SettingsPasswordGate> const self = weak_from_this();
        caller.timer.start(
            uint32_t(wait.count()),
            [self, uid] {
                if (auto gate = self.lock())
                    gate->answerDue(uid);
            },
            "settings password wait");
        return;
    }
    Try next = std::move(caller.waiting.front());
    caller.waiting.pop_front();
    caller.digestUnderWay = true;
    std::weak_ptr<SettingsPasswordGate> const self = weak_from_this();
    SmartPtr<hx::threading::ThreadInfo> const home = mHome;
    // Read here because the store belongs to this thread; the pool task gets its own copy. The
    // hash is the one stored when the try's turn comes, not when it was queued.
    auto const stored
        = std::make_shared<std::string>(mStore->valueAsString(RemoteHostSettings::cSettingsPasswordKey, ""));
    auto const given = std::make_shared<std::string>(std::move(next.password));
    Verdict const verdict = std::move(next.verdict);
    // The verdict travels on to the service's thread and is let go there, with what it holds.
    hx::threading::post2pool(new hx::delegate::FunctionTask([self, home, uid, stored, given, verdict]() mutable {
        bool const matches = ::service::SettingsPassword::matches(*stored, *given);
        std::str_wipe(*given);
        hx::threading::post2thread(
            home, new hx::delegate::FunctionTask([self, uid, matches, verdict = std::move(verdict)] {
                if (auto gate = self.lock())
                    gate->onDigest(uid, matches, verdict);
            }));
    }));
}

void SettingsPasswordGate::onDigest(uint32_t uid, bool matches, Verdict const& verdict)
{
    checkThread("SettingsPasswordGate::onDigest");
    Caller& caller = mCallers[uid];
    caller.digestUnderWay = false;
    if (matches) {
        caller.wrongTries = 0;
    } else {
        // Uses the count before this try: with a first wait of 1000 ms the waits are 1000, 2000,
        // 4000, 8000, 16000, then 32000 cut to 30000. Capping the shift at 5 keeps it valid
        // however long the row of wrong tries grows.
        uint32_t const waitMs
            = std::min<uint64_t>(uint64_t(mFirstWaitMs) << std::min<uint32_t>(caller.wrongTries, 5), cLongestWaitMs);
        ++caller.wrongTries;
        caller.notBefore = Clock::now() + std::chrono::milliseconds(waitMs);
        HX_LOG(LogError) << "[RemoteHostSettings] user " << uid << " gave a wrong settings password ("
                         << caller.wrongTries << " in a row); the next try waits " << waitMs << " ms" << std::endl;
    }
    verdict(matches);
    // Without this, tries queued during the digest would stay there until the user's next check().
    answerDue(uid);
}

} // namespace application::dm
