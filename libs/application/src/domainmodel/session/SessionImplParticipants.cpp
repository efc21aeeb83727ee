#include "domainmodel/session/SessionImpl.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/User.h"

#include <cstdint>
#include <deque>

namespace application::dm {

bool SessionImpl::presenterGoneEvent(LifeSignOfUser sign, bool reachesSecureScreen, LogID& id)
{
    if (User::mainLifeSignEquals(sign, cLifeSignGone)) {
        if (User::subLifeSignIs(sign, cSubLifeSignGone))
            id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT;
        else if (User::subLifeSignIs(sign, cSubLifeSignLoggedOff))
            id = LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF;
        else
            id = LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION;
        return true;
    }
    if (reachesSecureScreen)
        return false;
    if (User::mainLifeSignEquals(sign, cLifeSignNoDesktop)) {
        id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN;
        return true;
    }
    if (User::mainLifeSignEquals(sign, cLifeSignNotInteractive)) {
        id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN;
        return true;
    }
    return false;
}

void SessionImpl::logReportAboutPresentingUser()
{
    // The owner writes the session log; a copy would hand the owner the same event once more.
    if (!mPresentingUser || !isLocalCreatedSession())
        return;
    LifeSignOfUser const sign = mPresentingUser->lifeSign();
    // Without a current resource nothing tells whether he still reaches the secure screen.
    if (!mCurrentResource && !User::mainLifeSignEquals(sign, cLifeSignGone))
        return;
    LogID id = LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION;
    if (presenterGoneEvent(sign, mCurrentResource && mCurrentResource->presenterHasAccessToSecureScreen(), id))
        log(id, { presenterName() });
}

void SessionImpl::bindForeignInquiry()
{
    auto const found = bindExchangeAndSubscribeDO(&mInquiry, this, &SessionImpl::onInquiryOfForeignSessionChanged);
    auto const failed = bindClearAndUnsubscribeDO(&mInquiry, this, &SessionImpl::onInquiryOfForeignSessionChanged);
    if (mInquiryIdentity.empty() || !repository()) {
        failed(hx::hx_WrongName);
        return;
    }
    repository()->findOnServer(
        Identity(mInquiryIdentity),
        [found, failed](SmartPtr<DomainObject> const& object) {
            if (SmartPtr<Inquiry> const inquiry = hx::smart_ptr::dynamic_pointer_cast<Inquiry>(object))
                found(inquiry);
            else
                failed(hx::sl_WrongType);
        },
        failed);
}

void SessionImpl::onInquiryOfForeignSessionChanged()
{
    // A copy counts the customers its owner counts, those within the request now: a customer's
    // own views ask it whether he takes part.
    mClients = mInquiry ? AccessControlService::clientsOf(*mInquiry) : std::vector<Client>();
    notifyChange();
}

void SessionImpl::followPresenterOfRecord(Description const& before)
{
    // The owner binds at its own changes; a copy before its creation binds when it is done.
    if (isLocalCreatedSession() || is(Constructed))
        return;
    UserIdentity const was = before ? before->userIdentity() : UserIdentity();
    if (was != currentPresentingParticipantIdentity())
        bindPresentingUser();
}

void SessionImpl::applyDefaultPolicies()
{
    setComputerIdentityToApplyComputerIoDevicePolicy(ComputerIODevicesPolicy(mConfiguration->mIoDevicePolicy));
    setComputerIdentityToApplySessionEndPolicy(PostSessionBehaviorPolicy(mConfiguration->mSessionEndPolicy));
}

void SessionImpl::abortTasksOfFormerParticipants()
{
    SmartPtr<TaskList> const list = tasks();
    if (!list)
        return;
    std::vector<Description> const withOwner = participantsWithOwner();
    LastingUserDescriptions const targets(std::deque<Description>(withOwner.begin(), withOwner.end()));
    SessionIdentity const session(getAddr());
    list->abortAllFileTransfersNotOfTarget(session, targets, {});
    list->abortAllSysInfoGathererNotOfTarget(session, targets, {});
}

void SessionImpl::closeIfLastCustomerHasLeft()
{
    // A session already closing is not finished again: its chain would only refuse a second "close".
    if (!mInquiry || !isOpen() || !lastGuestHasLeftSession() || !mConfiguration->mCloseSessionIfLastClientHasLeft)
        return;
    mInquiry->finishSession({}, {});
}

void SessionImpl::tryEnableRKF(Description const& description)
{
    if (!mConfiguration->mAutomaticActivateRKF || !description)
        return;
    SmartPtr<TaskList> const list = tasks();
    if (!list)
        return;
    SessionIdentity const session(getAddr());
    if (!list->hasTasksOf(Task::cRKF_ActivationTask, session, description->userIdentity()))
        list->createAndStartRKF_Activation(description->userIdentity(), session);
}

} // namespace application::dm
