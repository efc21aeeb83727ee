#include "process/ProcessRightToLifeObserver.h"

#include "delegate/Task.h"
#include "process/InstanceLockFiles.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "time/PeriodicTimer.h"

#include <sstream>
#include <unistd.h>

namespace service {

namespace {

constexpr uint32_t cCheckPeriodMs = 350;
// Texts from this length on are replaced by their hash.
constexpr size_t cLongestPlainName = 31;

uint64_t nameHash(std::string const& text)
{
    uint64_t hash = 0;
    for (char c : text) {
        uint64_t const byte = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        hash ^= (hash << 6) + (hash >> 2) + byte + 0x9E3779B9u;
    }
    return hash;
}

SmartPtr<hx::delegate::Foo_w_ArgsBase> taskOf(std::function<void()> body)
{
    return new hx::delegate::FunctorBox<std::function<void()>>(std::move(body), hx::threading::currentThreadInfo());
}

} // namespace

std::string currentSessionMutexName(std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    std::ostringstream text;
    text << name << "_" << privilege;
    std::string const plain = text.str();
    return plain.size() <= cLongestPlainName ? plain : std::to_string(nameHash(plain));
}

std::string specificSessionMutexName(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    return "Session\\" + std::to_string(static_cast<uint32_t>(session)) + "\\"
        + currentSessionMutexName(name, privilege);
}

bool isUsedMutex(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    return session >= 0 && isInstanceLockHeld(specificSessionMutexName(session, name, privilege));
}

ProcessRightToLifeObserver::ProcessRightToLifeObserver()
    : ProcessRightToLifeObserver(hx::threading::CurrentSessionId, std::string(), tavolux::UNDEFINED_PRIVILEGE_MODE)
{
}

ProcessRightToLifeObserver::ProcessRightToLifeObserver(
    hx::threading::LOGON_SESSION_ID session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
    : mName(name)
    , mPrivilege(privilege)
    , mTimer(std::make_unique<hx::time::PeriodicTimer>())
    , mSession(hx::threading::translateSession(session))
{
}

ProcessRightToLifeObserver::~ProcessRightToLifeObserver()
{
    *mAlive = false;
    disconnect_all();
    mTimer->stopTimer();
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
    if (tryCreateMutex(name, privilege) != hx::NoError)
        return hx::hx_ApplicationAlreadyRunning;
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

void ProcessRightToLifeObserver::stopMonitoring()
{
    mTimer->stopTimer();
}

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
    int const fd = holdInstanceLock(specificSessionMutexName(mSession, name, privilege));
    if (fd < 0)
        return hx::hx_CouldNotCreateFile;
    if (mLock >= 0)
        ::close(mLock);
    mLock = fd;
    return hx::NoError;
}

void ProcessRightToLifeObserver::monitorOtherVornaProcesses(
    std::string const& name, tavolux::PrivilegeOfProcess privilege, OnRightLost const& onRightLost)
{
    std::shared_ptr<bool> const alive = mAlive;
    mTimer->start(taskOf([this, alive, name, privilege, onRightLost] {
        if (*alive)
            verifyRightToLife(name, privilege, onRightLost);
    }),
        cCheckPeriodMs, "RightToLife", hx::time::LayerTimer::QP_NORMAL);
}

void ProcessRightToLifeObserver::verifyRightToLife(
    std::string const& name, tavolux::PrivilegeOfProcess privilege, OnRightLost const& onRightLost)
{
    // A check posted before the timer stopped may still arrive: the loss is reported once.
    if (!mTimer->isRunning() || !evualateMustQuit(runningInstances(mSession, name), privilege))
        return;
    mTimer->stopTimer();
    if (onRightLost)
        hx::threading::post2current(taskOf(onRightLost));
}

} // namespace service
