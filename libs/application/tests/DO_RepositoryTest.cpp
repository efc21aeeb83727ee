#include "DomainObjects.h"

#include "hx_test/Workers.h"

#include "rpc/RpcServiceImpl.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using namespace application::test;
// Not the settings interface of the domain model, which a unity batch may see as well.
using application::test::Configuration;
using Events = std::vector<std::string>;

void facadeGoing()
{
    record("facade going");
}

struct DO_RepositoryTest : testing::Test, RecordingEvents {
    DO_RepositoryTest()
    {
        facade->localRepo()->creator().registerType<Configuration>();
        facade->localRepo()->creator().registerType<Role>();
        facade->localRepo()->creator().registerType<Pair>();
        facade->localRepo()->creator().registerType<Resource>();
    }
    service::ServiceRepository services;
    std::unique_ptr<DO_Repository> facade { DO_Repository::createIsolated_Repository(&services) };
};

TEST_F(DO_RepositoryTest, AnIsolatedFacadeHasOnlyTheLocalRepository)
{
    EXPECT_EQ(facade->serviceRepo(), &services);
    EXPECT_NE(facade->localRepo(), nullptr);
    EXPECT_EQ(facade->distributedDO_Repo(), nullptr);
    EXPECT_EQ(facade->serverDO_Repo(), nullptr);
    EXPECT_FALSE(facade->isConnectedToServer());
    EXPECT_TRUE(services.instance("RpcService").isNull()) << "the query made an RPC service";
}

TEST_F(DO_RepositoryTest, AnRpcServiceWithoutConnectionIsNotConnected)
{
    services.registerType<service::RpcServiceImpl>();
    EXPECT_FALSE(facade->isConnectedToServer());
    EXPECT_TRUE(services.instance("RpcService")) << "the query makes the service where it can";
}

TEST_F(DO_RepositoryTest, ChangedConnectionEventIsTheRpcServicesChangeSignal)
{
    struct Listener : hx::delegate::CallBack {
        ~Listener() override { disconnect_all(); }
        void onChange() { ++changes; }
        std::atomic<int> changes { 0 };
    };
    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> registry;
    std::unique_ptr<DO_Repository> onWorker;
    Listener listener;
    hx::test::runOn(worker, [&] {
        registry = std::make_unique<service::ServiceRepository>();
        registry->registerType<service::RpcServiceImpl>();
        onWorker.reset(DO_Repository::createIsolated_Repository(registry.get()));
        onWorker->changedConnectionEvent().connect(&listener, &Listener::onChange);
        registry->instance("RpcService")->notifyChange();
    });
    hx::test::runOn(worker, [] {});
    EXPECT_EQ(listener.changes, 1);
    hx::test::runOn(worker, [&] {
        onWorker.reset();
        registry.reset();
    });
}

TEST_F(DO_RepositoryTest, TypedLocalAccess)
{
    SmartPtr<Configuration> const settings = facade->instance<Configuration>();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(facade->instance<Configuration>() == settings);
    EXPECT_EQ(settings->getIdentity(), "Configuration");
    EXPECT_EQ(settings->repository(), facade.get());
    EXPECT_EQ(settings->services(), &services);
    EXPECT_EQ(events, Events { "created Configuration" });

    EXPECT_TRUE(facade->findLocal<Role>().isNull());
    SmartPtr<Role> const role = facade->createLocalSingleton<Role>(2, std::string("interactive"));
    ASSERT_TRUE(role);
    EXPECT_EQ(role->getIdentity(), "ProductRole");
    EXPECT_TRUE(facade->findLocal<Role>().isNull()) << "a created singleton is not cached";
    facade->localRepo()->add(role);
    EXPECT_TRUE(facade->findLocal<Role>() == role);

    SmartPtr<Pair> const pair = facade->createLocal_w_Name<Pair>("Pair~1", 3, std::string("y"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->getIdentity(), "Pair~1");
    EXPECT_EQ(pair->repository(), facade.get());
    EXPECT_EQ(events,
        (Events { "created Configuration", "role 2 as ProductRole", "privilege interactive", "created ProductRole",
            "pair 3 y as Pair~1", "created Pair~1" }));

    EXPECT_TRUE(facade->instance<application::test::TaskList>().isNull()) << "not registered";
    EXPECT_TRUE(facade->createLocalSingleton<application::test::TaskList>().isNull());
    EXPECT_TRUE(facade->createLocal_w_Name<application::test::TaskList>("Tasks~1").isNull());
}

TEST_F(DO_RepositoryTest, CleanUpCachesDropsUnheldCurrentResources)
{
    facade->localRepo()->add(facade->createLocal_w_Name<Resource>("Resource~a"));
    SmartPtr<Resource> const held = facade->createLocal_w_Name<Resource>("Resource~b");
    facade->localRepo()->add(held);
    events.clear();
    facade->cleanUpCaches();
    EXPECT_EQ(events, Events { "shutdown Resource~a" });
    EXPECT_TRUE(facade->localRepo()->isCached("Resource~b"));
}

TEST_F(DO_RepositoryTest, DestructionAnnouncesItselfThenShutsTheLocalObjectsDown)
{
    facade->onDestroy().connect(&facadeGoing);
    facade->instance<Configuration>();
    facade->localRepo()->add(facade->createLocalSingleton<Role>(1, std::string("x")));
    events.clear();
    facade.reset();
    EXPECT_EQ(events, (Events { "facade going", "shutdown Configuration", "shutdown ProductRole" }));
}

} // namespace
