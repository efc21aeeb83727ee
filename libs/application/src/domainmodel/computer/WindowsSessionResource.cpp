#include "domainmodel/computer/WindowsSessionResource.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"

#include "FullLog.h"
#include "ftp/SFTP_ServerService.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/LogText.h"
#include "presentation/Message.h"
#include "process/ExecuteService.h"
#include "remoteAccess/vnc/unix/VncServerService.h"
#include "rpc/ArgCoding.h"
#include "service/ServiceRepository.h"
#include "system_info/SystemInfoServices.h"
#include "vorna/VersionInfo.h"

#include <algorithm>

namespace application::dm {

namespace {

bool resourceFormHas(vorna::VersionInfo const& version, char const* since)
{
    return version.isAny() || !version.less(vorna::VersionInfo(since));
}

// What a command without a result answers: one empty string.
std::string resourceReplyText()
{
    return ::service::middleware::encodeArgs(std::string());
}

std::function<void()> resourceEmptyReply(WindowsSessionResource::OnResult const& onSuccess)
{
    return [onSuccess] {
        if (onSuccess)
            onSuccess(resourceReplyText());
    };
}

} // namespace

void ExecutableOptions::serialize(sl::Message& message) const
{
    message.WriteString(executable);
    message.WriteString(arguments);
    message.WriteString(reservedText);
    message.WriteSignedInt(elevationType);
    message.WriteString(account.mUserName);
    message.WriteString(account.mDomain);
    message.WriteString(account.mPassword);
    message.WriteSignedInt(logonSession);
    message.WriteSignedInt(creationFlags);
}

ExecutableOptions ExecutableOptions::deserialize(sl::Message& message)
{
    ExecutableOptions options;
    int elevation = options.elevationType;
    int session = options.logonSession;
    int flags = options.creationFlags;
    message.ReadString(options.executable);
    message.ReadString(options.arguments);
    message.ReadString(options.reservedText);
    message.ReadSignedInt(elevation);
    message.ReadString(options.account.mUserName);
    message.ReadString(options.account.mDomain);
    message.ReadString(options.account.mPassword);
    message.ReadSignedInt(session);
    message.ReadSignedInt(flags);
    options.elevationType = hx::threading::VISTA_ELEVATION_TYPE(elevation);
    options.logonSession = hx::threading::LOGON_SESSION_ID(session);
    options.creationFlags = hx::threading::APPLICATION_CREATION_FLAGS(flags);
    return options;
}

void WindowsSessionResource::onCreationDone()
{
    DistributedDO::onCreationDone();
    registerFunction("runAs", &WindowsSessionResource::runAs);
    registerFunction("gatherSystemInformation", &WindowsSessionResource::gatherSystemInformation);
    registerFunction("reboot", &WindowsSessionResource::reboot);
    registerFunction("logoff", &WindowsSessionResource::logoff);
    registerFunction("ctrlAltDel", &WindowsSessionResource::ctrlAltDel);
    registerFunction("enableRKF_afterReboot", &WindowsSessionResource::enableRKF_afterReboot);
    registerFunction("enableRKF_forConsole", &WindowsSessionResource::enableRKF_forConsole);
}

void WindowsSessionResource::onShutdownBegin()
{
    disconnect_all();
    DistributedDO::onShutdownBegin();
    disconnect_all();
}

WindowsSessionResourceImpl::~WindowsSessionResourceImpl()
{
    disconnect_all();
}

void WindowsSessionResourceImpl::onCreationDone()
{
    WindowsSessionResource::onCreationDone();
    if (isForeignCopy() || !mServices)
        return;
    mVncServerService = mServices->instance<::service::VncServerService>();
    if (mVncServerService)
        mVncServerService->onChangesNotify(this, &WindowsSessionResourceImpl::onVncServiceChanged);
    bindOsAbstractionService();
    bindSFTP_Service();
}

void WindowsSessionResourceImpl::onShutdownBegin()
{
    stopRunningSysInfoGatherer();
    disconnect_all();
    WindowsSessionResource::onShutdownBegin();
}

void WindowsSessionResourceImpl::onVncServiceChanged()
{
    if (!mVncServerService)
        return;
    LocalAndServerUrl const pair(mVncServerService->localUrl(), mVncServerService->serverUrl());
    bool changed = false;
    for (LocalAndServerUrl* stored :
        { &mVncUrl, &mAppSharingUrl, &mRemoteControlUrl, &mSystemClipboardUrl, &mPointerMouseUrl }) {
        changed = changed || !stored->equals(pair);
        *stored = pair;
    }
    if (!changed)
        return;
    // toString writes no credentials; the local URL's passphrase is the server's password.
    HX_LOG(LogInfo) << "session resource " << sl::textForLog(getIdentity()) << ": screen at " << pair.local().toString()
                    << " and " << pair.remote().toString() << std::endl;
    notifyChange();
}

void WindowsSessionResourceImpl::bindOsAbstractionService()
{
    mOsAbstractionService = mServices->instance<::service::OS_AbstractionService>();
    if (!mOsAbstractionService)
        return;
    ownWindowsSessionId(mOsAbstractionService->currentProcessWindowsSessionId());
    ownProcessId(long(mOsAbstractionService->currentProcessId()));
    mHasAdminPrivileges = mOsAbstractionService->adminRightsAreActive();
    mHasSystemPrivileges = mOsAbstractionService->systemRightsAreActive();
    mCurrentLogonName = mOsAbstractionService->userName();
}

void WindowsSessionResourceImpl::bindSFTP_Service()
{
    mSftpServerService = mServices->instance<::service::SFTP_ServerService>();
    if (!mSftpServerService)
        return;
    mDesktopDirectory = mSftpServerService->convertLocalInFTPPath(hx::io::Path::mDesktopDirectory);
    mSftpServerService->onChangesNotify(this, &WindowsSessionResourceImpl::onSFTPServiceChanged);
}

void WindowsSessionResourceImpl::onSFTPServiceChanged()
{
    if (!mSftpServerService)
        return;
    Url_w_SSH_Auth address(mSftpServerService->sftpServerUrl());
    address.setHostKeyFingerprint(mSftpServerService->fingerPrint());
    bool const changed = !sl::Url(address).equals(sl::Url(mSftpServerUrl));
    mSftpServerUrl = address;
    if (!changed)
        return;
    HX_LOG(LogInfo) << "session resource " << sl::textForLog(getIdentity()) << ": files at "
                    << sl::Url(address).toString() << std::endl;
    notifyChange();
}

void WindowsSessionResourceImpl::ownWindowsSessionId(hx::threading::LOGON_SESSION_ID id)
{
    if (id == mOwnSessionId)
        return;
    mOwnSessionId = id;
    notifyChange();
}

void WindowsSessionResourceImpl::ownProcessId(long id)
{
    if (id == mOwnProcessId)
        return;
    mOwnProcessId = id;
    notifyChange();
}

LocalAndServerUrl WindowsSessionResourceImpl::appSharingUrl() const
{
    return mAppSharingUrl.isValidAddress() ? mAppSharingUrl : LocalAndServerUrl();
}

void WindowsSessionResourceImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "WindowsSessionResource");
    message.WriteUnsignedLong(static_cast<unsigned long>(static_cast<int64_t>(mOwnSessionId)));
    message.WriteSignedInt(static_cast<int32_t>(static_cast<uint32_t>(mOwnProcessId)));
    message.WriteString(mDesktopDirectory);
    systemClipboardUrl().serialize(message);
    appSharingUrl().serialize(message);
    remoteControlUrl().serialize(message);
    mSftpServerUrl.serialize(message);
    message.WriteBool(mHasAdminPrivileges);
    message.WriteBool(mHasSystemPrivileges);
    message.WriteString(mCurrentLogonName);
    pointerMouseUrl().serialize(message);
    vncUrl().serialize(message);
    rdpUrl().serialize(message);
    message.WriteString(mRdpServerText);
}

DistributedDO_Base* WindowsSessionResourceImpl::deserialize(sl::Message& message)
{
    return WindowsSessionResourceImpl::deserialize(message, vorna::VersionInfo(getVersion().c_str()));
}

DistributedDO_Base* WindowsSessionResourceImpl::deserialize(sl::Message& message, vorna::VersionInfo const& version)
{
    unsigned long session = 0;
    int process = 0;
    std::string desktop;
    LocalAndServerUrl clipboard;
    LocalAndServerUrl appSharing;
    LocalAndServerUrl remoteControl;
    Url_w_SSH_Auth sftp;
    bool admin = false;
    bool system = false;
    std::string logonName = mCurrentLogonName;
    LocalAndServerUrl pointerMouse = mPointerMouseUrl;
    LocalAndServerUrl vnc = mVncUrl;
    LocalAndServerUrl rdp = mRdpUrl;
    std::string rdpText = mRdpServerText;
    {
        sl::Message::ReadComplexType record(message);
        message.ReadUnsignedLong(session);
        message.ReadSignedInt(process);
        message.ReadString(desktop);
        clipboard.deserialize(message);
        appSharing.deserialize(message);
        remoteControl.deserialize(message);
        sftp.deserialize(message);
        message.ReadBool(admin);
        message.ReadBool(system);
        if (resourceFormHas(version, "1.1"))
            message.ReadString(logonName);
        if (resourceFormHas(version, "1.2"))
            pointerMouse.deserialize(message);
        if (resourceFormHas(version, "1.3")) {
            vnc.deserialize(message);
            rdp.deserialize(message);
            message.ReadString(rdpText);
        }
    }
    mOwnSessionId = hx::threading::LOGON_SESSION_ID(static_cast<int32_t>(static_cast<uint32_t>(session)));
    mOwnProcessId = long(static_cast<uint32_t>(process));
    mDesktopDirectory = desktop;
    mSystemClipboardUrl = clipboard;
    mAppSharingUrl = appSharing;
    mRemoteControlUrl = remoteControl;
    mSftpServerUrl = sftp;
    mHasAdminPrivileges = admin;
    mHasSystemPrivileges = system;
    mCurrentLogonName = logonName;
    mPointerMouseUrl = pointerMouse;
    mVncUrl = vnc;
    mRdpUrl = rdp;
    mRdpServerText = rdpText;
    return this;
}

bool WindowsSessionResourceImpl::refusesCaller(
    std::string const& caller, char const* function, OnFailure const& onFailure) const
{
    SmartPtr<LocalComputerInquiryImpl> const membership
        = mRepository ? mRepository->instance<LocalComputerInquiryImpl>() : nullptr;
    if (membership && membership->myselfWithinInquiry()) {
        std::string const controller = membership->sessionControllerHome();
        if (!controller.empty() && controller == caller)
            return false;
    }
    HX_LOG(LogWarning) << "session resource " << sl::textForLog(getIdentity()) << ": " << function << " from "
                       << sl::textForLog(caller) << ", not the controller of this computer's session; refused"
                       << std::endl;
    postFailure(onFailure, hx::hx_AccessDenied);
    return true;
}

bool WindowsSessionResourceImpl::withinConsoleSession() const
{
    return mOsAbstractionService
        && mOsAbstractionService->currentConsoleWindowsSessionId()
        == mOsAbstractionService->currentProcessWindowsSessionId();
}

SmartPtr<hx::threading::ThreadInfo> WindowsSessionResourceImpl::ownThread() const
{
    hx::threading::ThreadObj* const home = hx::SingleThreadPolicy::getThreadObj();
    return home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

SmartPtr<::service::ExecuteService> WindowsSessionResourceImpl::executeService() const
{
    return mServices ? mServices->instance<::service::ExecuteService>() : nullptr;
}

void WindowsSessionResourceImpl::runOnOwnThread(std::function<void()> const& task)
{
    task();
}

void WindowsSessionResourceImpl::runAs(std::string const& caller, ExecutableOptions const& options, uint32_t waitMs,
    OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::runAs");
    if (refusesCaller(caller, "runAs", onFailure))
        return;
    SmartPtr<::service::ExecuteService> const execute = executeService();
    if (!execute) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    HX_LOG(LogInfo) << "session resource " << sl::textForLog(getIdentity()) << ": runAs "
                    << sl::textForLog(options.executable) << std::endl;
    hx::delegate::signal<void(hx::ErrorID, int64_t, OnResult const&, OnFailure const&)> done;
    done.connect(this, &WindowsSessionResourceImpl::onRunAsCallback, ownThread());
    execute->runAs(
        options.executable, options.arguments, options.account, options.logonSession, options.creationFlags,
        options.elevationType,
        [done, onSuccess, onFailure](
            hx::ErrorID error, int64_t processId) { done(error, processId, onSuccess, onFailure); },
        waitMs);
}

void WindowsSessionResourceImpl::onRunAsCallback(
    hx::ErrorID error, int64_t processId, OnResult const& onSuccess, OnFailure const& onFailure)
{
    if (error != hx::NoError) {
        onFailure(error);
        return;
    }
    if (onSuccess)
        onSuccess(::service::middleware::encodeArgs(long(processId)));
}

void WindowsSessionResourceImpl::consoleAction(std::function<void(OnResult const&, OnFailure const&)> const& action,
    void (::service::ExecuteService::*rootRights)(
        std::function<void()> const&, std::function<void(hx::ErrorID)> const&),
    OnResult const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<::service::ExecuteService> const execute = executeService();
    if (!withinConsoleSession() || !execute) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    if (execute->actOnBehalfOfRemoteHost()) {
        action(onSuccess, onFailure);
        return;
    }
    hx::delegate::signal<void(std::function<void()> const&)> onOwnThread;
    onOwnThread.connect(this, &WindowsSessionResourceImpl::runOnOwnThread, ownThread());
    std::function<void()> const afterRights = [action, onSuccess, onFailure] { action(onSuccess, onFailure); };
    (execute.get()->*rootRights)([onOwnThread, afterRights] { onOwnThread(afterRights); }, onFailure);
}

void WindowsSessionResourceImpl::reboot(std::string const& caller, std::string const& text, uint32_t number,
    OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::reboot");
    if (refusesCaller(caller, "reboot", onFailure))
        return;
    SmartPtr<::service::OS_AbstractionService> const os = mOsAbstractionService;
    consoleAction(
        [os, text, number](OnResult const& success, OnFailure const& failure) {
            os->rebootComputer(text, number, resourceEmptyReply(success), failure);
        },
        &::service::ExecuteService::obtainRootRightsAfterRebootForConsoleSession, onSuccess, onFailure);
}

void WindowsSessionResourceImpl::logoff(
    std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::logoff");
    if (refusesCaller(caller, "logoff", onFailure))
        return;
    SmartPtr<::service::OS_AbstractionService> const os = mOsAbstractionService;
    consoleAction([os](OnResult const& success,
                      OnFailure const& failure) { os->logOffUser(resourceEmptyReply(success), failure); },
        &::service::ExecuteService::obtainRootRightsForConsoleSession, onSuccess, onFailure);
}

void WindowsSessionResourceImpl::ctrlAltDel(
    std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::ctrlAltDel");
    if (refusesCaller(caller, "ctrlAltDel", onFailure))
        return;
    if (!withinConsoleSession()) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    mOsAbstractionService->injectCtrlAltDel(resourceEmptyReply(onSuccess), onFailure);
}

void WindowsSessionResourceImpl::enableRKF_afterReboot(
    std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::enableRKF_afterReboot");
    if (refusesCaller(caller, "enableRKF_afterReboot", onFailure))
        return;
    SmartPtr<::service::ExecuteService> const execute = executeService();
    if (!execute) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    execute->obtainRootRightsAfterRebootForConsoleSession(resourceEmptyReply(onSuccess), onFailure);
}

void WindowsSessionResourceImpl::enableRKF_forConsole(
    std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::enableRKF_forConsole");
    if (refusesCaller(caller, "enableRKF_forConsole", onFailure))
        return;
    SmartPtr<::service::ExecuteService> const execute = executeService();
    if (!execute) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    execute->obtainRootRightsForConsoleSession(resourceEmptyReply(onSuccess), onFailure);
}

void WindowsSessionResourceImpl::gatherSystemInformation(
    std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("WindowsSessionResourceImpl::gatherSystemInformation");
    if (refusesCaller(caller, "gatherSystemInformation", onFailure))
        return;
    SmartPtr<::service::SystemInfoServerService> const gatherer
        = mServices ? mServices->instance<::service::SystemInfoServerService>() : nullptr;
    if (!gatherer) {
        postFailure(onFailure, hx::sl_WrongState);
        return;
    }
    uint64_t const request = ++mLastSysInfoRequest;
    mSysInfoGatherers.push_back(request);
    hx::delegate::signal<void(uint64_t, hx::mem::MemoryAtomList const&, OnResult const&)> gathered;
    gathered.connect(this, &WindowsSessionResourceImpl::onSystemInfoGathered, ownThread());
    hx::delegate::signal<void(uint64_t, hx::ErrorID, OnFailure const&)> failed;
    failed.connect(this, &WindowsSessionResourceImpl::onSystemInfoFailed, ownThread());
    gatherer->gatherSystemInformation(
        [gathered, request, onSuccess](hx::mem::MemoryAtomList const& data) { gathered(request, data, onSuccess); },
        [failed, request, onFailure](hx::ErrorID error) { failed(request, error, onFailure); });
}

void WindowsSessionResourceImpl::onSystemInfoGathered(
    uint64_t request, hx::mem::MemoryAtomList const& data, OnResult const& onSuccess)
{
    mSysInfoGatherers.remove(request);
    if (onSuccess)
        onSuccess(::service::middleware::encodeArgs(data));
}

void WindowsSessionResourceImpl::onSystemInfoFailed(uint64_t request, hx::ErrorID error, OnFailure const& onFailure)
{
    mSysInfoGatherers.remove(request);
    onFailure(error);
}

void WindowsSessionResourceImpl::stopRunningSysInfoGatherer()
{
    // The service offers no cancel; cutting the slots at shutdown drops the late answers.
    mSysInfoGatherers.clear();
}

void WindowsSessionResourceImpl::enableLog()
{
    if (SmartPtr<Configuration> const settings = mRepository ? mRepository->instance<Configuration>() : nullptr)
        settings->setEnableLoggingOutputInFile(true);
}

void WindowsSessionResourceImpl::disableLog()
{
    if (SmartPtr<Configuration> const settings = mRepository ? mRepository->instance<Configuration>() : nullptr)
        settings->setEnableLoggingOutputInFile(false);
}

bool WindowsSessionResourceImpl::isLoggingActive()
{
    SmartPtr<Configuration> const settings = mRepository ? mRepository->instance<Configuration>() : nullptr;
    return settings && settings->isLoggingToFileEnabled();
}

std::string WindowsSessionResourceImpl::currentLoggingDirectory() const
{
    SmartPtr<Configuration> const settings = mRepository ? mRepository->instance<Configuration>() : nullptr;
    return settings ? settings->getLoggingFileOutputPath() : std::string();
}

} // namespace application::dm

namespace sl {

template <> TypeInfo const* RpcProperty<application::dm::ExecutableOptions, 0>::getStaticTypeInfo()
{
    if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))
        return known;
    return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS);
}

template <> void RpcProperty<application::dm::ExecutableOptions, 0>::serialize(Message& message, void* value)
{
    static_cast<application::dm::ExecutableOptions const*>(value)->serialize(message);
}

template <> void* RpcProperty<application::dm::ExecutableOptions, 0>::deserialize(void* value, Message& message)
{
    application::dm::ExecutableOptions read = application::dm::ExecutableOptions::deserialize(message);
    if (value)
        *static_cast<application::dm::ExecutableOptions*>(value) = std::move(read);
    return value;
}

} // namespace sl
