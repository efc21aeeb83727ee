// The model builder: which facade and which service registrations each start gets, the table of
// domain-object types against the three registries, and the order of the tear-down.
#include "hx_test/FakeRpcEndpoint.h"
#include "hx_test/Workers.h"

#include "domainmodel/computer/ResourceOfShowingUser.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/User.h"
#include "echo/LoopbackService.h"
#include "network/AuthService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "security/SecurityService.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named apart from the other tests' helpers, which a unity batch puts beside these.
namespace dm_builder_test {
namespace {

using application::dm::DM_Builder;
using application::dm::DomainObjectBehaviour;
using application::service::DomainObjectCreator;
using Names = std::vector<std::string>;

// Everything on the worker, as on the client's main thread.
struct DM_BuilderTest : testing::Test {
    DM_BuilderTest()
    {
        on([&] { builder = std::make_unique<DM_Builder>(); });
    }
    ~DM_BuilderTest() override
    {
        on([&] {
            builder->demolish({});
            builder.reset();
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs what the last step queued.
    void settle()
    {
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }

    hx::test::Worker worker;
    std::unique_ptr<DM_Builder> builder;
};

Names const cServiceTypes = { "AuthService", "ExecuteService", "IPC_ClientService", "IPC_ServerService",
    "KeepAliveService", "KeyValueService", "LoopbackService", "NetworkConnectionService", "OS_AbstractionService",
    "PortRedirectionService", "RdpClientService", "RemoteAccessClientService", "SFTP_ClientService",
    "SFTP_ServerService", "SecurityService", "SystemInfoClientService", "SystemInfoServerService", "UpdateService",
    "UrpClientService", "VncClientService", "VncServerService" };

Names withRpc(Names names)
{
    names.push_back("RpcService");
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DM_BuilderTest, EachStartGetsItsFacadeAndItsRpcRegistration)
{
    SmartPtr<hx::test::FakeRpcEndpoint> const endpoint(new hx::test::FakeRpcEndpoint());
    struct Case {
        std::string name;
        service::middleware::RpcEndpoint* endpoint;
        tavolux::PrivilegeOfProcess privilege;
        bool connected;
        Names creators;
        Names configured;
    };
    Case const cases[] = {
        { "service, no endpoint", nullptr, tavolux::STARTED_AS_SERVICE, false, cServiceTypes,
            { "ExecuteService", "OS_AbstractionService", "UpdateService" } },
        { "configurator, no endpoint", nullptr, tavolux::UNDEFINED_PRIVILEGE_MODE, true, withRpc(cServiceTypes),
            { "ExecuteService", "OS_AbstractionService", "RpcService", "UpdateService" } },
        { "service, own endpoint", endpoint.get(), tavolux::STARTED_AS_SERVICE, false, withRpc(cServiceTypes),
            { "ExecuteService", "OS_AbstractionService", "RpcService", "UpdateService" } },
        { "user, own endpoint", endpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE, true, withRpc(cServiceTypes),
            { "ExecuteService", "OS_AbstractionService", "RpcService", "UpdateService" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        on([&] {
            DM_Builder made;
            EXPECT_EQ(made.build(c.endpoint, c.privilege), hx::NoError);
            ASSERT_NE(made.mServiceRepository, nullptr);
            ASSERT_NE(made.mObjectRepository, nullptr);
            EXPECT_EQ(made.mServiceRepository->creatorNames(), c.creators);
            EXPECT_EQ(made.mServiceRepository->configuratorNames(), c.configured);
            EXPECT_TRUE(made.mServiceRepository->instanceNames().empty());
            EXPECT_EQ(made.mObjectRepository->serviceRepo(), made.mServiceRepository);
            EXPECT_EQ(made.mObjectRepository->serverDO_Repo() != nullptr, c.connected);
            EXPECT_EQ(made.mObjectRepository->distributedDO_Repo() != nullptr, c.connected);
            made.demolish({});
            EXPECT_EQ(made.mServiceRepository, nullptr);
            EXPECT_EQ(made.mObjectRepository, nullptr);
        });
    }
}

TEST_F(DM_BuilderTest, PrivilegeServicesAreConfiguredWithTheStartPrivilege)
{
    for (tavolux::PrivilegeOfProcess const privilege :
        { tavolux::STARTED_AS_SERVICE, tavolux::STARTED_BY_USER_AS_INTERACTIVE, tavolux::UNDEFINED_PRIVILEGE_MODE }) {
        SCOPED_TRACE(privilege);
        on([&] {
            DM_Builder made;
            made.build(nullptr, privilege);
            auto const os = hx::smart_ptr::dynamic_pointer_cast<service::OS_AbstractionServiceImpl>(
                made.mServiceRepository->instance("OS_AbstractionService"));
            auto const execute = hx::smart_ptr::dynamic_pointer_cast<service::ExecuteServiceImpl>(
                made.mServiceRepository->instance("ExecuteService"));
            ASSERT_TRUE(os);
            ASSERT_TRUE(execute);
            EXPECT_EQ(os->privilege(), privilege);
            EXPECT_EQ(execute->privilege(), privilege);
            made.demolish({});
        });
    }
}

TEST_F(DM_BuilderTest, AGivenEndpointServesTheRpcServiceWithTheCallTimeOut)
{
    // Made on the thread that builds and later shuts the services down: the endpoint belongs to it.
    SmartPtr<hx::test::FakeRpcEndpoint> endpoint;
    on([&] {
        endpoint = new hx::test::FakeRpcEndpoint();
        endpoint->home("given-endpoint");
        builder->build(endpoint.get(), tavolux::STARTED_AS_SERVICE);
        EXPECT_EQ(builder->mObjectRepository->serverDO_Repo(), nullptr);
        auto const rpc = hx::smart_ptr::dynamic_pointer_cast<service::RpcServiceImpl>(
            builder->mServiceRepository->instance("RpcService"));
        ASSERT_TRUE(rpc);
        EXPECT_EQ(endpoint->timeOutMs, DM_Builder::cRpcTimeOutMs);
        EXPECT_EQ(endpoint->timeOutMs, 15000u);
        endpoint->change(false, true);
        EXPECT_TRUE(rpc->isConnected());
        endpoint->change(false, false);
        EXPECT_FALSE(rpc->isConnected());
    });
}

// Shutdowns in order, each marked when the facade still stood.
Names gShutdowns;
bool gFacadeAlive = false;

void facadeGoing()
{
    gFacadeAlive = false;
}

// Records its shutdown under the name of its base.
template <class Base> class ShutdownRecorded : public Base {
public:
    void onShutdownBegin() override
    {
        gShutdowns.push_back(std::string(Base::cServiceName) + (gFacadeAlive ? " before the facade went" : ""));
        Base::onShutdownBegin();
    }
};

TEST_F(DM_BuilderTest, DemolishShutsTheCreatedServicesDownInNameOrderAfterTheFacade)
{
    gShutdowns.clear();
    Names done;
    on([&] {
        builder->build(nullptr, tavolux::STARTED_AS_SERVICE);
        builder->mServiceRepository->registerType<ShutdownRecorded<service::SecurityService>>();
        builder->mServiceRepository->registerType<ShutdownRecorded<service::AuthService>>();
        builder->mServiceRepository->registerType<ShutdownRecorded<service::LoopbackService>>();
        // Asked for out of order; "ExecuteService" shuts down without recording.
        for (char const* name : { "SecurityService", "LoopbackService", "ExecuteService", "AuthService" })
            ASSERT_TRUE(builder->mServiceRepository->instance(name));
        gFacadeAlive = true;
        builder->mObjectRepository->onDestroy().connect(&facadeGoing);
        builder->demolish([&](hx::ErrorID error) { done.push_back("done " + std::to_string(int(error))); });
        EXPECT_TRUE(done.empty());
    });
    settle();
    EXPECT_EQ(gShutdowns, (Names { "AuthService", "LoopbackService", "SecurityService" }));
    EXPECT_EQ(done, Names { "done 0" });
}

TEST_F(DM_BuilderTest, DemolishOfABuilderNeverBuiltStillReportsOnce)
{
    int calls = 0;
    on([&] {
        builder->demolish([&](hx::ErrorID error) {
            EXPECT_EQ(error, hx::NoError);
            ++calls;
        });
        EXPECT_EQ(calls, 0);
    });
    settle();
    EXPECT_EQ(calls, 1);
}

// The table of domain-object types: each row's version, the repository that knows it and the
// behaviour of what it makes there.
enum class Repo { Local, Distributed, Server };
struct Row {
    char const* type;
    char const* version;
    Repo repo;
    // Local rows make local objects unless they say otherwise.
    DomainObjectBehaviour local = DomainObjectBehaviour::LocalObject;
};
Row const cRows[] = {
    { "Authentication", "1.0", Repo::Local },
    { "DesiredConnection", "1.0", Repo::Local },
    { "Session", "1.1", Repo::Distributed },
    { "SessionName", "1.0", Repo::Server },
    { "LoggedOnUser", "1.5", Repo::Distributed },
    { "ConsoleUser", "1.5", Repo::Distributed },
    { "Supporter", "1.5", Repo::Distributed },
    { "WindowsSessionResource", "1.3", Repo::Distributed },
    { "CurrentResource", "1.0", Repo::Local, DomainObjectBehaviour::CurrentResource },
    { "Computer", "1.0", Repo::Server },
    { "LocalComputer", "1.0", Repo::Local },
    { "PeriodicUpdaterForRemoteHost", "1.0", Repo::Local },
    { "Configuration", "1.0", Repo::Local },
    { "Taxameter", "1.0", Repo::Distributed },
    { "ComputerIODevices", "1.0", Repo::Local },
    { "ObserveUsersSFTP_AsLongAsInSession", "1.0", Repo::Local },
    { "LocalWindowsSessionResource", "1.0", Repo::Local },
    { "Chat", "1.0", Repo::Local },
    { "Inquiries", "1.0", Repo::Server },
    { "ChatRecordOnServer", "1.0", Repo::Server },
    { "CurrentPosting", "1.0", Repo::Server },
    { "AssignedComputers", "1.0", Repo::Server },
    { "CompanyAccount", "1.0", Repo::Server },
    { "CompanyAccountName", "1.0", Repo::Server },
    { "LogEventService", "1.0", Repo::Local },
    { "ChatToFileService", "1.0", Repo::Local },
    { "ProductRole", "1.0", Repo::Local },
    { "ProductVersion", "1.0", Repo::Local },
    { "PeriodicUpdater", "1.0", Repo::Local },
    { "SwitchProductGeneration", "1.0", Repo::Local },
    { "LogEventToChatService", "1.0", Repo::Local },
    { "InstallRemoteHostService", "1.0", Repo::Local },
    { "RecorderEntity", "1.0", Repo::Local },
    { "AccessControlService", "1.0", Repo::Local },
    { "InquiriesRdModelProjection", "1.0", Repo::Local },
    { "InquiryRdModelProjectionActive", "1.0", Repo::Local },
    { "InquiryRdModelProjectionArchive", "1.0", Repo::Local },
    { "Inquiry", "1.0", Repo::Server },
    { "KeepNotConfirmedInquiryAbstracts", "1.0", Repo::Local },
    { "CreateAndAddInquiryBySupporterService", "1.0", Repo::Local },
    { "InquiryDescription", "1.0", Repo::Server },
    { "InquiriesArchive", "1.0", Repo::Server },
    { "InquiriesAndArchiveUpdaterService", "1.0", Repo::Local },
    { "InquiriesRefreshService", "1.0", Repo::Local },
    { "InquiriesDearchiveService", "1.0", Repo::Local },
    { "TaskList", "1.0", Repo::Local },
    { "ComputerInquiries", "1.0", Repo::Server },
    { "LocalComputerInquiry", "1.0", Repo::Local },
};

DomainObjectBehaviour behaviourOf(Row const& row)
{
    switch (row.repo) {
    case Repo::Distributed:
        return DomainObjectBehaviour::DistributedObject;
    case Repo::Server:
        return DomainObjectBehaviour::ServerObject;
    case Repo::Local:
        break;
    }
    return row.local;
}

TEST_F(DM_BuilderTest, EveryTypeIsKnownToItsOwnRepositoryOnly)
{
    EXPECT_EQ(std::size(cRows), 48u);
    on([&] {
        builder->build(nullptr, tavolux::UNDEFINED_PRIVILEGE_MODE);
        application::service::DO_Repository& objects = *builder->mObjectRepository;
        DomainObjectCreator* const creators[] = { &objects.localRepo()->creator(),
            &objects.distributedDO_Repo()->creator(), &objects.serverDO_Repo()->creator() };
        for (Row const& row : cRows) {
            SCOPED_TRACE(row.type);
            for (Repo const repo : { Repo::Local, Repo::Distributed, Repo::Server }) {
                DomainObjectCreator& creator = *creators[int(repo)];
                if (repo != row.repo) {
                    EXPECT_EQ(creator.versionOf(row.type), "");
                    continue;
                }
                EXPECT_EQ(creator.versionOf(row.type), row.version);
                SmartPtr<application::dm::DomainObject> const made = creator.create(row.type);
                ASSERT_TRUE(made);
                EXPECT_EQ(made->getType(), row.type);
                EXPECT_EQ(made->getBehaviour(), behaviourOf(row));
            }
        }
    });
}

TEST_F(DM_BuilderTest, AnIsolatedFacadeKnowsTheLocalTypesOnly)
{
    on([&] {
        builder->build(nullptr, tavolux::STARTED_AS_SERVICE);
        application::service::DO_Repository& objects = *builder->mObjectRepository;
        DomainObjectCreator& local = objects.localRepo()->creator();
        for (Row const& row : cRows) {
            SCOPED_TRACE(row.type);
            EXPECT_EQ(local.versionOf(row.type), row.repo == Repo::Local ? row.version : "");
            EXPECT_EQ(bool(local.create(row.type)), row.repo == Repo::Local);
        }
        EXPECT_TRUE(objects.localRepo()->instance("Configuration"));
    });
}

// The users the distributed registry makes by name answer from their address and read back what
// they write; the local registry's current resource keeps the session and user the facade gives it.
TEST_F(DM_BuilderTest, UsersAndTheShowingUsersResourceMadeByTheirNamesWork)
{
    on([&] {
        builder->build(nullptr, tavolux::UNDEFINED_PRIVILEGE_MODE);
        application::service::DO_Repository& objects = *builder->mObjectRepository;
        DomainObjectCreator& distributed = objects.distributedDO_Repo()->creator();
        SmartPtr<application::dm::User> users[2];
        for (int kind = 0; kind < 2; ++kind) {
            std::string const type = kind == 0 ? "LoggedOnUser" : "ConsoleUser";
            SCOPED_TRACE(type);
            users[kind] = hx::smart_ptr::dynamic_pointer_cast<application::dm::User>(distributed.create(type));
            ASSERT_TRUE(users[kind]);
            users[kind]->setForeignCopy(true);
            users[kind]->setAddr("homeA/" + type + "~anna");
            EXPECT_EQ(users[kind]->userIdentity(), application::dm::UserIdentity("homeA/" + type + "~anna"));
            EXPECT_TRUE(users[kind]->resourceIdentity().empty());
            std::string const written = users[kind]->asJsonString();
            EXPECT_EQ(written, "[[\"\",\"\",\"\",\"\",0,\"\",-1,1,\"\",\"\",false,\"osUnknown\",\"\",0]]")
                << "the user record of a copy that read nothing yet";
            EXPECT_TRUE(users[kind]->fromJsonString(written, "1.5")) << written;
        }
        EXPECT_EQ(users[1]->logonName(), "Console");

        auto const session
            = hx::smart_ptr::dynamic_pointer_cast<application::dm::Session>(distributed.create("Session"));
        ASSERT_TRUE(session);
        session->setForeignCopy(true);
        session->setAddr("homeB/Session~1");
        auto const resource = hx::smart_ptr::dynamic_pointer_cast<application::dm::ResourceOfShowingUser>(
            objects.instanceOfCurrentResource(session, users[0]));
        ASSERT_TRUE(resource);
        EXPECT_EQ(resource->sessionPtr(), session);
        EXPECT_EQ(resource->user(), users[0]);
        EXPECT_EQ(resource->getIdentity(), "homeB/Session~1");
        EXPECT_FALSE(resource->presenterIsAvailable());
        EXPECT_TRUE(resource->remoteAccessEndpoint()) << "made at creation, before any presenter";
    });
}

} // namespace
} // namespace dm_builder_test
