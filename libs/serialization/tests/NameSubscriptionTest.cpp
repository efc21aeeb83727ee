// Subscriptions routed by the name resolution: a server "home" with a counter and a server "leaf"
// joined over a pair of local sockets, each registered with the other; the leaf's replicas find
// their home from their path or from a weak reference.
#include "LoopbackChannel.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"

#include <gtest/gtest.h>

#include <atomic>

using rpc_test::CaptureConnector;
using rpc_test::FromChannel;
using rpc_test::waitRunningTasks;
using rpc_test::Worker;
using sl::IExternizable;
using sl::NameResolution;
using sl::RPC_Server;
using test_classes::CounterClient;
using test_classes::CounterRMI;
using test_classes::cSynchronized;
using test_classes::cUnsubscribed;

namespace {

// Follows subscriptions from a replica on one server to its home on another, by the replica's own
// call, the server's call and calls that make the replica from a reference. The fixture waits
// until both servers have granted each other, since a path finds its channel by the peer's
// registered name. Answers arrive on other threads, so tests wait for the subscribing state to end
// before they read how it ended. The last tests do without a second server: one reads the refusals
// from a recording connector, the other checks that nothing is sent when no route exists.
SmartPtr<sl::TypeRepository> counterTypes()
{
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(CounterRMI::getStaticTypeInfo());
    types->SetType(test_classes::CounterProxy::getStaticTypeInfo());
    types->SetType(CounterClient::getStaticTypeInfo());
    return types;
}

SmartPtr<sl::presentation::WeakReferenceData> weakRef(std::string const& path, std::string const& type)
{
    SmartPtr<sl::presentation::WeakReferenceData> ref(new sl::presentation::WeakReferenceData());
    ref->mResourcePath = path;
    ref->mType = type;
    return ref;
}

// A replica whose subscription call and the home's answer meet in a chosen order: either the
// answer waits until the call has returned, or the call waits after sending until the answer has
// been taken.
class OrderedReplica : public CounterClient {
public:
    enum Order { AnswerAfterTheCall, AnswerBeforeTheCallReturns };

    OrderedReplica(std::string const& path, hx::threading::ThreadObj* thread, Order order)
        : CounterClient(path, thread)
        , mOrder(order)
    {
    }
    // The request goes out first and the wait comes after it, so the home can answer while the
    // call is still open. The answer has to be taken on another thread than the caller's, or this
    // would block until the 20 seconds run out and the check fails.
    int callSubscribeRequestOverRpcServer(sl::LifeCycleCfg const& settings) override
    {
        int const channel = CounterClient::callSubscribeRequestOverRpcServer(settings);
        if (mOrder == AnswerBeforeTheCallReturns) {
            EXPECT_TRUE(hx::test::eventually([this] { return mAnswered.load(); }, 20000));
        }
        return channel;
    }
    // Holds the answer back before the base class sees it, so the replica's state cannot change
    // while the subscribing call is still running.
    void OnSubscribeResponse(hx::ErrorID reason) override
    {
        if (mOrder == AnswerAfterTheCall) {
            EXPECT_TRUE(hx::test::eventually([this] { return mReturned.load(); }, 20000));
        }
        CounterClient::OnSubscribeResponse(reason);
        // Set after the base class has taken the answer: a call released by this flag finds the
        // refusal already recorded in the replica.
        mAnswered = true;
    }

    Order const mOrder;
    // Set by the test, not by this class, once the whole subscribing call is back. Both flags are
    // atomic because one thread sets them and another polls them.
    std::atomic<bool> mReturned { false };
    std::atomic<bool> mAnswered { false };
};

class SubscribeThroughNames : public ::testing::Test {
protected:
    SubscribeThroughNames()
        : mHomeWork("home counter")
        , mLeafWork("leaf counter")
        , mHome("home", counterTypes(), false, false, { sl::ConnectorBehaviour(1), "RPC_Server", {} })
        , mLeaf("leaf", counterTypes(), false, false, { sl::ConnectorBehaviour(1), "RPC_Server", {} })
        , mCounter(new CounterRMI("counter", mHomeWork.get()))
    {
        // The counter is in place before the servers are joined, so no subscription can arrive
        // ahead of it.
        EXPECT_TRUE(mHome->assignObject(mCounter.get()));
        mChannels = rpc_test::joinOverSocketPair(*mHome.get(), *mLeaf.get());
        // Both directions are checked because each side grants its own end, and one may get there
        // before the other.
        EXPECT_TRUE(hx::test::eventually([&] {
            return mLeaf->channelState(toHome()) == sl::CHANNEL_GRANTED
                && mHome->channelState(mChannels.mFirst->connectorId()) == sl::CHANNEL_GRANTED;
        }));
    }
    ~SubscribeThroughNames() override
    {
        // Both ends are closed here, before the members are destroyed and the servers go.
        mChannels.mFirst->close(hx::sl_ConnectionClosed);
        mChannels.mSecond->close(hx::sl_ConnectionClosed);
    }

    // The leaf's id for the connection; the home knows the same connection by the id of mFirst.
    int toHome() const { return mChannels.mSecond->connectorId(); }
    // The client's subscription has ended, one way or the other.
    bool settled(IExternizable const& client) const
    {
        // True says only that the SUBSCRIBING bit is clear, not that the subscription succeeded,
        // so callers check the state afterwards. The bit is also clear before a subscription
        // starts, so this belongs after the subscribing call.
        return waitRunningTasks(
            [&] { return !(client.mSubscribtionState.load() & IExternizable::SUBSCRIBING); }, 20000);
    }

    // Members are destroyed in reverse order, so the workers, declared first, outlive the servers
    // and the counter that use their threads.
    Worker mHomeWork;
    Worker mLeafWork;
    RPC_Server::Holder mHome;
    RPC_Server::Holder mLeaf;
    SmartPtr<CounterRMI> mCounter;
    rpc_test::SocketPairChannels mChannels;
};

} // namespace

TEST_F(SubscribeThroughNames, AReplicaFindsItsHomeFromItsPath)
{
    SmartPtr<CounterClient> client(new CounterClient("home/counter", mLeafWork.get()));
    ASSERT_TRUE(mLeaf->assignObject(client.get()));
    // Starts as an error, so the check below also fails if the call never ran.
    hx::ErrorID result = hx::sl_WrongState;
    // The replica was given this worker's thread, so its subscribe is called there; likewise the
    // counter is changed on the home's worker.
    hx::test::runOn(*mLeafWork.get(), [&] { result = client->subscribe(sl::LifeCycleCfg()); });
    EXPECT_EQ(result, hx::NoError);
    EXPECT_EQ(client->mHomeChannel.load(), toHome());
    ASSERT_TRUE(settled(*client));
    EXPECT_EQ(client->mSubscribtionState.load(), cSynchronized);
    // Changed after the replica is synchronized, so the 7 has to travel as an update and cannot
    // come with the first state.
    hx::test::runOn(*mHomeWork.get(), [&] { mCounter->change(7); });
    EXPECT_TRUE(waitRunningTasks([&] { return client->value() == 7; }, 20000));
}

TEST_F(SubscribeThroughNames, TheServerSendsASubscriptionToTheChannelOfTheFirstName)
{
    SmartPtr<CounterClient> client(new CounterClient("home/counter", mLeafWork.get()));
    ASSERT_TRUE(mLeaf->assignObject(client.get()));
    // The registration has already sent messages, so the count is compared with its value before
    // the call and not with 0.
    uint64_t const before = mLeaf->mStatistics.mMessagesSent.load();
    EXPECT_EQ(mLeaf->subscribe(client.get(), {}), toHome());
    EXPECT_GT(mLeaf->mStatistics.mMessagesSent.load(), before);
}

TEST_F(SubscribeThroughNames, AWeakReferenceMakesTheReplicaAndSubscribesIt)
{
    hx::ErrorID error = hx::sl_WrongState;
    SmartPtr<IExternizable> made = mLeaf->CreateAndSubscribe(&error, weakRef("home/counter", "Counter"), {});
    EXPECT_EQ(error, hx::NoError);
    ASSERT_TRUE(made);
    // On the leaf the replica is kept under the full path, home's name included.
    EXPECT_EQ(made->getUrpPath(), "home/counter");
    EXPECT_TRUE(made->getWorkBehaviour() & sl::IS_CLIENT);
    ASSERT_TRUE(settled(*made));
    EXPECT_EQ(made->mSubscribtionState.load(), cSynchronized);
    // The references below are new objects with the same path and type, so the lookup goes by
    // content and finds the replica made above.
    EXPECT_TRUE(mLeaf->hasObject(weakRef("home/counter", "Counter")));
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(mLeaf->getIExternizableInstance(hold, weakRef("home/counter", "Counter")), made.get());
    EXPECT_FALSE(mLeaf->hasObject(weakRef("home/other", "Counter")));

    // The object's own weak-reference subscription resolves the same way.
    SmartPtr<CounterClient> second(new CounterClient("later", mLeafWork.get()));
    ASSERT_TRUE(mLeaf->assignObject(second.get()));
    // Starts as success, so the expected error must come from the call. The replica's own path
    // "later" plays no part: the reference's first name "nowhere" belongs to no peer, and the call
    // fails without a route.
    hx::ErrorID result = hx::NoError;
    hx::test::runOn(*mLeafWork.get(), [&] { result = second->subscribe(weakRef("nowhere/counter", "Counter"), {}); });
    EXPECT_EQ(result, hx::sl_CannotResolveRoute);
}

TEST_F(SubscribeThroughNames, TheHomeCreatesOnlyAllowedTypesAtValidPaths)
{
    // The call answers what the replica knows when it returns: 0 while the home's answer is on its
    // way, or the refusal when it came back first (the order is settled by the next test).
    auto subscribeTo = [&](std::string const& path, hx::ErrorID refusal) {
        hx::smart_ptr::HoldAlive hold;
        auto [error, object] = mLeaf->createAndSubscribeRawPtr(hold, weakRef(path, "Counter"), {});
        // Either result is accepted because the answer races with the return of the call. When
        // NoError is passed as the refusal, only success passes.
        EXPECT_TRUE(error == hx::NoError || error == refusal) << path << ": " << int(error);
        if (!object)
            return SmartPtr<IExternizable>();
        settled(*object);
        // The caller gets a counted pointer, because hold ends with this lambda.
        return SmartPtr<IExternizable>(object);
    };
    SmartPtr<IExternizable> refused = subscribeTo("home/ghost", hx::hx_AccessDenied);
    ASSERT_TRUE(refused);
    // The refusal does not remove the replica: it stays on the leaf, unsubscribed and with the
    // reason, while the home has no "ghost".
    EXPECT_EQ(refused->mSubscribtionState.load(), cUnsubscribed);
    EXPECT_EQ(refused->mStateChangeReason.load(), hx::hx_AccessDenied);
    EXPECT_FALSE(mHome->getObjectRepository()->getIExternizableInstance_wo_IntegrityCheck("ghost"));

    // From here on the home may create a Counter when asked. The new path "spirit" keeps the
    // earlier refusal out of this half.
    mHome->getNameResolution()->allowCreationBySubscription("Counter");
    SmartPtr<IExternizable> allowed = subscribeTo("home/spirit", hx::NoError);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->mSubscribtionState.load(), cSynchronized);
    hx::smart_ptr::HoldAlive hold;
    IExternizable* created = mHome->getObjectRepository()->getIExternizableInstance(hold, "spirit");
    ASSERT_TRUE(created);
    // The same subscription leaves a server object under "spirit" at the home and a client replica
    // under "home/spirit" on the leaf.
    EXPECT_TRUE(created->getWorkBehaviour() & sl::IS_SERVER);
}

// A refusal that comes back before the subscribing call returns is that call's answer; one that
// comes later leaves the call's 0 and arrives as the replica's change of state. Either way the
// replica ends unsubscribed with the refusal as its reason, and the home made nothing.
TEST_F(SubscribeThroughNames, ARefusalIsTheCallsAnswerOnlyWhenItCameBeforeTheCallReturned)
{
    struct Case {
        char const* name;
        OrderedReplica::Order order;
        hx::ErrorID answered;
    };
    for (Case const& c : {
             Case { "refused after the call", OrderedReplica::AnswerAfterTheCall, hx::NoError },
             Case {
                 "refused before the call returned", OrderedReplica::AnswerBeforeTheCallReturns, hx::hx_AccessDenied },
         }) {
        SCOPED_TRACE(c.name);
        SmartPtr<OrderedReplica> replica(new OrderedReplica("home/ghost", mLeafWork.get(), c.order));
        // Put in place first, so that the call below finds this replica at the path and uses it
        // instead of making a plain one; the check on object confirms it.
        ASSERT_TRUE(mLeaf->assignObject(replica.get()));
        hx::smart_ptr::HoldAlive hold;
        auto [error, object] = mLeaf->createAndSubscribeRawPtr(hold, "home/ghost", "Counter", sl::IS_CLIENT, false, {});
        // Releases an answer that waits in OnSubscribeResponse. It has to come before settled(),
        // which would otherwise wait for an answer that is itself waiting for this flag.
        replica->mReturned = true;
        EXPECT_EQ(object, replica.get());
        EXPECT_EQ(error, c.answered);
        ASSERT_TRUE(settled(*replica));
        EXPECT_EQ(replica->mSubscribtionState.load(), cUnsubscribed);
        EXPECT_EQ(replica->mStateChangeReason.load(), hx::hx_AccessDenied);
        EXPECT_FALSE(mHome->getObjectRepository()->getIExternizableInstance_wo_IntegrityCheck("ghost"));
        // Frees the path "home/ghost" for the next case, which puts another replica there.
        ASSERT_TRUE(mLeaf->removeObject(replica.get()));
    }
}

TEST(SubscribeRequests, RefusalsAreAnsweredToTheRequester)
{
    RPC_Server::Holder server("home", counterTypes(), false, false, { sl::ConnectorBehaviour(1), "RPC_Server", {} });
    SmartPtr<NameResolution> names = server->getNameResolution();
    names->allowCreationBySubscription("Counter");
    SmartPtr<CaptureConnector> peer(new CaptureConnector());
    sl::SourceSinkConnector::connect(*server.get(), *peer);
    {
        // The calls take their sender from the channel on the stack, so this must live around
        // them. Together they give both halves of a registration: the peer's name "p/" and its yes
        // to "home/".
        FromChannel from(peer->connectorId());
        names->OnRegistrationEvent("p/", false);
        names->OnRegistrationResponse("home/", hx::NoError);
    }
    struct Case {
        char const* path;
        hx::ErrorID answer;
    };
    for (Case const& c : {
             Case { "home/p/thing", hx::sl_ChannelResolveConflict }, // its home is the requester itself
             Case { "home/bad|name", hx::sl_CannotResolveRoute },
             Case { "home/x/", hx::sl_CannotResolveRoute }, // no name
         }) {
        // Drops the registration's messages and the previous case's answer, so the counts of 1
        // below belong to this request alone.
        peer->clear();
        FromChannel from(peer->connectorId());
        names->SubscribeRequest("Counter", c.path, 0, 0, false);
        ASSERT_EQ(peer->count("foo=\"OnSubscribeResponse\""), 1) << c.path;
        EXPECT_EQ(peer->count(std::to_string(int(c.answer))), 1) << c.path;
    }
    std::set<std::string> objects;
    server->getObjectRepository()->getObjects(objects);
    // The home keeps objects under the path without its own name, so these are the keys a wrongly
    // created object would have. The sum is 0 only if both are absent.
    EXPECT_EQ(objects.count("p/thing") + objects.count("bad|name"), 0u);
}

TEST(SubscribeRequests, NothingIsSentWithoutAChannel)
{
    RPC_Server::Holder server("home", false, false);
    SmartPtr<CounterClient> client(new CounterClient("p/counter", nullptr));
    // -2 is the id for nobody: it comes back unchanged as the result, and no message goes out.
    EXPECT_EQ(server->getNameResolution()->subscribe(-2, client.get(), {}), -2);
    // No peer names "p": the server's own form finds no route either.
    EXPECT_LT(server->subscribe(client.get(), {}), 0);
    // Checked after both attempts, so neither the given channel -2 nor the unresolved name "p" may
    // have sent anything.
    EXPECT_EQ(server->mStatistics.mMessagesSent.load(), 0u);
}
