/*
 * Runs a support session in the process that owns it and mirrors it in the others. The set()
 * methods supply the parts, then onCreationDone() wires them up, so they have to be called before
 * it. On the owner's side each change of the inquiry leads to updateClients(), which works out
 * again who is present, who presents and who controls; access requests answer later through
 * callbacks. Remote functions first check the caller with refused(). State changes go out through
 * notifyChange() and serialize(), and a copy takes them in with deserialize().
 */
#include "domainmodel/session/SessionImpl.h"

#include "FullLog.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "presentation/LogText.h"
#include "presentation/Message.h"
#include "rpc/Addr.h"
#include "str_utils.h"
#include "threading/ThreadObj.h"
#include "vorna/VersionInfo.h"

#include <algorithm>
#include <cstddef>
#include <deque>

namespace application::dm {

namespace {

// Number of '~' characters in the pattern for createSecretUID(): 4 gives "~~~~".
constexpr size_t cSessionPasswordLength = 4;

// A missing description gives an empty name, so log tokens can be built while nobody presents.
std::string nameOf(SessionImpl::Description const& description)
{
    return description ? description->displayName() : std::string();
}

// A null user matches nobody. The descriptions are used without a check, so the list must hold no
// null entries; participants() and its relatives leave them out.
bool anyIsSameUser(std::vector<SessionImpl::Description> const& descriptions, SmartPtr<User> const& user)
{
    return user && std::any_of(descriptions.begin(), descriptions.end(), [&](SessionImpl::Description const& each) {
        return each->isSameUser(user);
    });
}

// Two missing descriptions count as the same, a missing and a present one do not. Only the
// identity is compared: a changed display name alone is no difference, so setPresenter() and
// setControler() ignore it.
bool sameIdentity(SessionImpl::Description const& a, SessionImpl::Description const& b)
{
    if (!a || !b)
        return !a && !b;
    return a->userIdentity() == b->userIdentity();
}

// Success without a return value. The caller may have passed no callback.
void answerEmpty(DistributedDO::OnResult const& onResult)
{
    if (onResult)
        onResult(::service::middleware::encodeArgs());
}

// A flag goes ahead of the description, so an absent one takes a single false and
// readDescription() knows whether more follows.
void writeDescription(sl::Message& message, SessionImpl::Description const& description)
{
    message.WriteBool(bool(description));
    if (description)
        description->serialize(message);
}

SessionImpl::Description readDescription(sl::Message& message)
{
    bool present = false;
    message.ReadBool(present);
    if (!present)
        return nullptr;
    SessionImpl::Description const description(new LastingUserDescription());
    description->deserialize(message);
    return description;
}

} // namespace

// Starting with a default configuration means mConfiguration is not null from the beginning. set()
// ignores a null one and deserialize() assigns into the existing value, so the many reads of it
// need no check. The creation time is the local clock's until onCreationDone() or a record
// replaces it.
SessionImpl::SessionImpl()
    : mCreationTime(DateTime::Current())
    , mConfiguration(RemoteAccessConfigurationValue::createWithDefaults())
{
}

SessionImpl::~SessionImpl() = default;

// A meter standing at 0 is treated like no meter. In a session created 300 seconds ago, a meter at
// 90 gives 90 and a meter at 0 gives 300.
int64_t SessionImpl::durationSec() const
{
    if (mTaxameter && mTaxameter->elapsedSeconds() != 0)
        return mTaxameter->elapsedSeconds();
    return DateTime::Current().differenceInSeconds(mCreationTime);
}

// Tells what the settings want, not whether a meter object exists; updateClients() asks for both
// before it starts one.
bool SessionImpl::hasTaxameter() const
{
    return mConfiguration->mShowTaxameter;
}

// This and startedAsPresentation() are separate comparisons, not opposites: a number other than 0
// and 1, which a record could carry, answers false to both.
bool SessionImpl::startedAsRemoteAccess() const
{
    return mConfiguration->mStartedAs == RemoteAccessConfigurationValue::cRemoteAccess;
}

bool SessionImpl::startedAsPresentation() const
{
    return mConfiguration->mStartedAs == RemoteAccessConfigurationValue::cPresentation;
}

std::string SessionImpl::creationTimeAsString() const
{
    return mCreationTime.ToSimpleTimeString(true);
}

// Empty unless this process created the session and its settings name a log folder, since only
// then is mLogPaths set.
std::string SessionImpl::logFilePath() const
{
    return mLogPaths ? mLogPaths->sysinfoFile().GetCanonicalPath() : std::string();
}

// Every session registers the remote functions, then the paths split: one made here builds its
// services, a copy only connects to what the owner has. The steps of the first path depend on each
// other, so keep their order when adding to them.
void SessionImpl::onCreationDone()
{
    Session::onCreationDone();
    registerFunction("close", &SessionImpl::close);
    registerFunction("startPresentScreen", &SessionImpl::startPresentScreen);
    registerFunction("stopPresentScreen", &SessionImpl::stopPresentScreen);
    registerFunction("startControlingPresenter", &SessionImpl::startControlingPresenter);
    registerFunction("stopControlingPresenter", &SessionImpl::stopControlingPresenter);
    registerFunction("logToSession", &SessionImpl::logToSession);
    registerFunction("grantAccess", &SessionImpl::grantAccess);
    registerFunction("revokeAccess", &SessionImpl::revokeAccess);
    registerFunction("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop);
    if (isLocalCreatedSession()) {
        // The server's clock replaces the local one where there is a connection, so that the time
        // published in the record does not depend on this computer's clock.
        if (rpcService())
            mCreationTime = DateTime(rpcService()->currentServerTime());
        // The supporter's view of the presenter's resource; a session without one has no viewer.
        if (repository() && mSupporter)
            mCurrentResource = repository()->instanceOfCurrentResource(SmartPtr<Session>(this), mSupporter);
        // Without a log root the session is documented in its chats only.
        if (!mConfiguration->mSessionLogPath.empty())
            mLogPaths = std::make_shared<LogPaths>(mConfiguration->mSessionLogPath, SmartPtr<Session>(this));
        // Comes after the log paths exist and before the first setPresenter(), which already
        // writes a log event.
        setupSessionLogging();
        setUpPassword();
        // The service gets its identity, services, repository, supporter and inquiry first, and
        // only then its own onCreationDone(). Its identity is built from the name part of
        // mSessionNameIdentity, so the session name must have been set by now.
        mAccessControlService = new AccessControlService();
        mAccessControlService->setIdentity(
            Identity::createIdentifier(AccessControlService::type(), Identity(mSessionNameIdentity).name()));
        mAccessControlService->setServices(services());
        mAccessControlService->setRepository(repository());
        mAccessControlService->set(mSupporter);
        mAccessControlService->set(mInquiry);
        mAccessControlService->onCreationDone();
        // In a presentation the owner presents from the start, without an access request. Because
        // mPresenter is then set, setPresenterAndControlerWhenFirstJoiner() leaves the first
        // customer alone.
        if (startedAsPresentation())
            setPresenter(ownerDescription());
        applyDefaultPolicies();
        if (!mConfiguration->mAskForSupportPermissionByGuest)
            mAccessControlService->grantAccessToEverybody();
        // The clients are followed last: followInquiryClients() at once triggers a change that can
        // lead to an access request, and by then the service exists and any general grant has been
        // given.
        setupRecorder();
        followInquiryClients();
    } else {
        connectLogEventService();
        bindForeignInquiry();
    }
    // Opened only after the setup above, because state() notifies the listeners.
    state(Open);
    if (!isLocalCreatedSession())
        bindPresentingUser();
}

// Without a session password the inquiry's password is cleared, not left as it was.
void SessionImpl::setUpPassword()
{
    if (mConfiguration->mUseSessionPassword)
        generatePassword();
    else
        sessionPassword(std::string());
}

// The session keeps no password of its own; the inquiry holds it. Without an inquiry reading gives
// an empty string, and setting does nothing.
std::string SessionImpl::sessionPassword() const
{
    return mInquiry ? mInquiry->password() : std::string();
}

void SessionImpl::sessionPassword(std::string const& text)
{
    if (mInquiry)
        mInquiry->password(text);
}

void SessionImpl::generatePassword()
{
    sessionPassword(std::createSecretUID(std::string(cSessionPasswordLength, '~')));
}

// Despite the name, what is passed on is a policy and not an identity. It goes to the inquiry and
// is not kept here; without an inquiry it is dropped.
void SessionImpl::setComputerIdentityToApplyComputerIoDevicePolicy(ComputerIODevicesPolicy policy)
{
    if (mInquiry)
        mInquiry->setComputerIoDevicePolicyOfShowingUser(policy);
}

void SessionImpl::setComputerIdentityToApplySessionEndPolicy(PostSessionBehaviorPolicy policy)
{
    if (mInquiry)
        mInquiry->setSessionEndPolicyOfShowingUser(policy);
}

// The connection is given the thread info of this object, since updateClients() at the end of the
// path checks that it runs on the right thread. An object without a thread passes an empty info.
void SessionImpl::followInquiryClients()
{
    if (!mInquiry)
        return;
    hx::threading::ThreadObj* const home = getThreadObj();
    mInquiry->changeSignal().connect(
        this, &SessionImpl::onInquiryChanged, home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    // Raises the change by hand, so that customers who were in the inquiry before the connection
    // was made are taken in now and not at its next change.
    mInquiry->notifyChange();
}

// Always takes the full list from the inquiry, so a notification that was missed or came twice
// does no harm to the list.
void SessionImpl::onInquiryChanged()
{
    if (mInquiry)
        updateClients(AccessControlService::clientsOf(*mInquiry));
}

// Turns the presenter's description into a live, subscribed user object. The lookup answers
// through a callback; `found` swaps the new object in, while `failed` clears the member, so that
// no earlier presenter's object stays behind.
void SessionImpl::bindPresentingUser()
{
    auto const found = bindExchangeAndSubscribeDO(&mPresentingUser, this, &SessionImpl::logReportAboutPresentingUser);
    auto const failed = bindClearAndUnsubscribeDO(&mPresentingUser, this, &SessionImpl::logReportAboutPresentingUser);
    UserIdentity const identity = mPresenter ? mPresenter->userIdentity() : UserIdentity();
    // With nobody presenting this is the normal way to clear the binding, not an error of the
    // session.
    if (identity.empty() || !repository()) {
        failed(hx::hx_WrongName);
        return;
    }
    repository()->findDistributed(
        std::deque<Identity> { Identity(identity) }, [found, failed](DO_Shortcuts::ObjectList const& list) {
            // An empty list, and an object that is not a User, both end as null and are reported
            // as not existing.
            SmartPtr<User> const user
                = list && !list->empty() ? hx::smart_ptr::dynamic_pointer_cast<User>(list->front()) : nullptr;
            if (user)
                found(user);
            else
                failed(hx::hx_DoesNotExists);
        });
}

std::string SessionImpl::presenterName() const
{
    return nameOf(mPresenter);
}

// Connections go first, so that no signal reaches a session that is half taken down. Each service
// is told of the shutdown before its pointer is released. Callbacks that arrive later see
// isShutdownBegun() and return.
void SessionImpl::onShutdownBegin()
{
    disconnect_all();
    if (mAccessControlService)
        mAccessControlService->onShutdownBegin();
    mAccessControlService = nullptr;
    if (mChatToFileService)
        mChatToFileService->onShutdownBegin();
    mChatToFileService = nullptr;
    if (mRecorder)
        mRecorder->onShutdownBegin();
    mRecorder = nullptr;
    mPresentingUser = nullptr;
    mCurrentResource = nullptr;
    mLogEventService = nullptr;
    Session::onShutdownBegin();
    // A close chain still waiting hears of the end and lets go of the session.
    notifyChange();
    // A second time, for connections made since the first call.
    disconnect_all();
}

// Setting the same state again is silent, so listeners hear real transitions only. The member
// changes before the notification because listeners read it.
void SessionImpl::state(SessionState state)
{
    if (state == mState)
        return;
    mState = state;
    notifyChange();
}

// Customers who are in the inquiry now, in the order of mClients. If A has left and B and C are
// present, this gives B and C, mainParticipant() gives B, and participantsEverWithOwner() still
// gives A, B, C and the owner.
std::vector<SessionImpl::Description> SessionImpl::participants() const
{
    std::vector<Description> within;
    for (Client const& client : mClients)
        if (client.withinInquiry && client.description)
            within.push_back(client.description);
    return within;
}

// The owner is appended at the end and is missing when no supporter was set.
std::vector<SessionImpl::Description> SessionImpl::participantsWithOwner() const
{
    std::vector<Description> all = participants();
    if (Description const owner = ownerDescription())
        all.push_back(owner);
    return all;
}

std::vector<SessionImpl::Description> SessionImpl::participantsEverWithOwner() const
{
    std::vector<Description> all;
    for (Client const& client : mClients)
        if (client.description)
            all.push_back(client.description);
    if (Description const owner = ownerDescription())
        all.push_back(owner);
    return all;
}

// The first customer still present, so the role passes on: when A leaves a session of A and B, B
// becomes the main participant.
SessionImpl::Description SessionImpl::mainParticipant() const
{
    std::vector<Description> const within = participants();
    return within.empty() ? nullptr : within.front();
}

UserIdentity SessionImpl::mainParticipantIdentity() const
{
    Description const main = mainParticipant();
    return main ? main->userIdentity() : UserIdentity();
}

// The first condition keeps a session that is still waiting for its first customer from counting
// as abandoned.
bool SessionImpl::lastGuestHasLeftSession() const
{
    return sessionHadAtLeastOneClient() && participants().empty();
}

// Exactly one customer; the owner is not counted.
bool SessionImpl::hasOneClient() const
{
    return participants().size() == 1;
}

SmartPtr<TaskList> SessionImpl::tasks() const
{
    return repository() ? repository()->instance<TaskList>() : nullptr;
}

// The owner's reaction to people joining and leaving. The new list is stored first because the
// queries used below are computed from it. A copy returns early, since its data comes from the
// record, and so does a session that is shutting down.
void SessionImpl::updateClients(std::vector<Client> const& clients)
{
    checkThread("SessionImpl::updateClients");
    if (!isLocalCreatedSession() || isShutdownBegun())
        return;
    mClients = clients;
    if (mAccessControlService)
        mAccessControlService->updateClients(clients);
    // The owner is part of the search list; otherwise an owner who presents or controls would lose
    // that role at each change of the customers.
    std::vector<Description> const withOwner = participantsWithOwner();
    LastingUserDescriptions const present(std::deque<Description>(withOwner.begin(), withOwner.end()));
    // A presenter who is no longer found becomes null, which ends the role. One who is still there
    // has the same identity, and then setPresenter() changes nothing.
    setPresenter(mPresenter ? present.findSimilar(mPresenter) : nullptr);
    setControler(mControler ? present.findSimilar(mControler) : nullptr);
    abortTasksOfFormerParticipants();
    // Starting needs both the switch in the settings and the object, while stopping below needs
    // only the object.
    if (hasOneClient() && mTaxameter && hasTaxameter())
        mTaxameter->start();
    if (lastGuestHasLeftSession() && mTaxameter)
        mTaxameter->stop();
    // This step and the next run before the first client's time is stamped: the next one acts only
    // while sessionHadAtLeastOneClient() is still false.
    checkIfFirstGuestTriggersComments();
    setPresenterAndControlerWhenFirstJoiner();
    if (mainParticipant() && !sessionHadAtLeastOneClient())
        mFirstClientTime = DateTime::Current();
    closeIfLastCustomerHasLeft();
    notifyChange();
}

// Asks the first customer for access so that the customer presents and the owner controls. It does
// nothing once there has been a customer or while somebody presents, as the owner does in a
// presentation.
void SessionImpl::setPresenterAndControlerWhenFirstJoiner()
{
    Description const main = mainParticipant();
    if (sessionHadAtLeastOneClient() || mPresenter || !main || !mAccessControlService)
        return;
    // The callbacks hold the session by smart pointer, so it still exists when the answer arrives,
    // perhaps much later.
    SmartPtr<SessionImpl> const self(this);
    mAccessControlService->requestAccessGranting(
        main, [self, main](bool asked) { self->userAcceptsAccessRequest(asked, true, main); },
        [self, main](hx::ErrorID error) { self->userDeniedAccessRequest(error, main); });
}

// Like the request for the first customer, but the controller stays as it is: `false` goes into
// ownerControls. The presenter changes only when access has been granted.
void SessionImpl::requestSetPresenter(Description const& description)
{
    if (!mAccessControlService)
        return;
    SmartPtr<SessionImpl> const self(this);
    mAccessControlService->requestAccessGranting(
        description, [self, description](bool asked) { self->userAcceptsAccessRequest(asked, false, description); },
        [self, description](hx::ErrorID error) { self->userDeniedAccessRequest(error, description); });
}

void SessionImpl::userAcceptsAccessRequest(bool asked, bool ownerControls, Description const& description)
{
    // The answer can arrive after the shutdown has begun, when the services are already released.
    if (isShutdownBegun())
        return;
    // Consent is logged only when the service reports that the user was asked; a grant that
    // already stood leaves no such entry.
    if (asked)
        logUserEvent(description, LOG_SESSION_PRESENT_ACCEPTED);
    // The presenter comes before the controller, because setControler() puts the presenter's name
    // into its log event.
    setPresenter(description);
    if (ownerControls) {
        setControler(ownerDescription());
        tryEnableRKF(description);
    }
}

// A refusal changes neither presenter nor controller. A timeout and a denial by the user go into
// the session's log, two other errors pass in silence, and the rest goes to the program's log.
void SessionImpl::userDeniedAccessRequest(hx::ErrorID error, Description const& description)
{
    if (isShutdownBegun())
        return;
    switch (error) {
    case hx::sl_TimeOut:
        logUserEvent(description, LOG_SESSION_PRESENT_TIMEOUT);
        break;
    case hx::hx_UserCanceldAction:
        logUserEvent(description, LOG_SESSION_PRESENT_DENIED);
        break;
    case hx::hx_WrongName:
    case hx::hx_CanceldSubscription:
        break;
    default:
        HX_LOG(LogError) << "could not set "
                         << sl::textForLog(description ? std::string(description->userIdentity()) : std::string())
                         << " as presenter, due to: " << error << std::endl;
    }
}

// Logs the start of a presentation but not its end, so a caller that passes null writes its own
// entry. The same identity again returns at once, without a second log entry or a new lookup.
void SessionImpl::setPresenter(Description const& description)
{
    if (sameIdentity(description, mPresenter))
        return;
    mPresenter = description;
    notifyChange();
    if (description)
        logUserEvent(description, LOG_SESSION_PRESENT_START);
    // Also runs for null, where it clears the user object of the former presenter.
    bindPresentingUser();
}

void SessionImpl::setControler(Description const& description)
{
    if (sameIdentity(description, mControler))
        return;
    mControler = description;
    notifyChange();
    // The tokens are the controller first, then the presenter, whose name is empty while nobody
    // presents.
    if (description)
        log(LOG_SESSION_CONTROL_START, { nameOf(description), nameOf(mPresenter) });
}

void SessionImpl::log(LogID id, std::vector<std::string> const& tokens)
{
    onLogEvent(LogEvent(id, tokens));
}

// Makes a new object on every call, so two results must be compared by identity, as sameIdentity()
// does, and not by pointer. Null without an owner.
SessionImpl::Description SessionImpl::ownerDescription() const
{
    if (!mOwner)
        return nullptr;
    Description const owner(new LastingUserDescription());
    owner->mUserIdentity = mOwner->userIdentity();
    owner->mDisplayName = mOwner->displayName();
    owner->mUserType = mOwner->isSupporter() ? "Supporter" : "";
    owner->mStrategy = Follow_Supporter;
    return owner;
}

// Searches the customers present and the owner. An empty identity finds nobody, even if a
// description had an empty identity too.
SessionImpl::Description SessionImpl::findParticipant(UserIdentity const& user) const
{
    for (Description const& description : participantsWithOwner())
        if (!user.empty() && description->userIdentity() == user)
            return description;
    return nullptr;
}

bool SessionImpl::isInSession(UserIdentity const& user) const
{
    return isOpen() && findParticipant(user);
}

bool SessionImpl::isSessionParticipant(SmartPtr<User> const& user) const
{
    return anyIsSameUser(participantsWithOwner(), user);
}

// Differs from isSessionParticipant() in that customers who have left still count.
bool SessionImpl::wasSessionParticipant(SmartPtr<User> const& user) const
{
    return anyIsSameUser(participantsEverWithOwner(), user);
}

bool SessionImpl::isSessionOwner(SmartPtr<User> const& user) const
{
    return mOwner && user && mOwner->isSameUser(user);
}

bool SessionImpl::isCurrentPresentingParticipant(SmartPtr<User> const& user) const
{
    Description const presenter = currentPresentingParticipant();
    return presenter && user && presenter->isSameUser(user);
}

bool SessionImpl::isCurrentPresentingParticipant(UserIdentity const& user) const
{
    Description const presenter = currentPresentingParticipant();
    return presenter && presenter->isSameUser(user);
}

bool SessionImpl::isCurrentControlingParticipant(SmartPtr<User> const& user) const
{
    Description const controller = currentControlingParticipant();
    return controller && user && controller->isSameUser(user);
}

bool SessionImpl::isOpenAndInSync() const
{
    return isOpen() && syncState() == cInSync;
}

UserIdentity SessionImpl::currentPresentingParticipantIdentity() const
{
    return mPresenter ? mPresenter->userIdentity() : UserIdentity();
}

UserIdentity SessionImpl::currentControlingParticipantIdentity() const
{
    return mControler ? mControler->userIdentity() : UserIdentity();
}

// Accepts this process itself, or the process whose home is part of the owner's identity. The "::"
// completes the identity to the form Addr takes apart. An empty caller is not the owner, even if
// an identity yields an empty home.
bool SessionImpl::callerIsOwner(std::string const& caller) const
{
    if (!caller.empty() && caller == ownHome())
        return true;
    return mOwner && !caller.empty()
        && ::service::middleware::Addr(std::string(mOwner->userIdentity()) + "::").home == caller;
}

// Compares where the call comes from with the home in the identity the call names, so a process
// can speak for its own user but not for somebody else's.
bool SessionImpl::callerIsUser(std::string const& caller, UserIdentity const& user) const
{
    return !caller.empty() && ::service::middleware::Addr(std::string(user) + "::").home == caller;
}

// Covers customers who are present; one who has left no longer qualifies. The owner is checked
// separately by callerIsOwner().
bool SessionImpl::callerIsParticipant(std::string const& caller) const
{
    for (Description const& description : participants())
        if (callerIsUser(caller, description->userIdentity()))
            return true;
    return false;
}

// True means stop: the failure has already been answered, so the caller must return without
// answering again. Call it before anything is changed. The texts that come from the call pass
// through textForLog() on their way into the log.
bool SessionImpl::refused(
    std::string const& caller, bool entitled, char const* function, OnFailure const& onFailure) const
{
    if (entitled)
        return false;
    HX_LOG(LogWarning) << "session " << sl::textForLog(getIdentity()) << ": " << function << " from "
                       << sl::textForLog(caller) << ", not entitled; refused" << std::endl;
    if (onFailure)
        onFailure(hx::hx_AccessDenied);
    return true;
}

void SessionImpl::startPresentScreen(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::startPresentScreen");
    if (refused(caller, callerIsOwner(caller) || callerIsUser(caller, user), "startPresentScreen", onFailure))
        return;
    requestSetPresenter(findParticipant(user));
    // Answered as soon as the request is on its way. Success says that the request was taken, not
    // that the user agreed or presents.
    answerEmpty(onResult);
}

void SessionImpl::stopPresentScreen(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::stopPresentScreen");
    if (refused(caller, callerIsOwner(caller) || callerIsUser(caller, user), "stopPresentScreen", onFailure))
        return;
    // Stopping somebody who does not present changes nothing and still counts as success, so a
    // repeated call is harmless.
    if (isCurrentPresentingParticipant(user)) {
        // Logged before the presenter is cleared, while mPresenter still names the person.
        logUserEvent(mPresenter, LOG_SESSION_PRESENT_STOP);
        setPresenter(nullptr);
    }
    answerEmpty(onResult);
}

void SessionImpl::startControlingPresenter(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::startControlingPresenter");
    if (refused(caller, callerIsOwner(caller) || callerIsUser(caller, user), "startControlingPresenter", onFailure))
        return;
    // A user cannot control their own screen, so the current presenter is turned down with
    // sl_WrongState.
    if (isCurrentPresentingParticipant(user)) {
        if (onFailure)
            onFailure(hx::sl_WrongState);
        return;
    }
    setControler(findParticipant(user));
    answerEmpty(onResult);
}

void SessionImpl::stopControlingPresenter(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::stopControlingPresenter");
    if (refused(caller, callerIsOwner(caller) || callerIsUser(caller, user), "stopControlingPresenter", onFailure))
        return;
    // Only the current controller is removed; for another or an empty identity the call succeeds
    // without effect.
    if (mControler && !user.empty() && mControler->userIdentity() == user) {
        // With a presenter the entry names both people, without one only the controller. Both
        // forms need mControler, so they come before it is cleared.
        if (mPresenter)
            log(LOG_SESSION_CONTROL_STOP_OF_OTHER, { nameOf(mControler), nameOf(mPresenter) });
        else
            logUserEvent(mControler, LOG_SESSION_CONTROL_STOP);
        setControler(nullptr);
    }
    answerEmpty(onResult);
}

void SessionImpl::emergencyRemoteAccessStop(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::emergencyRemoteAccessStop");
    if (refused(caller, callerIsOwner(caller) || callerIsUser(caller, user), "emergencyRemoteAccessStop", onFailure))
        return;
    // Access is withdrawn before the check below, so it is gone even when the call then fails
    // because the user does not present.
    if (mAccessControlService)
        mAccessControlService->revokeAccessOf(user);
    if (!isCurrentPresentingParticipant(user)) {
        if (onFailure)
            onFailure(hx::sl_WrongState);
        return;
    }
    setPresenter(nullptr);
    // mPresenter is already null here, so the description for the log is looked up among the
    // participants.
    logUserEvent(findParticipant(user), LOG_SESSION_CONTROL_EMERGENCY_STOP);
    answerEmpty(onResult);
}

// Unlike revokeAccess(), being the owner is not enough: through these two functions an owner can
// take away a customer's access but not give it.
void SessionImpl::grantAccess(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::grantAccess");
    // Consent is the named user's own word.
    if (refused(caller, callerIsUser(caller, user), "grantAccess", onFailure))
        return;
    if (mAccessControlService)
        mAccessControlService->grantAccess(user);
    answerEmpty(onResult);
}

void SessionImpl::revokeAccess(
    std::string const& caller, UserIdentity const& user, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::revokeAccess");
    if (refused(caller, callerIsOwner(caller) || callerIsUser(caller, user), "revokeAccess", onFailure))
        return;
    if (mAccessControlService)
        mAccessControlService->revokeAccessOf(user);
    answerEmpty(onResult);
}

// Open to the owner and to customers who are present. The caller is checked before the state, so a
// stranger gets hx_AccessDenied even from a closed session.
void SessionImpl::logToSession(
    std::string const& caller, LogEvent const& event, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::logToSession");
    if (refused(caller, callerIsOwner(caller) || callerIsParticipant(caller), "logToSession", onFailure))
        return;
    if (isClosed()) {
        if (onFailure)
            onFailure(hx::sl_WrongState);
        return;
    }
    if (mLogService)
        mLogService->log(event);
    answerEmpty(onResult);
}

// Supplies all parts in one call. It belongs before onCreationDone(), which reads the supporter,
// the configuration, the inquiry and the session name.
void SessionImpl::set(SmartPtr<Supporter> const& supporter,
    SmartPtr<RemoteAccessConfigurationValue> const& configuration, Chats const& chats,
    SmartPtr<Taxameter> const& taxameter, Identity const& sessionName,
    SmartPtr<LogEventToChatService> const& logService, SmartPtr<Inquiry> const& inquiry, SmartPtr<Chat> const& notes,
    SplashScreenUrlValue const& endPage)
{
    set(supporter);
    set(configuration);
    set(chats);
    set(taxameter);
    set(sessionName);
    set(logService);
    set(inquiry);
    set(notes);
    set(endPage);
}

// The owner's description is derived from the supporter, so the two change together; null clears
// both.
void SessionImpl::set(SmartPtr<Supporter> const& supporter)
{
    mSupporter = supporter;
    mOwner = supporter ? OwnerOfInquiryDescription::createBySupporter(supporter) : nullptr;
}

// Null is ignored, which keeps mConfiguration usable without a check. The session shares the value
// it is given and makes no copy.
void SessionImpl::set(SmartPtr<RemoteAccessConfigurationValue> const& configuration)
{
    if (configuration)
        mConfiguration = configuration;
}

// The pair is history chat first, session chat second. The identity is kept apart from the object
// because the record carries only the identity, and a copy has nothing else.
void SessionImpl::set(Chats const& chats)
{
    mHistoryChat = chats.first;
    mSessionChat = chats.second;
    mSessionChatIdentity = mSessionChat ? mSessionChat->getIdentity() : std::string();
}

void SessionImpl::set(SmartPtr<Taxameter> const& taxameter)
{
    mTaxameter = taxameter;
    taxameterIdentity(TaxameterIdentity(taxameter ? taxameter->getAddr() : std::string()));
}

// Notifies only on a real change, since each notification concerns everyone who follows the
// session.
void SessionImpl::taxameterIdentity(TaxameterIdentity const& identity)
{
    if (identity == mTaxameterIdentity)
        return;
    mTaxameterIdentity = identity;
    notifyChange();
}

void SessionImpl::set(Identity const& sessionName)
{
    mSessionNameIdentity = sessionName;
}

void SessionImpl::set(SmartPtr<LogEventToChatService> const& logService)
{
    mLogService = logService;
}

void SessionImpl::set(SmartPtr<Inquiry> const& inquiry)
{
    mInquiry = inquiry;
    mInquiryIdentity = inquiry ? inquiry->getIdentity() : std::string();
}

void SessionImpl::set(SmartPtr<Chat> const& notes)
{
    mNotesChat = notes;
}

void SessionImpl::set(SplashScreenUrlValue const& endPage)
{
    mEndPage = endPage;
}

// The order is the one deserialize() reads. A missing owner is written as an empty description,
// because the reader expects one without a flag, while presenter and controller carry a flag of
// their own.
void SessionImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Session");
    if (mOwner)
        mOwner->serialize(message);
    else
        OwnerOfInquiryDescription().serialize(message);
    message.WriteString(mTaxameterIdentity);
    message.WriteString(mSessionChatIdentity);
    writeDescription(message, mPresenter);
    writeDescription(message, mControler);
    // The state goes out as a single flag, which a copy turns back into Open (7) or Closed (0);
    // the numbers between do not travel.
    message.WriteBool(isOpen());
    message.WriteBool(mIsRecording);
    message.WriteBool(mIsRecordingPaused);
    mCreationTime.serialize(message);
    message.WriteString(mInquiryIdentity);
    mEndPage.serialize(message);
    mConfiguration->serialize(message);
    // At the end because it joined the record with version "1.1"; an older record stops before it.
    message.WriteString(mSessionNameIdentity);
}

// Without a stated version the record is read as one of this program's own version.
DistributedDO_Base* SessionImpl::deserialize(sl::Message& message)
{
    return deserialize(message, vorna::VersionInfo(getVersion().c_str()));
}

// Reads the whole record into locals and takes it over only if that worked. On an error the result
// is null and the session is as it was.
DistributedDO_Base* SessionImpl::deserialize(sl::Message& message, vorna::VersionInfo const& version)
{
    SmartPtr<OwnerOfInquiryDescription> const owner(new OwnerOfInquiryDescription());
    std::string taxameterIdentity;
    std::string sessionChatIdentity;
    Description presenter;
    Description controler;
    bool open = false;
    bool recording = false;
    bool paused = false;
    DateTime creationTime;
    std::string inquiryIdentity;
    SplashScreenUrlValue endPage;
    // Fields an older record lacks keep what the session has.
    SmartPtr<RemoteAccessConfigurationValue> const configuration = RemoteAccessConfigurationValue::createWithDefaults();
    // Seeded with the present settings and then read over. The automatic recording start, which is
    // not in the record, also survives this way when the value is assigned back.
    configuration->assign(*mConfiguration);
    std::string sessionNameIdentity = mSessionNameIdentity;
    {
        sl::Message::ReadComplexType record(message);
        owner->deserialize(message);
        message.ReadString(taxameterIdentity);
        message.ReadString(sessionChatIdentity);
        presenter = readDescription(message);
        controler = readDescription(message);
        message.ReadBool(open);
        message.ReadBool(recording);
        message.ReadBool(paused);
        creationTime.deserialize(message);
        message.ReadString(inquiryIdentity);
        endPage.deserialize(message);
        configuration->deserialize(message);
        if (version.isAny() || !version.less(vorna::VersionInfo("1.1")))
            message.ReadString(sessionNameIdentity);
    }
    if (message.GetReadError() != hx::NoError)
        return nullptr;
    // Kept before the members are overwritten, so that followPresenterOfRecord() gets the former
    // presenter.
    Description const presenterBefore = mPresenter;
    mOwner = owner;
    mTaxameterIdentity = taxameterIdentity;
    mSessionChatIdentity = sessionChatIdentity;
    // Assigned directly and not through setPresenter(), which would write a log event and notify
    // while half of the record is still outstanding.
    mPresenter = presenter;
    mControler = controler;
    mIsRecording = recording;
    mIsRecordingPaused = paused;
    mCreationTime = creationTime;
    mInquiryIdentity = inquiryIdentity;
    mEndPage = endPage;
    // Into the value the session holds: whoever shares it sees the owner's settings.
    mConfiguration->assign(*configuration);
    mSessionNameIdentity = sessionNameIdentity;
    // Comes after the other members because state() notifies, and listeners should then see the
    // complete record.
    state(open ? Open : Closed);
    followPresenterOfRecord(presenterBefore);
    // Needed as well, since state() stays silent when the session was open before and still is,
    // though other fields may have changed.
    notifyChange();
    return this;
}

} // namespace application::dm
