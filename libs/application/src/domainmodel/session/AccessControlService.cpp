/*
 * Decides whether a client may become presenter and carries the question to him when one is
 * needed. updateClients feeds the client list and the records, which requestAccessGranting then
 * consults. A question runs through callbacks: the repository's look-up leads to onUserFound, then
 * askUserForPermission, and the answer returns through a PendingAnswer. Grants are remembered
 * twice, in records by uuid, which go when the client leaves, and in mGrantedUsers by identity,
 * which outlasts them. Shutdown cuts the answers still awaited.
 */
#include "domainmodel/session/AccessControlService.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"
#include "str_utils.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace application::dm {

namespace {

UserIdentity identityOf(AccessControlService::Description const& description)
{
    return description ? description->userIdentity() : UserIdentity();
}

} // namespace

std::vector<AccessControlService::Client> AccessControlService::clientsOf(Inquiry const& inquiry)
{
    using Recorded = ClientInInquiryDescriptions::Client;
    ClientInInquiryDescriptions const all = inquiry.getClients();
    std::vector<Recorded> recorded;
    for (Recorded const& client : all.clients())
        if (client)
            recorded.push_back(client);
    // Reversed first: of equal join times the later one goes first.
    std::reverse(recorded.begin(), recorded.end());
    // The sort has to be stable to keep the reversed order among equals: A at 10:00, B at 10:00
    // and C at 9:00 are reversed to C, B, A and stay so, while a plain sort might swap A and B.
    std::stable_sort(recorded.begin(), recorded.end(),
        [](Recorded const& a, Recorded const& b) { return a->initialJoinDateTime() < b->initialJoinDateTime(); });
    std::vector<Client> clients;
    // Clients who left are passed on too, marked as not within, because updateClients drops a
    // record only when it sees its client so marked.
    for (Recorded const& client : recorded)
        clients.push_back({ client->lastingUserDescription(), client->isWithinInquiry(), inquiry.isAvailable(client) });
    return clients;
}

AccessControlService::~AccessControlService()
{
    disconnect_all();
}

void AccessControlService::set(SmartPtr<Supporter> const& supporter)
{
    mSupporter = supporter;
}

void AccessControlService::set(SmartPtr<Inquiry> const& inquiry)
{
    mInquiry = inquiry;
}

void AccessControlService::onCreationDone()
{
    DomainObjectTraits::onCreationDone();
    SmartPtr<Configuration> const settings = repository() ? repository()->instance<Configuration>() : nullptr;
    // Read once: no other method sets it, so a later change of the setting does not reach this
    // service.
    mAskForSupportPermission = settings ? settings->getAskForSupportPermissionByGuest() : true;
}

void AccessControlService::onShutdownBegin()
{
    disconnect_all();
    // Clearing the set would not be enough, since the failure callback of a question also holds
    // its pending answer; only the disconnect keeps a late answer from reaching the service.
    for (SmartPtr<PendingAnswer> const& pending : mPendingAnswers)
        pending->disconnect_all();
    mPendingAnswers.clear();
    DomainObjectTraits::onShutdownBegin();
}

void AccessControlService::updateClients(std::vector<Client> const& clients)
{
    checkThread("AccessControlService::updateClients");
    if (!isCreationDone() || isShutdownBegun())
        return;
    mClients = clients;
    for (Client const& client : clients) {
        if (!client.description)
            continue;
        UUID const& uuid = client.description->uuid();
        if (!client.withinInquiry) {
            // Only the record goes. An identity in mGrantedUsers stays, so a person who agreed,
            // left and joined again gets a new record and is granted without a second question.
            mUserAccesses.erase(uuid);
            continue;
        }
        // An existing record is left untouched, so repeated updates lose neither a grant nor a
        // running time limit.
        auto const [record, added] = mUserAccesses.try_emplace(uuid);
        if (added) {
            record->second.mClientDescription = client.description;
            record->second.mNeedAskUser = mAskForSupportPermission;
        }
    }
    // A second pass, once records are added and removed: clients without a record are skipped
    // here.
    for (Client const& client : clients) {
        UserAccess* const record = recordOf(client.description);
        if (!record)
            continue;
        // Becoming available ends the limit, and the next absence starts a full hour. Unavailable
        // at minute 0, available at 30 and unavailable again at 50 gives a grant that lasts until
        // minute 110.
        if (client.available)
            record->mTimeLimited = false;
        else if (!record->mTimeLimited) {
            // The hour counts from when he became unavailable, not from the latest change.
            record->mTimeLimited = true;
            record->mTimeLimitStart = now();
        }
    }
}

void AccessControlService::requestAccessGranting(
    Description const& description, OnResult const& onResult, OnError const& onError)
{
    checkThread("AccessControlService::requestAccessGranting");
    if (isMyself(description) || hasAccessGranted(description)) {
        if (onResult)
            onResult(false);
        return;
    }
    if (wasUserGrantedBeforeJoinSession(description)) {
        grantAccess(description);
        if (onResult)
            onResult(false);
        return;
    }
    if (!needAskUserForSupportPermission(description)) {
        grantAccess(description);
        if (onResult)
            onResult(false);
        return;
    }
    UserIdentity const identity = identityOf(description);
    // Without an identity or a repository nobody can be looked up, so the failure is reported at
    // once, before this method returns.
    if (identity.empty() || !repository()) {
        if (onError)
            onError(hx::hx_WrongName);
        return;
    }
    // The counted pointer keeps the service alive until the look-up answers, even if its owner has
    // let go of it by then.
    SmartPtr<AccessControlService> const self(this);
    repository()->findDistributed(
        std::deque<Identity> { Identity(identity) }, [self, onResult, onError](DO_Shortcuts::ObjectList const& found) {
            self->onUserFound(found && !found->empty() ? found->front() : nullptr, onResult, onError);
        });
}

void AccessControlService::onUserFound(
    SmartPtr<DomainObject> const& found, OnResult const& onResult, OnError const& onError)
{
    // A look-up that ends after shutdown began is dropped, and neither callback is called.
    if (isShutdownBegun())
        return;
    SmartPtr<User> const user = hx::smart_ptr::dynamic_pointer_cast<User>(found);
    if (!user) {
        // An object that is no user gives sl_WrongType, an empty result hx_DoesNotExists.
        if (onError)
            onError(found ? hx::sl_WrongType : hx::hx_DoesNotExists);
        return;
    }
    askUserForPermission(user, onResult, onError);
}

void AccessControlService::askUserForPermission(
    SmartPtr<User> const& user, OnResult const& onResult, OnError const& onError)
{
    UserIdentity const identity = user->userIdentity();
    if (user->isConsole()) {
        mGrantedUsers.insert(identity);
        // The description is searched anew by identity, as the client list may have changed during
        // the look-up. If the client has left, only the identity stays granted.
        grantAccess(findDescriptionOf(identity));
        if (onResult)
            onResult(false);
        return;
    }
    if (!user->isLoggedOnUser() && !user->isSupporter()) {
        // Nobody could answer: say so instead of leaving the presenter change pending.
        HX_LOG(LogWarning) << "access of " << sl::textForLog(identity) << ": no kind of user that can be asked"
                           << std::endl;
        if (onError)
            onError(hx::hx_WrongName);
        return;
    }
    // The answer reaches the service through a slot of its own, cut at shutdown.
    SmartPtr<PendingAnswer> const pending(new PendingAnswer(this, identity, onResult));
    // The set holds the pending answer until it is answered, fails or is cut at shutdown.
    mPendingAnswers.insert(pending);
    hx::delegate::signal<void()> answered;
    answered.connect(pending.get(), &PendingAnswer::answered);
    OnError const failed = [self = SmartPtr<AccessControlService>(this), pending, onError](hx::ErrorID error) {
        self->mPendingAnswers.erase(pending);
        if (onError)
            onError(error);
    };
    UserIdentity const asking(mSupporter ? mSupporter->getAddr() : std::string());
    // Both classes have a method of this name, but each needs its own member pointer. A user who
    // is both is asked as a logged-on user.
    if (user->isLoggedOnUser())
        user->invokeSubscribe(
            "askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport, asking, answered, failed);
    else
        user->invokeSubscribe(
            "askForAllowRemoteSupport", &Supporter::askForAllowRemoteSupport, asking, answered, failed);
}

// The service pointer is not counted: the service's set owns this object, and a counted pointer
// back would keep both alive in a ring.
AccessControlService::PendingAnswer::PendingAnswer(
    AccessControlService* service, UserIdentity identity, OnResult onResult)
    : mService(service)
    , mIdentity(std::move(identity))
    , mOnResult(std::move(onResult))
{
}

AccessControlService::PendingAnswer::~PendingAnswer()
{
    disconnect_all();
}

void AccessControlService::PendingAnswer::answered()
{
    // Erasing from the set may drop the last other reference, and mIdentity and mOnResult are
    // still needed after it.
    SmartPtr<PendingAnswer> const keep(this);
    disconnect_all();
    mService->mPendingAnswers.erase(keep);
    mService->onLoggedOnUserAccessAnswer(mIdentity, mOnResult);
}

// Takes a supporter's answer as well. The signal carries no value, so its arrival alone counts as
// consent.
void AccessControlService::onLoggedOnUserAccessAnswer(UserIdentity const& identity, OnResult const& onResult)
{
    mGrantedUsers.insert(identity);
    grantAccess(findDescriptionOf(identity));
    if (onResult)
        onResult(true);
}

// The identity is remembered even when no present client has it, so the grant takes effect once
// that person joins and a request is made for him.
void AccessControlService::grantAccess(UserIdentity const& identity)
{
    checkThread("AccessControlService::grantAccess");
    mGrantedUsers.insert(identity);
    grantAccess(findDescriptionOf(identity));
}

void AccessControlService::grantAccess(Description const& description)
{
    UserAccess* const record = recordOf(description);
    if (!record)
        return;
    record->mAccessGranted = true;
    // Takes back the true that revokeAccessOf sets: with the setting off, a new grant returns this
    // to false.
    record->mNeedAskUser = mAskForSupportPermission;
}

void AccessControlService::revokeAccessOf(UserIdentity const& identity)
{
    checkThread("AccessControlService::revokeAccessOf");
    // Left in the set, the identity would let the next request grant access again without a
    // question.
    mGrantedUsers.erase(identity);
    UserAccess* const record = recordOf(findDescriptionOf(identity));
    if (!record)
        return;
    record->mAccessGranted = false;
    // True whatever the setting says, so that a revoked client is asked before he is granted
    // again.
    record->mNeedAskUser = true;
}

bool AccessControlService::isMyself(Description const& description) const
{
    return description && mSupporter && std::string(description->userIdentity()) == mSupporter->getAddr();
}

bool AccessControlService::hasAccessGranted(Description const& description) const
{
    UserAccess const* const record = recordOf(description);
    if (!record || !record->mAccessGranted)
        return false;
    if (!record->mTimeLimited)
        return true;
    // No timer ends a grant; its age is worked out at each call. Exactly 3600000 ms is still
    // valid, anything longer is not.
    return now() - record->mTimeLimitStart <= std::chrono::milliseconds(cGrantValidityMs);
}

bool AccessControlService::hasAccessGranted(UserIdentity const& identity) const
{
    return hasAccessGranted(findDescriptionOf(identity));
}

bool AccessControlService::wasUserGrantedBeforeJoinSession(Description const& description) const
{
    return mGrantToEverybody || mGrantedUsers.count(identityOf(description)) != 0;
}

bool AccessControlService::needAskUserForSupportPermission(Description const& description) const
{
    UserAccess const* const record = recordOf(description);
    // No record counts as a need to ask, so an unknown client never passes as one who needs no
    // question.
    return !record || record->mNeedAskUser;
}

bool AccessControlService::needAskUserForSupportPermission(UserIdentity const& identity) const
{
    return needAskUserForSupportPermission(findDescriptionOf(identity));
}

// Clients who left are skipped, so a grant or revoke by identity changes no record through them.
AccessControlService::Description AccessControlService::findDescriptionOf(UserIdentity const& identity) const
{
    for (Client const& client : mClients)
        if (client.withinInquiry && client.description
            && std::string(client.description->userIdentity()) == std::string(identity))
            return client.description;
    return nullptr;
}

AccessControlService::UserAccess AccessControlService::findUserAccessOf(UserIdentity const& identity) const
{
    // Returns early so that an empty identity cannot match a client whose own identity is empty.
    if (identity.empty())
        return {};
    UserAccess const* const record = recordOf(findDescriptionOf(identity));
    return record ? *record : UserAccess();
}

// The pointer leads into the map and holds until updateClients erases that uuid, so it must not be
// kept across updates.
AccessControlService::UserAccess* AccessControlService::recordOf(Description const& description)
{
    if (!description)
        return nullptr;
    auto const found = mUserAccesses.find(description->uuid());
    return found == mUserAccesses.end() ? nullptr : &found->second;
}

AccessControlService::UserAccess const* AccessControlService::recordOf(Description const& description) const
{
    if (!description)
        return nullptr;
    auto const found = mUserAccesses.find(description->uuid());
    return found == mUserAccesses.end() ? nullptr : &found->second;
}

} // namespace application::dm
