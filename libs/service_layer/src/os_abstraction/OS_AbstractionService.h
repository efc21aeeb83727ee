// service::OS_AbstractionService: the one place through which the program asks the operating
// system about login sessions, desktops, rights, user and host names and the network hardware
// address, and through which it switches desktop effects and the wallpaper, locks the session,
// logs the user off, restarts the machine and injects Ctrl+Alt+Del. Operations of other systems
// (Aero, Windows sessions, group membership) keep their place and give fixed answers here.
//
// Desktop sets: bit value 1 is the login desktop (the login window), 2 the logged-on user's
// default desktop; 0 none, 3 both.
//
// Reference counted; no locks, almost no state: called on its users' threads. The callbacks of
// logOffUser, rebootComputer and injectCtrlAltDel run inside the call, before it returns; empty
// callbacks are skipped. Between onCreationDone and onShutdownBegin the service is the process's
// instance (tryInjectCtrlAltDel uses it).
#pragma once

#include "ErrorID.h"
#include "os_abstraction/SystemRecords.h"
#include "service/Service.h"
#include "threading/LogonSession.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace service {

using DesktopSet = uint32_t;

class OS_AbstractionService : public Service {
public:
    static constexpr char const* cServiceName = "OS_AbstractionService";

    ~OS_AbstractionService() override;

    // Makes this service the process's instance.
    void onCreationDone() override;
    // Disconnects its signal connections; the process has no instance any more.
    void onShutdownBegin() override;

    virtual std::vector<WindowsSessionInfo> currentWindowsSessions() = 0;
    // The caller's session when it has the console, else -1.
    virtual hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() = 0;
    virtual DesktopSet activeDesktopsOf(hx::threading::LOGON_SESSION_ID session) = 0;
    virtual std::string getCurrentProcessFileName() const = 0;
    virtual int64_t currentProcessId() = 0;
    virtual hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() = 0;
    virtual DesktopSet inputDesktopOfCurrentSession() = 0;
    virtual std::string userName() const = 0;
    // Cut at its first ".".
    virtual std::string hostName() const = 0;
    // Of the first interface that is not a loopback one; "" when there is none.
    virtual std::string macAddress() const = 0;
    virtual bool adminRightsAreActive() const = 0;
    virtual bool systemRightsAreActive() const = 0;
    virtual bool isGuestGroupMember() const = 0;
    virtual bool isAdminGroupMember() const = 0;
    virtual bool isService() const = 0;
    // Answers (user, exists, has root rights) where the system can tell.
    virtual void userExistsWithRootRights(
        SystemAccount const& account, std::function<void(std::string const&, bool, bool)> const& answer)
        = 0;
    virtual void disableEffects() = 0;
    virtual void enableEffects() = 0;
    virtual bool areEffectsEnabled() const = 0;
    virtual void disableWallpaper() = 0;
    virtual void enableWallpaper() = 0;
    virtual bool isWallpaperEnabled() const = 0;
    virtual void disableAero() = 0;
    virtual void enableAero() = 0;
    virtual bool isAeroEnabled() const = 0;
    // hx_UnknownOsError when the system refused.
    virtual hx::ErrorID lockSession() = 0;
    virtual hx::ErrorID logOffUser(
        std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure)
        = 0;
    virtual hx::ErrorID rebootComputer(std::string const& text, unsigned int number,
        std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure)
        = 0;
    virtual hx::ErrorID injectCtrlAltDel(
        std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure)
        = 0;

    // hx_NotInitialized without an instance, else the instance's injectCtrlAltDel.
    static hx::ErrorID tryInjectCtrlAltDel();
};

} // namespace service
