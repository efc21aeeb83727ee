// service::ProcessRightToLifeObserver: whether this process may keep running in its login session.
// Each process of the product holds an exclusive lock on a lock file named by session, instance
// name and start privilege; a second process with the same three is refused, and a fixed ranking
// of the privileges decides which of two processes with the same name has to give way. Once its
// lock is held the observer is looked after every 350 ms and calls its owner back, once, when a
// process of higher rank appears. One look serves all the observers of a process: it runs on the
// layer timer's thread, opens each lock folder once and looks only at the locks that outrank some
// observer, so an observer that nothing outranks (the root service's) costs no look at all.
//
// Root's processes keep their lock files in a root-owned folder below /run that every account reads,
// any other account in its own runtime folder; a user's process sees root's locks and its own, so
// it gives way to root's higher-ranking instances (InstanceLockFiles.h). A lock ends when its
// descriptor is closed or the process ends; the file stays.
//
// An observer belongs to the thread that creates it (a thread object): the constructor,
// tryEnforceMyRightToLife and the callback run there; the periodic look runs on the layer timer's
// thread and posts the callback. The statics run on any thread.
#pragma once

#include "ErrorID.h"
#include "StartVocabulary.h"
#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "threading/LogonSession.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace service {

class ProcessRightToLifeObserver : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using OnRightLost = std::function<void()>;
    using PrivilegeSet = std::set<tavolux::PrivilegeOfProcess>;

    ProcessRightToLifeObserver();
    ProcessRightToLifeObserver(
        hx::threading::LOGON_SESSION_ID session, std::string const& name, tavolux::PrivilegeOfProcess privilege);
    ProcessRightToLifeObserver(ProcessRightToLifeObserver const&) = delete;
    ProcessRightToLifeObserver& operator=(ProcessRightToLifeObserver const&) = delete;
    // Stops watching and releases the lock; the lock file stays.
    ~ProcessRightToLifeObserver() override;

    // Takes the lock and starts watching: 0, hx_ApplicationAlreadyRunning (the lock is taken or
    // cannot be made) or hx_AccountRestriction (a higher-ranking process runs; the lock stays held).
    hx::ErrorID tryEnforceMyRightToLife(OnRightLost const& onRightLost);
    // The same with another name and privilege; the fields stay as they are.
    hx::ErrorID tryEnforceMyRightToLife(
        std::string const& name, tavolux::PrivilegeOfProcess privilege, OnRightLost const& onRightLost);

    // hx_ApplicationAlreadyRunning without a lock, hx_AccountRestriction when a higher-ranking
    // process runs now, else 0.
    hx::ErrorID hasRightToLife() const;
    // True when the last take of the lock failed because its folder or file cannot be made or is
    // refused (instanceLockFolder), not because another instance holds it: no instance may then
    // be running, and a start that hands over to one reports success where it failed.
    bool lockUnusable() const { return mLockUnusable; }
    PrivilegeSet runningInstances(hx::threading::LOGON_SESSION_ID session) const;
    tavolux::PrivilegeOfProcess privilege() const { return mPrivilege; }
    void stopMonitoring();

    // The privileges whose lock for (session, name) some process holds, in ascending order.
    static PrivilegeSet runningInstances(int32_t session, std::string const& name);
    static bool isProcessRunning(
        hx::threading::LOGON_SESSION_ID session, std::string const& name, tavolux::PrivilegeOfProcess privilege);
    static bool evualateMustQuit(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege);
    static bool evualateMustQuit(PrivilegeSet const& running, tavolux::PrivilegeOfProcess privilege);

private:
    hx::ErrorID tryCreateMutex(std::string const& name, tavolux::PrivilegeOfProcess privilege);
    void monitorOtherVornaProcesses(
        std::string const& name, tavolux::PrivilegeOfProcess privilege, OnRightLost const& onRightLost);

    int mLock = -1;
    bool mLockUnusable = false;
    std::string mName;
    tavolux::PrivilegeOfProcess mPrivilege = tavolux::UNDEFINED_PRIVILEGE_MODE;
    int32_t mSession = 0;
    // A callback already posted finds it false once the observer is gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// "<name>_<privilege's name>", replaced by the decimal digits of its hash from 32 bytes on.
std::string currentSessionMutexName(std::string const& name, tavolux::PrivilegeOfProcess privilege);
// "Session\<session as unsigned 32-bit>\<currentSessionMutexName>": one file name, backslashes included.
std::string specificSessionMutexName(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege);
// Whether some process (this one through another descriptor included) holds that lock.
bool isUsedMutex(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege);

} // namespace service
