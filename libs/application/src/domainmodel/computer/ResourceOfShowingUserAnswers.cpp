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
    checkThread("ResourceOfShowingUser::presenterIsAvailable");
    return bool(mPresenterUser);
}

bool ResourceOfShowingUser::iAmShower() const
{
    checkThread("ResourceOfShowingUser::iAmShower");
    return presenterIsAvailable() && mUser && mPresenterUser->isSameUser(mUser);
}

bool ResourceOfShowingUser::iAmControler() const
{
    checkThread("ResourceOfShowingUser::iAmControler");
    return presenterIsAvailable() && mControlerUser && mControlerUser->isMyself();
}

bool ResourceOfShowingUser::myselfInSession() const
{
    checkThread("ResourceOfShowingUser::myselfInSession");
    return mUser && mSession->isInSession(UserIdentity(mUser->getAddr()));
}

bool ResourceOfShowingUser::iAmSupporter() const
{
    checkThread("ResourceOfShowingUser::iAmSupporter");
    return mUser && mUser->isSupporter();
}

bool ResourceOfShowingUser::currentPresenterIsSupporter() const
{
    checkThread("ResourceOfShowingUser::currentPresenterIsSupporter");
    return mPresenterUser && mPresenterUser->isSupporter();
}

SmartPtr<LastingUserDescription> ResourceOfShowingUser::currentPresenter() const
{
    checkThread("ResourceOfShowingUser::currentPresenter");
    return myselfInSession() ? mSession->currentPresentingParticipant() : nullptr;
}

SmartPtr<LastingUserDescription> ResourceOfShowingUser::currentControler() const
{
    checkThread("ResourceOfShowingUser::currentControler");
    return myselfInSession() ? mSession->currentControlingParticipant() : nullptr;
}

LifeSignOfUser ResourceOfShowingUser::lifeSignOfCurrentPresenter() const
{
    checkThread("ResourceOfShowingUser::lifeSignOfCurrentPresenter");
    if (ResourcePair const pair = appSharingResource(); pair.first)
        return pair.first->lifeSign();
    if (mPresenterUserObserved)
        return mPresenterUserObserved->lifeSign();
    return cSubLifeSignNotPresent;
}

bool ResourceOfShowingUser::presenterHasAccessToSecureScreen() const
{
    checkThread("ResourceOfShowingUser::presenterHasAccessToSecureScreen");
    return resourceWithSystemRightsIsAvailable();
}

std::string ResourceOfShowingUser::info() const
{
    checkThread("ResourceOfShowingUser::info");
    if (presenterIsAvailable())
        return mPresenterUser->displayName();
    return Identity(mSession->sessionNameIdentity()).name();
}

std::string ResourceOfShowingUser::session() const
{
    checkThread("ResourceOfShowingUser::session");
    return mSession->getAddr();
}

std::shared_ptr<::service::IRemoteAccessEndpoint> ResourceOfShowingUser::remoteAccessEndpoint() const
{
    checkThread("ResourceOfShowingUser::remoteAccessEndpoint");
    return mRemoteAccessEndpoint;
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::resourceWithUserRights() const
{
    checkThread("ResourceOfShowingUser::resourceWithUserRights");
    if (!currentPresenterIsSupporter())
        return isAvailableResource(mUserRightsResource) ? ResourcePair(mUserRightsUser, mUserRightsResource)
                                                        : ResourcePair();
    if (isAvailableResource(mPresenterResource) && !mPresenterResource->hasSystemPrivileges())
        return ResourcePair(nullptr, mPresenterResource);
    return ResourcePair();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::resourceWithSystemRights() const
{
    checkThread("ResourceOfShowingUser::resourceWithSystemRights");
    if (!currentPresenterIsSupporter())
        return isAvailableResource(mSystemRightsResource) ? ResourcePair(mSystemRightsUser, mSystemRightsResource)
                                                          : ResourcePair();
    if (isAvailableResource(mPresenterResource) && mPresenterResource->hasSystemPrivileges())
        return ResourcePair(nullptr, mPresenterResource);
    return ResourcePair();
}

bool ResourceOfShowingUser::resourceWithUserRightsIsAvailable() const
{
    checkThread("ResourceOfShowingUser::resourceWithUserRightsIsAvailable");
    return bool(resourceWithUserRights().second);
}

bool ResourceOfShowingUser::resourceWithSystemRightsIsAvailable() const
{
    checkThread("ResourceOfShowingUser::resourceWithSystemRightsIsAvailable");
    return bool(resourceWithSystemRights().second);
}

bool ResourceOfShowingUser::anyResourceIsAvailable() const
{
    checkThread("ResourceOfShowingUser::anyResourceIsAvailable");
    return resourceWithUserRightsIsAvailable() || resourceWithSystemRightsIsAvailable();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::anyResource() const
{
    checkThread("ResourceOfShowingUser::anyResource");
    return resourceWithSystemRightsIsAvailable() ? resourceWithSystemRights() : resourceWithUserRights();
}

ResourceOfShowingUser::ResourcePair ResourceOfShowingUser::appSharingResource() const
{
    checkThread("ResourceOfShowingUser::appSharingResource");
    if (resourceWithSystemRightsIsAvailable())
        return resourceWithSystemRights();
    if (resourceWithUserRightsIsAvailable())
        return resourceWithUserRights();
    return ResourcePair();
}

bool ResourceOfShowingUser::resourcesWithUserRightsAreLocal() const
{
    checkThread("ResourceOfShowingUser::resourcesWithUserRightsAreLocal");
    // Without a presenter there is no computer to compare with: the server's way always works.
    return mPresenterUser && mUser && std::string(mUser->computerUUID()) == std::string(mPresenterUser->computerUUID());
}

bool ResourceOfShowingUser::resourcesWithSystemRightsAreLocal() const
{
    checkThread("ResourceOfShowingUser::resourcesWithSystemRightsAreLocal");
    // The presenter's computer counts, not the resource's: for a customer it is the same one, for a
    // supporter it is his own.
    return resourcesWithUserRightsAreLocal();
}

sl::Url ResourceOfShowingUser::selectNearestUrlWithUserRights(LocalAndServerUrl const& urls) const
{
    checkThread("ResourceOfShowingUser::selectNearestUrlWithUserRights");
    return resourcesWithUserRightsAreLocal() ? urls.local().get() : urls.remote().get();
}

sl::Url ResourceOfShowingUser::selectNearestUrlWithSystemRights(LocalAndServerUrl const& urls) const
{
    checkThread("ResourceOfShowingUser::selectNearestUrlWithSystemRights");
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
    checkThread("ResourceOfShowingUser::systemClipboardUrl");
    ResourcePair const pair = resourceWithUserRights();
    return pair.second ? selectNearestUrlWithUserRights(pair.second->systemClipboardUrl()) : sl::Url();
}

sl::Url ResourceOfShowingUser::pointerMouseUrl() const
{
    checkThread("ResourceOfShowingUser::pointerMouseUrl");
    ResourcePair const pair = resourceWithUserRights();
    return pair.second ? selectNearestUrlWithUserRights(pair.second->pointerMouseUrl()) : sl::Url();
}

sl::Url ResourceOfShowingUser::appSharingUrl() const
{
    checkThread("ResourceOfShowingUser::appSharingUrl");
    return nearestOfAppSharingResource(&WindowsSessionResource::appSharingUrl);
}

sl::Url ResourceOfShowingUser::remoteControlUrl() const
{
    checkThread("ResourceOfShowingUser::remoteControlUrl");
    return nearestOfAppSharingResource(&WindowsSessionResource::remoteControlUrl);
}

Url_w_SSH_Auth ResourceOfShowingUser::sftpServerUrl() const
{
    checkThread("ResourceOfShowingUser::sftpServerUrl");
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
    checkThread("ResourceOfShowingUser::reboot");
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke(
            "reboot", &WindowsSessionResource::reboot, text, uint32_t(value), callbacks.answered, callbacks.failed);
    }
}

void ResourceOfShowingUser::logoff(OnSuccess const& success, OnFailure const& failure)
{
    checkThread("ResourceOfShowingUser::logoff");
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("logoff", &WindowsSessionResource::logoff, callbacks.answered, callbacks.failed);
    }
}

void ResourceOfShowingUser::ctrlAltDel(OnSuccess const& success, OnFailure const& failure)
{
    checkThread("ResourceOfShowingUser::ctrlAltDel");
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("ctrlAltDel", &WindowsSessionResource::ctrlAltDel, callbacks.answered, callbacks.failed);
    }
}

void ResourceOfShowingUser::enableRKF_forConsole(OnSuccess const& success, OnFailure const& failure)
{
    checkThread("ResourceOfShowingUser::enableRKF_forConsole");
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("enableRKF_forConsole", &WindowsSessionResource::enableRKF_forConsole, callbacks.answered,
            callbacks.failed);
    }
}

void ResourceOfShowingUser::enableRKF_afterReboot(OnSuccess const& success, OnFailure const& failure)
{
    checkThread("ResourceOfShowingUser::enableRKF_afterReboot");
    if (SmartPtr<WindowsSessionResource> const resource = commandTarget(failure)) {
        CommandCallbacks const callbacks(success, failure);
        resource->invoke("enableRKF_afterReboot", &WindowsSessionResource::enableRKF_afterReboot, callbacks.answered,
            callbacks.failed);
    }
}

} // namespace application::dm
