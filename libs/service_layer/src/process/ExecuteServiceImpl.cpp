#include "process/ExecuteServiceImpl.h"

#include "os_abstraction/OS_AbstractionService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteStarts.h"
#include "process/IPC_ServiceServer.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "io/Path.h"
#include "rpc/ArgCoding.h"
#include "threading/Process.h"
#include "threading/ProcessTools.h"
#include "threading/ThreadPool.h"

#include <list>

namespace service {

using hx::threading::ProcessOptions;

namespace {

constexpr char cDesktop[] = "WinSta0\\Default";
constexpr uint32_t cAdminTimeLimitMs = 600000;

std::string liftRightsCommandLine()
{
    return std::string("--") + tavolux::START_MODE + " AsLiftRightsForClient";
}

// The options of run, runAs and runAsAdmin before the account is applied.
ProcessOptions startOptions(std::string const& executable, std::string const& commandLine,
    hx::threading::APPLICATION_CREATION_FLAGS flags, SystemAccount const& account)
{
    ProcessOptions options(executable, commandLine, flags, hx::threading::CurrentSessionId, cDesktop, "",
        account.mUserName, account.mDomain, account.mPassword, hx::threading::ElevationTypeDefault, 0, 0, 0);
    options.mWorkingDir = hx::io::Path(options.mExecutable, true).GetDirectory();
    return options;
}

void applyAccount(ProcessOptions& options, SystemAccount const& account, hx::threading::LOGON_SESSION_ID session)
{
    options.mConsoleSession = session;
    options.mUser = account.mUserName.empty() ? hx::threading::cLOGON_USER : account.mUserName;
    options.mDomain = account.mDomain;
    options.mPassword = account.mPassword;
}

// The options of the program's own executable, as the restart and the elevated start use them.
ProcessOptions ownOptions(std::string const& commandLine)
{
    return ProcessOptions(hx::io::Path::mProcessPathWithName, commandLine, hx::threading::CreationFlagsDefault,
        hx::threading::CurrentSessionId, cDesktop, "", "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0);
}

template <class F> void toPool(F task)
{
    hx::threading::post2pool(new hx::delegate::FunctorBox<std::function<void()>>(std::move(task)));
}

void notImplemented(ExecuteService::OnFailure const& onFailure)
{
    if (onFailure)
        onFailure(hx::vorna_NotImplemented);
}

} // namespace

ExecuteService::~ExecuteService() = default;

ExecuteServiceImpl::~ExecuteServiceImpl() = default;

void ExecuteServiceImpl::configure(Service* service, tavolux::PrivilegeOfProcess privilege)
{
    if (auto* impl = dynamic_cast<ExecuteServiceImpl*>(service))
        impl->mPrivilege = privilege;
}

void ExecuteServiceImpl::onCreationDone()
{
    ExecuteService::onCreationDone();
    setupIPC();
}

void ExecuteServiceImpl::onShutdownBegin()
{
    disconnect_all();
    ExecuteService::onShutdownBegin();
}

void ExecuteServiceImpl::setupIPC()
{
    if (!isService()) {
        mIpcClient = instance<IPC_ClientService>();
        return;
    }
    if (SmartPtr<IPC_ServiceServer> const server = instance<IPC_ServiceServer>())
        offerRootRightsCalls(*server);
}

void ExecuteServiceImpl::offerRootRightsCalls(IPC_ServiceServer& server)
{
    checkThread("ExecuteServiceImpl::offerRootRightsCalls");
    if (mOffersRootRightsCalls)
        return;
    mOffersRootRightsCalls = true;
    // The server keeps its calls as long as it lives; they hold the service.
    SmartPtr<ExecuteServiceImpl> self(this);
    using Handler = void (ExecuteServiceImpl::*)(middleware::OnResult const&, middleware::OnFailure const&);
    std::pair<char const*, Handler> const calls[] = {
        { cObtainRootRightsOnceAfterRebootForConsoleSession,
            &ExecuteServiceImpl::remoteObtainRootRightsOnceAfterRebootForConsoleSession },
        { cObtainRootRightsForConsoleSession, &ExecuteServiceImpl::remoteObtainRootRightsForConsoleSession },
        { cObtainRootRightsForAllSessions, &ExecuteServiceImpl::remoteObtainRootRightsForAllSessions },
        { cStopObtainRootRights, &ExecuteServiceImpl::remoteStopObtainRootRights },
    };
    for (auto const& call : calls) {
        Handler const handler = call.second;
        std::string const name = call.first;
        server.registerCall<>(name,
            [self, handler, name](
                uint32_t uid, middleware::OnResult const& onResult, middleware::OnFailure const& onFailure) {
                if (self->isShutdownBegun()) {
                    onFailure(hx::sl_UnknownMethod);
                    return;
                }
                // Root rights are given only to root or to whoever sits at the console.
                if (uid != 0 && !isConsoleUser(uid)) {
                    HX_LOG(LogError) << "[ExecuteService] refused " << name << " to user " << uid
                                     << ", who is not at the console" << std::endl;
                    onFailure(hx::hx_AccessDenied);
                    return;
                }
                (self.get()->*handler)(onResult, onFailure);
            });
    }
}

void ExecuteServiceImpl::answerRemote(void (ExecuteServiceImpl::*operation)(OnSuccess const&, OnFailure const&),
    middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
{
    (this->*operation)([onResult] { onResult(middleware::encodeArgs()); }, onFailure);
}

void ExecuteServiceImpl::remoteObtainRootRightsOnceAfterRebootForConsoleSession(
    middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
{
    answerRemote(&ExecuteServiceImpl::obtainRootRightsAfterRebootForConsoleSession, onResult, onFailure);
}

void ExecuteServiceImpl::remoteObtainRootRightsForConsoleSession(
    middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
{
    answerRemote(&ExecuteServiceImpl::obtainRootRightsForConsoleSession, onResult, onFailure);
}

void ExecuteServiceImpl::remoteObtainRootRightsForAllSessions(
    middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
{
    answerRemote(&ExecuteServiceImpl::obtainRootRightsForAllSessions, onResult, onFailure);
}

void ExecuteServiceImpl::remoteStopObtainRootRights(
    middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
{
    answerRemote(&ExecuteServiceImpl::stopObtainRootRights, onResult, onFailure);
}

void ExecuteServiceImpl::tryExecuteRemote(
    std::string const& name, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::tryExecuteRemote");
    if (!mIpcClient)
        return;
    mIpcClient->rpc2Service(middleware::Addr(name), middleware::encodeArgs(),
        middleware::decodeResult<>(
            [onSuccess] {
                if (onSuccess)
                    onSuccess();
            },
            onFailure),
        [onFailure](hx::ErrorID error) {
            if (onFailure)
                onFailure(error);
        });
}

bool ExecuteServiceImpl::isService() const
{
    SmartPtr<OS_AbstractionService> os = const_cast<ExecuteServiceImpl*>(this)->instance<OS_AbstractionService>();
    return os && os->isService();
}

bool ExecuteServiceImpl::shouldRunProcessAsAdmin() const
{
    SmartPtr<OS_AbstractionService> os = const_cast<ExecuteServiceImpl*>(this)->instance<OS_AbstractionService>();
    return os && !os->adminRightsAreActive() && os->isAdminGroupMember();
}

void ExecuteServiceImpl::run(std::string const& executable, std::string const& commandLine,
    hx::threading::APPLICATION_CREATION_FLAGS flags, OnResult const& onResult)
{
    checkThread("ExecuteServiceImpl::run");
    if (startsAsPackage(executable, commandLine, onResult))
        return;
    ProcessOptions options = startOptions(executable, commandLine, flags, SystemAccount());
    toPool([options, onResult] { runAsync(options, onResult); });
}

void ExecuteServiceImpl::runAs(std::string const& executable, std::string const& commandLine,
    SystemAccount const& account, hx::threading::LOGON_SESSION_ID session,
    hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
    OnResult const& onResult, uint32_t timeLimitMs)
{
    checkThread("ExecuteServiceImpl::runAs");
    ProcessOptions options = startOptions(executable, commandLine, flags, account);
    std::string const& separators = hx::io::Path::GetSeparatorChars();
    if (!options.mWorkingDir.empty() && separators.find(options.mWorkingDir.back()) != std::string::npos)
        options.mWorkingDir.pop_back();
    applyAccount(options, account, session);
    options.mElevationType = elevation;
    HX_LOG(LogProfile) << "[obtainRootRights] runAs" << std::endl;
    toPool([options, onResult, timeLimitMs] { runAsAsync(options, onResult, timeLimitMs); });
}

void ExecuteServiceImpl::runAsAdmin(std::string const& executable, std::string const& commandLine,
    SystemAccount const& account, hx::threading::LOGON_SESSION_ID session,
    hx::threading::APPLICATION_CREATION_FLAGS flags, OnResult const& onResult, uint32_t timeLimitMs)
{
    checkThread("ExecuteServiceImpl::runAsAdmin");
    ProcessOptions options = startOptions(executable, commandLine, flags, account);
    applyAccount(options, account, session);
    HX_LOG(LogProfile) << "[obtainRootRights] runAsAdmin" << std::endl;
    toPool([options, onResult, timeLimitMs] { runAsyncAsAdmin(options, onResult, timeLimitMs); });
}

void ExecuteServiceImpl::runAsAdminIfPossible(
    std::string const& executable, std::string const& commandLine, OnResult const& onResult)
{
    checkThread("ExecuteServiceImpl::runAsAdminIfPossible");
    if (startsAsPackage(executable, commandLine, onResult))
        return;
    if (shouldRunProcessAsAdmin())
        runAsAdmin(executable, commandLine, SystemAccount(), hx::threading::CurrentSessionId,
            hx::threading::CreationFlagsDefault, onResult, cAdminTimeLimitMs);
    else
        run(executable, commandLine, hx::threading::CreationFlagsDefault, onResult);
}

bool ExecuteServiceImpl::startsAsPackage(
    std::string const& executable, std::string const& commandLine, OnResult const& onResult)
{
    // A package is never executed, whoever starts it: only its elevated start installs it (root's
    // without polkit), and polkit refuses one to whom it gives no administrator rights.
    if (!hx::threading::isDebianPackage(executable))
        return false;
    runAsAdmin(executable, commandLine, SystemAccount(), hx::threading::CurrentSessionId,
        hx::threading::CreationFlagsDefault, onResult, cAdminTimeLimitMs);
    return true;
}

void ExecuteServiceImpl::obtainRootRightsForCurrentSession(
    SystemAccount const& account, uint32_t timeLimitMs, OnResult const& onResult)
{
    checkThread("ExecuteServiceImpl::obtainRootRightsForCurrentSession");
    SmartPtr<OS_AbstractionService> os = instance<OS_AbstractionService>();
    std::string const executable = os ? os->getCurrentProcessFileName() : std::string();
    std::string const commandLine = liftRightsCommandLine();
    HX_LOG(LogProfile) << "[obtainRootRights] executablePath: '" << executable << "' and commandLine: '" << commandLine
                       << "'" << std::endl;
    if (!hx::threading::isElevated() || hx::threading::isRunningAsService()) {
        if (!account.mUserName.empty() && account.mUserName != hx::threading::cLOGON_USER)
            runAs(executable, commandLine, account, hx::threading::CurrentSessionId,
                hx::threading::CreationFlagsDefault, hx::threading::ElevationTypeDefault, onResult, timeLimitMs);
        else
            runAsAdmin(executable, commandLine, account, hx::threading::CurrentSessionId,
                hx::threading::CreationFlagsDefault, onResult, timeLimitMs);
        return;
    }
    if (onResult)
        onResult(hx::vorna_NotImplemented, -1);
}

void ExecuteServiceImpl::obtainRootRightsAfterRebootForConsoleSession(OnSuccess const&, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::obtainRootRightsAfterRebootForConsoleSession");
    notImplemented(onFailure);
}

void ExecuteServiceImpl::disableObtainRootRightsAfterReboot(OnSuccess const&, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::disableObtainRootRightsAfterReboot");
    notImplemented(onFailure);
}

void ExecuteServiceImpl::obtainRootRightsForSession(
    hx::threading::LOGON_SESSION_ID, OnSuccess const&, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::obtainRootRightsForSession");
    notImplemented(onFailure);
}

void ExecuteServiceImpl::obtainRootRightsForConsoleSession(OnSuccess const&, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::obtainRootRightsForConsoleSession");
    notImplemented(onFailure);
}

void ExecuteServiceImpl::obtainRootRightsForAllSessions(OnSuccess const&, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::obtainRootRightsForAllSessions");
    notImplemented(onFailure);
}

void ExecuteServiceImpl::stopObtainRootRights(OnSuccess const&, OnFailure const& onFailure)
{
    checkThread("ExecuteServiceImpl::stopObtainRootRights");
    notImplemented(onFailure);
}

bool ExecuteServiceImpl::actOnBehalfOfRemoteHost() const
{
    return mPrivilege == tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE
        || mPrivilege == tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
}

hx::ErrorID ExecuteServiceImpl::restartMyself()
{
    checkThread("ExecuteServiceImpl::restartMyself");
    ProcessOptions const options = ownOptions("");
    // Started detached: the new copy becomes init's child, which reaps it whenever it ends, and no
    // thread of ours has to wait for it, before or after we end.
    std::list<std::string> const arguments(options.arguments().begin(), options.arguments().end());
    bool const started = checkExecutable(options.mExecutable) == hx::NoError
        && hx::threading::ExecuteProcess(options.mExecutable, false, arguments);
    hx::ErrorID const error = started ? hx::NoError : hx::threading::cStartFailed;
    if (error != hx::NoError)
        HX_LOG(LogError) << "restartMyself failed due to " << error << std::endl;
    return error;
}

void ExecuteServiceImpl::startMySelfWithSystemRights(OnResult const& onResult)
{
    if (onResult)
        onResult(hx::vorna_NotImplemented, -1);
}

void ExecuteServiceImpl::startAyncElevated(OnResult const& onResult)
{
    ProcessOptions options = ownOptions(liftRightsCommandLine() + " ");
    options.mWorkingDir = hx::io::Path(hx::io::Path::mProcessPathWithName, true).GetDirectory();
    options.mUser = hx::threading::cLOGON_USER;
    hx::threading::Process process;
    hx::ErrorID const error = process.executeAsAdmin(options);
    if (error != hx::NoError)
        HX_LOG(LogError) << "could not start as myself due to: " << error << std::endl;
    if (onResult)
        onResult(error, -1);
}

} // namespace service
