#include "domainmodel/computer/LocalComputerImpl.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "ftp/SFTP_ServerService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "process/IPC_ClientService.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "setex.h"
#include "str_utils.h"
#include "threading/ProcessTools.h"
#include "threading/ThreadObj.h"

#include <algorithm>
#include <set>
#include <sstream>

#include <unistd.h>

namespace application::dm {

namespace {

// Desktop bits of the OS abstraction.
constexpr ::service::DesktopSet cLoginDesktop = 1;
constexpr ::service::DesktopSet cLoggedOnDesktop = 2;

// The error's name from the error table, or its "unknown ErrorID id (n)" text.
std::string errorName(hx::ErrorID error)
{
    std::ostringstream text;
    text << error;
    return text.str();
}

} // namespace

LocalComputerImpl::~LocalComputerImpl()
{
    disconnect_all();
    mTimer.stopTimer();
}

void LocalComputerImpl::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerImpl::onCreationDone");
    LocalComputer::onCreationDone();
    SmartPtr<hx::threading::ThreadInfo> const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    if (mServices)
        bindExchangeAndSubscribeDO(&mServer, this, &LocalComputerImpl::onNetworkConnectionChanged)(
            mServices->instance<::service::RpcService>());
    onNetworkConnectionChanged();
    if (SmartPtr<Configuration> const settings = configuration()) {
        settings->changeSignal().connect(this, &LocalComputerImpl::onAccessPswdShouldBeSynced, home);
        settings->notifyChange();
    }
    changeSignal().connect(this, &LocalComputerImpl::onAccessPswdShouldBeSynced, home);
    changeSignal().connect(this, &LocalComputerImpl::updateUser, home);
    notifyChange();
    onAccessPswdShouldBeSynced();
    mTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                     this, &LocalComputerImpl::onTimer, home, SmartPtr<hx::threading::CountableEvent>())),
        cTimerPeriodMs, "LocalComputerImpl::onTimer", hx::time::LayerTimer::QP_NORMAL);
    configureLogging();
    exchangeAndSubscribeDO(configuration(), &mConfiguration, this, &LocalComputerImpl::onConfigurationChanged);
    if (mRepository)
        mLocalComputerInquiry = mRepository->instance<LocalComputerInquiryImpl>();
    if (mLocalComputerInquiry) {
        mLocalComputerInquiry->set(SmartPtr<LocalComputer>(this));
        mLocalComputerInquiry->changeSignal().connect(this, &LocalComputerImpl::onInquiriesChanged, home);
        mLocalComputerInquiry->notifyChange();
    }
}

void LocalComputerImpl::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerImpl::onShutdownBegin");
    mTimer.stopTimer();
    disconnect_all();
    // The membership holds this object; it follows nothing once this one ends.
    if (mLocalComputerInquiry)
        mLocalComputerInquiry->set(nullptr);
    exchangeAndSubscribeDO(
        SmartPtr<::service::RpcService>(), &mServer, this, &LocalComputerImpl::onNetworkConnectionChanged);
    // The users, the record and the request hold objects that hold this one: let go of them.
    mLocalComputerInquiry = nullptr;
    mCurrentInquiry = nullptr;
    mAppliedSession = nullptr;
    mLoggedOnUser = nullptr;
    mCreatedLoggedOnUser = nullptr;
    mConsoleUser = nullptr;
    mCreatedConsoleUser = nullptr;
    mComputer = nullptr;
    mSftpService = nullptr;
    LocalComputer::onShutdownBegin();
}

std::string LocalComputerImpl::displayName() const
{
    if (!mComputer)
        return {};
    std::string const identity = mComputer->getIdentity();
    size_t const separator = identity.find('~');
    return separator == std::string::npos ? identity : identity.substr(separator + 1);
}

std::string LocalComputerImpl::validDisplayName() const
{
    if (mLoggedOnUser)
        return mLoggedOnUser->displayName();
    if (mConsoleUser)
        return mConsoleUser->displayName();
    return " - ";
}

bool LocalComputerImpl::hasLoggedOnUser() const
{
    SmartPtr<::service::OS_AbstractionService> const os = osApi();
    return os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & cLoggedOnDesktop) != 0;
}

bool LocalComputerImpl::withinConsoleSession() const
{
    SmartPtr<::service::OS_AbstractionService> const os = osApi();
    if (!os)
        return false;
    hx::threading::LOGON_SESSION_ID const own = os->currentProcessWindowsSessionId();
    return own == os->currentConsoleWindowsSessionId() && (os->activeDesktopsOf(own) & cLoginDesktop) != 0;
}

bool LocalComputerImpl::userIsSignedOn(UserIdentity const& identity) const
{
    if (!mComputer)
        return false;
    for (Identity const& signedOn : mComputer->allUsersIdentities())
        if (std::string(signedOn) == std::string(identity))
            return true;
    return false;
}

void LocalComputerImpl::onNetworkConnectionChanged()
{
    mChangedWhileSearching = mSearchingComputer;
    if (mComputer || !mServer || !mServer->isConnected()) {
        setActiveFileTransfers(0);
        return;
    }
    if (mSearchingComputer || !mRepository)
        return;
    mSearchingComputer = true;
    mRepository->createOrFindComputer(hx::delegate::bind(this, &LocalComputerImpl::onComputerFound),
        hx::delegate::bind(this, &LocalComputerImpl::onOpenComputerFailed));
}

void LocalComputerImpl::onComputerFound(SmartPtr<DomainObject> const& found)
{
    mSearchingComputer = false;
    SmartPtr<Computer> const computer = hx::smart_ptr::dynamic_pointer_cast<Computer>(found);
    if (!computer)
        return;
    bool const changed = mComputer != computer;
    mComputer = computer;
    notifyWhenChanged(changed);
    cleanupUsersOfComputer(computer);
}

void LocalComputerImpl::onOpenComputerFailed(hx::ErrorID error)
{
    mSearchingComputer = false;
    HX_LOG(LogError) << "stop retryAproveComputerName due to: " << errorName(error) << std::endl;
    // The search may have failed with a connection that has since been made again.
    if (mChangedWhileSearching)
        onNetworkConnectionChanged();
}

void LocalComputerImpl::cleanupUsersOfComputer(SmartPtr<Computer> const& computer)
{
    std::setex<hx::threading::ProcessInfo> running;
    hx::threading::GetProcessList(running, -1);
    std::set<int64_t> ids;
    for (hx::threading::ProcessInfo const& process : running)
        ids.insert(process.mProcessId);
    for (auto const& [key, description] : computer->allUserDescriptions())
        if (ids.count(int64_t(description->mProcessId)) == 0)
            computer->signOff(key);
}

void LocalComputerImpl::updateUser()
{
    updateLoggedOnUser();
    updateConsoleOnUser();
}

void LocalComputerImpl::onTimer()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerImpl::onTimer");
    updateUser();
    tryToApplySecurityPolicy();
}

void LocalComputerImpl::updateLoggedOnUser()
{
    if (!mComputer)
        return;
    SmartPtr<LoggedOnUser> user = mLoggedOnUser;
    if (hasLoggedOnUser()) {
        if (user) {
            if (!userIsSignedOn(user->userIdentity()))
                mComputer->signOn(user);
        } else {
            if (!mCreatedLoggedOnUser && mRepository) {
                mCreatedLoggedOnUser = mRepository->newDistributed<LoggedOnUser>();
                if (mCreatedLoggedOnUser)
                    mCreatedLoggedOnUser->computer(Identity(mComputer->computerIdentity()));
            }
            user = mCreatedLoggedOnUser;
            if (user)
                mComputer->signOn(user);
        }
    } else if (user) {
        mComputer->signOff(user);
        user = nullptr;
    }
    bool const changed = mLoggedOnUser != user;
    mLoggedOnUser = user;
    notifyWhenChanged(changed);
}

void LocalComputerImpl::updateConsoleOnUser()
{
    if (!mComputer)
        return;
    SmartPtr<ConsoleUser> user = mConsoleUser;
    if (withinConsoleSession()) {
        if (user) {
            if (!userIsSignedOn(user->userIdentity()))
                mComputer->signOn(user);
        } else {
            if (!mCreatedConsoleUser && mRepository) {
                mCreatedConsoleUser = mRepository->newDistributed<ConsoleUser>();
                if (mCreatedConsoleUser)
                    mCreatedConsoleUser->computer(Identity(mComputer->getIdentity()));
            }
            user = mCreatedConsoleUser;
            if (user)
                mComputer->signOn(user);
        }
    } else if (user) {
        mComputer->signOff(user);
        user = nullptr;
    }
    bool const changed = mConsoleUser != user;
    mConsoleUser = user;
    notifyWhenChanged(changed);
}

void LocalComputerImpl::onAccessPswdShouldBeSynced()
{
    if (!mComputer)
        return;
    SmartPtr<Configuration> const settings = configuration();
    std::string password = settings ? settings->getComputerAccessPassword() : std::string();
    if (!password.empty()) {
        if (!mComputer->isCorrectPassword(password))
            mComputer->accessPassword(password);
        std::str_wipe(password);
        return;
    }
    // Only root reads the password: a user's process asks the root service for a pair to store.
    SmartPtr<::service::IPC_ClientService> const ipc
        = mServices && ::geteuid() != 0 ? mServices->instance<::service::IPC_ClientService>() : nullptr;
    if (!ipc || !ipc->isConnected(tavolux::STARTED_AS_SERVICE)) {
        skipPasswordSync("no password readable and no service to ask");
        return;
    }
    std::pair<std::string, std::string> const server = mComputer->accessPassword();
    ipc->rpc2Service(::service::middleware::Addr(ComputerRecordCalls::cAccessPasswordPair),
        ::service::middleware::encodeArgs(server.first, server.second),
        ::service::middleware::decodeResult<std::string, std::string>(
            hx::delegate::bind(
                this, &LocalComputerImpl::onAccessPairFromService, hx::SingleThreadPolicy::getThreadObj()->getInfo()),
            hx::delegate::bind(
                this, &LocalComputerImpl::onAccessPairRefused, hx::SingleThreadPolicy::getThreadObj()->getInfo())),
        hx::delegate::bind(
            this, &LocalComputerImpl::onAccessPairRefused, hx::SingleThreadPolicy::getThreadObj()->getInfo()));
}

void LocalComputerImpl::onAccessPairFromService(std::string const& digest, std::string const& salt)
{
    mSkippedSync.clear();
    if (!mComputer || digest.empty())
        return;
    if (!mComputer->isCorrectPassword(std::make_pair(digest, salt)))
        mComputer->accessPassword(std::make_pair(digest, salt));
}

void LocalComputerImpl::onAccessPairRefused(hx::ErrorID error)
{
    skipPasswordSync("the service gave no password pair: " + errorName(error));
}

void LocalComputerImpl::skipPasswordSync(std::string const& why)
{
    if (mSkippedSync == why)
        return;
    mSkippedSync = why;
    HX_LOG(LogError) << "[LocalComputer] the access password is not synced: " << why << std::endl;
}

void LocalComputerImpl::onConfigurationChanged()
{
    if (!mComputer || !mConfiguration)
        return;
    mComputer->setRemoteAccessPolicy(
        mConfiguration->getAllowRemoteAccess() ? Computer::RemoteAccessAllowed : Computer::RemoteAccessForbidden);
}

void LocalComputerImpl::configureLogging()
{
    if (mRepository)
        mLogEventService = mRepository->instance<LogEventService>();
    SmartPtr<::service::SFTP_ServerService> const sftp
        = mServices ? mServices->instance<::service::SFTP_ServerService>() : nullptr;
    if (!sftp)
        return;
    SmartPtr<hx::threading::ThreadInfo> const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    sftp->downloadSignal().connect(this, &LocalComputerImpl::onDownloadStart, home);
    sftp->uploadSignal().connect(this, &LocalComputerImpl::onUploadStart, home);
    sftp->fileTransferFinishedSignal().connect(this, &LocalComputerImpl::onTransferFinished, home);
    mSftpService = sftp;
    sftp->onChangesNotify(this, &LocalComputerImpl::onSftpServiceChanged);
}

void LocalComputerImpl::onSftpServiceChanged()
{
    hx::ErrorID const error = mSftpService ? mSftpService->lastError() : hx::NoError;
    hx::ErrorID const writeError
        = error == hx::hx_CouldNotCreateFile || error == hx::hx_CouldNotWriteFile ? error : hx::NoError;
    bool const changed = writeError != mFileTransferWriteError;
    mFileTransferWriteError = writeError;
    notifyWhenChanged(changed);
}

void LocalComputerImpl::onDownloadStart(std::string const& file)
{
    emitLogEvent(LOG_FILE_TRANSFER_UPLOAD_START, { file, validDisplayName() });
    setActiveFileTransfers(mActiveFileTransfers + 1);
}

void LocalComputerImpl::onUploadStart(std::string const& file)
{
    emitLogEvent(LOG_FILE_TRANSFER_DOWNLOAD_START, { file, validDisplayName() });
    setActiveFileTransfers(mActiveFileTransfers + 1);
}

void LocalComputerImpl::onTransferFinished(std::string const& file, hx::ErrorID error)
{
    if (error == hx::sl_ConnectionClosed) {
        setActiveFileTransfers(0);
        return;
    }
    if (error == hx::NoError)
        emitLogEvent(LOG_FILE_TRANSFER_FINISHED, { file, validDisplayName() });
    else
        emitLogEvent(LOG_FILE_TRANSFER_FINISHED_W_ERROR, { file, errorName(error), validDisplayName() });
    setActiveFileTransfers(std::max(0, mActiveFileTransfers - 1));
}

void LocalComputerImpl::emitLogEvent(LogID id, std::vector<std::string> const& tokens)
{
    if (mLogEventService)
        mLogEventService->mLogEvent(LogEvent(id, tokens));
}

void LocalComputerImpl::setActiveFileTransfers(int32_t count)
{
    bool const changed = mActiveFileTransfers != count;
    mActiveFileTransfers = count;
    notifyWhenChanged(changed);
}

void LocalComputerImpl::notifyWhenChanged(bool changed)
{
    if (changed)
        notifyChange();
}

SmartPtr<Configuration> LocalComputerImpl::configuration() const
{
    return mRepository ? mRepository->instance<Configuration>() : nullptr;
}

SmartPtr<::service::OS_AbstractionService> LocalComputerImpl::osApi() const
{
    return mServices ? mServices->instance<::service::OS_AbstractionService>() : nullptr;
}

LocalComputerImpl::Clock::time_point LocalComputerImpl::now() const
{
    return Clock::now();
}

} // namespace application::dm
