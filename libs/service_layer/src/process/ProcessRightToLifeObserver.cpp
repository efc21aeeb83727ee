#include "process/ProcessRightToLifeObserver.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "time/PeriodicTimer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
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

std::string lockFileName(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    std::string const folder = rightToLifeLockFolder();
    return folder.empty() ? std::string() : folder + "/" + specificSessionMutexName(session, name, privilege);
}

bool ownsPrivateFolder(std::string const& folder)
{
    struct stat status { };
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0;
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

std::string rightToLifeLockFolder()
{
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return runtime;
    std::string const uid = std::to_string(::geteuid());
    std::string const userRuntime = "/run/user/" + uid;
    struct stat status { };
    if (::stat(userRuntime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid())
        return userRuntime;
    // No runtime folder (containers, CI): a private one of our own. One made by another user, a
    // link, or one others may enter is not used.
    std::string const own = "/tmp/tvx-runtime-" + uid;
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        HX_LOG(LogError) << "cannot make the lock folder " << own << ", errno " << errno << std::endl;
        return {};
    }
    if (!ownsPrivateFolder(own)) {
        HX_LOG(LogError) << "the lock folder " << own << " is not a private folder of ours" << std::endl;
        return {};
    }
    return own;
}

bool isUsedMutex(int32_t session, std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    if (session < 0)
        return false;
    std::string const file = lockFileName(session, name, privilege);
    if (file.empty())
        return false;
    int const fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const used = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!used)
        ::flock(fd, LOCK_UN | LOCK_NB);
    ::close(fd);
    return used;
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

// Owner only: a lock file that others could open would let them hold our lock and keep us from
// starting.
hx::ErrorID ProcessRightToLifeObserver::tryCreateMutex(std::string const& name, tavolux::PrivilegeOfProcess privilege)
{
    std::string const file = lockFileName(mSession, name, privilege);
    if (file.empty())
        return hx::hx_CouldNotCreateFile;
    int const fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return hx::hx_CouldNotCreateFile;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return hx::hx_CouldNotCreateFile;
    }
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
