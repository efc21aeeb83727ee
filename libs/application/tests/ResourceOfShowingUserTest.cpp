#include "Users.h"

#include "SessionDocumentation.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ObserveUsersSFTP_AsLongAsInSession.h"
#include "domainmodel/computer/ResourceOfShowingUser.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"

#include "network/KeyValueService.h"
#include "remoteAccess/ClientServices.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "rpc/ArgCoding.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace showing_user_test {

using application::dm::Computer;
using application::dm::DistributedDO_Base;
using application::dm::LastingUserDescription;
using application::dm::LocalAndServerUrl;
using application::dm::ResourceOfShowingUser;
using application::dm::User;
using application::dm::UserIdentity;
using application::dm::WindowsSessionResource;
using application::test::CallRecordingEndpoint;
using application::test::UserModel;

// Runs `task` after the current one, as the repositories answer.
void later(std::function<void()> task)
{
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(std::move(task))));
}

// A session whose participants, presenter and controller the test sets.
class ShownSession : public application::dm::Session {
public:
    application::dm::DateTime creationTime() const override { return application::dm::DateTime(1394183102, 0); }
    std::string sessionNameIdentity() const override { return "SessionName~12345678"; }
    int64_t durationSec() const override { return 0; }
    void close(std::string const&, OnResult const&, OnFailure const&) override { }
    void serialize(sl::Message&) const override { }
    bool isInSession(UserIdentity const& user) const override { return open && members.count(user); }
    bool isOpenAndInSync() const override { return open; }
    UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
    UserIdentity currentControlingParticipantIdentity() const override { return controller; }
    SmartPtr<LastingUserDescription> currentPresentingParticipant() const override { return presenterDescription; }
    SmartPtr<LastingUserDescription> currentControlingParticipant() const override { return controllerDescription; }

    bool open = true;
    std::set<UserIdentity> members;
    UserIdentity presenter;
    UserIdentity controller;
    SmartPtr<LastingUserDescription> presenterDescription;
    SmartPtr<LastingUserDescription> controllerDescription;
};

// A login-session resource with the facts and URLs the test gives it; its commands leave a line.
class ShownResource : public WindowsSessionResource {
public:
    void serialize(sl::Message&) const override { }
    void runAs(std::string const&, application::dm::ExecutableOptions const&, uint32_t, OnResult const&,
        OnFailure const&) override
    {
    }
    void reboot(std::string const&, std::string const& text, uint32_t number, OnResult const& onSuccess,
        OnFailure const&) override
    {
        answer("reboot " + text + " " + std::to_string(number), onSuccess);
    }
    void logoff(std::string const&, OnResult const& onSuccess, OnFailure const&) override
    {
        answer("logoff", onSuccess);
    }
    void ctrlAltDel(std::string const&, OnResult const& onSuccess, OnFailure const&) override
    {
        answer("ctrlAltDel", onSuccess);
    }
    void enableRKF_afterReboot(std::string const&, OnResult const& onSuccess, OnFailure const&) override
    {
        answer("enableRKF_afterReboot", onSuccess);
    }
    void enableRKF_forConsole(std::string const&, OnResult const& onSuccess, OnFailure const&) override
    {
        answer("enableRKF_forConsole", onSuccess);
    }
    void gatherSystemInformation(std::string const&, OnResult const&, OnFailure const&) override { }
    void enableLog() override { }
    void disableLog() override { }
    bool isLoggingActive() override { return false; }
    std::string currentLoggingDirectory() const override { return ""; }
    bool hasAdminPrivileges() const override { return system; }
    bool hasSystemPrivileges() const override { return system; }
    std::string desktopDirectory() const override { return ""; }
    std::string currentLogonName() const override { return logonName; }
    hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override { return sessionId; }
    long ownProcessId() const override { return 0; }
    LocalAndServerUrl systemClipboardUrl() const override { return urls("clip"); }
    LocalAndServerUrl appSharingUrl() const override { return urls("screen"); }
    LocalAndServerUrl remoteControlUrl() const override { return urls("control"); }
    LocalAndServerUrl pointerMouseUrl() const override { return urls("pointer"); }
    application::dm::Url_w_SSH_Auth sftpServerUrl() const override { return sftp; }
    LocalAndServerUrl rdpUrl() const override { return LocalAndServerUrl(); }
    LocalAndServerUrl vncUrl() const override { return urls("screen"); }

    // "vnc://<name>-<service>-local:5900" and "...-server:5900".
    LocalAndServerUrl urls(std::string const& service) const
    {
        return LocalAndServerUrl(sl::Url("vnc://" + name + "-" + service + "-local:5900"),
            sl::Url("vnc://" + name + "-" + service + "-server:5900"));
    }

    std::string name;
    bool system = false;
    hx::threading::LOGON_SESSION_ID sessionId = hx::threading::LOGON_SESSION_ID(2);
    std::string logonName;
    application::dm::Url_w_SSH_Auth sftp;
    std::vector<std::string> commands;

private:
    void answer(std::string const& line, OnResult const& onSuccess)
    {
        commands.push_back(line);
        onSuccess("0");
    }
};

// The look-ups of users, their resources and computers, answered after the call from what the
// test put in; anything else fails as an unknown entry.
class ChainShortcuts : public application::test::UserShortcuts {
public:
    void findUser(UserIdentity const& identity, OnUser const& onFound, OnError const& onError) override
    {
        SmartPtr<User> const user = users.count(identity) ? users.at(identity) : nullptr;
        later([=] { user ? onFound(user) : onError(hx::sl_ObjectWasRemoved); });
    }
    void findWindowsResourceOfUser(
        SmartPtr<User> const& user, OnResource const& onFound, OnError const& onError) override
    {
        SmartPtr<WindowsSessionResource> const found = own.count(user.get()) ? own.at(user.get()) : nullptr;
        later([=] { found ? onFound(found) : onError(hx::sl_ObjectWasRemoved); });
    }
    void findWindowsResourceOfUserIdentity(
        UserIdentity const& identity, OnResource const& onFound, OnError const& onError) override
    {
        SmartPtr<User> const user = users.count(identity) ? users.at(identity) : nullptr;
        findWindowsResourceOfUser(user, onFound, onError);
    }
    void findComputerByUser(SmartPtr<User> const&, OnComputer const& onFound, OnError const& onError) override
    {
        ++computerLookups;
        SmartPtr<Computer> const found = computer;
        later([=] { found ? onFound(found) : onError(hx::sl_ObjectWasRemoved); });
    }
    void findUserWithResourcesByComputer(
        SmartPtr<Computer> const&, OnUsersWithResources const& onDone, OnError const&) override
    {
        UsersWithResources const list(new UsersWithResources::element_type(onComputer));
        later([=] { onDone(list); });
    }

    std::map<UserIdentity, SmartPtr<User>> users;
    std::map<User*, SmartPtr<WindowsSessionResource>> own;
    SmartPtr<Computer> computer;
    std::deque<UserWithResource> onComputer;
    int computerLookups = 0;
};

// Makes the recording endpoint the VNC viewer of the remote-access facade.
class RecordingVncClients : public ::service::VncClientService {
public:
    std::shared_ptr<::service::IRemoteAccessEndpoint> createRemoteAccessEndpoint() override { return endpoint; }
    std::shared_ptr<CallRecordingEndpoint> endpoint = std::make_shared<CallRecordingEndpoint>();
};

// Counts an object's change notifications.
struct SftpChanges : hx::delegate::CallBack {
    ~SftpChanges() override { disconnect_all(); }
    void onChange() { ++count; }
    int count = 0;
};

// A supporter (the viewer) at "homeA" and a customer at "homeC", both in one session.
struct ShowingUserModel {
    ShowingUserModel()
    {
        model.on([&] {
            vncClients = new RecordingVncClients();
            model.services->registerType(::service::VncClientService::cServiceName, vncClients);
            model.services->registerType<::service::RemoteAccessClientService>();
            viewer = model.own<application::dm::Supporter>("Supporter~s");
            customer = model.copy<application::dm::UserImpl>("homeC/User~c");
            session = new ShownSession();
            session->setAddr("homeA/Session~1");
            session->setSyncState(DistributedDO_Base::cInSync);
            session->members = { viewer->userIdentity(), customer->userIdentity() };
            lookups.users = { { viewer->userIdentity(), viewer }, { customer->userIdentity(), customer } };
        });
    }
    ~ShowingUserModel()
    {
        model.on([&] {
            for (SmartPtr<application::dm::DomainObject> const& object : made)
                object->onShutdownBegin();
            if (current)
                current->onShutdownBegin();
            made.clear();
            current = nullptr;
            session = nullptr;
            lookups.users.clear();
            lookups.own.clear();
            lookups.onComputer.clear();
            lookups.computer = nullptr;
            viewer = nullptr;
            customer = nullptr;
            vncClients = nullptr;
        });
    }

    // The customer's record: his login session 2, on the computer with `uuid`.
    void customerOn(std::string const& uuid)
    {
        model.on([&] {
            ASSERT_TRUE(customer->fromJsonString(
                "[[\"carl\",\"Carl\",\"pc9\",\"\",0,\"\",2,1,\"" + uuid + "\",\"\",false,\"osUnknown\",\"box\",0]]",
                "1.5"));
        });
    }
    // A resource, own to this process so that its functions answer here.
    SmartPtr<ShownResource> resource(std::string const& name, bool system, int sessionId = 2)
    {
        SmartPtr<ShownResource> made_(new ShownResource());
        made_->name = name;
        made_->system = system;
        made_->sessionId = hx::threading::LOGON_SESSION_ID(sessionId);
        made_->setServices(model.services.get());
        made_->setRepository(&model.shortcuts);
        made_->setIdentity("WindowsSessionResource~" + name);
        made_->setSyncState(DistributedDO_Base::cInSync);
        made_->onCreationDone();
        made.push_back(made_);
        return made_;
    }
    void follow()
    {
        model.on([&] {
            current = new ResourceOfShowingUser();
            current->setServices(model.services.get());
            current->setRepository(&lookups);
            current->setIdentity("homeA/Session~1");
            current->set(SmartPtr<application::dm::Session>(session));
            current->set(SmartPtr<User>(viewer));
            current->onCreationDone();
        });
        settle();
    }
    void settle()
    {
        for (int hop = 0; hop < 8; ++hop)
            model.on([] {});
    }
    // The session's presenter and controller change.
    void shows(SmartPtr<User> const& presenter, SmartPtr<User> const& controller)
    {
        model.on([&] {
            session->presenter = presenter ? presenter->userIdentity() : UserIdentity();
            session->controller = controller ? controller->userIdentity() : UserIdentity();
            session->notifyChange();
        });
        settle();
    }
    // The endpoint's calls since the last look.
    std::vector<std::string> endpointCalls()
    {
        std::vector<std::string> calls;
        model.on([&] { calls.swap(vncClients->endpoint->calls); });
        return calls;
    }
    // The five URLs as "<clipboard> <screen> <control> <pointer> <sftp server>".
    std::string urls()
    {
        std::string text;
        model.on([&] {
            text = current->systemClipboardUrl().server() + " " + current->appSharingUrl().server() + " "
                + current->remoteControlUrl().server() + " " + current->pointerMouseUrl().server() + " "
                + current->sftpServerUrl().server();
        });
        return text;
    }

    UserModel model;
    ChainShortcuts lookups;
    SmartPtr<RecordingVncClients> vncClients;
    SmartPtr<application::dm::Supporter> viewer;
    SmartPtr<application::dm::UserImpl> customer;
    SmartPtr<ShownSession> session;
    SmartPtr<ResourceOfShowingUser> current;
    std::vector<SmartPtr<application::dm::DomainObject>> made;
};

struct ShowingUser : testing::Test, ShowingUserModel { };

TEST(ShowingUserChoice, ACustomerPresenterGivesEachServiceFromTheResourceOfItsKind)
{
    struct Case {
        bool sameComputer;
        bool withSystem;
        bool withUser;
        std::string urls;
        bool secureScreen;
        std::vector<std::string> calls;
    };
    std::vector<Case> const cases = {
        { false, true, true, "u-clip-server sys-screen-server sys-control-server u-pointer-server u-sftp", true,
            { "connectAppsharing", "connectClipboard", "connectPointerMouse" } },
        { true, true, true, "u-clip-local sys-screen-local sys-control-local u-pointer-local u-sftp", true,
            { "connectAppsharing", "connectClipboard", "connectPointerMouse" } },
        { false, false, true, "u-clip-server u-screen-server u-control-server u-pointer-server u-sftp", false,
            { "connectAppsharing", "connectClipboard", "connectPointerMouse" } },
        { false, true, false, " sys-screen-server sys-control-server  sys-sftp", true, { "connectAppsharing" } },
    };
    for (Case const& c : cases) {
        ShowingUserModel fixture;
        std::string viewerComputer;
        fixture.model.on([&] { viewerComputer = fixture.viewer->computerUUID(); });
        fixture.customerOn(c.sameComputer ? viewerComputer : "other-uuid");
        fixture.model.on([&] {
            fixture.lookups.computer = new Computer();
            // A resource of another login session comes first and is never chosen.
            SmartPtr<ShownResource> const elsewhere = fixture.resource("x", true, 7);
            fixture.lookups.onComputer.push_back({ fixture.customer, elsewhere });
            if (c.withSystem) {
                SmartPtr<ShownResource> const system = fixture.resource("sys", true);
                system->sftp = application::dm::Url_w_SSH_Auth("sys-sftp", 22, "SHA256:s");
                fixture.lookups.onComputer.push_back({ fixture.customer, system });
            }
            if (c.withUser) {
                SmartPtr<ShownResource> const user = fixture.resource("u", false);
                user->sftp = application::dm::Url_w_SSH_Auth("u-sftp", 22, "SHA256:u");
                fixture.lookups.onComputer.push_back({ fixture.customer, user });
            }
        });
        fixture.follow();
        fixture.shows(fixture.customer, fixture.viewer);
        fixture.endpointCalls();
        fixture.model.on([&] { fixture.current->notifyChange(); });
        fixture.settle();
        EXPECT_EQ(fixture.urls(), c.urls) << c.urls;
        EXPECT_EQ(fixture.endpointCalls(), c.calls) << c.urls;
        fixture.model.on([&] {
            EXPECT_TRUE(fixture.current->presenterIsAvailable());
            EXPECT_FALSE(fixture.current->iAmShower());
            EXPECT_TRUE(fixture.current->iAmControler());
            EXPECT_EQ(fixture.current->presenterHasAccessToSecureScreen(), c.secureScreen);
            EXPECT_EQ(fixture.current->info(), "Carl");
            EXPECT_EQ(fixture.current->resourcesWithUserRightsAreLocal(), c.sameComputer);
            EXPECT_EQ(fixture.current->resourcesWithSystemRightsAreLocal(), c.sameComputer);
        });
    }
}

TEST_F(ShowingUser, ASupporterPresenterIsFollowedToHisOwnResourceOnly)
{
    SmartPtr<application::dm::UserImpl> other;
    model.on([&] {
        other = model.copy<application::dm::Supporter>("homeD/Supporter~d");
        session->members.insert(other->userIdentity());
        lookups.users[other->userIdentity()] = other;
        lookups.own[other.get()] = resource("sam", true);
    });
    follow();
    shows(other, nullptr);
    EXPECT_EQ(urls(), " sam-screen-server sam-control-server  ");
    model.on([&] {
        EXPECT_EQ(lookups.computerLookups, 0);
        EXPECT_TRUE(current->presenterHasAccessToSecureScreen());
        EXPECT_FALSE(current->iAmControler());
        // His resource pair has no user: the life sign is his user object's.
        EXPECT_EQ(current->lifeSignOfCurrentPresenter(), other->lifeSign());
    });
}

// A second viewer of this process follows the same presenter at once; the first one's shutdown
// leaves the second following the resource they share.
TEST_F(ShowingUser, TwoViewersFollowOnePresenterAndEachLeavesAlone)
{
    SmartPtr<application::dm::UserImpl> other;
    SmartPtr<ShownResource> shared;
    model.on([&] {
        other = model.copy<application::dm::Supporter>("homeD/Supporter~d");
        session->members.insert(other->userIdentity());
        lookups.users[other->userIdentity()] = other;
        shared = resource("sam", false);
        lookups.own[other.get()] = shared;
    });
    follow();
    SmartPtr<ResourceOfShowingUser> second;
    model.on([&] {
        second = new ResourceOfShowingUser();
        second->setServices(model.services.get());
        second->setRepository(&lookups);
        second->setIdentity("homeA/Session~1-second");
        second->set(SmartPtr<application::dm::Session>(session));
        second->set(SmartPtr<User>(viewer));
        second->onCreationDone();
        made.push_back(second);
    });
    shows(other, viewer);
    auto const screens = [&] {
        std::string text;
        model.on([&] { text = current->appSharingUrl().server() + " " + second->appSharingUrl().server(); });
        return text;
    };
    EXPECT_EQ(screens(), "sam-screen-server sam-screen-server");

    endpointCalls();
    model.on([&] {
        current->onShutdownBegin();
        current = nullptr;
        shared->setSyncState(3);
        shared->notifyChange();
    });
    settle();
    model.on([&] {
        EXPECT_TRUE(second->appSharingUrl().server().empty()) << "a resource out of sync counts as none";
        EXPECT_TRUE(second->presenterIsAvailable());
    });
    std::vector<std::string> calls = endpointCalls();
    ASSERT_FALSE(calls.empty()) << "the remaining viewer heard nothing";
    EXPECT_EQ(calls.back(), "disconnectAll");
    model.on([&] {
        shared->setSyncState(DistributedDO_Base::cInSync);
        shared->notifyChange();
    });
    settle();
    model.on([&] { EXPECT_EQ(second->appSharingUrl().server(), "sam-screen-server"); });
    calls = endpointCalls();
    ASSERT_FALSE(calls.empty()) << "the remaining viewer heard nothing";
    EXPECT_EQ(calls.front(), "connectAppsharing");
    EXPECT_EQ(calls.back(), "connectPointerMouse");
}

TEST_F(ShowingUser, WithoutPresenterOrOutsideTheSessionNothingIsFollowedAndTheEndpointIsDropped)
{
    customerOn("other-uuid");
    model.on([&] {
        lookups.computer = new Computer();
        lookups.onComputer.push_back({ customer, resource("u", false) });
    });
    follow();
    shows(customer, customer);
    EXPECT_EQ(urls(), "u-clip-server u-screen-server u-control-server u-pointer-server ");
    endpointCalls();

    shows(nullptr, nullptr);
    EXPECT_EQ(urls(), "    ");
    std::vector<std::string> calls = endpointCalls();
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "disconnectAll");
    model.on([&] {
        EXPECT_FALSE(current->presenterIsAvailable());
        EXPECT_FALSE(current->iAmShower());
        EXPECT_FALSE(current->iAmControler());
        EXPECT_EQ(current->info(), "12345678");
        EXPECT_EQ(current->session(), session->getAddr());
    });

    shows(customer, customer);
    EXPECT_EQ(urls(), "u-clip-server u-screen-server u-control-server u-pointer-server ");
    model.on([&] {
        session->members.erase(viewer->userIdentity());
        session->notifyChange();
    });
    settle();
    EXPECT_EQ(urls(), "    ");
    model.on([&] {
        EXPECT_FALSE(current->presenterIsAvailable());
        EXPECT_EQ(current->lifeSignOfCurrentPresenter(), application::dm::cSubLifeSignNotPresent);
    });
}

// The session's descriptions of presenter and controller, the very objects, only while the viewer
// takes part in the open session.
TEST_F(ShowingUser, PresenterAndControllerDescriptionsOnlyWhileTheViewerTakesPart)
{
    model.on([&] {
        session->presenterDescription = new LastingUserDescription();
        session->presenterDescription->mUserIdentity = customer->userIdentity();
        session->controllerDescription = new LastingUserDescription();
        session->controllerDescription->mUserIdentity = viewer->userIdentity();
    });
    follow();
    struct Case {
        bool viewerTakesPart;
        bool open;
        bool described;
    };
    for (Case const& c : { Case { true, true, true }, Case { false, true, false }, Case { true, false, false } }) {
        SCOPED_TRACE(std::to_string(c.viewerTakesPart) + " " + std::to_string(c.open));
        model.on([&] {
            session->open = c.open;
            if (c.viewerTakesPart)
                session->members.insert(viewer->userIdentity());
            else
                session->members.erase(viewer->userIdentity());
            EXPECT_EQ(current->currentPresenter(), c.described ? session->presenterDescription : nullptr);
            EXPECT_EQ(current->currentControler(), c.described ? session->controllerDescription : nullptr);
        });
    }
}

TEST_F(ShowingUser, ACustomerShowingHisOwnScreenFollowsNoResource)
{
    SmartPtr<application::dm::UserImpl> self;
    model.on([&] {
        lookups.computer = new Computer();
        lookups.onComputer.push_back({ customer, resource("u", false) });
        self = model.own<application::dm::UserImpl>("User~me");
        session->members.insert(self->userIdentity());
        lookups.users[self->userIdentity()] = self;
    });
    model.on([&] {
        current = new ResourceOfShowingUser();
        current->setServices(model.services.get());
        current->setRepository(&lookups);
        current->setIdentity("homeA/Session~1");
        current->set(SmartPtr<application::dm::Session>(session));
        current->set(SmartPtr<User>(self));
        current->onCreationDone();
    });
    settle();
    shows(self, nullptr);
    EXPECT_EQ(urls(), "    ");
    model.on([&] {
        EXPECT_TRUE(current->iAmShower());
        EXPECT_EQ(lookups.computerLookups, 0);
    });
}

TEST_F(ShowingUser, CommandsGoToTheResourceAndWithoutOneFailLater)
{
    SmartPtr<ShownResource> system;
    SmartPtr<ShownResource> user;
    customerOn("other-uuid");
    model.on([&] {
        lookups.computer = new Computer();
        system = resource("sys", true);
        user = resource("u", false);
        lookups.onComputer = { { customer, user }, { customer, system } };
    });
    follow();
    std::vector<std::string> answers;
    ResourceOfShowingUser::OnSuccess const success = [&answers] { answers.push_back("done"); };
    ResourceOfShowingUser::OnFailure const failure
        = [&answers](hx::ErrorID error) { answers.push_back("error " + std::to_string(int(error))); };

    // No presenter yet: each fails with sl_ConnectionClosed, never inside the call.
    model.on([&] {
        current->reboot("Neustart", 3, success, failure);
        current->logoff(success, failure);
        EXPECT_TRUE(answers.empty());
    });
    settle();
    EXPECT_EQ(answers, std::vector<std::string>(2, "error 100200"));
    answers.clear();

    shows(customer, viewer);
    model.on([&] {
        current->reboot("Neustart", 3, success, failure);
        current->logoff(success, failure);
        current->ctrlAltDel(nullptr, failure);
        current->enableRKF_forConsole(success, failure);
        current->enableRKF_afterReboot(success, failure);
    });
    settle();
    model.on([&] {
        EXPECT_EQ(system->commands,
            (std::vector<std::string> {
                "reboot Neustart 3", "logoff", "ctrlAltDel", "enableRKF_forConsole", "enableRKF_afterReboot" }));
    });
    EXPECT_EQ(answers, std::vector<std::string>(4, "done"));

    // A resource out of sync counts as none: the commands go to the other one, then fail.
    answers.clear();
    model.on([&] {
        system->setSyncState(3);
        current->logoff(success, failure);
    });
    settle();
    EXPECT_EQ(urls(), "u-clip-server u-screen-server u-control-server u-pointer-server ");
    model.on([&] {
        EXPECT_EQ(user->commands, std::vector<std::string> { "logoff" });
        user->setSyncState(3);
        current->logoff(success, failure);
    });
    settle();
    EXPECT_EQ(answers, (std::vector<std::string> { "done", "error 100200" }));
    EXPECT_EQ(urls(), "    ");
}

// The SFTP address of a session user, published while he takes part.
TEST_F(ShowingUser, AUsersSftpAddressIsPublishedOnlyWhileHeIsInTheSession)
{
    SmartPtr<ShownResource> own;
    SmartPtr<application::dm::ObserveUsersSFTP_AsLongAsInSession> observer;
    SftpChanges changes;
    model.on([&] {
        own = resource("u", false);
        own->logonName = "carl";
        own->sftp = application::dm::Url_w_SSH_Auth("u-sftp", 22, "SHA256:one");
        lookups.own[customer.get()] = own;
        observer = new application::dm::ObserveUsersSFTP_AsLongAsInSession();
        observer->setServices(model.services.get());
        observer->setRepository(&lookups);
        observer->onCreationDone();
        observer->changeSignal().connect(&changes, &SftpChanges::onChange);
        EXPECT_EQ(observer->loginNameOfUser(), "") << "no resource bound yet";
        EXPECT_FALSE(observer->isTargetAvailable());
        SmartPtr<application::dm::LastingUserDescription> const description(
            new application::dm::LastingUserDescription());
        description->mUserIdentity = customer->userIdentity();
        observer->set(SmartPtr<application::dm::Session>(session));
        observer->set(description);
    });
    settle();
    model.on([&] {
        EXPECT_TRUE(observer->isTargetAvailable());
        EXPECT_EQ(observer->loginNameOfUser(), "carl");
        EXPECT_EQ(observer->sftpAddress().hostKeyFingerprint(), "SHA256:one");
    });
    EXPECT_EQ(changes.count, 1);

    // New login data alone are taken without a notification.
    model.on([&] {
        own->sftp = application::dm::Url_w_SSH_Auth("u-sftp", 22, "SHA256:two");
        own->notifyChange();
    });
    settle();
    model.on([&] { EXPECT_EQ(observer->sftpAddress().hostKeyFingerprint(), "SHA256:two"); });
    EXPECT_EQ(changes.count, 1);

    model.on([&] {
        session->members.erase(customer->userIdentity());
        session->notifyChange();
    });
    settle();
    model.on([&] { EXPECT_FALSE(observer->isTargetAvailable()); });
    EXPECT_EQ(changes.count, 2);

    model.on([&] {
        session->members.insert(customer->userIdentity());
        own->setSyncState(3);
        session->notifyChange();
    });
    settle();
    model.on([&] { EXPECT_FALSE(observer->isTargetAvailable()) << "a resource out of sync counts as none"; });
    model.on([&] {
        own->setSyncState(DistributedDO_Base::cInSync);
        own->notifyChange();
    });
    settle();
    model.on([&] { EXPECT_TRUE(observer->isTargetAvailable()); });
    EXPECT_EQ(changes.count, 3);
    model.on([&] {
        observer->onShutdownBegin();
        changes.disconnect_all();
        observer = nullptr;
    });
}

// The viewer over this process's facade and the store: the supporter presenting at "homeD" and
// the object his record names as his resource are what their entries hold.
struct ShowingUserOverStore : ShowingUserModel {
    using Entry = ::service::KeyValueService::Map;
    static constexpr char const* cPresenter = "homeD/Supporter~p";

    ShowingUserOverStore()
    {
        model.on([&] {
            model.services->registerType<::service::KeyValueService>();
            facade.reset(application::service::DO_Repository::createConnected_Repository(model.services.get()));
            auto& creator = facade->distributedDO_Repo()->creator();
            creator.registerType<application::dm::Supporter>();
            creator.registerType<application::dm::WindowsSessionResourceImpl>();
            session->members.insert(UserIdentity(cPresenter));
        });
    }
    ~ShowingUserOverStore()
    {
        model.on([&] {
            if (current)
                current->onShutdownBegin();
            current = nullptr;
            facade.reset();
        });
    }
    void followOverStore()
    {
        model.on([&] {
            current = new ResourceOfShowingUser();
            current->setServices(model.services.get());
            current->setRepository(facade.get());
            current->setIdentity("homeA/Session~1");
            current->set(SmartPtr<application::dm::Session>(session));
            current->set(SmartPtr<User>(viewer));
            current->onCreationDone();
            session->presenter = UserIdentity(cPresenter);
            session->notifyChange();
        });
        settle();
    }
    // The store's answer to every subscription of `key`.
    void deliver(std::string const& key, Entry const& entry)
    {
        model.on([&] {
            for (application::test::FakeRpcService::Call const& call : model.rpc->callsTo("kvs::subscribe"))
                if (call.params == ::service::middleware::encodeArgs(key))
                    call.onResult(::service::middleware::encodeArgs(entry));
        });
        settle();
    }
    // A supporter's record that names `resource` as his login session's resource.
    static Entry supporterEntry(std::string const& resource)
    {
        return { { "$type", "Supporter" }, { "$version", "1.0" },
            { "$value",
                "[[[\"sam\",\"Sam\",\"pcD\",\"" + resource
                    + "\",0,\"\",2,1,\"uuid-d\",\"\",false,\"osUnknown\"],\"\",\"\",\"\",\"\"]]" },
            { "$home", "HOME_ONLINE" } };
    }
    // A login session's resource whose five services are one VNC server (scheme 29).
    static Entry resourceEntry()
    {
        std::string const pair = "[\"1.0\",[\"127.0.0.1\",\"\",\"5901\",\"vnc\",\"\",\"\",\"pw\",29],"
                                 "[\"gateway\",\"\",\"4711\",\"vnc\",\"\",\"\",\"\",29]]";
        std::string const url = "[\"\",\"\",\"\",\"\",\"\",\"\",\"\",0]";
        std::string const value = "[[2,4242,\"\"," + pair + "," + pair + "," + pair + "," + url
            + ",\"\",\"\",\"\",false,false,\"sam\"," + pair + "," + pair + "," + pair + ",\"\"]]";
        return { { "$type", "WindowsSessionResource" }, { "$version", "1.3" }, { "$value", value },
            { "$home", "HOME_ONLINE" } };
    }

    std::unique_ptr<application::service::DO_Repository> facade;
};

// The presenter's resource is found through the typed look-up: an entry of another type where his
// record points is no resource, and the viewer connects nothing.
TEST(ShowingUserChoice, APresentersResourceOfAnotherTypeIsRefusedAndConnectsNothing)
{
    struct Case {
        char const* what;
        std::string resource;
        ShowingUserOverStore::Entry entry;
        std::string found;
    };
    std::string const wrongType = "error " + std::to_string(int(hx::sl_WrongType));
    Case const cases[] = {
        { "his resource", "homeD/WindowsSessionResource~1", ShowingUserOverStore::resourceEntry(),
            "found WindowsSessionResource~1" },
        { "a supporter at his resource's address", "homeD/WindowsSessionResource~1",
            ShowingUserOverStore::supporterEntry("homeD/WindowsSessionResource~1"), wrongType },
        { "his record names a supporter", "homeD/Supporter~q",
            ShowingUserOverStore::supporterEntry("homeD/WindowsSessionResource~1"), wrongType },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ShowingUserOverStore fixture;
        fixture.followOverStore();
        fixture.deliver(ShowingUserOverStore::cPresenter, ShowingUserOverStore::supporterEntry(c.resource));
        std::vector<std::string> answers;
        fixture.model.on([&] {
            EXPECT_TRUE(fixture.current->presenterIsAvailable());
            fixture.facade->findWindowsResource(
                application::dm::Identity(c.resource),
                [&](SmartPtr<WindowsSessionResource> const& found) {
                    answers.push_back("found " + found->getIdentity());
                },
                [&](hx::ErrorID error) { answers.push_back("error " + std::to_string(int(error))); });
        });
        fixture.endpointCalls();
        fixture.deliver(c.resource, c.entry);
        EXPECT_EQ(answers, std::vector<std::string> { c.found });
        std::vector<std::string> const calls = fixture.endpointCalls();
        bool const connected = std::any_of(
            calls.begin(), calls.end(), [](std::string const& call) { return call.rfind("connect", 0) == 0; });
        bool const found = c.found.rfind("found", 0) == 0;
        EXPECT_EQ(connected, found) << ::testing::PrintToString(calls);
        EXPECT_EQ(fixture.urls(), found ? "gateway gateway gateway gateway " : "    ");
        fixture.model.on([&] { EXPECT_EQ(fixture.current->anyResourceIsAvailable(), found); });
    }
}

} // namespace showing_user_test
