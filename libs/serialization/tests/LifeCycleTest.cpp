// Time-outs, clients and the automatic life cycle, driven by a remote clock the test moves.
#include "RemoteClockFake.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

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

namespace {

// A relay whose upstream is `upstream` (a home, or a channel that never answers) and a client.
class Chain : public ::testing::Test {
protected:
    Chain()
        : mRelayWork("relay work")
        , mClientWork("client work")
        , mRelayServer("relay", false, false)
        , mClientServer("client", false, false)
        , mSilent(new CaptureConnector("silent"))
    {
        mRelay = SmartPtr<CounterProxy>(new CounterProxy("counter", mRelayWork.get()));
        mClient = SmartPtr<CounterClient>(new CounterClient("counter", mClientWork.get()));
        EXPECT_TRUE(mRelayServer->assignObject(mRelay.get()));
        EXPECT_TRUE(mClientServer->assignObject(mClient.get()));
        sl::SourceSinkConnector::connect(*mRelayServer.get(), *mClientServer.get());
        sl::SourceSinkConnector::connect(*mRelayServer.get(), *mSilent);
        mClient->mUpstream = mRelayServer->connectorId();
    }

    void subscribeClient()
    {
        hx::test::runOn(*mClientWork.get(), [&] { mClient->subscribe(sl::LifeCycleCfg()); });
    }

    uint64_t const t0 = 9000000;
    FakeRemoteClock mClock { t0 };
    Worker mRelayWork;
    Worker mClientWork;
    RPC_Server::Holder mRelayServer;
    RPC_Server::Holder mClientServer;
    SmartPtr<CaptureConnector> mSilent;
    SmartPtr<CounterProxy> mRelay;
    SmartPtr<CounterClient> mClient;
};

TEST_F(Chain, AnUpstreamSilentForAMinuteEndsTheWaitingClientWithTimeOut)
{
    mRelay->mUpstream = mSilent->connectorId();
    subscribeClient();
    ASSERT_TRUE(eventually([&] { return mSilent->count("SubscribeRequest") == 1; }, 10000));
    // The relay stores its state once more after the request left; the minute counts from then.
    hx::test::runOn(*mRelayWork.get(), [] {});
    EXPECT_EQ(mRelay->mSubscribtionState.load(), cSubscribing);
    EXPECT_EQ(mClient->mSubscribtionState.load(), cSubscribing);
    ASSERT_TRUE(mClock.tickAt(*mRelayServer.get(), t0 + 59998));
    EXPECT_EQ(mClient->mSubscribtionState.load(), cSubscribing);
    ASSERT_TRUE(mClock.tickAt(*mRelayServer.get(), t0 + 60000));
    EXPECT_TRUE(eventually([&] { return mClient->mSubscribtionState.load() == cUnsubscribed; }, 10000));
    // The state changes before the objects hear of it, in the same task of their working threads.
    hx::test::runOn(*mClientWork.get(), [] {});
    hx::test::runOn(*mRelayWork.get(), [] {});
    EXPECT_EQ(mClient->mLastReason.load(), hx::sl_TimeOut);
    EXPECT_EQ(mRelay->mLastReason.load(), hx::sl_TimeOut);
    // The relay gave its request up towards the silent home too.
    EXPECT_EQ(mSilent->count("UnsubscribeRequest"), 1);
}

// The relay's own home, behind a capture channel: its answers are written by the test.
class RelayLeaving : public ::testing::Test {
protected:
    RelayLeaving()
        : mRelayWork("relay work")
        , mRelayServer("relay", false, false)
        , mHome(new CaptureConnector("home"))
        , mClientChannel(new CaptureConnector("client"))
    {
        mRelay = SmartPtr<CounterProxy>(new CounterProxy("counter", mRelayWork.get()));
        EXPECT_TRUE(mRelayServer->assignObject(mRelay.get()));
        sl::SourceSinkConnector::connect(*mRelayServer.get(), *mHome);
        sl::SourceSinkConnector::connect(*mRelayServer.get(), *mClientChannel);
        mRelay->mUpstream = mHome->connectorId();
    }

    // The relay follows its home (as a "Copy" from it would make it) and serves one client.
    void follow(uint32_t delayMs)
    {
        mRelay->mShutDownDelayMs = delayMs;
        hx::test::runOn(*mRelayWork.get(), [&] {
            mRelay->subscribe(sl::LifeCycleCfg());
            mRelay->setSubscribtionState(cSynchronized, mHome->connectorId(), true, hx::NoError);
            mRelay->asyncSubscribe(mClientChannel->connectorId(), true);
        });
        ASSERT_EQ(mRelay->mSubscribtionState.load(), cSynchronized);
        ASSERT_TRUE(mRelay->hasClientRootSubscriber());
    }
    void clientLeaves()
    {
        hx::test::runOn(
            *mRelayWork.get(), [&] { mRelay->asyncUnsubscribe(mClientChannel->connectorId(), hx::NoError); });
    }
    void clientReturns()
    {
        hx::test::runOn(*mRelayWork.get(), [&] { mRelay->asyncSubscribe(mClientChannel->connectorId(), true); });
    }

    uint64_t const t0 = 11000000;
    FakeRemoteClock mClock { t0 };
    Worker mRelayWork;
    RPC_Server::Holder mRelayServer;
    SmartPtr<CaptureConnector> mHome;
    SmartPtr<CaptureConnector> mClientChannel;
    SmartPtr<CounterProxy> mRelay;
};

TEST_F(RelayLeaving, WithoutADelayTheRelayLeavesWithItsLastClient)
{
    follow(0);
    clientLeaves();
    EXPECT_EQ(mRelay->mSubscribtionState.load(), cUnsubscribed);
    EXPECT_EQ(mHome->count("UnsubscribeRequest"), 1);
}

TEST_F(RelayLeaving, WithADelayTheRelayLeavesWhenTheDelayIsOver)
{
    follow(5000);
    int const updates = mHome->count("UpdateSubscribeStateRequest");
    clientLeaves();
    EXPECT_EQ(mHome->count("UpdateSubscribeStateRequest"), updates + 1);
    ASSERT_TRUE(mClock.tickAt(*mRelayServer.get(), t0 + 4998));
    EXPECT_EQ(mRelay->mSubscribtionState.load(), cSynchronized);
    EXPECT_EQ(mHome->count("UnsubscribeRequest"), 0);
    ASSERT_TRUE(mClock.tickAt(*mRelayServer.get(), t0 + 5000));
    EXPECT_EQ(mRelay->mSubscribtionState.load(), cUnsubscribed);
    EXPECT_EQ(mRelay->mLastReason.load(), hx::sl_RemovedLastClient);
    EXPECT_EQ(mHome->count("UnsubscribeRequest"), 1);
}

TEST_F(RelayLeaving, AClientReturningWithinTheDelayKeepsTheRelay)
{
    follow(5000);
    int const updates = mHome->count("UpdateSubscribeStateRequest");
    clientLeaves();
    ASSERT_TRUE(mClock.tickAt(*mRelayServer.get(), t0 + 2000));
    clientReturns();
    // False when the client left, true when it came back.
    EXPECT_EQ(mHome->count("UpdateSubscribeStateRequest"), updates + 2);
    ASSERT_TRUE(mClock.tickAt(*mRelayServer.get(), t0 + 9000));
    EXPECT_EQ(mRelay->mSubscribtionState.load(), cSynchronized);
    EXPECT_EQ(mHome->count("UnsubscribeRequest"), 0);
}

// An object under the automatic life cycle, held by nothing but itself once it has a subscriber.
class AutoLifeCycle : public ::testing::Test {
protected:
    AutoLifeCycle()
        : mServer("auto", false, false)
        , mChannel(new CaptureConnector("subscriber"))
    {
        sl::SourceSinkConnector::connect(*mServer.get(), *mChannel);
    }

    // Placed and subscribed by the channel; the caller may keep it or leave it to itself.
    SmartPtr<CounterRMI> make(bool on, uint32_t delayMs, bool client)
    {
        SmartPtr<CounterRMI> object(new CounterRMI());
        object->setUrpPath("auto");
        EXPECT_TRUE(mServer->assignObject(object.get()));
        object->setAutoLifeCycle(on, delayMs);
        object->asyncSubscribe(mChannel->connectorId(), client);
        EXPECT_EQ(object->getNumberSubscribers(), 1u);
        return object;
    }
    bool alive()
    {
        hx::smart_ptr::HoldAlive hold;
        return mServer->getObjectRepository()->getIExternizableInstance(hold, "auto") != nullptr;
    }
    void lastSubscriberLeaves()
    {
        hx::smart_ptr::HoldAlive hold;
        IExternizable* object = mServer->getObjectRepository()->getIExternizableInstance(hold, "auto");
        ASSERT_NE(object, nullptr);
        object->asyncUnsubscribe(mChannel->connectorId(), hx::NoError);
    }

    uint64_t const t0 = 13000000;
    FakeRemoteClock mClock { t0 };
    RPC_Server::Holder mServer;
    SmartPtr<CaptureConnector> mChannel;
};

TEST_F(AutoLifeCycle, ReleasedWhenTheDelayAfterTheLastClientIsOver)
{
    make(true, 5000, true);
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 100000));
    EXPECT_TRUE(alive());
    mClock.set(t0 + 200000);
    lastSubscriberLeaves();
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 204998));
    EXPECT_TRUE(alive()) << "one millisecond before the limit";
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 205000));
    EXPECT_TRUE(eventually([&] { return !alive(); }, 10000)) << "at the limit";
}

TEST_F(AutoLifeCycle, WithoutAClientEverTheLastSubscriberLeavingReleasesAtOnce)
{
    make(true, 5000, false);
    lastSubscriberLeaves();
    EXPECT_FALSE(alive());
}

TEST_F(AutoLifeCycle, AnObjectNotUnderTheLifeCycleIsNeverHeldNorReleasedByIt)
{
    SmartPtr<CounterRMI> object = make(false, 0, true);
    EXPECT_FALSE(object->mAutoLifeCyclePointer);
    lastSubscriberLeaves();
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 100000));
    EXPECT_FALSE(object->mAutoLifeCyclePointer);
    EXPECT_EQ(object->getRefCount(), 1);
}

// Hears of each channel as it starts to follow them; a test may end one at that moment.
class ChannelWatcher : public CounterRMI {
public:
    void onAddedSinkConnector(int channel) override
    {
        if (mOnAdded)
            mOnAdded(channel);
    }

    std::function<void(int)> mOnAdded;
};

// Root-subscribed by a channel, the object keeps itself until that channel leaves: also when it
// leaves while the subscription is being made, after the channel was found present and before
// it counts (as when a request is handled while its channel closes on another thread).
TEST_F(AutoLifeCycle, AnObjectRootSubscribedByAChannelIsReleasedWhenTheChannelLeaves)
{
    enum class Leaves { Before, During, After };
    struct Case {
        char const* name;
        Leaves leaves;
    };
    std::vector<Case> const cases = { { "before the subscription", Leaves::Before },
        { "during the subscription", Leaves::During }, { "after the subscription", Leaves::After } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<CaptureConnector> channel(new CaptureConnector("root subscriber"));
        sl::SourceSinkConnector::connect(*mServer.get(), *channel);
        int const id = channel->connectorId();
        SmartPtr<ChannelWatcher> object(new ChannelWatcher());
        object->setUrpPath("auto");
        ASSERT_TRUE(mServer->assignObject(object.get()));
        object->setAutoLifeCycle(true, 0);
        if (c.leaves == Leaves::Before)
            sl::SourceSinkConnector::disconnect(*mServer.get(), *channel);
        if (c.leaves == Leaves::During)
            object->mOnAdded = [&](int added) {
                if (added == id)
                    sl::SourceSinkConnector::disconnect(*mServer.get(), *channel);
            };
        object->setRootSubscribedBy(id);
        object->mOnAdded = nullptr;
        if (c.leaves == Leaves::After) {
            EXPECT_EQ(object->getNumberRootSubscribers(), 1u);
            object = SmartPtr<ChannelWatcher>();
            EXPECT_TRUE(alive()) << "held by itself while the channel is there";
            sl::SourceSinkConnector::disconnect(*mServer.get(), *channel);
        } else {
            EXPECT_EQ(object->getNumberRootSubscribers(), 0u);
            object = SmartPtr<ChannelWatcher>();
        }
        EXPECT_FALSE(alive());
    }
}

// Tells when it is destroyed.
class GoneWatcher : public ChannelWatcher {
public:
    explicit GoneWatcher(std::atomic<bool>& gone)
        : mGone(gone)
    {
    }
    ~GoneWatcher() override { mGone = true; }

private:
    std::atomic<bool>& mGone;
};

// Only an object on a server hears of its channel's end, so one that has left its server (before
// or while the subscription is made) takes no root subscription and does not keep itself.
TEST_F(AutoLifeCycle, AnObjectOffItsServerIsNotKeptByARootSubscription)
{
    enum class Removed { Before, During };
    struct Case {
        char const* name;
        Removed removed;
    };
    std::vector<Case> const cases
        = { { "removed before", Removed::Before }, { "removed during the subscription", Removed::During } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<CaptureConnector> channel(new CaptureConnector("root subscriber"));
        sl::SourceSinkConnector::connect(*mServer.get(), *channel);
        int const id = channel->connectorId();
        std::atomic<bool> gone { false };
        {
            SmartPtr<GoneWatcher> object(new GoneWatcher(gone));
            object->setUrpPath("auto");
            ASSERT_TRUE(mServer->assignObject(object.get()));
            object->setAutoLifeCycle(true, 0);
            if (c.removed == Removed::Before)
                ASSERT_TRUE(mServer->removeObject("auto"));
            else
                object->mOnAdded = [&](int added) {
                    if (added == id)
                        mServer->removeObject("auto");
                };
            object->setRootSubscribedBy(id);
            object->mOnAdded = nullptr;
            EXPECT_EQ(object->getNumberRootSubscribers(), 0u);
        }
        EXPECT_TRUE(eventually([&] { return gone.load(); }, 10000));
        sl::SourceSinkConnector::disconnect(*mServer.get(), *channel);
    }
}

// An object that keeps itself for a channel is released when its server removes it, also once its
// owner thread has ended (a transport's I/O thread ends before the server goes): what its owner
// would have run is then done by the caller, not posted to a queue that never runs.
TEST_F(AutoLifeCycle, AnObjectWhoseOwnerThreadEndedIsReleasedWhenItsServerRemovesIt)
{
    SmartPtr<CaptureConnector> channel(new CaptureConnector("root subscriber"));
    sl::SourceSinkConnector::connect(*mServer.get(), *channel);
    SmartPtr<hx::threading::ThreadObj> owner(new hx::threading::ThreadObj("owner", true, true));
    std::atomic<bool> gone { false };
    {
        SmartPtr<GoneWatcher> object(new GoneWatcher(gone));
        object->moveToThread(owner->getInfo());
        object->setUrpPath("auto");
        ASSERT_TRUE(mServer->assignObject(object.get()));
        object->setAutoLifeCycle(true, 0);
        object->setRootSubscribedBy(channel->connectorId());
        ASSERT_TRUE(eventually([&] { return object->getRefCount() > 1; }, 10000)) << "held by itself";
    }
    owner->FinishThread();
    EXPECT_FALSE(gone.load());
    EXPECT_TRUE(mServer->removeObject("auto"));
    EXPECT_TRUE(eventually([&] { return gone.load(); }, 10000));
}

} // namespace
