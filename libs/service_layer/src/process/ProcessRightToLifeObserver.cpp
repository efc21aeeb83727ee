/*
 * Lets one instance per name, login session and start privilege run, and tells an instance when
 * one that outranks it is running. A start first takes its own lock file, then looks for the locks
 * of outranking privileges, and only then registers with a watcher that all observers of the
 * process share. The watcher polls the same lock files on a timer and posts the callback to the
 * thread that registered. Holder and looker never talk to each other: they meet only because both
 * build the same lock file name, so a change to the naming or the hash has to reach every process
 * at once.
 */
#include "process/ProcessRightToLifeObserver.h"

#include "delegate/Task.h"
#include "process/InstanceLockFiles.h"
#include "threading/Lockable.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace service {

namespace {

constexpr uint32_t cCheckPeriodMs = 350;
// Texts from this length on are replaced by their hash.
constexpr size_t cLongestPlainName = 31;

// Each byte is widened with its sign, so byte 0xE9 counts as 0xFFFFFFFFFFFFFFE9 whether or not
// plain char is signed, and all builds get the same name. Overflow wraps in 64 bits. The empty
// text gives 0; "A" (0x41) gives 0x9E3779B9 + 0x41 = 0x9E3779FA.
uint64_t nameHash(std::string const& text)
{
    uint64_t hash = 0;
    for (char c : text) {
        uint64_t const byte = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        hash ^= (hash << 6) + (hash >> 2) + byte + 0x9E3779B9u;
    }
    return hash;
}

// The privileges whose instances make a process of `privilege` quit; none for those that never give way.
std::vector<tavolux::PrivilegeOfProcess> outranking(tavolux::PrivilegeOfProcess privilege)
{
    std::vector<tavolux::PrivilegeOfProcess> ranks;
    for (int value = tavolux::STARTED_AS_SERVICE; value <= tavolux::UNDEFINED_PRIVILEGE_MODE; ++value) {
        auto const other = static_cast<tavolux::PrivilegeOfProcess>(value);
        // Asking with one privilege at a time works because evualateMustQuit is an "or" over
        // single privileges; a rule that needed two of them together would be missed here.
        if (ProcessRightToLifeObserver::evualateMustQuit({ other }, privilege))
            ranks.push_back(other);
    }
    return ranks;
}

// The process's one look for all its observers: every 350 ms on the layer timer's thread it looks
// once at the locks that outrank some observer, and posts each observer that must give way its
// callback, once, to the observer's thread. Observers that nothing outranks are not looked for.
class RightToLifeLooks {
public:
    // What a look needs to know of an observer, copied so that it never touches the observer
    // itself; the observer's address serves only as the map key. `alive` is shared with the
    // observer and outlives it.
    struct Watch {
        int32_t session;
        std::string name;
        tavolux::PrivilegeOfProcess privilege;
        SmartPtr<hx::threading::ThreadInfo> owner;
        std::shared_ptr<bool> alive;
        ProcessRightToLifeObserver::OnRightLost onRightLost;
    };

    // Adding an observer that is already watched replaces its watch. The first watch starts the
    // timer and later ones join it.
    void add(void const* observer, Watch watch)
    {
        if (outranking(watch.privilege).empty())
            return;
        hx::threading::ScopedLock guard(mLock);
        mWatches[observer] = std::move(watch);
        hx::time::LayerTimer& timer = hx::time::LayerTimer::get();
        // A layer timer released and made anew (tests) took the old entry with it.
        if (mTimer != hx::time::LayerTimer::INVALID_HANDLE && mTimerOf == &timer)
            return;
        mTimerOf = &timer;
        mTimer = timer.SetTimer(hx::time::LayerTimer::QP_NORMAL, 0, &RightToLifeLooks::onTimer, this,
            int(hx::time::LayerTimer::getTicksFromPeriodMs(cCheckPeriodMs)), &mLock, "RightToLife");
    }

    // Harmless for an observer that is not watched. A look may also empty the map but leaves the
    // timer running; the remove that follows from that observer ends it.
    void remove(void const* observer)
    {
        uint32_t ended = hx::time::LayerTimer::INVALID_HANDLE;
        hx::time::LayerTimer* endedOf = nullptr;
        {
            hx::threading::ScopedLock guard(mLock);
            mWatches.erase(observer);
            if (!mWatches.empty())
                return;
            // Taking the handle out under the lock lets an add that comes in between start a timer
            // of its own, and keeps two removes from killing the same one.
            std::swap(ended, mTimer);
            std::swap(endedOf, mTimerOf);
        }
        // Outside the lock: a running look holds it, and the kill waits for that look to end.
        if (ended != hx::time::LayerTimer::INVALID_HANDLE && endedOf == hx::time::LayerTimer::instance())
            endedOf->KillTimer(ended);
    }

private:
    static void onTimer(void* self, unsigned long const&) { static_cast<RightToLifeLooks*>(self)->look(); }

    // Called with the lock held (it is the timer's lock).
    void look()
    {
        using Key = std::tuple<int32_t, std::string>;
        // Grouped by session and name, so a lock that outranks several observers is looked for
        // once per look.
        std::map<Key, std::vector<tavolux::PrivilegeOfProcess>> wanted;
        for (auto const& [observer, watch] : mWatches) {
            auto& ranks = wanted[Key(watch.session, watch.name)];
            for (tavolux::PrivilegeOfProcess const rank : outranking(watch.privilege))
                if (std::find(ranks.begin(), ranks.end(), rank) == ranks.end())
                    ranks.push_back(rank);
        }
        std::map<Key, ProcessRightToLifeObserver::PrivilegeSet> running;
        for (auto const& [key, ranks] : wanted) {
            std::vector<std::string> files;
            for (tavolux::PrivilegeOfProcess const rank : ranks)
                files.push_back(specificSessionMutexName(std::get<0>(key), std::get<1>(key), rank));
            // The answers stand in the order of `ranks`. For a negative session nothing is looked
            // for, so the timer never reports to such an observer; the look at the start in
            // tryEnforceMyRightToLife is still made.
            std::vector<bool> const held
                = std::get<0>(key) >= 0 ? areInstanceLocksHeld(files) : std::vector<bool>(files.size(), false);
            for (size_t at = 0; at < ranks.size(); ++at)
                if (held[at])
                    running[key].insert(ranks[at]);
        }
        for (auto at = mWatches.begin(); at != mWatches.end();) {
            Watch const& watch = at->second;
            if (!ProcessRightToLifeObserver::evualateMustQuit(
                    running[Key(watch.session, watch.name)], watch.privilege)) {
                ++at;
                continue;
            }
            // Reported once: the observer is looked after no more.
            if (watch.onRightLost) {
                // Copies, because the watch is erased below, before the task may have run.
                std::shared_ptr<bool> const alive = watch.alive;
                ProcessRightToLifeObserver::OnRightLost const lost = watch.onRightLost;
                // The flag is tested when the task runs, not when it is posted, since the observer
                // may end in between. It is a plain bool without a lock, so the observer has to be
                // destroyed on the thread that registered it.
                hx::threading::post2thread(watch.owner, new hx::delegate::FunctionTask([alive, lost] {
                    if (*alive)
                        lost();
                }));
            }
            at = mWatches.erase(at);
        }
    }

    // Guards the map and both timer fields, and is handed to the timer as its lock, so a look
    // never runs during an add or an erase.
    hx::threading::Lockable mLock;
    std::map<void const*, Watch> mWatches;
    uint32_t mTimer = hx::time::LayerTimer::INVALID_HANDLE;
    hx::time::LayerTimer* mTimerOf = nullptr;
};

// Never destroyed: an observer may end after the statics.
RightToLifeLooks& rightToLifeLooks()
{
    static RightToLifeLooks* const looks = new RightToLifeLooks;
    return *looks;
}

} // namespace

// Up to 31 characters the text stays readable; from 32 on the decimal hash of the whole text
// replaces it. The privilege is part of what is hashed, so it still tells the names apart.
std::string currentSessionMutexName(std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    std::ostringstream text;
    text << name << "_" << privilege;
    std::string const plain = text.str();
    return plain.size() <= cLongestPlainName ? plain : std::to_string(nameHash(plain));
}

// The session is written unsigned: -1 becomes "Session\4294967295\...". A backslash is an ordinary
// character in a file name here, so this names one file in the lock folder, not a path of folders.
std::string specificSessionMutexName(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    return "Session\\" + std::to_string(static_cast<uint32_t>(session)) + "\\"
        + currentSessionMutexName(name, privilege);
}

bool isUsedMutex(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    // Without a login session (-1) an instance still takes its lock, under that number: a second
    // start that its lock refuses must find it there, or it ends without handing anything over.
    return isInstanceLockHeld(specificSessionMutexName(session, name, privilege));
}

ProcessRightToLifeObserver::ProcessRightToLifeObserver()
    : ProcessRightToLifeObserver(hx::threading::CurrentSessionId, std::string(), tavolux::UNDEFINED_PRIVILEGE_MODE)
{
}

// The session is translated once; the locks and looks of this observer keep using that number.
ProcessRightToLifeObserver::ProcessRightToLifeObserver(
    hx::threading::LOGON_SESSION_ID session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
    : mName(name)
    , mPrivilege(privilege)
    , mSession(hx::threading::translateSession(session))
{
}

// The flag is cleared first, so that a callback already posted does nothing. Removing the watch
// may wait for a running look. Closing the descriptor comes last and releases the lock, after
// which another instance can take it.
ProcessRightToLifeObserver::~ProcessRightToLifeObserver()
{
    *mAlive = false;
    disconnect_all();
    rightToLifeLooks().remove(this);
    if (mLock >= 0)
        ::close(mLock);
}

hx::ErrorID ProcessRightToLifeObserver::tryEnforceMyRightToLife(OnRightLost const& onRightLost)
{
    return tryEnforceMyRightToLife(mName, mPrivilege, onRightLost);
}

hx::ErrorID ProcessRightToLifeObserver::tryEnforceMyRightToLife(
    std::string const& name, tavolux::PrivilegeOfProcess privilege, OnRightLost const& onRightLost)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ProcessRightToLifeObserver");
    // Our lock comes before the look at the others, so that they can already see us while we
    // decide. Every failure to take it gives this one error; mLockUnusable tells a refused folder
    // or file from a running instance.
    if (tryCreateMutex(name, privilege) != hx::NoError)
        return hx::hx_ApplicationAlreadyRunning;
    // The lock is kept even when this refuses; it goes with the observer or when another lock
    // replaces it. An outranking instance that starts just after this look is found by the timer,
    // which looks at the state of the locks and not at changes.
    if (evualateMustQuit(runningInstances(mSession, name), privilege))
        return hx::hx_AccountRestriction;
    monitorOtherVornaProcesses(name, privilege, onRightLost);
    return hx::NoError;
}

hx::ErrorID ProcessRightToLifeObserver::hasRightToLife() const
{
    if (mLock < 0)
        return hx::hx_ApplicationAlreadyRunning;
    return evualateMustQuit(runningInstances(mSession, mName), mPrivilege) ? hx::hx_AccountRestriction : hx::NoError;
}

ProcessRightToLifeObserver::PrivilegeSet ProcessRightToLifeObserver::runningInstances(
    hx::threading::LOGON_SESSION_ID session) const
{
    return runningInstances(hx::threading::translateSession(session), mName);
}

// A callback that a look has already posted still runs after this; only the destructor holds it
// back.
void ProcessRightToLifeObserver::stopMonitoring()
{
    rightToLifeLooks().remove(this);
}

// Our own lock counts as well, so the set may contain the caller's privilege. That does no harm,
// as no privilege outranks itself.
ProcessRightToLifeObserver::PrivilegeSet ProcessRightToLifeObserver::runningInstances(
    int32_t session, std::string const& name)
{
    PrivilegeSet running;
    for (int value = tavolux::STARTED_AS_SERVICE; value <= tavolux::UNDEFINED_PRIVILEGE_MODE; ++value) {
        auto const privilege = static_cast<tavolux::PrivilegeOfProcess>(value);
        if (isUsedMutex(session, name, privilege))
            running.insert(privilege);
    }
    return running;
}

bool ProcessRightToLifeObserver::isProcessRunning(
    hx::threading::LOGON_SESSION_ID session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    return isUsedMutex(hx::threading::translateSession(session), name, privilege);
}

bool ProcessRightToLifeObserver::evualateMustQuit(
    int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    return evualateMustQuit(runningInstances(session, name), privilege);
}

// Instances started by the service yield only to SHUTDOWN_ALL_INSTANCES; those started by a user
// yield to that and to both service-started kinds. With STARTED_BY_SERVICE_AS_INTERACTIVE running,
// STARTED_BY_USER_AS_INTERACTIVE must quit, but not the other way round. No two privileges outrank
// each other, so two instances never both give way to one another.
bool ProcessRightToLifeObserver::evualateMustQuit(PrivilegeSet const& running, tavolux::PrivilegeOfProcess privilege)
{
    auto const runs = [&running](tavolux::PrivilegeOfProcess other) { return running.count(other) != 0; };
    switch (privilege) {
    case tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE:
    case tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE:
        return runs(tavolux::SHUTDOWN_ALL_INSTANCES);
    case tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE:
    case tavolux::STARTED_BY_USER_AS_INTERACTIVE:
        return runs(tavolux::SHUTDOWN_ALL_INSTANCES) || runs(tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE)
            || runs(tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
    default:
        return false;
    }
}

hx::ErrorID ProcessRightToLifeObserver::tryCreateMutex(std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    // Asking again for the name and privilege already held fails, because our own first descriptor
    // blocks the second; mLock then stays as it was.
    int const fd = holdInstanceLock(specificSessionMutexName(mSession, name, privilege), &mLockUnusable);
    if (fd < 0)
        return hx::hx_CouldNotCreateFile;
    // The earlier lock is let go only once the new one is held.
    if (mLock >= 0)
        ::close(mLock);
    mLock = fd;
    return hx::NoError;
}

void ProcessRightToLifeObserver::monitorOtherVornaProcesses(
    std::string const& name, tavolux::PrivilegeOfProcess privilege, OnRightLost const& onRightLost)
{
    // The calling thread becomes the one that gets the callback.
    rightToLifeLooks().add(
        this, { mSession, name, privilege, hx::threading::currentThreadInfo(), mAlive, onRightLost });
}

} // namespace service
