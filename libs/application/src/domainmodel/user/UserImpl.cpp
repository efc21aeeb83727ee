#include "domainmodel/user/User.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/LogID.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/FileExistence.h"

#include "FullLog.h"
#include "io/Path.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/JsonMessage.h"
#include "presentation/LogText.h"
#include "presentation/Message.h"
#include "rpc/ArgCoding.h"
#include "service/ServiceRepository.h"
#include "vorna/VersionInfo.h"

#include <memory>

namespace application::dm {

namespace {

constexpr uint32_t cMainLifeSignMask = 0xFFFFu;
constexpr uint32_t cLifeSignPeriodMs = 1000;

bool userFormHas(vorna::VersionInfo const& version, char const* since)
{
    return version.isAny() || !version.less(vorna::VersionInfo(since));
}

// The last component of a requested path may only name an entry inside the target folder.
bool namesAnEntry(std::string const& component)
{
    return !component.empty() && component != "." && component != "..";
}

} // namespace

UserImpl::UserImpl()
    : mComputerUUID(std::string())
    , mIntranetUUID(std::string())
{
}

UserImpl::~UserImpl()
{
    disconnect_all();
}

void UserImpl::onCreationDone()
{
    User::onCreationDone();
    if (!isMyself())
        return;
    evaluateLevelableState();
    updateWindowsSessionProperties();
    mOs = vorna::currentOS();
    if (::service::OS_AbstractionService* const os = osApi())
        mHostName = os->hostName();
    mLifeSignTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                             this, &UserImpl::onTimer, ownThread(), SmartPtr<hx::threading::CountableEvent>())),
        cLifeSignPeriodMs, "UserImpl::onCreationDone", hx::time::LayerTimer::QP_NORMAL);
    if (SmartPtr<Configuration> const settings = configuration()) {
        settings->changeSignal().connect(this, &UserImpl::onConfigurationChanged, ownThread());
        settings->notifyChange();
    }
}

void UserImpl::onShutdownBegin()
{
    disconnect_all();
    // Only a started timer: stopping reaches the layer timer, which would start it.
    if (mLifeSignTimer.isRunning())
        mLifeSignTimer.stopTimer();
    User::onShutdownBegin();
}

void UserImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "User");
    message.WriteString(mLogonName);
    message.WriteString(mAlias);
    message.WriteString(computerIdentity());
    message.WriteString(resourceIdentity());
    message.WriteSignedInt(levelableState());
    message.WriteString(mInquiryIdentity);
    message.WriteSignedInt(mWindowsSessionId);
    message.WriteSignedInt(int32_t(mLifeSign));
    message.WriteString(mComputerUUID);
    message.WriteString(mIntranetUUID);
    message.WriteBool(mInConsoleSession);
    message.WriteString(hx::toString(mOs));
    message.WriteString(mHostName);
    message.WriteSignedInt(mLocalInquiryState);
}

DistributedDO_Base* UserImpl::deserialize(sl::Message& message)
{
    return UserImpl::deserialize(message, vorna::VersionInfo(getVersion().c_str()));
}

DistributedDO_Base* UserImpl::deserialize(sl::Message& message, vorna::VersionInfo const& version)
{
    std::string logonName;
    std::string alias;
    std::string computer;
    std::string resource;
    int levelable = 0;
    std::string inquiry;
    int session = 0;
    int lifeSign = 0;
    std::string computerUUID;
    std::string intranetUUID;
    bool inConsole = false;
    std::string os;
    std::string hostName = mHostName;
    int inquiryState = mLocalInquiryState;
    {
        sl::Message::ReadComplexType record(message);
        message.ReadString(logonName);
        message.ReadString(alias);
        message.ReadString(computer);
        message.ReadString(resource);
        message.ReadSignedInt(levelable);
        message.ReadString(inquiry);
        message.ReadSignedInt(session);
        message.ReadSignedInt(lifeSign);
        message.ReadString(computerUUID);
        message.ReadString(intranetUUID);
        message.ReadBool(inConsole);
        message.ReadString(os);
        if (userFormHas(version, "1.2"))
            message.ReadString(hostName);
        if (userFormHas(version, "1.5"))
            message.ReadSignedInt(inquiryState);
    }
    mLogonName = logonName;
    mAlias = alias;
    mComputerIdentity.assign(computer);
    mResourceIdentity.assign(resource);
    mLevelableState = UAC_Level_State(levelable);
    mInquiryIdentity.assign(inquiry);
    mWindowsSessionId = hx::threading::LOGON_SESSION_ID(session);
    mLifeSign = LifeSignOfUser(uint32_t(lifeSign));
    mComputerUUID = UUID(computerUUID);
    mIntranetUUID = UUID(intranetUUID);
    mInConsoleSession = inConsole;
    mOs = hx::fromString(os, vorna::osUnknown, vorna::osUnknown);
    mHostName = hostName;
    mLocalInquiryState = LocalComputerInquiryState(inquiryState);
    return this;
}

void UserImpl::joinInquiry(
    std::string const&, InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
{
    join(inquiry, false, onSuccess, onFailure);
}

void UserImpl::joinInquiry_w_AgbsAccepted(
    InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
{
    join(inquiry, true, onSuccess, onFailure);
}

void UserImpl::join(
    InquiryIdentity const& inquiry, bool agbsAccepted, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("UserImpl::joinInquiry");
    if (!mRepository) {
        onFailure(hx::sl_WrongState);
        return;
    }
    // Cut with this object's connections: a read model found after the shutdown is dropped.
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, bool, OnResult const&, OnFailure const&)> found;
    found.connect(this, &UserImpl::onInquiryForAttendingFound);
    mRepository->createInquiryRdModelProjection(
        inquiry,
        [found, agbsAccepted, onSuccess, onFailure](
            SmartPtr<DomainObject> const& readModel) { found(readModel, agbsAccepted, onSuccess, onFailure); },
        onFailure);
}

void UserImpl::onInquiryForAttendingFound(
    SmartPtr<DomainObject> const& found, bool agbsAccepted, OnResult const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<InquiryRdModelProjection> const readModel
        = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(found);
    SmartPtr<InquiryRdModelProjection> const current = currentLocalInquiryRdModel();
    if (readModel && current && current->identity() == readModel->identity()) {
        notifySuccess(onSuccess);
        return;
    }
    if (!readModel || !readModel->inquiry()) {
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity())
                           << ": the support request to join has no live read model; not joined" << std::endl;
        onFailure(hx::sl_WrongType);
        return;
    }
    // The earlier request is left first; its outcome is not awaited.
    if (current)
        onInquiryForLeaveIt(current, {}, {});
    logEvent(LOG_SESSION_PARTICIPANT_ADDED);
    if (agbsAccepted)
        logEvent(LOG_SESSION_PARTICIPANT_ACCEPTED_AGB);
    std::function<void()> onDone;
    if (onSuccess)
        onDone = [onSuccess] { onSuccess(oneEmptyString()); };
    readModel->inquiry()->attendVeryFirstTime(SmartPtr<User>(this), onDone, onFailure);
}

void UserImpl::leaveInquiry(InquiryIdentity const& inquiry, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("UserImpl::leaveInquiry");
    if (!mRepository) {
        onFailure(hx::sl_WrongState);
        return;
    }
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, OnResult const&, OnFailure const&)> found;
    found.connect(this, &UserImpl::onInquiryForLeaveIt);
    mRepository->createInquiryRdModelProjection(
        inquiry,
        [found, onSuccess, onFailure](
            SmartPtr<DomainObject> const& readModel) { found(readModel, onSuccess, onFailure); },
        onFailure);
}

void UserImpl::onInquiryForLeaveIt(
    SmartPtr<DomainObject> const& found, OnResult const& onSuccess, OnFailure const& onFailure)
{
    SmartPtr<InquiryRdModelProjection> const readModel
        = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(found);
    if (!readModel || !readModel->inquiry()) {
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity())
                           << ": the support request to leave has no live read model; not left" << std::endl;
        if (onFailure)
            onFailure(hx::sl_WrongType);
        return;
    }
    logEvent(readModel->isNew() ? LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE : LOG_SESSION_PARTICIPANT_LEFT);
    std::function<void()> onDone;
    if (onSuccess)
        onDone = [onSuccess] { onSuccess(oneEmptyString()); };
    readModel->inquiry()->leaveByClientItself(SmartPtr<User>(this), onDone, onFailure);
}

void UserImpl::downloadFrom(std::string const&, UserIdentity const&, SessionIdentity const&, Files const&,
    OnResult const&, OnFailure const& onFailure)
{
    onFailure(hx::vorna_NotImplemented);
}

void UserImpl::uploadTo(std::string const&, UserIdentity const&, SessionIdentity const&, Files const&, OnResult const&,
    OnFailure const& onFailure)
{
    onFailure(hx::vorna_NotImplemented);
}

void UserImpl::checkForExistingFiles(
    std::string const& caller, Files const& paths, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("UserImpl::checkForExistingFiles");
    if (!isSessionController(caller)) {
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity()) << ": checkForExistingFiles from "
                           << sl::textForLog(caller) << ", not this session's controller; refused" << std::endl;
        onFailure(hx::hx_AccessDenied);
        return;
    }
    SmartPtr<Configuration> const settings = configuration();
    std::string const target = settings ? settings->getLocalFileTransferTarget() : std::string();
    FileExistence::List entries;
    for (std::string const& path : paths) {
        std::string const name = hx::io::Path(path, true).back();
        if (!namesAnEntry(name)) {
            HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity()) << ": checkForExistingFiles of "
                               << sl::textForLog(path) << " names no file in the folder; refused" << std::endl;
            onFailure(hx::hx_WrongName);
            return;
        }
        entries.push_back(FileExistence::create(path, std::string(target).append(name)));
    }
    for (SmartPtr<FileExistence> const& entry : entries)
        entry->updateState();
    onSuccess(::service::middleware::encodeArgs(entries));
}

void UserImpl::doYouKnowThisUserWithRootRights(
    std::string const&, ::service::SystemAccount const& account, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("UserImpl::doYouKnowThisUserWithRootRights");
    ::service::OS_AbstractionService* const os = osApi();
    // The OS layer answers within the call where it can tell at all; the first answer counts.
    auto const answered = std::make_shared<bool>(false);
    if (os)
        os->userExistsWithRootRights(
            account, [answered, onSuccess](std::string const& name, bool exists, bool rootRights) {
                if (*answered)
                    return;
                *answered = true;
                onSuccess(::service::middleware::encodeArgs(name, exists, rootRights));
            });
    if (!*answered) {
        *answered = true;
        onFailure(hx::vorna_NotImplemented);
    }
}

void UserImpl::startUpdate(std::string const& caller, OnResult const& onSuccess, OnFailure const& onFailure)
{
    checkThread("UserImpl::startUpdate");
    if (!isSessionController(caller)) {
        HX_LOG(LogWarning) << "user " << sl::textForLog(getIdentity()) << ": startUpdate from "
                           << sl::textForLog(caller) << ", not this session's controller; refused" << std::endl;
        onFailure(hx::hx_AccessDenied);
        return;
    }
    SmartPtr<PeriodicUpdater> const updater
        = mRepository ? mRepository->instanceOfPeriodicUpdaterWithCurrentProperties() : nullptr;
    PeriodicUpdater::EntryPoints const updates = updater ? updater->getUpdates() : PeriodicUpdater::EntryPoints();
    if (updates.empty()) {
        if (onFailure)
            onFailure(hx::sl_WrongState);
        return;
    }
    notifySuccess(onSuccess);
    updater->installUpdatesAsAdminIfPossible(updates.front(), "/S", {});
}

bool UserImpl::isSameUser(SmartPtr<User> const& other) const
{
    if (!other)
        return false;
    if (computerIdentity() != other->computerIdentity())
        return false;
    if (isSupporter() != other->isSupporter())
        return false;
    bool const samePath = logonPath() == other->logonPath();
    bool const sameSession = windowsSessionId() == other->windowsSessionId();
    return isSupporter() ? samePath && sameSession : samePath || sameSession;
}

std::string UserImpl::displayName() const
{
    if (!alias().empty())
        return alias();
    return logonName().append(" (").append(hostName()).append(")");
}

void UserImpl::alias(std::string const& alias)
{
    setNotifying(mAlias, alias);
}

std::string UserImpl::logonPath() const
{
    return computerIdentity().name().append("/").append(logonName());
}

WindowsSessionResourceIdentity UserImpl::resourceIdentity() const
{
    if (isMyself() && mRepository)
        if (SmartPtr<LocalWindowsSessionResource> const local = mRepository->instance<LocalWindowsSessionResource>())
            if (local->mResource)
                return WindowsSessionResourceIdentity(local->mResource->getAddr());
    return mResourceIdentity;
}

bool UserImpl::isAlive() const
{
    return mainLifeSignEquals(cLifeSignDialogsPossible) || mainLifeSignEquals(cLifeSignNotInteractive);
}

bool UserImpl::canShowDialogs() const
{
    return mainLifeSignEquals(cLifeSignDialogsPossible);
}

LifeSignOfUser UserImpl::lifeSign() const
{
    LifeSignOfUser reported = mLifeSign;
    uint32_t const state = syncState();
    if (!(state & cFollowed))
        setMainLifeSign(reported, cLifeSignNotFollowed);
    if (!(state & cOwnerOnline)) {
        setMainLifeSign(reported, cLifeSignGone);
        addLifeSign(reported, cSubLifeSignOwnerOffline);
    }
    if (!(state & cValuePresent)) {
        setMainLifeSign(reported, cLifeSignGone);
        addLifeSign(reported, cSubLifeSignNotPresent);
    }
    return reported;
}

void UserImpl::set(ComputerIdentity const& computer)
{
    mComputerIdentity = computer;
}

void UserImpl::logonName(std::string const& name)
{
    setNotifying(mLogonName, name);
}

void UserImpl::computer(Identity const& computer)
{
    ComputerIdentity typed;
    typed.assign(computer);
    setNotifying(mComputerIdentity, typed);
}

void UserImpl::computerUUID(UUID const& uuid)
{
    setNotifying(mComputerUUID, uuid);
}

void UserImpl::intranetUUID(UUID const& uuid)
{
    setNotifying(mIntranetUUID, uuid);
}

void UserImpl::windowsSessionResource(Identity const& resource)
{
    setNotifying(mResourceIdentity, WindowsSessionResourceIdentity(resource));
}

void UserImpl::inquiryIdentity(InquiryIdentity const& inquiry)
{
    setNotifying(mInquiryIdentity, inquiry);
}

void UserImpl::currentLocalComputerInquiryState(LocalComputerInquiryState state)
{
    setNotifying(mLocalInquiryState, state);
}

bool UserImpl::mainLifeSignEquals(LifeSignOfUser value) const
{
    return User::mainLifeSignEquals(mLifeSign, value);
}

void UserImpl::setMainLifeSign(LifeSignOfUser& sign, LifeSignOfUser value)
{
    if (User::mainLifeSignEquals(sign, value))
        return;
    uint32_t cleared = 0;
    switch (uint32_t(sign) & cMainLifeSignMask) {
    case cLifeSignDialogsPossible:
        cleared = cLifeSignDialogsPossible;
        break;
    case cLifeSignNotInteractive:
        cleared = cLifeSignNotInteractive | cSubLifeSignNotInteractive;
        break;
    case cLifeSignNoDesktop:
        cleared = cLifeSignNoDesktop | cSubLifeSignNoDesktop1 | cSubLifeSignNoDesktop2;
        break;
    case cLifeSignGone:
        cleared = cLifeSignGone | cSubLifeSignOwnerOffline | cSubLifeSignGone | cSubLifeSignLoggedOff
            | cSubLifeSignNotPresent;
        break;
    case cLifeSignNotFollowed:
        cleared = cLifeSignNotFollowed;
        break;
    default:
        break;
    }
    sign = LifeSignOfUser((uint32_t(sign) & ~cleared) | uint32_t(value));
}

void UserImpl::addLifeSign(LifeSignOfUser& sign, uint32_t flags)
{
    sign = LifeSignOfUser(uint32_t(sign) | flags);
}

void UserImpl::removeLifeSign(LifeSignOfUser& sign, uint32_t flags)
{
    sign = LifeSignOfUser(uint32_t(sign) & ~flags);
}

void UserImpl::setMainLifeSign(LifeSignOfUser value)
{
    LifeSignOfUser changed = mLifeSign;
    setMainLifeSign(changed, value);
    setNotifying(mLifeSign, changed);
}

void UserImpl::setSubLifeSign(uint32_t flags)
{
    LifeSignOfUser changed = mLifeSign;
    addLifeSign(changed, flags);
    setNotifying(mLifeSign, changed);
}

void UserImpl::updateUserLifeSign()
{
    ::service::OS_AbstractionService* const os = osApi();
    if (!os)
        return;
    hx::threading::LOGON_SESSION_ID const session = os->currentProcessWindowsSessionId();
    bool activeDesktop = (os->activeDesktopsOf(session) & 2u) != 0;
    if (!activeDesktop)
        activeDesktop = (os->activeDesktopsOf(session) & 1u) != 0;
    LifeSignOfUser main = cLifeSignNoDesktop;
    if (activeDesktop)
        main = (os->inputDesktopOfCurrentSession() & 2u) ? cLifeSignDialogsPossible : cLifeSignNotInteractive;
    setMainLifeSign(main);
}

void UserImpl::forewardUserAnswer(UserAnswer answer, OnResult const& onSuccess, OnFailure const& onFailure)
{
    switch (answer) {
    case cAnswerYes:
        onSuccess(emptyResult());
        return;
    case cAnswerTimeOut:
        onFailure(hx::sl_TimeOut);
        return;
    case cAnswerWrongState:
        onFailure(hx::sl_WrongState);
        return;
    default:
        onFailure(hx::hx_UserCanceldAction);
        return;
    }
}

void UserImpl::logEvent(LogID id)
{
    if (!mRepository)
        return;
    if (SmartPtr<LogEventService> const log = mRepository->instance<LogEventService>())
        log->mLogEvent(LogEvent(id, { displayName() }));
}

void UserImpl::notifySuccess(OnResult const& onSuccess)
{
    if (onSuccess)
        onSuccess(emptyResult());
}

std::string UserImpl::emptyResult()
{
    return ::service::middleware::encodeArgs();
}

std::string UserImpl::oneEmptyString()
{
    return ::service::middleware::encodeArgs(std::string());
}

::service::OS_AbstractionService* UserImpl::osApi() const
{
    return mServices ? mServices->instance<::service::OS_AbstractionService>().get() : nullptr;
}

SmartPtr<Configuration> UserImpl::configuration() const
{
    return mRepository ? mRepository->instance<Configuration>() : nullptr;
}

SmartPtr<LocalComputerInquiryImpl> UserImpl::localComputerInquiry() const
{
    return mRepository ? mRepository->instance<LocalComputerInquiryImpl>() : nullptr;
}

SmartPtr<InquiryRdModelProjection> UserImpl::currentLocalInquiryRdModel() const
{
    SmartPtr<LocalComputerInquiryImpl> const membership = localComputerInquiry();
    return membership ? membership->currentInquiry() : nullptr;
}

bool UserImpl::isSessionController(std::string const& caller) const
{
    SmartPtr<LocalComputerInquiryImpl> const membership = localComputerInquiry();
    if (!membership || membership->myselfWithinInquiry().get() != this)
        return false;
    std::string const controller = membership->sessionControllerHome();
    return !controller.empty() && controller == caller;
}

UserImpl::Answer UserImpl::answerOnOwnThread(OnResult const& onSuccess, OnFailure const& onFailure)
{
    hx::delegate::signal<void(UserAnswer, OnResult const&, OnFailure const&)> deliver;
    deliver.connect(this, &UserImpl::onAnswer, ownThread());
    return [deliver, onSuccess, onFailure](UserAnswer answer) { deliver(answer, onSuccess, onFailure); };
}

void UserImpl::onAnswer(UserAnswer answer, OnResult const& onSuccess, OnFailure const& onFailure)
{
    forewardUserAnswer(answer, onSuccess, onFailure);
}

void UserImpl::bindLocalInquiries()
{
    mMembership = localComputerInquiry();
    if (!mMembership)
        return;
    mMembership->changeSignal().connect(this, &UserImpl::updateInquiryState, ownThread());
    mMembership->notifyChange();
}

void UserImpl::updateInquiryState()
{
    SmartPtr<InquiryRdModelProjection> const current = mMembership ? mMembership->currentInquiry() : nullptr;
    if (!current || mMembership->myselfWithinInquiry().get() != this) {
        inquiryIdentity(InquiryIdentity());
        currentLocalComputerInquiryState(cInquiryNone);
        return;
    }
    inquiryIdentity(current->identity());
    if (current->isNew())
        currentLocalComputerInquiryState(cInquiryNew);
    else if (current->isAssigned())
        currentLocalComputerInquiryState(cInquiryAssigned);
    else if (current->isFinished())
        currentLocalComputerInquiryState(cInquiryFinished);
    else if (current->isErased())
        currentLocalComputerInquiryState(cInquiryErased);
}

SmartPtr<hx::threading::ThreadInfo> UserImpl::ownThread() const
{
    hx::threading::ThreadObj* const home = hx::SingleThreadPolicy::getThreadObj();
    return home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

void UserImpl::evaluateLevelableState()
{
    ::service::OS_AbstractionService* const os = osApi();
    if (!os)
        return;
    UAC_Level_State state = Missing_Privileges;
    if (os->systemRightsAreActive())
        state = SystemRights_Active;
    else if (os->adminRightsAreActive())
        state = AdminRights_Active;
    else if (os->isAdminGroupMember())
        state = Levelable_by_Myself;
    setNotifying(mLevelableState, state);
}

void UserImpl::updateWindowsSessionProperties()
{
    ::service::OS_AbstractionService* const os = osApi();
    if (!os)
        return;
    hx::threading::LOGON_SESSION_ID const session = os->currentProcessWindowsSessionId();
    bool const inConsole = os->currentConsoleWindowsSessionId() == session;
    if (session == mWindowsSessionId && inConsole == mInConsoleSession)
        return;
    mWindowsSessionId = session;
    mInConsoleSession = inConsole;
    notifyChange();
}

void UserImpl::onTimer()
{
    updateUserLifeSign();
    updateWindowsSessionProperties();
}

void UserImpl::onConfigurationChanged()
{
    if (SmartPtr<Configuration> const settings = configuration())
        computerUUID(UUID(settings->getComputerIdentity().name()));
}

template <class T> void UserImpl::setNotifying(T& field, T const& value)
{
    if (field == value)
        return;
    field = value;
    notifyChange();
}

} // namespace application::dm
