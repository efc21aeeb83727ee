#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using rpc_test::Worker;
using sl::RPC_Server;
using test_classes::Calc;

TEST(RpcServer, NamesAndItsOwnObjects)
{
    RPC_Server::Holder server("alpha", false, false);
    EXPECT_EQ(server->getNetworkAddress(), "alpha/");
    EXPECT_EQ(server->getName(), "alpha");
    EXPECT_FALSE(server->isRootServer());
    EXPECT_TRUE(server->isConnected());
    hx::smart_ptr::HoldAlive hold;
    EXPECT_NE(server->getObjectRepository()->getIExternizableInstance(hold, "NameResolution"), nullptr);
    std::string first = RPC_Server::getNewObjName();
    std::string second = RPC_Server::getNewObjName();
    EXPECT_EQ(first.substr(0, 1), "s");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, first.rfind('_')), second.substr(0, second.rfind('_')));
    RPC_Server::Holder unnamed("", false, false);
    EXPECT_EQ(unnamed->getNetworkAddress(), "DefaultRpcServerName/");
}

TEST(RpcServer, TheNameResolutionsNameIsAReflectedConstant)
{
    sl::TypeInfo const* type = sl::NameResolution::getStaticTypeInfo();
    ASSERT_EQ(type->mPropertiesByName.count("cNameResolutionDefaultName"), 1u);
    sl::PropertyInfo const* name = type->mPropertiesByName.at("cNameResolutionDefaultName");
    EXPECT_EQ(name->mType,
        (sl::RpcProperty<std::string, sl::TypeInfo::IS_CONST | sl::TypeInfo::IS_STATIC>::getStaticTypeInfo()));
    EXPECT_EQ(*reinterpret_cast<std::string const*>(name->mOffset), "NameResolution");
    RPC_Server::Holder server("beta", false, false);
    EXPECT_EQ(server->getNameResolution()->getUrpPath(), sl::NameResolution::cNameResolutionDefaultName);
}

TEST(RpcServer, HostNameKeepsLettersAndDigits)
{
    EXPECT_EQ(sl::NameResolution::createHostName("Mac-Pro.local", 0x1f4), "Mac_Pro_local_1f4");
    EXPECT_EQ(sl::NameResolution::createHostName("a.b-c", 0xab), "a_b_c_ab");
}

TEST(RpcServer, ShutDownRefusesNewWork)
{
    RPC_Server::Holder server("beta", false, false);
    SmartPtr<Calc> calc(new Calc());
    calc->setUrpPath("calc");
    EXPECT_TRUE(server->assignObject(calc.get()));
    EXPECT_EQ(calc->getRpcServer().get(), server.get());
    server->ShutDown();
    server->ShutDown(); // a second call returns at once
    EXPECT_FALSE(server->isConnected());
    EXPECT_TRUE(calc->getRpcServer().isNull()); // removed and told
    SmartPtr<Calc> late(new Calc());
    EXPECT_FALSE(server->assignObject(late.get()));
    RPC_Server::AccessRpcServerContext access(server.get());
    EXPECT_FALSE(access);
    RPC_Server::Destroy(nullptr);
}

TEST(RpcServer, DestroyMovesToTheWorkThread)
{
    Worker worker("rpc work");
    RPC_Server* server = RPC_Server::Create("gamma", false, false, false, {},
        { sl::ConnectorBehaviour(1), RPC_Server::cChannelName, worker.get()->getInfo() });
    SmartPtr<RPC_Server> watch(server);
    std::promise<void> blocker;
    std::shared_future<void> release = blocker.get_future().share();
    std::function<void()> block = [release]() { release.wait(); };
    worker.get()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(block)));
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(0));
    RPC_Server::Destroy(server, done);
    EXPECT_TRUE(watch->isConnected()); // not yet: the work thread is busy
    EXPECT_EQ(done->ticks(), 1);
    blocker.set_value();
    EXPECT_TRUE(eventually([&] { return done->ticks() == 0; }, 10000));
    EXPECT_FALSE(watch->isConnected());
}

TEST(RpcServer, ShutDownWaitsForAnOpenSendThenGoesOn)
{
    RPC_Server* server
        = RPC_Server::Create("delta", false, false, false, {}, { sl::ConnectorBehaviour(1), "RPC_Server", {} });
    SmartPtr<RPC_Server> watch(server);
    server->mShutDownWaitMs = 300;
    SmartPtr<CaptureConnector> channel(new CaptureConnector());
    sl::SourceSinkConnector::connect(*server, *channel);
    server->clearStatistic(); // the registration sent on the new channel
    SmartPtr<Calc> calc(new Calc());
    calc->setUrpPath("calc");
    server->assignObject(calc.get());

    std::promise<void> opened;
    std::promise<void> shutDown;
    std::thread sender([&] {
        sl::AddressLabel label;
        label.mMethod = "OnAnswer";
        label.mPath = "calc";
        RPC_Server::CreateAndSendMessageContext send(&label, watch);
        label.FinishAddressLabel(calc.get(), nullptr);
        sl::Message::WriteCommand command(*send.mMessage, label);
        opened.set_value();
        shutDown.get_future().wait();
    });
    opened.get_future().wait();
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] { RPC_Server::Destroy(server); });
    shutDown.set_value();
    sender.join();
    EXPECT_NE(log.find("1 outstanding access onto the rpc-server!"), std::string::npos) << log;
    std::string serverId = std::to_string(watch->connectorId());
    // Attached, then detached by the shutdown: the open send never left.
    EXPECT_EQ(channel->lifeEvents(),
        (std::vector<std::string> { "added " + serverId, "removed " + serverId + " RPC_Server" }));
    EXPECT_EQ(watch->mStatistics.mMessagesSent.load(), 0u);
}

TEST(RpcServer, ChannelQueriesAndEvents)
{
    RPC_Server::Holder server("eps", false, false);
    struct Recorder : hx::delegate::CallBack {
        ~Recorder() override { disconnect_all(); }
        void added(int id) { seen.push_back("added " + std::to_string(id)); }
        void route(int id, std::string const& name, sl::ConnectorState state)
        {
            seen.push_back("route " + std::to_string(id) + " " + name + " " + std::to_string(int(state)));
        }
        std::vector<std::string> seen;
    } recorder;
    std::vector<std::string>& seen = recorder.seen;
    server->getAddedSinkConnectorEvent().connect(&recorder, &Recorder::added);
    server->getOnChangedRouteEvent().connect(&recorder, &Recorder::route);
    SmartPtr<CaptureConnector> a(new CaptureConnector("twin"));
    SmartPtr<CaptureConnector> b(new CaptureConnector("twin"));
    b->mConnected = false;
    sl::SourceSinkConnector::connect(*server.get(), *a);
    sl::SourceSinkConnector::connect(*server.get(), *b);
    int lower = std::min(a->connectorId(), b->connectorId());
    EXPECT_EQ(server->channelId("twin"), lower);
    EXPECT_EQ(server->channelId("nobody"), -2);
    EXPECT_EQ(server->channelState(a->connectorId()), sl::CHANNEL_CONNECTED);
    EXPECT_EQ(server->channelState(b->connectorId()), sl::CHANNEL_PRESENT);
    EXPECT_EQ(server->channelState(9999), sl::NO_CHANNEL);
    EXPECT_EQ(server->channelName(9999), "");
    EXPECT_TRUE(server->isConnected(a->connectorId()));
    EXPECT_FALSE(server->isConnected(9999));
    std::string id = std::to_string(a->connectorId());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "added " + id);
    EXPECT_EQ(seen[1], "route " + id + " twin 2");
    seen.clear();
    server->onOnChangedRouteEvent(a->connectorId(), false);
    EXPECT_TRUE(seen.empty());
    server->onOnChangedRouteEvent(a->connectorId(), true);
    EXPECT_EQ(seen, (std::vector<std::string> { "route " + id + " twin 3" }));
}
