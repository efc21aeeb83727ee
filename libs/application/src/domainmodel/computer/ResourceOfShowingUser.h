// application::dm::ResourceOfShowingUser: the current resource the local repository makes for the
// type name "CurrentResource". For one session and one viewer it follows the session's presenter to
// his user object and the login-session resources he publishes: a supporter's own resource, or for
// a customer the two resources of his login session on his computer (one with system privileges,
// one without). It answers the nearest URL of each service, keeps its remote-access endpoint
// connected to them and forwards remote commands to the presenter's login session.
//
// A resource counts only while it is in sync. Each chain level is filled only while the one above
// allows it: users while the viewer is in the open session, resources while there is a presenter
// and the viewer is not a customer showing his own screen.
//
// Lives on the domain model's thread: every slot runs there and nothing is locked.
#pragma once

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"

#include "delegate/CallBack.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace application::dm {

class Computer;
class LastingUserDescription;
class WindowsSessionResource;

class ResourceOfShowingUser : public hx::delegate::CallBack, public CurrentResource {
public:
    using OnSuccess = std::function<void()>;
    using OnFailure = std::function<void(hx::ErrorID)>;
    using ResourcePair = DO_Shortcuts::UserWithResource;
    using ResourceList = DO_Shortcuts::UsersWithResources;

    ~ResourceOfShowingUser() override;

    void set(SmartPtr<Session> const& session) override { mSession = session; }
    void set(SmartPtr<User> const& user) override { mUser = user; }
    // Makes the endpoint and starts following the session.
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The presenter's name, else the session's name.
    std::string info() const override;
    // The session's address.
    std::string session() const;
    SmartPtr<Session> const& sessionPtr() const { return mSession; }
    SmartPtr<User> const& user() const { return mUser; }
    bool iAmShower() const override;
    bool iAmControler() const override;
    bool myselfInSession() const;
    bool iAmSupporter() const;
    bool currentPresenterIsSupporter() const;
    // The session's descriptions of its presenter and controller while this program's user takes
    // part; empty otherwise.
    SmartPtr<LastingUserDescription> currentPresenter() const;
    SmartPtr<LastingUserDescription> currentControler() const;
    LifeSignOfUser lifeSignOfCurrentPresenter() const;
    bool presenterHasAccessToSecureScreen() const override;
    bool presenterIsAvailable() const override;

    // The nearest URL of each service; empty without a resource of the kinds it asks.
    sl::Url systemClipboardUrl() const;
    sl::Url appSharingUrl() const;
    sl::Url remoteControlUrl() const;
    sl::Url pointerMouseUrl() const;
    Url_w_SSH_Auth sftpServerUrl() const;
    std::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override;

    // Sent to the presenter's login session; the outcome comes later through one callback, and
    // without an available resource as sl_ConnectionClosed.
    void reboot(std::string const& text, unsigned int value, OnSuccess const& success, OnFailure const& failure);
    void logoff(OnSuccess const& success, OnFailure const& failure);
    void ctrlAltDel(OnSuccess const& success, OnFailure const& failure);
    void enableRKF_forConsole(OnSuccess const& success, OnFailure const& failure);
    void enableRKF_afterReboot(OnSuccess const& success, OnFailure const& failure);

    // The resources that count now: (user, resource), or an empty pair.
    ResourcePair resourceWithUserRights() const;
    ResourcePair resourceWithSystemRights() const;
    bool resourceWithUserRightsIsAvailable() const;
    bool resourceWithSystemRightsIsAvailable() const;
    bool anyResourceIsAvailable() const;
    ResourcePair anyResource() const;
    ResourcePair appSharingResource() const;
    // The local URL when the viewer's and the presenter's computers are the same, else the server's;
    // one rule for the resources of either kind.
    sl::Url selectNearestUrlWithUserRights(LocalAndServerUrl const& urls) const;
    sl::Url selectNearestUrlWithSystemRights(LocalAndServerUrl const& urls) const;
    bool resourcesWithUserRightsAreLocal() const;
    bool resourcesWithSystemRightsAreLocal() const;

    // The first pair of `list` whose resource runs in `logonSessionId` with or without system
    // privileges; an empty pair when none does.
    static void forewardSuccess(OnSuccess const& success);
    static ResourcePair findResource(
        ResourceList const& list, hx::threading::LOGON_SESSION_ID logonSessionId, bool withSystemRights);

private:
    // The URL of the app-sharing resource (system rights first), nearest by its kind's rule.
    sl::Url nearestOfAppSharingResource(LocalAndServerUrl (WindowsSessionResource::*url)() const) const;
    void notifyOwnChange();
    void onSessionContentChanged();
    void updateActiveUsers();
    void onShowingUsersIdentityChanged();
    bool hasCurrentPresenterReallyChanged() const { return mLastPresenterUser != mPresenterUser; }
    void onComputerChanged();
    void onResourcesOfComputer(ResourceList const& list);
    void clearAndUnsubscribeAllUser();
    void clearAndUnsubscribeAllResources();
    void clearAndUnsubscribeComputerWideResources(hx::ErrorID error);
    void onPresenterWindowsResourceChanged();
    // The resource a command goes to; without one the failure is posted and none is answered.
    SmartPtr<WindowsSessionResource> commandTarget(OnFailure const& failure) const;

    SmartPtr<Session> mSession;
    SmartPtr<User> mUser;
    SmartPtr<User> mPresenterUser;
    SmartPtr<User> mPresenterUserObserved;
    SmartPtr<User> mControlerUser;
    SmartPtr<User> mLastPresenterUser;
    SmartPtr<Computer> mPresenterComputer;
    SmartPtr<User> mSystemRightsUser;
    SmartPtr<WindowsSessionResource> mSystemRightsResource;
    SmartPtr<User> mUserRightsUser;
    SmartPtr<WindowsSessionResource> mUserRightsResource;
    SmartPtr<WindowsSessionResource> mPresenterResource;
    std::shared_ptr<::service::IRemoteAccessEndpoint> mRemoteAccessEndpoint;
};

} // namespace application::dm
