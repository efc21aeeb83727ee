// application::dm::WindowsSessionResource: the resource of one login session, a distributed object
// that each program publishes for its own login session and others find by its address. It names
// the session's screen, clipboard, remote-control, pointer and file-transfer services as local and
// server URL pairs, the session facts, and answers seven remote functions on that session.
//
// WindowsSessionResourceImpl serves as the own object (it fills itself from the VNC server, SFTP
// server and OS abstraction services) and as a copy (filled only from its owner's message). The
// remote functions answer only the controller of the session in which a user of this computer
// presents; every other caller gets hx_AccessDenied.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DistributedDO.h"
#include "domainmodel/UrlValues.h"

#include "Reflection.h"
#include "os_abstraction/SystemRecords.h"
#include "rpc/ArgCoding.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace service {
class ExecuteService;
class OS_AbstractionService;
class SFTP_ServerService;
class VncServerService;
} // namespace service

namespace hx::mem {
class MemoryAtomList;
}

namespace application::dm {

// The program "runAs" starts. On the wire nine values in a row: executable, arguments, reserved
// text, elevation, the account's user, domain and password (in clear, as the peer sends it), the
// login session and the creation flags.
struct ExecutableOptions {
    std::string executable;
    std::string arguments;
    std::string reservedText;
    hx::threading::VISTA_ELEVATION_TYPE elevationType = hx::threading::VISTA_ELEVATION_TYPE(1);
    ::service::SystemAccount account;
    hx::threading::LOGON_SESSION_ID logonSession = hx::threading::CurrentSessionId;
    hx::threading::APPLICATION_CREATION_FLAGS creationFlags = hx::threading::APPLICATION_CREATION_FLAGS(1);

    void serialize(sl::Message& message) const;
    static ExecutableOptions deserialize(sl::Message& message);
};

class WindowsSessionResource : public DistributedDO {
public:
    using OnResult = DistributedDO::OnResult;
    using OnFailure = DistributedDO::OnFailure;

    static std::string type() { return "WindowsSessionResource"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.3"; }

    // Registers the seven remote functions.
    void onCreationDone() override;
    // Cuts every slot connection before and after the base's shutdown.
    void onShutdownBegin() override;

    // The remote functions; `caller` is the home of the calling process.
    virtual void runAs(std::string const& caller, ExecutableOptions const& options, uint32_t waitMs,
        OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void reboot(std::string const& caller, std::string const& text, uint32_t number, OnResult const& onSuccess,
        OnFailure const& onFailure)
        = 0;
    virtual void logoff(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) = 0;
    virtual void ctrlAltDel(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) = 0;
    virtual void enableRKF_afterReboot(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void enableRKF_forConsole(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void gatherSystemInformation(
        std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
        = 0;

    // This program's file logging, whichever object is asked.
    virtual void enableLog() = 0;
    virtual void disableLog() = 0;
    virtual bool isLoggingActive() = 0;
    virtual std::string currentLoggingDirectory() const = 0;

    virtual bool hasAdminPrivileges() const = 0;
    virtual bool hasSystemPrivileges() const = 0;
    virtual std::string desktopDirectory() const = 0;
    virtual std::string currentLogonName() const = 0;
    virtual hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const = 0;
    virtual long ownProcessId() const = 0;
    virtual LocalAndServerUrl systemClipboardUrl() const = 0;
    // The empty pair unless the stored one is a valid address.
    virtual LocalAndServerUrl appSharingUrl() const = 0;
    virtual LocalAndServerUrl remoteControlUrl() const = 0;
    virtual LocalAndServerUrl pointerMouseUrl() const = 0;
    virtual Url_w_SSH_Auth sftpServerUrl() const = 0;
    virtual LocalAndServerUrl rdpUrl() const = 0;
    virtual LocalAndServerUrl vncUrl() const = 0;
};

class WindowsSessionResourceImpl : public WindowsSessionResource {
public:
    ~WindowsSessionResourceImpl() override;

    // An own object binds its services and takes over their addresses and the session facts.
    void onCreationDone() override;
    // Ends the pending system-information requests and leaves the services.
    void onShutdownBegin() override;

    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;
    DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version) override;

    void runAs(std::string const& caller, ExecutableOptions const& options, uint32_t waitMs, OnResult const& onSuccess,
        OnFailure const& onFailure) override;
    void reboot(std::string const& caller, std::string const& text, uint32_t number, OnResult const& onSuccess,
        OnFailure const& onFailure) override;
    void logoff(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void ctrlAltDel(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void enableRKF_afterReboot(
        std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void enableRKF_forConsole(
        std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) override;
    void gatherSystemInformation(
        std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure) override;

    void enableLog() override;
    void disableLog() override;
    bool isLoggingActive() override;
    std::string currentLoggingDirectory() const override;

    bool hasAdminPrivileges() const override { return mHasAdminPrivileges; }
    bool hasSystemPrivileges() const override { return mHasSystemPrivileges; }
    std::string desktopDirectory() const override { return mDesktopDirectory; }
    std::string currentLogonName() const override { return mCurrentLogonName; }
    hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override { return mOwnSessionId; }
    long ownProcessId() const override { return mOwnProcessId; }
    LocalAndServerUrl systemClipboardUrl() const override { return mSystemClipboardUrl; }
    LocalAndServerUrl appSharingUrl() const override;
    LocalAndServerUrl remoteControlUrl() const override { return mRemoteControlUrl; }
    LocalAndServerUrl pointerMouseUrl() const override { return mPointerMouseUrl; }
    Url_w_SSH_Auth sftpServerUrl() const override { return mSftpServerUrl; }
    LocalAndServerUrl rdpUrl() const override { return mRdpUrl; }
    LocalAndServerUrl vncUrl() const override { return mVncUrl; }

    // Store the value; a different one is announced.
    void ownWindowsSessionId(hx::threading::LOGON_SESSION_ID id);
    void ownProcessId(long id);

    // The system-information requests still waiting for their answer.
    size_t runningSysInfoGatherers() const { return mSysInfoGatherers.size(); }

private:
    // Anyone but the controller of the session in which a user of this computer presents: logged,
    // and hx_AccessDenied posted to `onFailure`.
    bool refusesCaller(std::string const& caller, char const* function, OnFailure const& onFailure) const;
    bool withinConsoleSession() const;
    SmartPtr<hx::threading::ThreadInfo> ownThread() const;
    SmartPtr<::service::ExecuteService> executeService() const;

    void onVncServiceChanged();
    void onSFTPServiceChanged();
    void bindOsAbstractionService();
    void bindSFTP_Service();
    void onRunAsCallback(hx::ErrorID error, int64_t processId, OnResult const& onSuccess, OnFailure const& onFailure);
    void onSystemInfoGathered(uint64_t request, hx::mem::MemoryAtomList const& data, OnResult const& onSuccess);
    void onSystemInfoFailed(uint64_t request, hx::ErrorID error, OnFailure const& onFailure);
    void runOnOwnThread(std::function<void()> const& task);
    void stopRunningSysInfoGatherer();
    // Reboot and log-off: at once as the remote host, after root rights otherwise.
    void consoleAction(std::function<void(OnResult const&, OnFailure const&)> const& action,
        void (::service::ExecuteService::*rootRights)(
            std::function<void()> const&, std::function<void(hx::ErrorID)> const&),
        OnResult const& onSuccess, OnFailure const& onFailure);

    SmartPtr<::service::VncServerService> mVncServerService;
    SmartPtr<::service::SFTP_ServerService> mSftpServerService;
    SmartPtr<::service::OS_AbstractionService> mOsAbstractionService;
    hx::threading::LOGON_SESSION_ID mOwnSessionId = hx::threading::LOGON_SESSION_ID(0);
    long mOwnProcessId = 0;
    LocalAndServerUrl mSystemClipboardUrl;
    LocalAndServerUrl mAppSharingUrl;
    LocalAndServerUrl mRemoteControlUrl;
    LocalAndServerUrl mPointerMouseUrl;
    LocalAndServerUrl mRdpUrl;
    LocalAndServerUrl mVncUrl;
    std::string mRdpServerText;
    Url_w_SSH_Auth mSftpServerUrl;
    std::string mDesktopDirectory;
    std::string mCurrentLogonName;
    bool mHasAdminPrivileges = false;
    bool mHasSystemPrivileges = false;
    // The numbers of the system-information requests still waiting for their answer.
    std::list<uint64_t> mSysInfoGatherers;
    uint64_t mLastSysInfoRequest = 0;
};

} // namespace application::dm

// The record as a value of remote calls: its nine values in the surrounding list, no wrapper.
namespace sl {
template <> TypeInfo const* RpcProperty<application::dm::ExecutableOptions, 0>::getStaticTypeInfo();
template <> void RpcProperty<application::dm::ExecutableOptions, 0>::serialize(Message& message, void* value);
template <> void* RpcProperty<application::dm::ExecutableOptions, 0>::deserialize(void* value, Message& message);
} // namespace sl

// The account's password travels in clear: an undecodable call is logged without its text.
template <> struct service::middleware::CarriesSecret<application::dm::ExecutableOptions> : std::true_type {
};
