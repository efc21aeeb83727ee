#include "domainmodel/computer/ResourceOfShowingUser.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/WindowsSessionResource.h"

#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace application::dm {

namespace {

SmartPtr<hx::threading::ThreadInfo> homeOf(hx::threading::ThreadObj* home)
{
    return home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

} // namespace

ResourceOfShowingUser::~ResourceOfShowingUser()
{
    disconnect_all();
}

void ResourceOfShowingUser::onCreationDone()
{
    checkThread("ResourceOfShowingUser::onCreationDone");
    CurrentResource::onCreationDone();
    if (services())
        if (auto const client = services()->instance<::service::RemoteAccessClientService>())
            mRemoteAccessEndpoint = client->createRemoteAccessEndpoint();
    SmartPtr<hx::threading::ThreadInfo> const home = homeOf(getThreadObj());
    mSession->changeSignal().connect(this, &ResourceOfShowingUser::onSessionContentChanged, home);
    mSession->notifyChange();
    changeSignal().connect(this, &ResourceOfShowingUser::onPresenterWindowsResourceChanged, home);
    notifyOwnChange();
}

void ResourceOfShowingUser::onShutdownBegin()
{
    checkThread("ResourceOfShowingUser::onShutdownBegin");
    disconnect_all();
    CurrentResource::onShutdownBegin();
}

void ResourceOfShowingUser::notifyOwnChange()
{
    notifyChange();
}

void ResourceOfShowingUser::onSessionContentChanged()
{
    updateActiveUsers();
}

void ResourceOfShowingUser::updateActiveUsers()
{
    if (!myselfInSession() || !mSession->isOpenAndInSync()) {
        clearAndUnsubscribeAllUser();
        clearAndUnsubscribeAllResources();
        return;
    }
    using Self = ResourceOfShowingUser;
    UserIdentity const presenter = mSession->currentPresentingParticipantIdentity();
    repository()->findUser(presenter, bindSetDO(&mPresenterUser, this, &Self::onShowingUsersIdentityChanged),
        bindClearDO(&mPresenterUser, this, &Self::onShowingUsersIdentityChanged));
    repository()->findUser(presenter, bindExchangeAndSubscribeDO(&mPresenterUserObserved, this, &Self::notifyOwnChange),
        bindClearAndUnsubscribeDO(&mPresenterUserObserved, this, &Self::notifyOwnChange));
    repository()->findUser(mSession->currentControlingParticipantIdentity(),
        bindSetDO(&mControlerUser, this, &Self::notifyOwnChange),
        bindClearDO(&mControlerUser, this, &Self::notifyOwnChange));
}

void ResourceOfShowingUser::onShowingUsersIdentityChanged()
{
    if (!hasCurrentPresenterReallyChanged())
        return;
    mLastPresenterUser = mPresenterUser;
    if (!mPresenterUser || (iAmShower() && !mUser->isSupporter())) {
        clearAndUnsubscribeAllResources();
        return;
    }
    using Self = ResourceOfShowingUser;
    repository()->findWindowsResourceOfUser(mPresenterUser,
        bindExchangeAndSubscribeDO(&mPresenterResource, this, &Self::notifyOwnChange),
        bindClearAndUnsubscribeDO(&mPresenterResource, this, &Self::notifyOwnChange));
    if (mPresenterUser->isSupporter())
        return;
    repository()->findComputerByUser(mPresenterUser,
        bindExchangeAndSubscribeDOalways(&mPresenterComputer, this, &Self::onComputerChanged),
        bindClearAndUnsubscribeDOalways(&mPresenterComputer, this, &Self::onComputerChanged));
}

void ResourceOfShowingUser::onComputerChanged()
{
    // Slots of this object, so an answer after its shutdown is dropped.
    hx::delegate::signal<void(ResourceList const&)> const found
        = hx::delegate::bind(this, &ResourceOfShowingUser::onResourcesOfComputer);
    hx::delegate::signal<void(hx::ErrorID)> const failed
        = hx::delegate::bind(this, &ResourceOfShowingUser::clearAndUnsubscribeComputerWideResources);
    repository()->findUserWithResourcesByComputer(
        mPresenterComputer, [found](ResourceList const& list) { found(list); },
        [failed](hx::ErrorID error) { failed(error); });
}

void ResourceOfShowingUser::onResourcesOfComputer(ResourceList const& list)
{
    bool changed = false;
    auto take = [&changed](ResourcePair const& pair, SmartPtr<User>& user, SmartPtr<WindowsSessionResource>& resource) {
        changed = changed || pair.first != user || pair.second != resource;
        user = pair.first;
        resource = pair.second;
    };
    if (mPresenterUser) {
        hx::threading::LOGON_SESSION_ID const id = mPresenterUser->windowsSessionId();
        take(findResource(list, id, true), mSystemRightsUser, mSystemRightsResource);
        take(findResource(list, id, false), mUserRightsUser, mUserRightsResource);
    } else {
        take(ResourcePair(), mSystemRightsUser, mSystemRightsResource);
        take(ResourcePair(), mUserRightsUser, mUserRightsResource);
    }
    if (changed)
        notifyOwnChange();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::findResource(
    ResourceList const& list, hx::threading::LOGON_SESSION_ID logonSessionId, bool withSystemRights)
{
    if (list)
        for (ResourcePair const& pair : *list)
            if (pair.second && pair.second->ownWindowsSessionId() == logonSessionId
                && pair.second->hasSystemPrivileges() == withSystemRights)
                return pair;
    return ResourcePair();
}

void ResourceOfShowingUser::clearAndUnsubscribeAllUser()
{
    clearDO(hx::NoError, &mPresenterUser, this, &ResourceOfShowingUser::notifyOwnChange);
    clearDO(hx::NoError, &mControlerUser, this, &ResourceOfShowingUser::notifyOwnChange);
    exchangeAndSubscribeDO(SmartPtr<User>(), &mPresenterUserObserved, this, &ResourceOfShowingUser::notifyOwnChange);
    mLastPresenterUser.reset();
}

void ResourceOfShowingUser::clearAndUnsubscribeAllResources()
{
    clearAndUnsubscribeComputerWideResources(hx::NoError);
    // Notifies when it held one.
    exchangeAndSubscribeDO(
        SmartPtr<WindowsSessionResource>(), &mPresenterResource, this, &ResourceOfShowingUser::notifyOwnChange);
}

void ResourceOfShowingUser::clearAndUnsubscribeComputerWideResources(hx::ErrorID)
{
    exchangeAndSubscribeDO(SmartPtr<Computer>(), &mPresenterComputer, this, &ResourceOfShowingUser::notifyOwnChange);
    bool const changed = mSystemRightsUser || mSystemRightsResource || mUserRightsUser || mUserRightsResource;
    mSystemRightsUser.reset();
    mSystemRightsResource.reset();
    mUserRightsUser.reset();
    mUserRightsResource.reset();
    if (changed)
        notifyOwnChange();
}

} // namespace application::dm
