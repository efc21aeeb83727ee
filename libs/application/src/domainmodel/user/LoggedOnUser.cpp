#include "domainmodel/user/User.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogID.h"
#include "domainmodel/user/unix/AboutToQuitCatcher_unix.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/LogText.h"
#include "process/ExecuteService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

namespace application::dm {

LoggedOnUser::LoggedOnUser() = default;

LoggedOnUser::~LoggedOnUser()
{
    disconnect_all();
}

void LoggedOnUser::onCreationDone()
{
    UserImpl::onCreationDone();
    registerFunction("askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport);
    registerFunction("askForAllowRemoteHostAccess", &LoggedOnUser::askForAllowRemoteHostAccess);
    registerFunction("installRemoteHost", &LoggedOnUser::installRemoteHost);
    registerFunction("obtainRootRights", &LoggedOnUser::obtainRootRights);
    if (isMyself()) {
        initUserName();
        if (SmartPtr<Configuration> const settings = configuration())
            computerUUID(UUID(settings->getComputerIdentity().name()));
        bindLocalInquiries();
    }
    registerAboutToQuitCatcherForLogoffOrRestart();
}

void LoggedOnUser::onShutdownBegin()
{
    disconnect_all();
    UserImpl::onShutdownBegin();
}

void LoggedOnUser::hookAskForAllowRemoteSupport(AskHook const& hook)
{
    checkThread("LoggedOnUser::hookAskForAllowRemoteSupport");
    mAllowSupportHook = hook;
}

void LoggedOnUser::unhookAskForAllowRemoteSupport()
{
    checkThread("LoggedOnUser::unhookAskForAllowRemoteSupport");
    mAllowSupportHook = nullptr;
}

void LoggedOnUser::hookAskForAllowRemoteHostAccess(AskHook const& hook)
{
    checkThread("LoggedOnUser::hookAskForAllowRemoteHostAccess");
    mRemoteHostAccessHook = hook;
}

void LoggedOnUser::unhookAskForAllowRemoteHostAccess()
{
    checkThread("LoggedOnUser::unhookAskForAllowRemoteHostAccess");
    mRemoteHostAccessHook = nullptr;
}

void LoggedOnUser::hookAskForAllowInstall(InstallHook const& hook)
{
    checkThread("LoggedOnUser::hookAskForAllowInstall");
    LoggedOnUser::hook(&mInstallPermissionHook, hook);
}

void LoggedOnUser::unhookAskForAllowInstall()
{
    checkThread("LoggedOnUser::unhookAskForAllowInstall");
    unhook(&mInstallPermissionHook);
}

void LoggedOnUser::hookStartDownloadAndInstallRH(StartInstallHook const& hook)
{
    checkThread("LoggedOnUser::hookStartDownloadAndInstallRH");
    mStartInstallHook = hook;
}

void LoggedOnUser::unhookStartDownloadAndInstallRH()
{
    checkThread("LoggedOnUser::unhookStartDownloadAndInstallRH");
    mStartInstallHook = nullptr;
}

void LoggedOnUser::hook(InstallHook* field, InstallHook const& hook)
{
    *field = hook;
}

void LoggedOnUser::unhook(InstallHook* field)
{
    *field = nullptr;
}

bool LoggedOnUser::hasHook(InstallHook const* field)
{
    return bool(*field);
}

void LoggedOnUser::askForAllowRemoteSupport(
    std::string const&, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure)
{
    ask(LOG_SESSION_PRESENT_REQUEST, mAllowSupportHook, user, onSuccess, onFailure);
}

void LoggedOnUser::askForAllowRemoteHostAccess(
    std::string const&, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure)
{
    ask(LOG_SESSION_RH_ACCESS_REQUEST, mRemoteHostAccessHook, user, onSuccess, onFailure);
}

void LoggedOnUser::ask(
    LogID event, AskHook const& hook, UserIdentity const& user, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("LoggedOnUser::ask");
    logEvent(event);
    if (!hook) {
        // Nobody sees the question, so nobody consents.
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity()) << ": access question of "
                           << sl::textForLog(user) << " with nobody to ask; refused" << std::endl;
        onFailure(hx::hx_UserCanceldAction);
        return;
    }
    hook(answerOnOwnThread(onSuccess, onFailure), user);
}

void LoggedOnUser::installRemoteHost(std::string const& caller, ::service::SystemAccount const&,
    CompanyAccountNameIdentity const& companyAccountName, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("LoggedOnUser::installRemoteHost");
    HX_LOG(LogProfile) << "installRemoteHost" << std::endl;
    if (!isSessionController(caller)) {
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity()) << ": installRemoteHost from "
                           << sl::textForLog(caller) << ", not this session's controller; refused" << std::endl;
        onFailure(hx::hx_AccessDenied);
        return;
    }
    if (!hasHook(&mInstallPermissionHook)) {
        onFailure(hx::sl_WrongState);
        return;
    }
    logEvent(LOG_SESSION_INSTALL_RH_START);
    hx::delegate::signal<void(UserAnswer, CompanyAccountNameIdentity const&, OnResult const&, OnFailure const&)>
        answered;
    answered.connect(this, &LoggedOnUser::onAskForInstallAnswer);
    mInstallPermissionHook([answered, companyAccountName, onSuccess, onFailure](
                               UserAnswer answer) { answered(answer, companyAccountName, onSuccess, onFailure); });
}

void LoggedOnUser::onAskForInstallAnswer(UserAnswer answer, CompanyAccountNameIdentity const& companyAccountName,
    OnResult const& onSuccess, OnFailure const& onFailure)
{
    if (answer != cAnswerYes) {
        if (answer == cAnswerNo)
            logEvent(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED);
        forewardUserAnswer(answer, onSuccess, onFailure);
        return;
    }
    // The hook as it is now; the installation starts from the answering thread's queue.
    StartInstallHook const start = mStartInstallHook;
    std::function<void()> const task = [start, companyAccountName, onSuccess, onFailure] {
        if (start)
            start(companyAccountName, onSuccess, onFailure);
    };
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(task)));
}

void LoggedOnUser::obtainRootRights(std::string const& caller, ::service::SystemAccount const& account, uint32_t value,
    OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("LoggedOnUser::obtainRootRights");
    HX_LOG(LogProfile) << "[obtainRootRights] state: " << int(mObtainRootRightsState) << std::endl;
    if (!isSessionController(caller)) {
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity()) << ": obtainRootRights from "
                           << sl::textForLog(caller) << ", not this session's controller; refused" << std::endl;
        onFailure(hx::hx_AccessDenied);
        return;
    }
    if (mObtainRootRightsState == cObtainRootRightsRunning) {
        onFailure(hx::hx_ServiceAlreadyRunning);
        return;
    }
    SmartPtr<::service::ExecuteService> const execute
        = mServices ? mServices->instance<::service::ExecuteService>() : nullptr;
    if (!execute) {
        onFailure(hx::sl_WrongState);
        return;
    }
    mObtainRootRightsState = cObtainRootRightsRunning;
    hx::delegate::signal<void(hx::ErrorID, int64_t, OnResult const&, OnFailure const&)> done;
    done.connect(this, &LoggedOnUser::onLevelAppStartResult, ownThread());
    execute->obtainRootRightsForCurrentSession(
        account, value, [done, onSuccess, onFailure](hx::ErrorID result, int64_t number) {
            done(result, number, onSuccess, onFailure);
        });
}

void LoggedOnUser::onLevelAppStartResult(
    hx::ErrorID result, int64_t, OnResult const& onSuccess, OnFailure const& onFailure)
{
    HX_LOG(LogProfile) << "result: " << result << std::endl;
    mObtainRootRightsState = cObtainRootRightsIdle;
    if (result != hx::NoError) {
        onFailure(result);
        return;
    }
    onSuccess(oneEmptyString());
}

bool LoggedOnUser::hasEnoughRightsToInstallRemoteHost() const
{
    return os() != vorna::osWin32 || levelableState() == AdminRights_Active;
}

void LoggedOnUser::changeSubLifeSignAfterReceivingAboutToQuitSignal(uint32_t flags)
{
    setSubLifeSign(flags);
}

void LoggedOnUser::initUserName()
{
    if (::service::OS_AbstractionService* const os = osApi())
        logonName(os->userName());
    if (SmartPtr<Configuration> const settings = configuration())
        alias(settings->getUserAlias());
}

} // namespace application::dm
