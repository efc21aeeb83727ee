/*
 * Finds the support request this computer takes part in and holds its read model and the matching
 * user. Changes of the local computer or its request list and a periodic timer lead to
 * checkInquiryMembership, which looks up the listed identities together. When the last look-up has
 * ended, onComputerInquiriesFound cleans the list and then selects a request; subscribeInquiry
 * stores the outcome. Independently of that, tryRenewAttendance compares the request's record of
 * the user with the live user object. The look-ups outlast the call that starts them, so their
 * shared state and a reference to this object travel in the callbacks.
 */
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"

#include "delegate/Task.h"
#include "network/NetworkConnectionService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/Addr.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"

#include <memory>
#include <set>

namespace application::dm {

namespace {

// The desktop bit of the logged-on user's own desktop.
constexpr ::service::DesktopSet cMemberDesktop = 2;

// What one check's look-ups gathered: the found requests in the order their look-ups ended, and
// the identities the server reported missing.
struct MembershipLookups {
    LocalComputerInquiryImpl::Found found;
    std::set<std::string> missing;
    // The list as it stood when the check began; it may change while the look-ups run, and the
    // evaluation must match what was asked.
    std::deque<Identity> identities;
    size_t pending = 0;
};

bool followsConsole(SmartPtr<ClientInInquiryDescription> const& description)
{
    return description->strategy() == Follow_Console;
}

} // namespace

LocalComputerInquiryImpl::~LocalComputerInquiryImpl()
{
    // Covers an object destroyed without a shutdown as well; after onShutdownBegin both calls find
    // nothing left to stop.
    disconnect_all();
    mCheckTimer.stopTimer();
}

void LocalComputerInquiryImpl::set(SmartPtr<LocalComputer> const& localComputer)
{
    mLocalComputer = localComputer;
    // Before creation is done the computer is merely stored, and onCreationDone starts following
    // it. Afterwards set starts it itself.
    if (isActive())
        follow();
}

void LocalComputerInquiryImpl::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerInquiryImpl::onCreationDone");
    DomainObjectTraits::onCreationDone();
    if (mLocalComputer)
        follow();
}

void LocalComputerInquiryImpl::follow()
{
    // Both set and onCreationDone can lead here; without this guard the signals would be connected
    // twice and the timer started again.
    if (mFollowing)
        return;
    mFollowing = true;
    // Signals and timer are bound to the thread that runs this call, so it has to be the domain
    // model's own: the slots touch the members without a lock.
    SmartPtr<hx::threading::ThreadInfo> const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    // Two slots hang on the same signal: the first fetches the request list that belongs to the
    // computer, the second checks the list held at that moment.
    mLocalComputer->changeSignal().connect(this, &LocalComputerInquiryImpl::onComputerChanged, home);
    mLocalComputer->changeSignal().connect(this, &LocalComputerInquiryImpl::onComputerInquiriesChanged, home);
    // Raised by hand so that the computer's present state is taken up at once, not just at its
    // next change.
    mLocalComputer->notifyChange();
    mCheckTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                          this, &LocalComputerInquiryImpl::onTimer, home, SmartPtr<hx::threading::CountableEvent>())),
        cCheckPeriodMs, "LocalComputerInquiryImpl::onTimer", hx::time::LayerTimer::QP_NORMAL);
}

void LocalComputerInquiryImpl::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerInquiryImpl::onShutdownBegin");
    DomainObjectTraits::onShutdownBegin();
    // Timer and signals stop before the members are emptied, so no new check is set off by them
    // while the references are being dropped.
    mCheckTimer.stopTimer();
    disconnect_all();
    // The request's read model and the member hold objects that hold this one: let go of them.
    mCurrentInquiry = nullptr;
    mMyself = nullptr;
    mComputerInquiries = nullptr;
    mLocalComputer = nullptr;
}

void LocalComputerInquiryImpl::notifyChange()
{
    tryRenewAttendance();
    DomainObjectTraits::notifyChange();
}

SmartPtr<InquiryRdModelProjection> LocalComputerInquiryImpl::currentInquiry() const
{
    return mCurrentInquiry;
}

bool LocalComputerInquiryImpl::withinActiveInquiry() const
{
    return hasCurrentInquiry() && !currentInquiry()->isFinished() && !currentInquiry()->isErased();
}

SmartPtr<User> LocalComputerInquiryImpl::myselfWithinInquiry() const
{
    return mMyself;
}

// Walks from the local computer to its applied session, to the participant controlling it and to
// that participant's address. A missing link, including a local computer of another implementation
// class, gives an empty string.
std::string LocalComputerInquiryImpl::sessionControllerHome() const
{
    auto const* local = dynamic_cast<LocalComputerImpl const*>(mLocalComputer.get());
    SmartPtr<Session> const session = local ? local->appliedSession() : nullptr;
    SmartPtr<LastingUserDescription> const controller = session ? session->currentControlingParticipant() : nullptr;
    if (!controller)
        return {};
    return ::service::middleware::Addr(std::string(controller->userIdentity())).home;
}

void LocalComputerInquiryImpl::onComputerChanged()
{
    SmartPtr<Computer> const computer = mLocalComputer ? mLocalComputer->computer() : nullptr;
    if (!computer || !mRepository)
        return;
    // One binding serves the answer that arrives later: it exchanges the held list for the found
    // one and moves the subscription with it. The failure callback below clears the member
    // instead.
    auto const bind
        = bindExchangeAndSubscribeDO(&mComputerInquiries, this, &LocalComputerInquiryImpl::onComputerInquiriesChanged);
    mRepository->findComputerInquiriesOf(
        Identity(computer->getIdentity()),
        [bind](SmartPtr<DomainObject> const& found) {
            // An object of another type casts to an empty pointer, so the list is then held as
            // empty and checks return early.
            bind(hx::smart_ptr::dynamic_pointer_cast<ComputerInquiries>(found));
        },
        bindClearAndUnsubscribeDO(&mComputerInquiries, this, &LocalComputerInquiryImpl::onComputerInquiriesChanged));
}

void LocalComputerInquiryImpl::onComputerInquiriesChanged()
{
    // The look-ups started here may still be running when the next line executes; attendance is
    // then renewed for the request chosen so far.
    checkInquiryMembership();
    tryRenewAttendance();
}

void LocalComputerInquiryImpl::onTimer()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerInquiryImpl::onTimer");
    onComputerInquiriesChanged();
}

void LocalComputerInquiryImpl::checkInquiryMembership()
{
    if (!mComputerInquiries || !mRepository)
        return;
    auto const lookups = std::make_shared<MembershipLookups>();
    lookups->identities = mComputerInquiries->inquiryTreatments();
    // The full count stands before the first look-up starts, so a look-up that ends at once cannot
    // bring it to zero early. With three identities, the third ending runs the evaluation, whether
    // it was a success or a failure.
    lookups->pending = lookups->identities.size();
    if (lookups->pending == 0) {
        // An empty list still goes through the selection, because the current request has to be
        // dropped once no user of this computer is in it.
        onComputerInquiriesFound({}, {});
        return;
    }
    // Keeps this object alive until the last callback is gone; the activity test below covers a
    // shutdown that came in between.
    SmartPtr<LocalComputerInquiryImpl> const self(this);
    auto const oneEnded = [self, lookups] {
        if (--lookups->pending != 0 || !self->isActive())
            return;
        // Only what the server reported missing counts as gone; found ones are weighed below.
        std::deque<Identity> gone;
        for (Identity const& identity : lookups->identities)
            if (lookups->missing.count(identity) != 0)
                gone.push_back(identity);
        // Found requests are listed too, and removeOrphanedEntries takes the living ones out
        // again. Say A is found alive, B found but not alive, C reported missing and D failed with
        // another error: this yields C, A and B, of which C and B get erased. D appears in neither
        // group and stays in the list.
        for (SmartPtr<DomainObject> const& object : lookups->found)
            gone.push_back(Identity(object->getIdentity()));
        self->onComputerInquiriesFound(lookups->found, gone);
    };
    for (Identity const& identity : lookups->identities)
        mRepository->findOnServer(
            identity,
            [lookups, oneEnded](SmartPtr<DomainObject> const& found) {
                // An empty result counts as ended but neither as found nor as missing, so its
                // entry is left alone.
                if (found)
                    lookups->found.push_back(found);
                oneEnded();
            },
            [lookups, identity, oneEnded](hx::ErrorID error) {
                // Other errors, such as a broken connection, say nothing about whether the request
                // exists. They merely lower the count.
                if (error == hx::hx_DoesNotExists)
                    lookups->missing.insert(identity);
                oneEnded();
            });
}

void LocalComputerInquiryImpl::onComputerInquiriesFound(Found const& found, std::deque<Identity> const& identities)
{
    // Selection works on the found objects and not on the list, so erasing entries first does not
    // take a candidate away from it.
    removeOrphanedEntries(found, identities);
    selectOwnInquiry(found);
}

void LocalComputerInquiryImpl::removeOrphanedEntries(Found const& found, std::deque<Identity> const& identities)
{
    // The connection is tested again here because it may have been lost since the look-ups began.
    if (!mComputerInquiries || !isConnectedToServer())
        return;
    // A set, so an identity listed twice is erased once.
    std::set<std::string> orphaned(identities.begin(), identities.end());
    for (SmartPtr<DomainObject> const& object : found) {
        SmartPtr<Inquiry> const inquiry = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(object);
        if (inquiry && inquiry->isAliveOnServer())
            orphaned.erase(inquiry->getIdentity());
    }
    // The list takes the name part of an identity, whereas the look-ups use the whole identity.
    for (std::string const& identity : orphaned)
        mComputerInquiries->eraseFromList(InquiryIdentity(Identity(identity).name()));
}

// Returns the user object through which this computer is a client of the request, or empty if
// there is none. A request that is not open has no member here, which is what makes a closed
// current request lose its place in selectOwnInquiry.
SmartPtr<User> LocalComputerInquiryImpl::mySelfWithinInquiry(SmartPtr<Inquiry> const& inquiry) const
{
    if (!inquiry || !inquiry->isOpen() || !mLocalComputer)
        return nullptr;
    SmartPtr<::service::OS_AbstractionService> const os
        = mServices ? mServices->instance<::service::OS_AbstractionService>() : nullptr;
    // The desktop set is a bit mask: 3 & 2 gives 2 and passes the test, 1 & 2 gives 0 and does
    // not. A process with active system rights, in a session where that desktop is active, names
    // no member. Without the service the test is skipped.
    if (os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & cMemberDesktop) != 0
        && os->systemRightsAreActive())
        return nullptr;
    // The logged-on user is asked before the console user, so if both are clients the logged-on
    // one is the member.
    SmartPtr<User> const loggedOn(mLocalComputer->loggedOnUserPtr());
    if (loggedOn && inquiry->isClientOfInquiry(loggedOn))
        return loggedOn;
    SmartPtr<User> const console(mLocalComputer->consoleUserPtr());
    if (console && inquiry->isClientOfInquiry(console))
        return console;
    return nullptr;
}

void LocalComputerInquiryImpl::selectOwnInquiry(Found const& found)
{
    // The current request enters the contest as already chosen, provided a user of this computer
    // is still in it. That is why it holds its place against equal candidates.
    SmartPtr<Inquiry> const current = mCurrentInquiry ? mCurrentInquiry->inquiry() : nullptr;
    SmartPtr<User> const currentUser = mySelfWithinInquiry(current);
    SmartPtr<Inquiry> chosen = currentUser ? current : nullptr;
    SmartPtr<User> chosenUser = currentUser;
    for (SmartPtr<DomainObject> const& object : found) {
        SmartPtr<Inquiry> const candidate = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(object);
        SmartPtr<User> const user = mySelfWithinInquiry(candidate);
        if (!user)
            continue;
        SmartPtr<ClientInInquiryDescription> const chosenDescription
            = chosen ? chosen->findDescription(chosenUser) : nullptr;
        SmartPtr<ClientInInquiryDescription> const description = candidate->findDescription(user);
        // Suppose the current request follows the user, and X (follows user), Y and Z (both follow
        // console) are found. X is not taken, Y is, and Z is not, since the chosen one then
        // follows the console already. A chosen request without a description for its user gives
        // way to the next candidate.
        bool const take = !chosen || !chosenDescription
            || (!followsConsole(chosenDescription) && description && followsConsole(description));
        if (take) {
            chosen = candidate;
            chosenUser = user;
        }
    }
    // The current request counts while a user of this computer is in it, so something is chosen.
    if (currentUser && chosen->getIdentity() != current->getIdentity() && mLocalComputer)
        current->hasToLeaveBecauseOfConsole(SmartPtr<User>(mLocalComputer->loggedOnUserPtr()), nullptr, nullptr);
    // No request has a member here, so read model and member are emptied together; one without the
    // other would describe a membership that does not exist.
    if (!chosen) {
        exchangeAndSubscribeDO(
            SmartPtr<InquiryRdModelProjection>(), &mCurrentInquiry, this, &LocalComputerInquiryImpl::notifyChange);
        exchangeAndSubscribeDO(SmartPtr<User>(), &mMyself, this, &LocalComputerInquiryImpl::notifyChange);
        return;
    }
    // Identities are compared rather than pointers, so another object for the same request does
    // not cause a new subscription.
    if (!current || chosen->getIdentity() != current->getIdentity())
        subscribeInquiry(chosen, chosenUser);
}

void LocalComputerInquiryImpl::subscribeInquiry(SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user)
{
    // The member is stored before the read model is asked for, so tryRenewAttendance finds it when
    // the read model arrives. A change of the member leads to a fresh check, not just to a
    // notification, because it can alter which request is chosen.
    exchangeAndSubscribeDO(user, &mMyself, this, &LocalComputerInquiryImpl::checkInquiryMembership);
    if (!inquiry || !mRepository)
        return;
    // A read model of this request is already held; making another would replace it for no gain.
    if (mCurrentInquiry && std::string(mCurrentInquiry->identity()) == inquiry->getIdentity())
        return;
    auto const bind = bindExchangeAndSubscribeDO(&mCurrentInquiry, this, &LocalComputerInquiryImpl::notifyChange);
    mRepository->createInquiryRdModelProjection(
        InquiryIdentity(Identity(inquiry->getIdentity()).name()),
        [bind](SmartPtr<DomainObject> const& made) {
            bind(hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(made));
        },
        bindClearAndUnsubscribeDO(&mCurrentInquiry, this, &LocalComputerInquiryImpl::notifyChange));
}

// Runs on each check and before each change notification. It does nothing until read model, member
// and the request's description of that member are all there.
void LocalComputerInquiryImpl::tryRenewAttendance()
{
    SmartPtr<InquiryRdModelProjection> const current = currentInquiry();
    SmartPtr<User> const myself = myselfWithinInquiry();
    if (!current || !myself)
        return;
    SmartPtr<Inquiry> const inquiry = current->inquiry();
    SmartPtr<ClientInInquiryDescription> const description = inquiry ? inquiry->findDescription(myself) : nullptr;
    if (!description)
        return;
    // The record is current when it is marked available and names the address the user object has
    // now. After a restart under a new address the two differ, and the renewal is repeated on
    // later checks until they agree.
    if (description->isAvailable() && std::string(description->userIdentity()) == myself->getAddr())
        return;
    inquiry->renewAttendance(myself, nullptr, nullptr);
}

bool LocalComputerInquiryImpl::isConnectedToServer() const
{
    SmartPtr<::service::NetworkConnectionService> const network
        = mServices ? mServices->instance<::service::NetworkConnectionService>() : nullptr;
    // Without services or without the network service this counts as disconnected, which keeps
    // removeOrphanedEntries from erasing anything.
    return network && network->isConnected();
}

} // namespace application::dm
