#include "domainmodel/computer/ObserveUsersSFTP_AsLongAsInSession.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/Session.h"

#include "threading/ThreadObj.h"

namespace application::dm {

ObserveUsersSFTP_AsLongAsInSession::~ObserveUsersSFTP_AsLongAsInSession()
{
    disconnect_all();
}

void ObserveUsersSFTP_AsLongAsInSession::set(SmartPtr<LastingUserDescription> const& user)
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::set");
    mUserDescription = user;
    using Self = ObserveUsersSFTP_AsLongAsInSession;
    repository()->findWindowsResourceOfUserIdentity(user->userIdentity(),
        bindExchangeAndSubscribeDO(&mSessionResource, this, &Self::reevaluateResult),
        bindClearAndUnsubscribeDO(&mSessionResource, this, &Self::reevaluateResult));
}

void ObserveUsersSFTP_AsLongAsInSession::set(SmartPtr<Session> const& session)
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::set");
    mObservedSession = session;
    hx::threading::ThreadObj* home = getThreadObj();
    session->changeSignal().connect(this, &ObserveUsersSFTP_AsLongAsInSession::reevaluateResult,
        home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    session->notifyChange();
}

void ObserveUsersSFTP_AsLongAsInSession::reevaluateResult()
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::reevaluateResult");
    bool const inSession
        = mObservedSession && mUserDescription && mObservedSession->isInSession(mUserDescription->userIdentity());
    Url_w_SSH_Auth const address
        = inSession && inSync(mSessionResource) ? mSessionResource->sftpServerUrl() : Url_w_SSH_Auth();
    // Only the URL part counts: new login data alone are taken silently.
    bool const changed = !static_cast<sl::Url const&>(mSftpAddress).equals(address);
    mSftpAddress = address;
    if (changed)
        notifyChange();
}

std::string ObserveUsersSFTP_AsLongAsInSession::loginNameOfUser() const
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::loginNameOfUser");
    return mSessionResource ? mSessionResource->currentLogonName() : std::string();
}

bool ObserveUsersSFTP_AsLongAsInSession::isTargetAvailable() const
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::isTargetAvailable");
    return !mSftpAddress.server().empty();
}

void ObserveUsersSFTP_AsLongAsInSession::onCreationDone()
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::onCreationDone");
    DomainObjectTraits::onCreationDone();
    reevaluateResult();
}

void ObserveUsersSFTP_AsLongAsInSession::onShutdownBegin()
{
    checkThread("ObserveUsersSFTP_AsLongAsInSession::onShutdownBegin");
    DomainObjectTraits::onShutdownBegin();
    disconnect_all();
}

} // namespace application::dm
