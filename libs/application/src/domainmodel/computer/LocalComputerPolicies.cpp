// The session policies of the local computer: the devices policy and the post-session action of
// the membership's request while the local user presents in its session, and the deadline that
// runs the action when the session's copy stays out of step with its owner; and who may steer this
// screen through the VNC server.
#include "domainmodel/computer/ComputerIODevicesImpl.h"
#include "domainmodel/computer/LocalComputerImpl.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"

#include "os_abstraction/OS_AbstractionService.h"
#include "remoteAccess/vnc/unix/VncServerService.h"
#include "service/ServiceRepository.h"

namespace application::dm {

namespace {

constexpr int32_t cLockAtSessionEnd = 1;
constexpr int32_t cLogOffAtSessionEnd = 2;

} // namespace

void LocalComputerImpl::onInquiriesChanged()
{
    hx::SingleThreadPolicy::checkThread("LocalComputerImpl::onInquiriesChanged");
    if (!mLocalComputerInquiry)
        return;
    SmartPtr<InquiryRdModelProjection> const current = mLocalComputerInquiry->currentInquiry();
    if (current == mCurrentInquiry)
        return;
    if (mCurrentInquiry) {
        mCurrentInquiry->sessionChangedEvent().disconnect(this);
        mCurrentInquiry->inquiryModelChangedEvent().disconnect(this);
    }
    mCurrentInquiry = current;
    if (!current) {
        tryApplySessionPolicies(nullptr);
        onSessionChanged(nullptr);
        return;
    }
    if (current->sessionChangedEvent().connect(this, &LocalComputerImpl::onSessionChanged)) {
        SmartPtr<Session> const session = current->assignedSession();
        tryApplySessionPolicies(session);
        verifySessionState(session);
    }
    current->subscribeInquiryModelChange(this, &LocalComputerImpl::onInquiryChanged);
}

void LocalComputerImpl::onInquiryChanged(SmartPtr<InquiryRdModelProjection> const& projection)
{
    tryApplySessionPolicies(projection ? projection->assignedSession() : nullptr);
}

void LocalComputerImpl::onSessionChanged(SmartPtr<Session> const& session)
{
    tryApplySessionPolicies(session);
    verifySessionState(session);
}

bool LocalComputerImpl::localUserPresents(SmartPtr<Session> const& session) const
{
    SmartPtr<User> const myself = mLocalComputerInquiry ? mLocalComputerInquiry->myselfWithinInquiry() : nullptr;
    return session && session->isCurrentPresentingParticipant(myself);
}

void LocalComputerImpl::tryApplySessionPolicies(SmartPtr<Session> const& session)
{
    allowViewerInput(session);
    if (mAppliedSession && !session) {
        applyPostSessionPolicies();
        mAppliedSession = nullptr;
    }
    if (!session || !localUserPresents(session))
        return;
    SmartPtr<Inquiry> const inquiry = mCurrentInquiry ? mCurrentInquiry->inquiry() : nullptr;
    if (!inquiry)
        return;
    mAppliedSession = session;
    if (SmartPtr<ComputerIODevicesImpl> const io = devices())
        io->apply(ComputerIODevicesPolicy(inquiry->computerIoDevicePolicyOfShowingUser()));
    mPostSessionPolicy = inquiry->sessionEndPolicyOfShowingUser();
}

void LocalComputerImpl::allowViewerInput(SmartPtr<Session> const& session)
{
    // Whoever knows the server's password sees this screen; only the controller may steer it.
    bool const controlled
        = session && localUserPresents(session) && !session->currentControlingParticipantIdentity().empty();
    if (controlled == mViewerInputAllowed)
        return;
    SmartPtr<::service::VncServerService> const server
        = mServices ? mServices->instance<::service::VncServerService>() : nullptr;
    if (!server)
        return;
    mViewerInputAllowed = controlled;
    server->allowViewerInput(controlled);
}

void LocalComputerImpl::verifySessionState(SmartPtr<Session> const& session)
{
    // Only a session whose policies are in force may end in the post-session action.
    bool const outOfStep = session && mAppliedSession && !inSync(session);
    if (!outOfStep) {
        mSecurityPolicyDeadline.fired = false;
        mSecurityPolicyDeadline.armed = false;
        return;
    }
    if (mSecurityPolicyDeadline.armed)
        return;
    mSecurityPolicyDeadline = Deadline { now(), cSecurityDeadlineMs, false, true };
}

void LocalComputerImpl::tryToApplySecurityPolicy()
{
    if (!mSecurityPolicyDeadline.armed || mSecurityPolicyDeadline.fired)
        return;
    auto const passed
        = std::chrono::duration_cast<std::chrono::milliseconds>(now() - mSecurityPolicyDeadline.start).count();
    if (mSecurityPolicyDeadline.lengthMs - passed > 0)
        return;
    applySecurityPoliciy();
    mSecurityPolicyDeadline.fired = true;
}

void LocalComputerImpl::applySecurityPoliciy()
{
    SmartPtr<::service::OS_AbstractionService> const os = osApi();
    if (!os)
        return;
    if (mPostSessionPolicy == cLockAtSessionEnd)
        os->lockSession();
    else if (mPostSessionPolicy == cLogOffAtSessionEnd)
        os->logOffUser([] {}, [](hx::ErrorID) {});
}

void LocalComputerImpl::applyPostSessionPolicies()
{
    restoreIO_DevicePolicy();
    applySecurityPoliciy();
}

void LocalComputerImpl::restoreIO_DevicePolicy()
{
    if (SmartPtr<ComputerIODevicesImpl> const io = devices())
        io->tryRestore();
}

SmartPtr<ComputerIODevicesImpl> LocalComputerImpl::devices() const
{
    return mRepository ? mRepository->instance<ComputerIODevicesImpl>() : nullptr;
}

} // namespace application::dm
