#include "presentation/UI/RoleViewModel.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"

using application::dm::CurrentOnlineState;

void RoleViewModel::LastOnlineState::overtakeStateIfChanged(
    SmartPtr<application::dm::DesiredConnection> const& connection)
{
    if (connection)
        overtake(connection->getCurrentConnectionState(), connection->lastError());
}

void RoleViewModel::LastOnlineState::overtake(CurrentOnlineState state, hx::ErrorID error)
{
    if (int32_t(state) == currentState)
        return;
    previousState = currentState;
    currentState = int32_t(state);
    previousError = currentError;
    currentError = int32_t(error);
}

RoleViewModel::RoleViewModel(application::service::DO_Repository& repository, Role role)
    : application::DM_AccessTools(&repository)
    , mRole(role)
    , mHomeThread(pthread_self())
{
}

std::shared_ptr<RoleViewModel> RoleViewModel::ofRemoteHost(application::service::DO_Repository& repository)
{
    std::shared_ptr<RoleViewModel> model(new RoleViewModel(repository, Role::remoteHost));
    model->followRemoteHost();
    return model;
}

std::shared_ptr<RoleViewModel> RoleViewModel::ofCustomer(application::service::DO_Repository& repository)
{
    std::shared_ptr<RoleViewModel> model(new RoleViewModel(repository, Role::customer));
    model->followCustomer();
    return model;
}

std::shared_ptr<RoleViewModel> RoleViewModel::ofConnection(application::service::DO_Repository& repository)
{
    return ofCustomer(repository);
}

std::shared_ptr<RoleViewModel> RoleViewModel::ofRequest(application::service::DO_Repository& repository,
    SmartPtr<application::dm::LoggedOnUser> user, SmartPtr<application::dm::InquiryRdModelProjection> request)
{
    std::shared_ptr<RoleViewModel> model(new RoleViewModel(repository, Role::givenRequest));
    model->mUser = std::move(user);
    model->mRequest = std::move(request);
    model->followCustomer();
    return model;
}

RoleViewModel::~RoleViewModel()
{
    checkHomeThread("RoleViewModel::~RoleViewModel");
    disconnect_all();
}

void RoleViewModel::checkHomeThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, entry);
}

void RoleViewModel::followRemoteHost()
{
    exchangeAndSubscribeDO(objects()->instance<application::dm::LocalComputer>(), &mLocalComputer, this,
        &RoleViewModel::onLocalComputerChanged);
    exchangeAndSubscribeDO(objects()->instance<application::dm::DesiredConnection>(), &mDesiredConnection, this,
        &RoleViewModel::onFollowedChanged);
    exchangeAndSubscribeDO(objects()->instance<application::dm::Configuration>(), &mConfiguration, this,
        &RoleViewModel::onFollowedChanged);
    mMembership = mLocalComputer ? mLocalComputer->localComputerInquiry() : nullptr;
    if (mMembership)
        mMembership->onChangesNotify(this, &RoleViewModel::onMembershipChanged);
}

void RoleViewModel::followCustomer()
{
    mDesiredConnection = objects()->instance<application::dm::DesiredConnection>();
    mConfiguration = objects()->instance<application::dm::Configuration>();
    hx::threading::ThreadObj* home = getThreadObj();
    SmartPtr<hx::threading::ThreadInfo> const thread = home ? home->getInfo() : nullptr;
    if (mDesiredConnection)
        mDesiredConnection->changeSignal().connect(this, &RoleViewModel::onFollowedChanged, thread);
    if (mUser)
        mUser->changeSignal().connect(this, &RoleViewModel::onFollowedChanged, thread);
    if (!mRequest)
        return;
    mRequest->supporterChangedEvent().connect(this, &RoleViewModel::onSupporterChanged);
    mRequest->sessionChangedEvent().connect(this, &RoleViewModel::onSessionChanged);
}

void RoleViewModel::stopListening(hx::delegate::CallBack const* listener)
{
    changeSignal().disconnect(listener);
    mSupporterChanged.disconnect(listener);
    mSessionChanged.disconnect(listener);
    mFileTransfersChanged.disconnect(listener);
    mConnectionChanged.disconnect(listener);
    mMembershipChanged.disconnect(listener);
    mLocalComputerChanged.disconnect(listener);
}

void RoleViewModel::onLocalComputerChanged()
{
    mUser = mLocalComputer ? mLocalComputer->loggedOnUserPtr() : nullptr;
    changeSignal()();
}

void RoleViewModel::onMembershipChanged()
{
    if (!mMembership)
        return;
    exchangeAndSubscribeDO(mMembership->currentInquiry(), &mRequest, this, &RoleViewModel::onFollowedChanged);
    exchangeAndSubscribeDO(mRequest ? mRequest->assignedSession() : SmartPtr<application::dm::Session>(), &mSession,
        this, &RoleViewModel::onFollowedChanged);
}

void RoleViewModel::onFollowedChanged()
{
    changeSignal()();
}

void RoleViewModel::onSupporterChanged(SmartPtr<application::dm::Supporter> const& supporter)
{
    mSupporterChanged(supporter);
}

void RoleViewModel::onSessionChanged(SmartPtr<application::dm::Session> const& session)
{
    onFollowedChanged();
    mSessionChanged(session);
}

bool RoleViewModel::knowsConnection() const
{
    return mDesiredConnection && mConfiguration;
}

CurrentOnlineState RoleViewModel::connectionState() const
{
    return mDesiredConnection ? mDesiredConnection->getCurrentConnectionState() : application::dm::OFFLINE;
}

hx::ErrorID RoleViewModel::lastError() const
{
    return mDesiredConnection ? mDesiredConnection->lastError() : hx::NoError;
}

RoleViewModel::LastOnlineState const& RoleViewModel::lastOnlineState() const
{
    mLastOnlineState.overtakeStateIfChanged(mDesiredConnection);
    return mLastOnlineState;
}

bool RoleViewModel::allowRemoteAccess() const
{
    return mConfiguration && mConfiguration->getAllowRemoteAccess();
}

SmartPtr<application::dm::Session> RoleViewModel::activeSession() const
{
    return mRequest && mRequest->isWithActiveRemoteAccess() ? mRequest->assignedSession() : nullptr;
}

SmartPtr<application::dm::Session> RoleViewModel::assignedSession() const
{
    return mRequest ? mRequest->assignedSession() : nullptr;
}

bool RoleViewModel::withActiveRemoteAccess() const
{
    return mRequest && mRequest->isWithActiveRemoteAccess();
}

SmartPtr<application::dm::Supporter> RoleViewModel::supporter() const
{
    return mRequest ? mRequest->assignedSupporter() : nullptr;
}

bool RoleViewModel::hasSupporter() const
{
    return mRequest && mRequest->hasAssignedSupporter();
}

bool RoleViewModel::isAssignedSupporter(SmartPtr<application::dm::Supporter> const& supporter) const
{
    return mRequest && mRequest->isAssignedSupporter(supporter);
}

application::dm::CompanyAccountNameIdentity RoleViewModel::companyNameIdentity() const
{
    return mRequest ? mRequest->companyNameIdentity() : application::dm::CompanyAccountNameIdentity();
}

SmartPtr<application::dm::User> RoleViewModel::userInSession() const
{
    return mMembership ? mMembership->myselfWithinInquiry() : nullptr;
}

bool RoleViewModel::isMySelf(SmartPtr<application::dm::LastingUserDescription> const& description) const
{
    SmartPtr<application::dm::User> const myself = userInSession();
    return description && myself && description->isSameUser(myself);
}

ScreenInSession RoleViewModel::screen() const
{
    return mRole == Role::remoteHost ? hostScreen() : ScreenInSession::of(mRequest, mUser);
}

ScreenInSession RoleViewModel::hostScreen() const
{
    ScreenInSession screen;
    if (!mSession)
        return screen;
    screen.presenting = mSession->isCurrentPresentingParticipant(userInSession());
    // Only a screen that is shown can be steered: after F12 the session still names its last
    // controller, but this computer's screen is no longer presented.
    SmartPtr<application::dm::LastingUserDescription> const controller
        = screen.presenting ? mSession->currentControlingParticipant() : nullptr;
    screen.controlled = controller && !isMySelf(controller);
    screen.recording = ScreenInSession::showsRecording(mSession.get());
    return screen;
}

SmartPtr<application::dm::LoggedOnUser> RoleViewModel::loggedOnUserNow() const
{
    SmartPtr<application::dm::LocalComputer> const local = objects()->instance<application::dm::LocalComputer>();
    return local ? local->loggedOnUserPtr() : nullptr;
}

void RoleViewModel::withdrawRequest() const
{
    SmartPtr<application::dm::Inquiry> const inquiry = mRequest ? mRequest->inquiry() : nullptr;
    if (!inquiry)
        return;
    inquiry->leaveByClientItself(loggedOnUserNow(), {}, {});
    inquiry->close();
}

// ---- The main window's and the start page's ----

std::shared_ptr<RoleViewModel> RoleViewModel::ofMainWindow(application::service::DO_Repository& repository)
{
    std::shared_ptr<RoleViewModel> model(new RoleViewModel(repository, Role::customer));
    model->followMainWindow();
    return model;
}

std::shared_ptr<RoleViewModel> RoleViewModel::ofStartPage(application::service::DO_Repository& repository)
{
    std::shared_ptr<RoleViewModel> model(new RoleViewModel(repository, Role::customer));
    model->followStartPage();
    return model;
}

void RoleViewModel::followMainWindow()
{
    mConfiguration = objects()->instance<application::dm::Configuration>();
    mLocalComputer = objects()->instance<application::dm::LocalComputer>();
    mDesiredConnection = objects()->instance<application::dm::DesiredConnection>();
    mMembership = mLocalComputer ? mLocalComputer->localComputerInquiry() : nullptr;
    if (mDesiredConnection)
        mDesiredConnection->onChangesNotify(this, &RoleViewModel::onWindowConnectionChanged);
    if (mMembership)
        mMembership->onChangesNotify(this, &RoleViewModel::onWindowMembershipChanged);
    if (mLocalComputer)
        mLocalComputer->onChangesNotify(this, &RoleViewModel::onWindowLocalComputerChanged);
}

void RoleViewModel::followStartPage()
{
    mConfiguration = objects()->instance<application::dm::Configuration>();
    mLocalComputer = objects()->instance<application::dm::LocalComputer>();
    mDesiredConnection = objects()->instance<application::dm::DesiredConnection>();
    if (mDesiredConnection)
        mDesiredConnection->onChangesNotify(this, &RoleViewModel::onFollowedChanged);
    if (mLocalComputer)
        mLocalComputer->onChangesNotify(this, &RoleViewModel::onFollowedChanged);
}

void RoleViewModel::onWindowConnectionChanged()
{
    changeSignal()();
    mConnectionChanged();
}

void RoleViewModel::onWindowMembershipChanged()
{
    changeSignal()();
    mMembershipChanged();
}

void RoleViewModel::onWindowLocalComputerChanged()
{
    changeSignal()();
    mLocalComputerChanged();
}

SmartPtr<hx::threading::ThreadInfo> RoleViewModel::homeThreadInfo() const
{
    hx::threading::ThreadObj* home = getThreadObj();
    return home ? home->getInfo() : nullptr;
}

SmartPtr<application::dm::InquiryRdModelProjection> RoleViewModel::activeRequestNow() const
{
    SmartPtr<application::dm::LocalComputerInquiryImpl> const membership
        = mLocalComputer ? mLocalComputer->localComputerInquiry() : nullptr;
    return membership && membership->withinActiveInquiry() ? membership->currentInquiry() : nullptr;
}

// ---- This computer's file transfers ----

void RoleViewModel::followFileTransfers()
{
    // Once: a later listener must not move the model off the computer it follows.
    if (!mTransferComputer)
        exchangeAndSubscribeDO(objects()->instance<application::dm::LocalComputer>(), &mTransferComputer, this,
            &RoleViewModel::onFileTransfersChanged);
}

void RoleViewModel::onFileTransfersChanged()
{
    mFileTransfersChanged();
}

bool RoleViewModel::hasActiveFileTransfers() const
{
    return mTransferComputer && mTransferComputer->hasActiveFileTransfers();
}

hx::ErrorID RoleViewModel::fileTransferWriteError() const
{
    return mTransferComputer ? mTransferComputer->fileTransferWriteError() : hx::NoError;
}
