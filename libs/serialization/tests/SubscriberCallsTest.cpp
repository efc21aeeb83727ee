// Calls meant for an object's subscribers (modifier ALL_SUBSCRIBERS) run only when they come from
// the object's home: three servers over loopback TCP, a client whose replica subscribes to the home
// and a third server that sends every such call of the library's classes to the client's objects.
#include "LoopbackChannel.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "presentation/IntrospectorRMI.h"
#include "presentation/RPCServerBios.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializableObjectInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using hx::test::eventually;
using rpc_test::LoopbackChannel;
using rpc_test::placed;
using rpc_test::Worker;
using sl::IExternizable;
using sl::RPC_Server;
using sl::SerializableObjectInfo;
using sl::presentation::IntrospectorRMI;
using test_classes::CounterClient;
using test_classes::CounterRMI;
using test_classes::cSynchronized;

namespace {

// The client's replica of "counter" works on a thread of its own and follows the home's object;
// the client also has a tree node "node" with one entry "kept" and an introspector "inspector",
// and the intruder has objects of the same classes under the same paths to send from.
class SubscriberCalls : public ::testing::Test {
protected:
    // Both links end at the client's server, so the home and the intruder are two separate
    // channels there. The ends of a link follow the argument order: first belongs to the server
    // named first, second to the client. The failures here are EXPECTs because a fatal gtest
    // assertion cannot be used in a constructor.
    SubscriberCalls()
        : mClientWork("replica work")
        , mHomeServer("home", false, false)
        , mClientServer("client", false, false)
        , mIntruderServer("intruder", false, false)
    {
        rpc_test::LoopbackLink home = rpc_test::joinOverLoopback(*mHomeServer.get(), *mClientServer.get());
        rpc_test::LoopbackLink intruder = rpc_test::joinOverLoopback(*mIntruderServer.get(), *mClientServer.get());
        EXPECT_TRUE(home.first && intruder.first);
        mHomeEnds = home;
        mIntruderEnds = intruder;
        mHome = placed(mHomeServer.get(), new CounterRMI(), "counter");
        // The replica is tied to the worker thread, so subscribing to the home has to be run there
        // as well, as synchronized() does.
        mReplica = SmartPtr<CounterClient>(new CounterClient("counter", mClientWork.get()));
        EXPECT_TRUE(mClientServer->assignObject(mReplica.get()));
        mNode = placed(mClientServer.get(), new SerializableObjectInfo(), "node");
        mNode->addChild("kept", SmartPtr<SerializableObjectInfo>(new SerializableObjectInfo()));
        mInspector = placed(mClientServer.get(), new IntrospectorRMI(), "inspector");
        // The paths repeat those on the client, so a call sent from one of these objects addresses
        // the client's object of the same name.
        mIntruderCounter = placed(mIntruderServer.get(), new CounterRMI(), "counter");
        mIntruderNode = placed(mIntruderServer.get(), new SerializableObjectInfo(), "node");
        mIntruderInspector = placed(mIntruderServer.get(), new IntrospectorRMI(), "inspector");
    }

    // The home as the client's server sees it, and the client as the intruder's server sees it.
    int homeChannel() const { return mHomeEnds.second->connectorId(); }
    // This is the intruder's own end of its link, because the sending server names the channel it
    // sends on.
    int toClient() const { return mIntruderEnds.first->connectorId(); }

    // Subscribes the replica to the home on the worker thread, then waits until the state is
    // synchronized and the value has arrived. Both are polled together, since the subscription's
    // answer comes later over the link. It returns false if subscribing fails at once or the wait
    // runs out.
    bool synchronized(int value)
    {
        // Starts as an error, so a subscription that never ran cannot pass for a success.
        hx::ErrorID result = hx::sl_GeneralException;
        hx::test::runOn(*mClientWork.get(), [&] { result = mReplica->subscribe(homeChannel(), sl::LifeCycleCfg()); });
        return result == hx::NoError
            && eventually(
                [&] { return mReplica->mSubscribtionState.load() == cSynchronized && mReplica->value() == value; },
                10000);
    }

    // Declared first and therefore destroyed last: the replica and the servers are gone before the
    // thread they work with ends.
    Worker mClientWork;
    RPC_Server::Holder mHomeServer;
    RPC_Server::Holder mClientServer;
    RPC_Server::Holder mIntruderServer;
    rpc_test::LoopbackLink mHomeEnds;
    rpc_test::LoopbackLink mIntruderEnds;
    SmartPtr<CounterRMI> mHome;
    SmartPtr<CounterClient> mReplica;
    SmartPtr<SerializableObjectInfo> mNode;
    SmartPtr<IntrospectorRMI> mInspector;
    SmartPtr<CounterRMI> mIntruderCounter;
    SmartPtr<SerializableObjectInfo> mIntruderNode;
    SmartPtr<IntrospectorRMI> mIntruderInspector;
};

} // namespace

TEST_F(SubscriberCalls, OnlyTheHomeChangesAReplicaAndNoPeerChangesOurOwnObjects)
{
    // The value is set before anyone subscribes, so 7 reaches the replica with the subscription
    // and not as a separate change call. That is why seen() is still empty further down.
    mHome->change(7);
    ASSERT_TRUE(synchronized(7));

    sl::AddressLabel const client(toClient());
    // Pairs a method's name, as the client's log must spell it, with the call that sends it. The
    // calls are stored and not made at once, so the counter can be read before the first one
    // leaves.
    struct Row {
        char const* method;
        std::function<void()> send;
    };
    // Nine calls, covering the counter, the server's bios object, the introspector and the tree
    // node. The lambdas capture by reference, so the label and the fixture's objects must outlive
    // the rows.
    std::vector<Row> const rows {
        { "SetValue", [&] { mIntruderCounter->remoteInvoke(client, &CounterRMI::SetValue, 99); } },
        { "OnUnsubscribeEvent",
            [&] {
                mIntruderCounter->remoteInvoke(client, &IExternizable::OnUnsubscribeEvent, hx::sl_ConnectionClosed);
            } },
        { "OnVornaApplicationInitReady",
            [&] {
                mIntruderServer->getServerBios()->remoteInvoke(
                    client, &sl::RPCServerBios::OnVornaApplicationInitReady, true);
            } },
        { "OnSetUpdatePeriodEvent",
            [&] { mIntruderInspector->remoteInvoke(client, &IntrospectorRMI::OnSetUpdatePeriodEvent, 77u); } },
        { "AddInstance",
            [&] {
                mIntruderNode->remoteInvoke(client, &SerializableObjectInfo::AddInstance, std::string("planted"),
                    SmartPtr<SerializableObjectInfo>(new SerializableObjectInfo()));
            } },
        { "RenameInstance",
            [&] {
                mIntruderNode->remoteInvoke(
                    client, &SerializableObjectInfo::RenameInstance, std::string("kept"), std::string("moved"));
            } },
        { "RemoveInstance",
            [&] {
                mIntruderNode->remoteInvoke(client, &SerializableObjectInfo::RemoveInstance, std::string("kept"));
            } },
        { "UpdateFooStatistik",
            [&] {
                mIntruderNode->remoteInvoke(client, &SerializableObjectInfo::UpdateFooStatistik,
                    SerializableObjectInfo::FooStatistic { { "counter", { 1, 2 } } });
            } },
        { "UpdateXmlContent",
            [&] {
                mIntruderNode->remoteInvoke(client, &SerializableObjectInfo::UpdateXmlContent, std::string("<x/>"));
            } },
    };
    // Taken as a baseline, because joining and subscribing may already have counted; the nine rows
    // must add exactly nine.
    uint64_t const refused = mClientServer->mStatistics.mRefusedCommands.load();
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        for (Row const& row : rows)
            row.send();
        // The wait belongs inside the captured stretch: the client refuses the calls on arrival,
        // after the sends have returned, and lines logged after the capture would be missed.
        EXPECT_TRUE(eventually(
            [&] { return mClientServer->mStatistics.mRefusedCommands.load() == refused + rows.size(); }, 10000));
    });
    // The counter alone would not tell which calls were refused, so each method must also be named
    // in the log.
    for (Row const& row : rows)
        EXPECT_NE(log.find(std::string("refused '") + row.method + "'"), std::string::npos) << row.method << "\n"
                                                                                            << log;
    EXPECT_EQ(mClientServer->mStatistics.mRefusedCommands.load(), refused + rows.size());
    // From here on the targets are checked for effects: the value is not 99, the replica is still
    // subscribed, the update period is not 77, and the node has neither "planted" nor "moved" but
    // still has "kept".
    EXPECT_EQ(mReplica->value(), 7);
    EXPECT_EQ(mReplica->seen(), std::vector<int> {});
    EXPECT_EQ(mReplica->mSubscribtionState.load(), cSynchronized);
    EXPECT_FALSE(mClientServer->getServerBios()->mVornaApplicationInitReady);
    EXPECT_EQ(mInspector->mUpdatePeriod, IntrospectorRMI::cDefaultUpdatePeriod);
    EXPECT_EQ(rpc_test::keys(*mNode), std::vector<std::string> { "kept" });

    // The same call from the home changes the replica.
    mHome->change(8);
    EXPECT_TRUE(eventually([&] { return mReplica->value() == 8; }, 10000));
    // Only the 8 came as a change call; the 7 came with the subscription and the 99 was refused.
    // The unchanged counter below shows that the home's call was not refused on its way.
    EXPECT_EQ(mReplica->seen(), std::vector<int> { 8 });
    EXPECT_EQ(mClientServer->mStatistics.mRefusedCommands.load(), refused + rows.size());
}
