// Replicas in one process: three RPC servers (home, relay, client) joined directly, each object on
// a worker of its own; capture channels where the test reads what an object sends.
#include "RemoteClockFake.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/ScratchChannelSet.h"

#include <gtest/gtest.h>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using rpc_test::FakeRemoteClock;
using rpc_test::Worker;
using sl::IExternizable;
using sl::RPC_Server;
using test_classes::CounterClient;
using test_classes::CounterProxy;
using test_classes::CounterRMI;
using test_classes::cSubscribing;
using test_classes::cSynchronized;
using test_classes::cUnsubscribed;
using test_classes::inMatrixRow;

namespace {

class Replication : public ::testing::Test {
protected:
    Replication()
        : mHomeWork("home work")
        , mRelayWork("relay work")
        , mClientWork("client work")
        , mHomeServer("home", false, false)
        , mRelayServer("relay", false, false)
        , mClientServer("client", false, false)
    {
        mHome = place(mHomeServer, new CounterRMI("counter", mHomeWork.get()));
        mRelay = place(mRelayServer, new CounterProxy("counter", mRelayWork.get()));
        mClient = place(mClientServer, new CounterClient("counter", mClientWork.get()));
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mRelayServer.get());
        sl::SourceSinkConnector::connect(*mRelayServer.get(), *mClientServer.get());
        mRelay->mUpstream = homeChannel();
        mClient->mUpstream = relayChannel();
    }

    template <class T> static SmartPtr<T> place(RPC_Server::Holder& server, T* object)
    {
        SmartPtr<T> held(object);
        EXPECT_TRUE(server->assignObject(object));
        return held;
    }

    // Channel ids as the receiving server sees them: the sender's connector id.
    int homeChannel() const { return mHomeServer->connectorId(); }
    int relayChannel() const { return mRelayServer->connectorId(); }
    int clientChannel() const { return mClientServer->connectorId(); }

    hx::ErrorID subscribeClient()
    {
        hx::ErrorID result = hx::sl_GeneralException;
        hx::test::runOn(*mClientWork.get(), [&] { result = mClient->subscribe(sl::LifeCycleCfg()); });
        return result;
    }

    // A replica's state changes first, and the hook that stores the reason runs afterwards in the
    // same task of its working thread: let both working threads finish what they run.
    void hooksRan()
    {
        hx::test::runOn(*mRelayWork.get(), [] {});
        hx::test::runOn(*mClientWork.get(), [] {});
    }

    bool synchronized(CounterRMI const& replica, int value)
    {
        return eventually(
            [&] { return replica.mSubscribtionState.load() == cSynchronized && replica.value() == value; }, 10000);
    }

    Worker mHomeWork;
    Worker mRelayWork;
    Worker mClientWork;
    RPC_Server::Holder mHomeServer;
    RPC_Server::Holder mRelayServer;
    RPC_Server::Holder mClientServer;
    SmartPtr<CounterRMI> mHome;
    SmartPtr<CounterProxy> mRelay;
    SmartPtr<CounterClient> mClient;
};

TEST_F(Replication, TheClientFollowsTheHomeThroughTheRelay)
{
    mHome->change(3);
    EXPECT_EQ(subscribeClient(), hx::NoError);
    ASSERT_TRUE(synchronized(*mClient, 3));
    ASSERT_TRUE(synchronized(*mRelay, 3));
    EXPECT_EQ(mClient->mHomeChannel.load(), relayChannel());
    EXPECT_EQ(mRelay->mHomeChannel.load(), homeChannel());
    // The home knows the relay as a synchronized subscriber with a client behind it.
    for (int row : { IExternizable::SUBSCRIBER, IExternizable::ROOT_SUBSCRIBER, IExternizable::CLIENT_ROOT_SUBSCRIBER })
        EXPECT_TRUE(inMatrixRow(*mHome, relayChannel(), row)) << row;
    EXPECT_FALSE(inMatrixRow(*mHome, relayChannel(), IExternizable::WEAK_ROOT_SUBSCRIBER));
    EXPECT_TRUE(inMatrixRow(*mRelay, clientChannel(), IExternizable::CLIENT_ROOT_SUBSCRIBER));
    for (int value : { 4, 5, -6 }) {
        mHome->change(value);
        EXPECT_TRUE(eventually([&] { return mClient->value() == value; }, 10000)) << value;
    }
}

TEST_F(Replication, SubscribeIsRefusedUpFront)
{
    RPC_Server::Holder lone("lone", false, false);
    SmartPtr<CounterClient> unplaced(new CounterClient());
    EXPECT_EQ(unplaced->subscribe(sl::LifeCycleCfg()), hx::sl_ServerNotFound);
    EXPECT_EQ(mHome->subscribe(sl::LifeCycleCfg()), hx::sl_InsufficientRights);
    ASSERT_EQ(subscribeClient(), hx::NoError);
    ASSERT_TRUE(synchronized(*mClient, 0));
    EXPECT_EQ(mClient->subscribe(sl::LifeCycleCfg()), hx::sl_WrongState);
    EXPECT_EQ(mHome->mSubscribtionState.load(), uint32_t(IExternizable::UNSUBSCRIBED));
}

TEST_F(Replication, WithoutARouteTheSubscriptionEndsAtOnce)
{
    struct Row {
        int upstream; // -2: the name resolution finds the route from the path
        char const* path;
        hx::ErrorID reason;
    };
    for (Row row : {
             Row { -2, "nowhere/counter", hx::sl_ServerNotFound }, // no peer registered as "nowhere/"
             Row { -2, "counter", hx::sl_NoDirectConnectionPossible }, // a path of this server
             Row { -3, "counter", hx::sl_NoDirectConnectionPossible },
         }) {
        mClient->mUpstream = row.upstream;
        hx::ErrorID result = hx::NoError;
        hx::test::runOn(
            *mClientWork.get(), [&] { result = mClient->subscribe(std::string(row.path), sl::LifeCycleCfg()); });
        EXPECT_EQ(result, row.reason) << row.path;
        EXPECT_EQ(mClient->mSubscribtionState.load(), cUnsubscribed);
        EXPECT_EQ(mClient->mLastReason.load(), row.reason) << row.path;
    }
}

TEST_F(Replication, LosingTheHomeDropsTheRelaysSubscribersWithConnectionClosed)
{
    ASSERT_EQ(subscribeClient(), hx::NoError);
    ASSERT_TRUE(synchronized(*mClient, 0));
    sl::SourceSinkConnector::disconnect(*mHomeServer.get(), *mRelayServer.get());
    EXPECT_TRUE(eventually([&] { return mClient->mSubscribtionState.load() == cUnsubscribed; }, 10000));
    hooksRan();
    EXPECT_EQ(mClient->mLastReason.load(), hx::sl_ConnectionClosed);
    EXPECT_EQ(mRelay->mLastReason.load(), hx::sl_ConnectionClosed);
    EXPECT_EQ(mRelay->mSubscribtionMatrix.sum(), 0);
    EXPECT_TRUE(eventually([&] { return mHome->getNumberSubscribers() == 0; }, 10000));
}

TEST_F(Replication, TheHomeMayEndTheSubscriptionsItServes)
{
    ASSERT_EQ(subscribeClient(), hx::NoError);
    ASSERT_TRUE(synchronized(*mClient, 0));
    hx::test::runOn(*mHomeWork.get(), [&] { mHome->disconnectSubscribers(); });
    EXPECT_TRUE(eventually([&] { return mClient->mSubscribtionState.load() == cUnsubscribed; }, 10000));
    hooksRan();
    EXPECT_EQ(mClient->mLastReason.load(), hx::sl_DisconnectByOtherUsersRequest);
    EXPECT_EQ(mRelay->mLastReason.load(), hx::sl_DisconnectByOtherUsersRequest);
}

// A peer that is not the home of the client's replica pushes a state and ends the subscription.
TEST_F(Replication, OnlyTheHomeMayPushAStateOrEndTheSubscription)
{
    RPC_Server::Holder intruderServer("intruder", false, false);
    SmartPtr<CounterRMI> intruder(new CounterRMI());
    intruder->setUrpPath("counter");
    ASSERT_TRUE(intruderServer->assignObject(intruder.get()));
    sl::SourceSinkConnector::connect(*intruderServer.get(), *mClientServer.get());
    mHome->change(7);
    ASSERT_EQ(subscribeClient(), hx::NoError);
    ASSERT_TRUE(synchronized(*mClient, 7));
    int const copies = mClient->mCopies.load();
    uint64_t const failedBefore = mClientServer->mStatistics.mFailedCommands.load();

    int const toClient = mClientServer->connectorId();
    intruder->mValue = 99;
    intruder->sendCopy(sl::AddressLabel(toClient));
    intruder->remoteInvoke(sl::AddressLabel(toClient), &IExternizable::OnUnsubscribeEvent, hx::sl_ConnectionClosed);
    intruder->remoteInvoke(sl::AddressLabel(toClient), &IExternizable::OnSubscribeResponse, hx::sl_TimeOut);
    EXPECT_TRUE(
        eventually([&] { return mClientServer->mStatistics.mFailedCommands.load() == failedBefore + 3; }, 10000));
    EXPECT_EQ(mClient->mSubscribtionState.load(), cSynchronized);
    EXPECT_EQ(mClient->value(), 7);
    EXPECT_EQ(mClient->mCopies.load(), copies);
    mHome->change(8);
    EXPECT_TRUE(eventually([&] { return mClient->value() == 8; }, 10000));
}

// The home side alone, its subscribers behind capture channels.
class HomeSide : public ::testing::Test {
protected:
    HomeSide()
        : mServer("home", false, false)
        , mChannel(new CaptureConnector("subscriber"))
    {
        mHome = SmartPtr<CounterRMI>(new CounterRMI());
        mHome->setUrpPath("counter");
        EXPECT_TRUE(mServer->assignObject(mHome.get()));
        sl::SourceSinkConnector::connect(*mServer.get(), *mChannel);
    }
    int channel() const { return mChannel->connectorId(); }

    RPC_Server::Holder mServer;
    SmartPtr<CaptureConnector> mChannel;
    SmartPtr<CounterRMI> mHome;
};

TEST_F(HomeSide, TheStateGoesInFullOnceThenAsAReference)
{
    mHome->mValue = 12;
    mHome->asyncSubscribe(channel(), false);
    ASSERT_EQ(mChannel->count("Copy"), 1);
    EXPECT_EQ(mChannel->count("val=\"12\""), 1);
    EXPECT_EQ(mChannel->count("OnSubscribeResponse"), 1);
    EXPECT_TRUE(inMatrixRow(*mHome, channel(), IExternizable::SUBSCRIBER));
    EXPECT_TRUE(inMatrixRow(*mHome, channel(), IExternizable::ROOT_SUBSCRIBER));
    EXPECT_FALSE(inMatrixRow(*mHome, channel(), IExternizable::WEAK_ROOT_SUBSCRIBER));
    // Asked again while synchronized: nothing new.
    mHome->asyncSubscribe(channel(), false);
    EXPECT_EQ(mChannel->count("Copy"), 1);
    // Sent again: the subscriber holds it already.
    mHome->sendCopy(sl::AddressLabel(channel()));
    EXPECT_EQ(mChannel->count("Copy"), 2);
    EXPECT_EQ(mChannel->count("val=\"12\""), 1);
}

TEST_F(HomeSide, OnlyReplicationModifiersKeepBooks)
{
    struct Row {
        int32_t modifier;
        bool reading;
        bool subscriber;
    };
    Row const rows[] = { { sl::ALL_CHANNELS, false, false }, { sl::ALL_CHANNELS | sl::ANY_THREAD, true, false },
        { sl::REPLY_CHANNEL | sl::ANY_THREAD, false, false }, { sl::HOME_CHANNEL, false, false },
        { sl::REPLY_CHANNEL, true, false } };
    for (Row const& row : rows) {
        mHome->mSubscribtionMatrix.Set(channel(), IExternizable::WEAK_ROOT_SUBSCRIBER);
        sl::AddressLabel label(channel());
        label.mModifier = row.modifier;
        mHome->setAsSynchronized(label, row.reading);
        EXPECT_EQ(inMatrixRow(*mHome, channel(), IExternizable::SUBSCRIBER), row.subscriber) << row.modifier;
        EXPECT_TRUE(inMatrixRow(*mHome, channel(), IExternizable::WEAK_ROOT_SUBSCRIBER)) << row.modifier;
        mHome->mSubscribtionMatrix.Reset();
    }
}

TEST_F(HomeSide, AWaitingChannelThatIsGoneStopsWaitingButIsNoSubscriber)
{
    int const gone = channel() + 7;
    mHome->asyncSubscribe(gone, true);
    EXPECT_FALSE(inMatrixRow(*mHome, gone, IExternizable::SUBSCRIBER));
    EXPECT_TRUE(inMatrixRow(*mHome, gone, IExternizable::ROOT_SUBSCRIBER));
    EXPECT_FALSE(inMatrixRow(*mHome, gone, IExternizable::WEAK_ROOT_SUBSCRIBER));
    EXPECT_EQ(mChannel->count("Copy"), 0);
}

TEST_F(HomeSide, UnsubscribingClearsTheChannelsColumn)
{
    mHome->asyncSubscribe(channel(), true);
    ASSERT_TRUE(mHome->hasClientRootSubscriber(channel()));
    mHome->asyncUnsubscribe(channel(), hx::NoError);
    EXPECT_EQ(mHome->mSubscribtionMatrix.sum(), 0);
    EXPECT_EQ(mChannel->count("OnUnsubscribeEvent"), 0);
}

} // namespace
