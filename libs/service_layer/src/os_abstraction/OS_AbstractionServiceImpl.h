// service::OS_AbstractionServiceImpl: the OS abstraction of this system. Session and console
// answers come from logind where it runs (through hx::threading's session probe); where it does
// not (containers, CI) the answers are fixed: no console session, and the session actions fail
// with hx_UnknownOsError without running anything. Locking, logging off and restarting run
// logind's tools through an injectable runner (os_abstraction/LoginManager.h). Windows-only
// operations answer fixed values. Owned like every service; called on its users' threads.
#pragma once

#include "StartVocabulary.h"
#include "os_abstraction/LoginManager.h"
#include "os_abstraction/OS_AbstractionService.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

// One network interface as the hardware-address rule sees it.
struct NetworkInterfaceInfo {
    bool loopback = false;
    std::string hardwareAddress;
};

// The address of the first interface that is not a loopback one, even when it is empty; "" when
// there is none.
std::string firstHardwareAddress(std::vector<NetworkInterfaceInfo> const& interfaces);
// The system's interfaces in its own order.
std::vector<NetworkInterfaceInfo> systemNetworkInterfaces();

// Whether the caller's login session has the console (seat0's active session).
bool isConsoleUser();
// Whether `uid` is the console's user (hx::threading::consoleUser): the owner of seat0's active
// session, never a login window's; where logind does not run, the one HX_CONSOLE_UID names. Every
// root-side check of a caller at the console asks this.
bool isConsoleUser(uint32_t uid);
// The caller's session number; 0 while the login window has the screen, -1 on failure.
int32_t getCurrentSessionID();

class OS_AbstractionServiceImpl : public OS_AbstractionService {
public:
    explicit OS_AbstractionServiceImpl(std::shared_ptr<LoginManagerRunner> runner = systemLoginManagerRunner());

    // Configuration hook: keeps the process privilege.
    static void configure(OS_AbstractionService* service, tavolux::PrivilegeOfProcess privilege);

    std::vector<WindowsSessionInfo> currentWindowsSessions() override;
    hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() override;
    DesktopSet activeDesktopsOf(hx::threading::LOGON_SESSION_ID session) override;
    // The path of this process's executable; empty when the system does not tell it.
    std::string getCurrentProcessFileName() const override;
    int64_t currentProcessId() override;
    hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() override;
    DesktopSet inputDesktopOfCurrentSession() override;
    std::string userName() const override;
    std::string hostName() const override;
    std::string macAddress() const override;
    bool adminRightsAreActive() const override;
    bool systemRightsAreActive() const override;
    bool isGuestGroupMember() const override;
    bool isAdminGroupMember() const override;
    // The root service: privilege 0, run as root.
    bool isService() const override;
    // Never answers on this system.
    void userExistsWithRootRights(
        SystemAccount const& account, std::function<void(std::string const&, bool, bool)> const& answer) override;
    void disableEffects() override;
    void enableEffects() override;
    bool areEffectsEnabled() const override;
    // Remembers the request only; the desktop is not touched.
    void disableWallpaper() override;
    void enableWallpaper() override;
    bool isWallpaperEnabled() const override;
    void disableAero() override;
    void enableAero() override;
    bool isAeroEnabled() const override;
    hx::ErrorID lockSession() override;
    hx::ErrorID logOffUser(
        std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure) override;
    // The text and the number are not used on this system.
    hx::ErrorID rebootComputer(std::string const& text, unsigned int number, std::function<void()> const& onSuccess,
        std::function<void(hx::ErrorID)> const& onFailure) override;
    // vorna_NotImplemented, also through onFailure.
    hx::ErrorID injectCtrlAltDel(
        std::function<void()> const& onSuccess, std::function<void(hx::ErrorID)> const& onFailure) override;

    tavolux::PrivilegeOfProcess privilege() const { return mPrivilege; }

private:
    // NoError when the command ran and succeeded; otherwise logs and answers hx_UnknownOsError.
    hx::ErrorID runAction(std::vector<std::string> const& command);
    // The logind session the actions apply to: the caller's, else the console's; empty when
    // logind does not run or there is none.
    std::string actionSession() const;

    tavolux::PrivilegeOfProcess mPrivilege = tavolux::UNDEFINED_PRIVILEGE_MODE;
    // The wallpaper shows until somebody asks otherwise.
    bool mWallpaperEnabled = true;
    std::shared_ptr<LoginManagerRunner> mRunner;
};

} // namespace service
