// Missing destinations: which failed commands are answered with "OnMissingDestinationResponse",
// and what the answer does to the subscription of the object that made the call: between two
// servers over a loopback TCP channel, and case by case with a capture channel.
#include "LoopbackChannel.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "Reflection.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <string>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using rpc_test::FromChannel;
using rpc_test::LoopbackChannel;
using rpc_test::Worker;
using sl::IExternizable;
using sl::NameResolution;
using sl::RPC_Server;
using test_classes::cSynchronized;
using test_classes::cUnsubscribed;
using test_classes::inMatrixRow;

namespace missing_destination_test {

// A replicated object whose calls name every kind of destination: a request and an event to its
// home, and a call to its subscribers.
class ProbeRMI : public IExternizable {
    SL_REMOTE_REFLECTION(ProbeRMI, IExternizable)

public:
    ProbeRMI() = default;
    ProbeRMI(std::string const& path, hx::threading::ThreadObj* thread)
        : IExternizable(path, thread)
    {
    }

    void PokeRequest() { }
    void OnPokeEvent() { ++mPokes; }
    void TellSubscribers() { }
    void onObjectHomeDisconnected(hx::ErrorID reason) override
    {
        mLastReason = reason;
        mDisconnectedOn = pthread_self();
    }

    std::atomic<hx::ErrorID> mLastReason { hx::NoError };
    std::atomic<pthread_t> mDisconnectedOn { 0 };
    std::atomic<int> mPokes { 0 };
};

class ProbeClient : public ProbeRMI {
    SL_REMOTE_REFLECTION(ProbeClient, ProbeRMI)

public:
    ProbeClient() = default;
    ProbeClient(std::string const& path, hx::threading::ThreadObj* thread)
        : ProbeRMI(path, thread)
    {
    }
};

void ProbeRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_METHOD(type, ProbeRMI, PokeRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, ProbeRMI, OnPokeEvent, sl::HOME_CHANNEL);
    SL_METHOD(type, ProbeRMI, TellSubscribers, sl::ALL_SUBSCRIBERS);
}

void ProbeClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

} // namespace missing_destination_test

namespace {

using missing_destination_test::ProbeClient;
using missing_destination_test::ProbeRMI;

// A home server and a client server joined by a loopback TCP channel; the client's replica of
// "probe" works on a thread of its own and subscribes over that channel.
class MissingDestination : public ::testing::Test {
protected:
    MissingDestination()
        : mClientWork("probe client work")
        , mHomeServer("home", false, false)
        , mClientServer("client", false, false)
    {
        rpc_test::LoopbackLink link = rpc_test::joinOverLoopback(*mHomeServer.get(), *mClientServer.get());
        EXPECT_TRUE(link.first);
        mHomeEnd = link.first;
        mClientEnd = link.second;
        mHome = SmartPtr<ProbeRMI>(new ProbeRMI());
        mHome->setUrpPath("probe");
        EXPECT_TRUE(mHomeServer->assignObject(mHome.get()));
        mClient = SmartPtr<ProbeClient>(new ProbeClient("probe", mClientWork.get()));
        EXPECT_TRUE(mClientServer->assignObject(mClient.get()));
    }

    // The channel of the home as the client's server sees it: its end of the loopback.
    int homeChannel() const { return mClientEnd->connectorId(); }
    int clientChannel() const { return mHomeEnd->connectorId(); }

    // The channel keeps its order: once the home has run an event the client sends now, it has
    // answered all the client sent before, the registration and clock traffic of the channel too.
    bool homeCaughtUp()
    {
        int const pokes = mHome->mPokes.load();
        mClient->remoteInvoke(sl::AddressLabel(), &ProbeRMI::OnPokeEvent);
        return eventually([&] { return mHome->mPokes.load() > pokes; }, 10000);
    }

    bool subscribed()
    {
        hx::ErrorID result = hx::sl_GeneralException;
        hx::test::runOn(*mClientWork.get(), [&] { result = mClient->subscribe(homeChannel(), sl::LifeCycleCfg()); });
        return result == hx::NoError
            && eventually([&] { return mClient->mSubscribtionState.load() == cSynchronized; }, 10000)
            && eventually([&] { return inMatrixRow(*mHome, clientChannel(), IExternizable::ROOT_SUBSCRIBER); }, 10000);
    }

    Worker mClientWork;
    RPC_Server::Holder mHomeServer;
    RPC_Server::Holder mClientServer;
    SmartPtr<LoopbackChannel> mHomeEnd;
    SmartPtr<LoopbackChannel> mClientEnd;
    SmartPtr<ProbeRMI> mHome;
    SmartPtr<ProbeClient> mClient;
};

TEST_F(MissingDestination, ARequestToAMissingObjectEndsTheCallersSubscriptionAnEventDrawsNothing)
{
    ASSERT_TRUE(subscribed());
    ASSERT_TRUE(homeCaughtUp());
    ASSERT_TRUE(mHomeServer->removeObject(mHome.get()));
    uint64_t const failed = mHomeServer->mStatistics.mFailedCommands.load();
    uint64_t const sent = mHomeServer->mStatistics.mMessagesSent.load();

    mClient->remoteInvoke(sl::AddressLabel(), &ProbeRMI::OnPokeEvent);
    ASSERT_TRUE(eventually([&] { return mHomeServer->mStatistics.mFailedCommands.load() == failed + 1; }, 10000));
    EXPECT_EQ(mHomeServer->mStatistics.mMessagesSent.load(), sent);
    EXPECT_EQ(mClient->mSubscribtionState.load(), cSynchronized);

    mClient->remoteInvoke(sl::AddressLabel(), &ProbeRMI::PokeRequest);
    ASSERT_TRUE(eventually([&] { return mClient->mSubscribtionState.load() == cUnsubscribed; }, 10000));
    // The state changes before the replica hears of it, in the same task of its working thread.
    hx::test::runOn(*mClientWork.get(), [] {});
    EXPECT_EQ(mClient->mLastReason.load(), hx::sl_UnknownObject);
    // The home counts the answer once its write returned, which may be after the replica heard it.
    EXPECT_TRUE(eventually([&] { return mHomeServer->mStatistics.mMessagesSent.load() >= sent + 1; }, 10000));
    EXPECT_EQ(mHomeServer->mStatistics.mMessagesSent.load(), sent + 1);
    // On the replica's working thread, not on the channel's reading thread.
    EXPECT_TRUE(pthread_equal(mClient->mDisconnectedOn.load(), mClientWork.get()->getInfo()->getSystemId()));
}

// A third server that is not the replica's home tells the client that the replica's home object
// is missing: the subscription stays.
TEST_F(MissingDestination, AForeignChannelCannotEndTheSubscription)
{
    ASSERT_TRUE(subscribed());
    RPC_Server::Holder intruder("intruder", false, false);
    sl::SourceSinkConnector::connect(*intruder.get(), *mClientServer.get());
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        intruder->getNameResolution()->remoteInvoke(sl::AddressLabel(mClientServer->connectorId()),
            &NameResolution::OnMissingDestinationResponse, std::string("home/probe"), std::string(),
            std::string("PokeRequest"), hx::sl_UnknownObject);
        EXPECT_TRUE(hx::test::LogCapture::waitForLine("ignored a missing destination of 'PokeRequest'", 10000));
    });
    EXPECT_NE(log.find("ignored a missing destination of 'PokeRequest'"), std::string::npos) << log;
    EXPECT_EQ(mClient->mSubscribtionState.load(), cSynchronized);
    EXPECT_EQ(mClient->mLastReason.load(), hx::NoError);
}

// The home side: a call to its subscribers that one of them could not deliver.
TEST_F(MissingDestination, OnlyTheSubscriberThatMissedTheCallIsDropped)
{
    ASSERT_TRUE(subscribed());
    RPC_Server::Holder intruder("intruder", false, false);
    sl::SourceSinkConnector::connect(*intruder.get(), *mHomeServer.get());
    auto answer = [&](RPC_Server& from, int to) {
        from.getNameResolution()->remoteInvoke(sl::AddressLabel(to), &NameResolution::OnMissingDestinationResponse,
            std::string("probe"), std::string(), std::string("TellSubscribers"), hx::sl_UnknownObject);
    };
    uint64_t const executed = mHomeServer->mStatistics.mExecutedCommands.load();
    answer(*intruder.get(), mHomeServer->connectorId());
    ASSERT_TRUE(eventually([&] { return mHomeServer->mStatistics.mExecutedCommands.load() > executed; }, 10000));
    EXPECT_TRUE(inMatrixRow(*mHome, clientChannel(), IExternizable::ROOT_SUBSCRIBER));

    // The client's own server answers over the loopback: its channel leaves every row.
    answer(*mClientServer.get(), homeChannel());
    EXPECT_TRUE(eventually([&] { return mHome->getNumberSubscribers() == 0; }, 10000));
    EXPECT_FALSE(inMatrixRow(*mHome, clientChannel(), IExternizable::ROOT_SUBSCRIBER));
}

// One server; the commands it cannot deliver come from a capture channel, which gets the answers.
class MissingDestinationAnswers : public ::testing::Test {
protected:
    MissingDestinationAnswers()
        : mServer("here", false, false)
        , mPeer(new CaptureConnector("peer"))
    {
        sl::SourceSinkConnector::connect(*mServer.get(), *mPeer);
        mNames = mServer->getNameResolution();
    }

    RPC_Server::Holder mServer;
    SmartPtr<CaptureConnector> mPeer;
    SmartPtr<NameResolution> mNames;
};

TEST_F(MissingDestinationAnswers, OnlyRequestsToMissingObjectsAreAnswered)
{
    struct Row {
        char const* method;
        bool answered;
    };
    for (Row row : { Row { "SubscribeRequest", true }, Row { "OnSubscribeResponse", false },
             Row { "OnUnsubscribeEvent", false }, Row { "Copy", false } }) {
        mPeer->clear();
        FromChannel from(mPeer->connectorId());
        mNames->HandleMissingObject("ghost", row.method);
        EXPECT_EQ(mPeer->count("OnMissingDestinationResponse"), row.answered ? 1 : 0) << row.method;
        if (row.answered) {
            EXPECT_EQ(mPeer->count("val=\"here/ghost\""), 1) << mPeer->events().back();
            EXPECT_EQ(mPeer->count("val=\"" + std::to_string(int(hx::sl_UnknownObject)) + "\""), 1)
                << mPeer->events().back();
        }
    }
}

TEST_F(MissingDestinationAnswers, FailedInvocationsAndMissingTypesAreAlwaysAnswered)
{
    FromChannel from(mPeer->connectorId());
    mNames->HandleMethodInvokeError("thing", "OnSomethingEvent", hx::hx_AccessDenied);
    ASSERT_EQ(mPeer->count("OnMissingDestinationResponse"), 1);
    EXPECT_EQ(mPeer->count("val=\"here/thing\""), 1);
    EXPECT_EQ(mPeer->count("val=\"" + std::to_string(int(hx::hx_AccessDenied)) + "\""), 1);
    mPeer->clear();
    mNames->HandleMissingType("Ghost", "Do");
    ASSERT_EQ(mPeer->count("OnMissingDestinationResponse"), 1);
    EXPECT_EQ(mPeer->count("val=\"Ghost\""), 1);
    EXPECT_EQ(mPeer->count("val=\"" + std::to_string(int(hx::sl_UnknownType)) + "\""), 1);
}

TEST_F(MissingDestinationAnswers, AnswersLeaveOnlyOnTheServedConnectorKinds)
{
    SmartPtr<CaptureConnector> other(new CaptureConnector("other", sl::ConnectorBehaviour(16)));
    sl::SourceSinkConnector::connect(*mServer.get(), *other);
    FromChannel from(other->connectorId());
    mNames->HandleMissingObject("ghost", "PokeRequest");
    EXPECT_EQ(other->count("OnMissingDestinationResponse"), 0);
    EXPECT_EQ(mPeer->count("OnMissingDestinationResponse"), 0);
}

// The answer's effect on a local object, from a given channel, by method, state and code.
TEST_F(MissingDestinationAnswers, TheAnswerEndsOnlyWhatTheAnsweringChannelWasPartOf)
{
    constexpr int cHome = 7;
    constexpr int cOther = 8;
    struct Row {
        char const* what;
        char const* method;
        uint32_t state;
        int from;
        hx::ErrorID error;
        bool ends;
    };
    Row const rows[] = {
        { "request to the home, root replica", "PokeRequest", cSynchronized, cHome, hx::sl_UnknownObject, true },
        { "request to the home, child replica", "PokeRequest", IExternizable::SYNCHRONIZED, cHome, hx::sl_UnknownObject,
            false },
        { "request to the home, answered elsewhere", "PokeRequest", cSynchronized, cOther, hx::sl_UnknownObject,
            false },
        { "a method the object lacks", "NoSuchRequest", cSynchronized, cHome, hx::sl_UnknownObject, false },
        { "a known code that changes nothing", "PokeRequest", cSynchronized, cHome, hx::sl_UnknownMethod, false },
        { "the object is finishing", "PokeRequest", cSynchronized, cHome, hx::sl_ObjectIsFinishing, false },
    };
    for (Row const& row : rows) {
        SmartPtr<ProbeClient> replica(new ProbeClient());
        replica->setUrpPath("replica");
        ASSERT_TRUE(mServer->assignObject(replica.get()));
        replica->setSubscribtionState(row.state, cHome, false, hx::NoError);
        {
            FromChannel from(row.from);
            mNames->OnMissingDestinationResponse("elsewhere/replica", "", row.method, row.error);
        }
        EXPECT_EQ((replica->mSubscribtionState.load() & IExternizable::UNSUBSCRIBED) != 0, row.ends) << row.what;
        EXPECT_EQ(replica->mLastReason.load(), row.ends ? hx::sl_UnknownObject : hx::NoError) << row.what;
        mServer->removeObject(replica.get());
    }
}

// The answer finds its object only while the name resolution belongs to the server.
TEST_F(MissingDestinationAnswers, ADetachedNameResolutionEndsNoSubscription)
{
    SmartPtr<ProbeClient> replica(new ProbeClient());
    replica->setUrpPath("replica");
    ASSERT_TRUE(mServer->assignObject(replica.get()));
    replica->setSubscribtionState(cSynchronized, 7, false, hx::NoError);
    auto answer = [&] {
        FromChannel from(7);
        mNames->OnMissingDestinationResponse("replica", "", "PokeRequest", hx::sl_UnknownObject);
    };
    mNames->onRPC_ServerRemoving();
    answer();
    EXPECT_EQ(replica->mSubscribtionState.load(), cSynchronized);
    mNames->onRPC_ServerAdded(SmartPtr<RPC_Server>(mServer.get()));
    answer();
    EXPECT_NE(replica->mSubscribtionState.load() & IExternizable::UNSUBSCRIBED, 0u);
    EXPECT_EQ(replica->mLastReason.load(), hx::sl_UnknownObject);
}

TEST_F(MissingDestinationAnswers, AnUnknownCodeIsLoggedAndChangesNothing)
{
    SmartPtr<ProbeClient> replica(new ProbeClient());
    replica->setUrpPath("replica");
    ASSERT_TRUE(mServer->assignObject(replica.get()));
    replica->setSubscribtionState(cSynchronized, 7, false, hx::NoError);
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        FromChannel from(7);
        mNames->OnMissingDestinationResponse("replica", "", "PokeRequest", hx::sl_UnknownProperty);
    });
    EXPECT_NE(log.find("received unknown error id: "), std::string::npos) << log;
    EXPECT_EQ(replica->mSubscribtionState.load(), cSynchronized);
}

} // namespace
