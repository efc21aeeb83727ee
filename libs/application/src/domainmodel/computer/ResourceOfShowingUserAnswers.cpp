#include "domainmodel/computer/ResourceOfShowingUser.h"

#include "domainmodel/Identity.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/LastingUserDescription.h"

#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "threading/Post.h"

namespace application::dm {

namespace {

bool isAvailableResource(SmartPtr<WindowsSessionResource> const& resource)
{
    return resource && resource->syncState() == DistributedDO_Base::cInSync;
}

// Hears a remote command's answer and passes it on as the caller's success, without the text.
class CommandAnswer : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    explicit CommandAnswer(ResourceOfShowingUser::OnSuccess success)
        : mSuccess(std::move(success))
    {
    }
    ~CommandAnswer() override { disconnect_all(); }
    void answered() { ResourceOfShowingUser::forewardSuccess(mSuccess); }

private:
    ResourceOfShowingUser::OnSuccess mSuccess;
};

} // namespace

bool ResourceOfShowingUser::presenterIsAvailable() const
{
    return bool(mPresenterUser);
}

bool ResourceOfShowingUser::iAmShower() const
{
    return presenterIsAvailable() && mUser && mPresenterUser->isSameUser(mUser);
}

bool ResourceOfShowingUser::iAmControler() const
{
    return presenterIsAvailable() && mControlerUser && mControlerUser->isMyself();
}

bool ResourceOfShowingUser::myselfInSession() const
{
    return mUser && mSession->isInSession(UserIdentity(mUser->getAddr()));
}

bool ResourceOfShowingUser::iAmSupporter() const
{
    return mUser && mUser->isSupporter();
}

bool ResourceOfShowingUser::currentPresenterIsSupporter() const
{
    return mPresenterUser && mPresenterUser->isSupporter();
}

SmartPtr<LastingUserDescription> ResourceOfShowingUser::currentPresenter() const
{
    return myselfInSession() ? mSession->currentPresentingParticipant() : nullptr;
}

SmartPtr<LastingUserDescription> ResourceOfShowingUser::currentControler() const
{
    return myselfInSession() ? mSession->currentControlingParticipant() : nullptr;
}

LifeSignOfUser ResourceOfShowingUser::lifeSignOfCurrentPresenter() const
{
    if (ResourcePair const pair = appSharingResource(); pair.first)
        return pair.first->lifeSign();
    if (mPresenterUserObserved)
        return mPresenterUserObserved->lifeSign();
    return cSubLifeSignNotPresent;
}

bool ResourceOfShowingUser::presenterHasAccessToSecureScreen() const
{
    return resourceWithSystemRightsIsAvailable();
}

std::string ResourceOfShowingUser::info() const
{
    if (presenterIsAvailable())
        return mPresenterUser->displayName();
    return Identity(mSession->sessionNameIdentity()).name();
}

std::string ResourceOfShowingUser::session() const
{
    return mSession->getAddr();
}

std::shared_ptr<::service::IRemoteAccessEndpoint> ResourceOfShowingUser::remoteAccessEndpoint() const
{
    return mRemoteAccessEndpoint;
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::resourceWithUserRights() const
{
    if (!currentPresenterIsSupporter())
        return isAvailableResource(mUserRightsResource) ? ResourcePair(mUserRightsUser, mUserRightsResource)
                                                        : ResourcePair();
    if (isAvailableResource(mPresenterResource) && !mPresenterResource->hasSystemPrivileges())
        return ResourcePair(nullptr, mPresenterResource);
    return ResourcePair();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::resourceWithSystemRights() const
{
    if (!currentPresenterIsSupporter())
        return isAvailableResource(mSystemRightsResource) ? ResourcePair(mSystemRightsUser, mSystemRightsResource)
                                                          : ResourcePair();
    if (isAvailableResource(mPresenterResource) && mPresenterResource->hasSystemPrivileges())
        return ResourcePair(nullptr, mPresenterResource);
    return ResourcePair();
}

bool ResourceOfShowingUser::resourceWithUserRightsIsAvailable() const
{
    return bool(resourceWithUserRights().second);
}

bool ResourceOfShowingUser::resourceWithSystemRightsIsAvailable() const
{
    return bool(resourceWithSystemRights().second);
}

bool ResourceOfShowingUser::anyResourceIsAvailable() const
{
    return resourceWithUserRightsIsAvailable() || resourceWithSystemRightsIsAvailable();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::anyResource() const
{
    return resourceWithSystemRightsIsAvailable() ? resourceWithSystemRights() : resourceWithUserRights();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::appSharingResource() const
{
    if (resourceWithSystemRightsIsAvailable())
        return resourceWithSystemRights();
    if (resourceWithUserRightsIsAvailable())
        return resourceWithUserRights();
    return ResourcePair();
}

bool ResourceOfShowingUser::resourcesWithUserRightsAreLocal() const
{
    // Without a presenter there is no computer to compare with: the server's way always works.
    return mPresenterUser && mUser && std::string(mUser->computerUUID()) == std::string(mPresenterUser->computerUUID());
}

bool ResourceOfShowingUser::resourcesWithSystemRightsAreLocal() const
{
    // The presenter's computer counts, not the resource's: for a customer it is the same one, for a
    // supporter it is his own.
    return resourcesWithUserRightsAreLocal();
}

sl::Url ResourceOfShowingUser::selectNearestUrlWithUserRights(LocalAndServerUrl const& urls) const
{
    return resourcesWithUserRightsAreLocal() ? urls.local().get() : urls.remote().get();
}

sl::Url ResourceOfShowingUser::selectNearestUrlWithSystemRights(LocalAndServerUrl const& urls) const
{
    return resourcesWithSystemRightsAreLocal() ? urls.local().get() : urls.remote().get();
}

sl::Url ResourceOfShowingUser::nearestOfAppSharingResource(
    LocalAndServerUrl (WindowsSessionResource::*url)() const) const
{
    if (resourceWithSystemRightsIsAvailable())
        return selectNearestUrlWithSystemRights((*resourceWithSystemRights().second.*url)());
    if (resourceWithUserRightsIsAvailable())
        return selectNearestUrlWithUserRights((*resourceWithUserRights().second.*url)());
    return sl::Url();
}

sl::Url ResourceOfShowingUser::systemClipboardUrl() const
{
    ResourcePair const pair = resourceWithUserRights();
    return pair.second ? selectNearestUrlWithUserRights(pair.second->systemClipboardUrl()) : sl::Url();
}

sl::Url ResourceOfShowingUser::pointerMouseUrl() const
{
    ResourcePair const pair = resourceWithUserRights();
    return pair.second ? selectNearestUrlWithUserRights(pair.second->pointerMouseUrl()) : sl::Url();
}

sl::Url ResourceOfShowingUser::appSharingUrl() const
{
    return nearestOfAppSharingResource(&WindowsSessionResource::appSharingUrl);
}

sl::Url ResourceOfShowingUser::remoteControlUrl() const
{
    return nearestOfAppSharingResource(&WindowsSessionResource::remoteControlUrl);
}

Url_w_SSH_Auth ResourceOfShowingUser::sftpServerUrl() const
{
    if (ResourcePair const user = resourceWithUserRights(); user.second)
        return user.second->sftpServerUrl();
    if (ResourcePair const system = resourceWithSystemRights(); system.second)
        return system.second->sftpServerUrl();
    return Url_w_SSH_Auth();
}

void ResourceOfShowingUser::onPresenterWindowsResourceChanged()
{
    if (!mRemoteAccessEndpoint)
        return;
    bool const screen = anyResourceIsAvailable() && presenterIsAvailable();
    if (screen)
        mRemoteAccessEndpoint->connectAppsharing(appSharingUrl(), remoteControlUrl());
    if (resourceWithUserRightsIsAvailable() && presenterIsAvailable()) {
        mRemoteAccessEndpoint->connectClipboard(systemClipboardUrl());
        mRemoteAccessEndpoint->connectPointerMouse(pointerMouseUrl());
    }
    if (!screen)
        mRemoteAccessEndpoint->disconnectAll();
}

void ResourceOfShowingUser::forewardSuccess(OnSuccess const& success)
{
    if (success)
        success();
}

SmartPtr<WindowsSessionResource> ResourceOfShowingUser::commandTarget(OnFailure const& failure) const
{
    if (anyResourceIsAvailable())
        return anyResource().second;
    hx::threading::post2current(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(OnFailure(failure), hx::sl_ConnectionClosed)));
    return nullptr;
}

namespace {

// The answer signal of one command, and a failure callback that keeps its listener while the
// call may still answer.
struct CommandCallbacks {
    CommandCallbacks(ResourceOfShowingUser::OnSuccess const& success, ResourceOfShowingUser::OnFailure const& failure)
    {
        SmartPtr<CommandAnswer> const answer(new CommandAnswer(success));
        answered.connect(answer.get(), &CommandAnswer::answered);
        failed = [answer, failure](hx::ErrorID error) {
            if (failure)
                failure(error);
        };
    }
    hx::delegate::signal<void()> answered;
    ResourceOfShowingUser::OnFailure failed;
};

} // namespace

void ResourceOfShowingUser::reboot(
    std::string const& text, unsigned int value, OnSuccess const& success, OnFailure const& failure)
{
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke(
            "reboot", &WindowsSessionResource::reboot, text, uint32_t(value), callbacks.answered, callbacks.failed);
    }
}

void ResourceOfShowingUser::logoff(OnSuccess const& success, OnFailure const& failure)
{
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("logoff", &WindowsSessionResource::logoff, callbacks.answered, callbacks.failed);
    }
}

void ResourceOfShowingUser::ctrlAltDel(OnSuccess const& success, OnFailure const& failure)
{
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("ctrlAltDel", &WindowsSessionResource::ctrlAltDel, callbacks.answered, callbacks.failed);
    }
}

void ResourceOfShowingUser::enableRKF_forConsole(OnSuccess const& success, OnFailure const& failure)
{
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("enableRKF_forConsole", &WindowsSessionResource::enableRKF_forConsole, callbacks.answered,
            callbacks.failed);
    }
}

void ResourceOfShowingUser::enableRKF_afterReboot(OnSuccess const& success, OnFailure const& failure)
{
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("enableRKF_afterReboot", &WindowsSessionResource::enableRKF_afterReboot, callbacks.answered,
            callbacks.failed);
    }
}

} // namespace application::dm
