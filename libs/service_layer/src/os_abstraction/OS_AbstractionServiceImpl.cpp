#include "os_abstraction/OS_AbstractionServiceImpl.h"

#include "FullLog.h"
#include "PlatformInfo.h"
#include "threading/LogonSession.h"
#include "threading/Thread.h"

#include <QNetworkInterface>

#include <filesystem>
#include <list>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace service {

namespace {

constexpr DesktopSet cLoginDesktop = 1;
constexpr DesktopSet cDefaultDesktop = 2;

std::string joined(std::vector<std::string> const& words)
{
    std::string text;
    for (std::string const& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The caller runs as the login window: in no session of its own, or in a greeter's.
bool callerIsLoginWindow(hx::threading::SessionProbe& probe)
{
    std::string const own = probe.callerSession();
    return own.empty() || probe.sessionClass(own) == "greeter";
}

// The callbacks run inside the call, as the callers expect.
hx::ErrorID answer(
    hx::ErrorID error, std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure)
{
    if (error != hx::NoError) {
        if (onFailure)
            onFailure(error);
    } else if (onSuccess) {
        onSuccess();
    }
    return error;
}

} // namespace

std::string firstHardwareAddress(std::vector<NetworkInterfaceInfo> const& interfaces)
{
    for (NetworkInterfaceInfo const& info : interfaces)
        if (!info.loopback)
            return info.hardwareAddress;
    return "";
}

std::vector<NetworkInterfaceInfo> systemNetworkInterfaces()
{
    std::vector<NetworkInterfaceInfo> interfaces;
    for (QNetworkInterface const& found : QNetworkInterface::allInterfaces())
        interfaces.push_back(
            { (found.flags() & QNetworkInterface::IsLoopBack) != 0, found.hardwareAddress().toLatin1().toStdString() });
    return interfaces;
}

bool isConsoleUser()
{
    hx::threading::SessionProbe& probe = hx::threading::sessionProbe();
    if (!probe.loginManagerRunning())
        return false;
    std::string const own = probe.callerSession();
    return !own.empty() && own == probe.activeSeatSession();
}

bool isConsoleUser(uint32_t uid)
{
    return hx::threading::consoleUser() == std::optional<uint32_t>(uid);
}

int32_t getCurrentSessionID()
{
    return hx::threading::getCurrentSessionId();
}

OS_AbstractionServiceImpl::OS_AbstractionServiceImpl(std::shared_ptr<LoginManagerRunner> runner)
    : mRunner(std::move(runner))
{
}

void OS_AbstractionServiceImpl::configure(OS_AbstractionService* service, tavolux::PrivilegeOfProcess privilege)
{
    if (auto* impl = dynamic_cast<OS_AbstractionServiceImpl*>(service))
        impl->mPrivilege = privilege;
}

std::vector<WindowsSessionInfo> OS_AbstractionServiceImpl::currentWindowsSessions()
{
    std::list<hx::threading::WindowsSessionInfo> sessions;
    hx::threading::getCurrentWindowsSessionList(sessions);
    std::vector<WindowsSessionInfo> converted;
    for (auto const& session : sessions)
        converted.emplace_back(session);
    return converted;
}

hx::threading::LOGON_SESSION_ID OS_AbstractionServiceImpl::currentConsoleWindowsSessionId()
{
    if (!isConsoleUser())
        return hx::threading::InvalidSessionId;
    return static_cast<hx::threading::LOGON_SESSION_ID>(hx::threading::getCurrentSessionId());
}

DesktopSet OS_AbstractionServiceImpl::activeDesktopsOf(hx::threading::LOGON_SESSION_ID session)
{
    int32_t const current = hx::threading::getCurrentSessionId();
    if (session != current || current < 0)
        return 0;
    hx::threading::SessionProbe& probe = hx::threading::sessionProbe();
    // Without logind the caller's session is an ordinary one: no login window can be told apart.
    if (probe.loginManagerRunning() && callerIsLoginWindow(probe))
        return hx::threading::isOnLoginWindow() ? cLoginDesktop : 0;
    return cLoginDesktop | cDefaultDesktop;
}

std::string OS_AbstractionServiceImpl::getCurrentProcessFileName() const
{
    // The restart with raised rights starts this very file again.
    std::error_code error;
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

int64_t OS_AbstractionServiceImpl::currentProcessId()
{
    return hx::threading::GetCurrentProcessID();
}

hx::threading::LOGON_SESSION_ID OS_AbstractionServiceImpl::currentProcessWindowsSessionId()
{
    return static_cast<hx::threading::LOGON_SESSION_ID>(hx::threading::getCurrentSessionId());
}

DesktopSet OS_AbstractionServiceImpl::inputDesktopOfCurrentSession()
{
    return cDefaultDesktop;
}

std::string OS_AbstractionServiceImpl::userName() const
{
    return hx::basic_service::GetUserName();
}

std::string OS_AbstractionServiceImpl::hostName() const
{
    return hx::basic_service::GetHostName();
}

std::string OS_AbstractionServiceImpl::macAddress() const
{
    return firstHardwareAddress(systemNetworkInterfaces());
}

bool OS_AbstractionServiceImpl::adminRightsAreActive() const
{
    return false;
}
bool OS_AbstractionServiceImpl::systemRightsAreActive() const
{
    return false;
}
bool OS_AbstractionServiceImpl::isGuestGroupMember() const
{
    return false;
}
bool OS_AbstractionServiceImpl::isAdminGroupMember() const
{
    return false;
}
bool OS_AbstractionServiceImpl::isService() const
{
    return mPrivilege == tavolux::STARTED_AS_SERVICE && ::geteuid() == 0;
}

void OS_AbstractionServiceImpl::userExistsWithRootRights(
    SystemAccount const&, std::function<void(std::string const&, bool, bool)> const&)
{
}

void OS_AbstractionServiceImpl::disableEffects()
{
}
void OS_AbstractionServiceImpl::enableEffects()
{
}
bool OS_AbstractionServiceImpl::areEffectsEnabled() const
{
    return false;
}

void OS_AbstractionServiceImpl::disableWallpaper()
{
    mWallpaperEnabled = false;
}
void OS_AbstractionServiceImpl::enableWallpaper()
{
    mWallpaperEnabled = true;
}
bool OS_AbstractionServiceImpl::isWallpaperEnabled() const
{
    return mWallpaperEnabled;
}

void OS_AbstractionServiceImpl::disableAero()
{
}
void OS_AbstractionServiceImpl::enableAero()
{
}
bool OS_AbstractionServiceImpl::isAeroEnabled() const
{
    return false;
}

std::string OS_AbstractionServiceImpl::actionSession() const
{
    hx::threading::SessionProbe& probe = hx::threading::sessionProbe();
    if (!probe.loginManagerRunning())
        return "";
    std::string const own = probe.callerSession();
    return own.empty() ? probe.activeSeatSession() : own;
}

hx::ErrorID OS_AbstractionServiceImpl::runAction(std::vector<std::string> const& command)
{
    int const status = mRunner ? mRunner->run(command) : -1;
    if (status == 0)
        return hx::NoError;
    HX_LOG(LogError) << joined(command) << " failed due to:" << status << std::endl;
    return hx::hx_UnknownOsError;
}

hx::ErrorID OS_AbstractionServiceImpl::lockSession()
{
    std::string const session = actionSession();
    if (session.empty()) {
        HX_LOG(LogError) << "lockSession failed due to: no login session of logind" << std::endl;
        return hx::hx_UnknownOsError;
    }
    return runAction(lockSessionCommand(session));
}

hx::ErrorID OS_AbstractionServiceImpl::logOffUser(
    std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure)
{
    std::string const session = actionSession();
    hx::ErrorID error = hx::hx_UnknownOsError;
    if (session.empty())
        HX_LOG(LogError) << "logOffUser failed due to: no login session of logind" << std::endl;
    else
        error = runAction(terminateSessionCommand(session));
    return answer(error, onSuccess, onFailure);
}

hx::ErrorID OS_AbstractionServiceImpl::rebootComputer(std::string const&, unsigned int,
    std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure)
{
    hx::ErrorID error = hx::hx_UnknownOsError;
    if (!hx::threading::sessionProbe().loginManagerRunning())
        HX_LOG(LogError) << "rebootComputer failed due to: logind does not run" << std::endl;
    else
        error = runAction(rebootCommand());
    return answer(error, onSuccess, onFailure);
}

hx::ErrorID OS_AbstractionServiceImpl::injectCtrlAltDel(
    std::function<void()> const&, std::function<void(hx::ErrorID)> const& onFailure)
{
    return answer(hx::vorna_NotImplemented, {}, onFailure);
}

} // namespace service
