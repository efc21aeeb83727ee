#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using rpc_test::InvokedCounter;
using rpc_test::Worker;
using sl::AddressLabel;
using sl::RPC_Server;
using test_classes::Box;
using test_classes::Calc;

namespace {

using rpc_test::placed;

// Two servers joined in this process: "caller" and "answerer", each with an object "calc"; the
// answerer's works on a thread of its own.
class TwoServers : public ::testing::Test {
protected:
    TwoServers()
        : mWorker("calc work")
        , mCaller("caller", false, false)
        , mAnswerer("answerer", false, false)
    {
        mMine = placed(mCaller.get(), new Calc(), "calc");
        mTheirs = placed(mAnswerer.get(), new Calc("calc", mWorker.get()), "calc");
        sl::SourceSinkConnector::connect(*mCaller.get(), *mAnswerer.get());
        // The name resolutions' registration on the new channel is not what the tests count.
        mCaller->clearStatistic();
        mAnswerer->clearStatistic();
    }

    // A message with one command, as a peer would send it to the answerer.
    SmartPtr<sl::SerialScatterGather> command(std::string const& path, std::string const& method, bool isStatic = false)
    {
        sl::XmlMessage message;
        AddressLabel label(path, method, isStatic);
        {
            sl::Message::WriteCommand write(message, label);
        }
        SmartPtr<sl::SerialScatterGather> package = message.GetBinaryPackage();
        package->mSourceChannel = mCaller->connectorId();
        return package;
    }

    Worker mWorker;
    RPC_Server::Holder mCaller;
    RPC_Server::Holder mAnswerer;
    SmartPtr<Calc> mMine;
    SmartPtr<Calc> mTheirs;
};

} // namespace

TEST_F(TwoServers, CallRunsOnTheWorkingThreadAndTheAnswerComesBack)
{
    mMine->remoteInvoke(AddressLabel(), &Calc::Ask, 21);
    ASSERT_TRUE(eventually([&] { return mMine->answers().size() == 1; }, 10000));
    EXPECT_EQ(mMine->answers(), (std::vector<int> { 42 }));
    ASSERT_EQ(mTheirs->threads().size(), 1u);
    EXPECT_TRUE(pthread_equal(mTheirs->threads()[0], mWorker.get()->getInfo()->getSystemId()));
    // The dispatching thread counted nothing for the call it handed to the working thread, which
    // counts it once the method has returned: after the answer left, maybe after it arrived. The
    // answer is counted on our side once it has run, too.
    for (RPC_Server* server : { mAnswerer.get(), mCaller.get() }) {
        EXPECT_TRUE(eventually([&] { return server->mStatistics.mExecutedCommands.load() >= 1u; }));
        EXPECT_EQ(server->mStatistics.mExecutedCommands.load(), 1u);
    }
    EXPECT_EQ(mCaller->mStatistics.mMessagesSent.load(), 1u);
}

// An answer counts only from a channel a request of the object went to: a second peer of our
// server can neither answer our request to the first in its place nor answer what nobody asked.
TEST_F(TwoServers, AnAnswerCountsOnlyFromTheChannelItsRequestWentTo)
{
    RPC_Server::Holder intruderServer("intruder", false, false);
    SmartPtr<Calc> intruder = placed(intruderServer.get(), new Calc(), "calc");
    sl::SourceSinkConnector::connect(*intruderServer.get(), *mCaller.get());
    mCaller->clearStatistic();
    int const toCaller = mCaller->connectorId();
    auto answer = [&](Calc& from, int value) {
        uint64_t const refused = mCaller->mStatistics.mRefusedCommands;
        from.remoteInvoke(AddressLabel(toCaller), &Calc::OnAnswer, value);
        return mCaller->mStatistics.mRefusedCommands == refused;
    };

    // Before any request, neither peer's answer counts.
    EXPECT_FALSE(answer(*mTheirs, 1));
    EXPECT_FALSE(answer(*intruder, 2));
    EXPECT_TRUE(mMine->answers().empty());

    // Asked by name, the answerer's channel answers; the other peer still may not.
    mMine->remoteInvoke(AddressLabel(mAnswerer->connectorId()), &Calc::Ask, 21);
    ASSERT_TRUE(eventually([&] { return mMine->answers().size() == 1; }, 10000));
    EXPECT_FALSE(answer(*intruder, 99));
    EXPECT_TRUE(answer(*mTheirs, 7));
    EXPECT_EQ(mMine->answers(), (std::vector<int> { 42, 7 }));

    // Once the answerer's connector is gone, a connector given its id answers nothing.
    sl::SourceSinkConnector::disconnect(*mCaller.get(), *mAnswerer.get());
    EXPECT_FALSE(mMine->mRequestChannels.contains(mAnswerer->connectorId()));
}

namespace proxy_answer_test {

// The calculator's replicas: one that relays its home to subscribers of its own, one at a peer.
class CalcProxy : public Calc {
    SL_REMOTE_REFLECTION(CalcProxy, Calc)

public:
    CalcProxy(std::string const& path, hx::threading::ThreadObj* thread)
        : Calc(path, thread)
    {
    }
};

class CalcClient : public Calc {
    SL_REMOTE_REFLECTION(CalcClient, Calc)

public:
    CalcClient(std::string const& path, hx::threading::ThreadObj* thread)
        : Calc(path, thread)
    {
    }
};

inline void CalcProxy::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_PROXY);
}

inline void CalcClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

// Two peers behind a middle server whose replica relays the home's calculator to both: the
// middle's request to the first peer is still outstanding when the second, a subscriber of the
// same replica, answers it in the first's place. That answer is refused; the first's counts.
TEST(TwoPeersBehindAProxy, OnlyThePeerARequestWentToAnswersIt)
{
    Worker homeWork("home work");
    Worker middleWork("middle work");
    Worker firstWork("first peer work");
    Worker secondWork("second peer work");
    RPC_Server::Holder home("home", false, false);
    RPC_Server::Holder middle("middle", false, false);
    RPC_Server::Holder first("first", false, false);
    RPC_Server::Holder second("second", false, false);
    SmartPtr<Calc> origin = placed(home.get(), new Calc("calc", homeWork.get()), "calc");
    SmartPtr<CalcProxy> relay = placed(middle.get(), new CalcProxy("calc", middleWork.get()), "calc");
    SmartPtr<CalcClient> firstPeer = placed(first.get(), new CalcClient("calc", firstWork.get()), "calc");
    SmartPtr<CalcClient> secondPeer = placed(second.get(), new CalcClient("calc", secondWork.get()), "calc");
    sl::SourceSinkConnector::connect(*home.get(), *middle.get());
    sl::SourceSinkConnector::connect(*middle.get(), *first.get());
    sl::SourceSinkConnector::connect(*middle.get(), *second.get());
    // Channel ids as the receiving server sees them: the sender's connector id.
    int const toMiddle = middle->connectorId();
    int const toFirst = first->connectorId();
    int const toSecond = second->connectorId();

    auto const synchronized = [](sl::IExternizable const& replica) {
        return eventually([&] { return replica.mSubscribtionState.load() == test_classes::cSynchronized; }, 10000);
    };
    hx::ErrorID subscribed = hx::sl_GeneralException;
    hx::test::runOn(*middleWork.get(), [&] { subscribed = relay->subscribe(home->connectorId(), sl::LifeCycleCfg()); });
    ASSERT_EQ(subscribed, hx::NoError);
    ASSERT_TRUE(synchronized(*relay));
    for (std::pair<CalcClient*, Worker*> const& peer :
        { std::pair { firstPeer.get(), &firstWork }, { secondPeer.get(), &secondWork } }) {
        CalcClient* const replica = peer.first;
        hx::test::runOn(*peer.second->get(), [&] { subscribed = replica->subscribe(toMiddle, sl::LifeCycleCfg()); });
        ASSERT_EQ(subscribed, hx::NoError);
        ASSERT_TRUE(synchronized(*replica));
    }
    for (int peer : { toFirst, toSecond })
        ASSERT_TRUE(test_classes::inMatrixRow(*relay, peer, sl::IExternizable::SUBSCRIBER)) << peer;

    // A peer's answer to the middle, and whether the middle took it: the middle's replica takes
    // calls on its own thread, where they have run once a later task there has.
    auto const answer = [&](Calc& from, int value) {
        uint64_t const refused = middle->mStatistics.mRefusedCommands;
        from.remoteInvoke(AddressLabel(toMiddle), &Calc::OnAnswer, value);
        hx::test::runOn(*middleWork.get(), [] {});
        return middle->mStatistics.mRefusedCommands == refused;
    };
    EXPECT_FALSE(answer(*secondPeer, 1)) << "nothing was asked yet";

    // The first peer's thread is held, so the request waits there unanswered.
    hx::test::Latch release;
    firstWork.get()->post(hx::test::task([&] { release.wait(); }));
    relay->remoteInvoke(AddressLabel(toFirst), &Calc::Ask, 21);
    EXPECT_FALSE(answer(*secondPeer, 99));
    EXPECT_TRUE(relay->answers().empty());
    release.open();
    ASSERT_TRUE(eventually([&] { return relay->answers().size() == 1; }, 10000));
    EXPECT_EQ(relay->answers(), (std::vector<int> { 42 }));
    // The first peer's channel answers again; the second's still does not.
    EXPECT_FALSE(answer(*secondPeer, 98));
    EXPECT_TRUE(answer(*firstPeer, 7));
    EXPECT_EQ(relay->answers(), (std::vector<int> { 42, 7 }));
    EXPECT_TRUE(origin->answers().empty());
}

} // namespace proxy_answer_test

TEST_F(TwoServers, AnyThreadMethodsRunOnTheDeliveringThread)
{
    mMine->remoteInvoke(AddressLabel(), &Calc::Fast, 5);
    ASSERT_EQ(mTheirs->threads().size(), 1u);
    EXPECT_TRUE(pthread_equal(mTheirs->threads()[0], pthread_self()));
    EXPECT_EQ(mTheirs->answers(), (std::vector<int> { 5 }));
}

TEST_F(TwoServers, FailuresAreCountedAndAnswered)
{
    InvokedCounter reports(*mCaller->getNameResolution(), "OnMissingDestinationResponse");
    struct Case {
        char const* path;
        char const* method;
        uint64_t executed;
        uint64_t failed;
        int reports;
    };
    for (Case const& c : {
             Case { "calc", "Nope", 0, 1, 1 }, // unknown method
             Case { "ghost", "Ping", 0, 1, 0 }, // no object, no report for a ping
             Case { "ghost", "Nope", 0, 1, 0 }, // no object: only requests are answered
             Case { "ghost", "NopeRequest", 0, 1, 1 },
             Case { "calc", "Ping", 1, 0, 0 }, // not called
             Case { "answerer/calc", "Ping", 1, 0, 0 }, // our own address in front
             Case { "elsewhere/calc", "Ping", 1, 0, 0 }, // any first segment
             Case { "bad|path", "Ping", 0, 1, 1 },
         }) {
        uint64_t executed = mAnswerer->mStatistics.mExecutedCommands;
        uint64_t failed = mAnswerer->mStatistics.mFailedCommands;
        int before = reports.mCount;
        SmartPtr<sl::SerialScatterGather> package = command(c.path, c.method);
        mAnswerer->onWriteEvent(package);
        EXPECT_EQ(mAnswerer->mStatistics.mExecutedCommands - executed, c.executed) << c.path << "::" << c.method;
        EXPECT_EQ(mAnswerer->mStatistics.mFailedCommands - failed, c.failed) << c.path << "::" << c.method;
        EXPECT_EQ(reports.mCount - before, c.reports) << c.path << "::" << c.method;
    }
    EXPECT_TRUE(mTheirs->answers().empty());
}

TEST_F(TwoServers, StaticCommandWithoutTypeIsLoggedAndAnswered)
{
    InvokedCounter reports(*mCaller->getNameResolution(), "OnMissingDestinationResponse");
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        SmartPtr<sl::SerialScatterGather> package = command("Ghost", "Do", true);
        mAnswerer->onWriteEvent(package);
    });
    EXPECT_NE(log.find("could not find entry point for: Ghost::Do"), std::string::npos) << log;
    EXPECT_EQ(reports.mCount, 1);
    EXPECT_EQ(mAnswerer->mStatistics.mExecutedCommands.load(), 0u);
    EXPECT_EQ(mAnswerer->mStatistics.mFailedCommands.load(), 0u);
}

// A static command naming a member method has no object to run it on: "Copy", which every
// replicated type has, one that takes an object, a private one and a plain one are all refused.
TEST_F(TwoServers, StaticCommandNamingAMemberMethodRunsNothing)
{
    mAnswerer->getTypeRepository()->SetType(Calc::getStaticTypeInfo());
    for (char const* method : { "Copy", "Take", "Hidden", "Ask" }) {
        hx::test::LogCapture capture;
        std::string log = hx::test::LogCapture::loggedBy([&] {
            SmartPtr<sl::SerialScatterGather> package
                = command(Calc::getStaticTypeInfo()->GetXmlName_c_str(), method, true);
            mAnswerer->onWriteEvent(package);
        });
        std::string const refused = std::string("method \"") + method + "\" called on an object of another class";
        EXPECT_NE(log.find(refused), std::string::npos) << log;
    }
    EXPECT_TRUE(mTheirs->answers().empty());
    EXPECT_EQ(mTheirs->mTaken, 0);
    EXPECT_EQ(mAnswerer->mStatistics.mExecutedCommands.load(), 0u);
}

TEST_F(TwoServers, NothingIsDispatchedAfterShutDown)
{
    mAnswerer->ShutDown();
    SmartPtr<sl::SerialScatterGather> package = command("calc", "Ping");
    mAnswerer->onWriteEvent(package);
    EXPECT_EQ(mAnswerer->mStatistics.mExecutedCommands.load(), 0u);
    EXPECT_EQ(mAnswerer->mStatistics.mFailedCommands.load(), 0u);
}

TEST_F(TwoServers, PrivateMethodsAreNeverSent)
{
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] { mMine->remoteInvoke(AddressLabel(), &Calc::Hidden); });
    EXPECT_NE(log.find("prevent calling a private method remotly: 'Hidden'"), std::string::npos) << log;
    EXPECT_EQ(mCaller->mStatistics.mMessagesSent.load(), 0u);
    EXPECT_EQ(mTheirs->mTaken, 0);
}

TEST_F(TwoServers, NestedSendsLeaveInTheOrderTheirScopesBegan)
{
    mMine->remoteInvoke(AddressLabel(), &Calc::Burst, 3);
    ASSERT_TRUE(eventually([&] { return mMine->answers().size() == 4; }, 10000));
    // The report's scope began first; the answers were sent while its box was being written.
    EXPECT_EQ(mMine->answers(), (std::vector<int> { Calc::cReportMarker, 1, 2, 3 }));
}

TEST(RemoteCall, ThreeNestedScopesLeaveOutermostFirst)
{
    RPC_Server::Holder server("order", false, false);
    SmartPtr<CaptureConnector> channel(new CaptureConnector());
    sl::SourceSinkConnector::connect(*server.get(), *channel);
    server->clearStatistic(); // the registration sent on the new channel
    SmartPtr<Calc> calc = placed(server.get(), new Calc(), "calc");
    SmartPtr<Box> inner(new Box());
    inner->mNestSender = calc.get();
    inner->mNestCount = 1;
    inner->mNestDestination = -1;
    SmartPtr<Box> outer(new Box());
    outer->mNestSender = calc.get();
    outer->mNestBox = inner;
    outer->mNestDestination = -1;
    channel->clear();
    calc->remoteInvoke(AddressLabel(-1), &Calc::Report, outer);
    std::vector<std::string> sent = channel->events();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].find(outer->getInstanceName()), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("foo=\"Report\""), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find(inner->getInstanceName()), std::string::npos) << sent[1];
    EXPECT_NE(sent[2].find("foo=\"OnAnswer\""), std::string::npos) << sent[2];
    EXPECT_EQ(server->mStatistics.mMessagesSent.load(), 3u);

    // After the flush the next send is a single one again.
    channel->clear();
    calc->remoteInvoke(AddressLabel(-1), &Calc::OnAnswer, 9);
    EXPECT_EQ(channel->events().size(), 1u);
}

TEST(RemoteCall, OneMessageToTwoSubscribersCountsOnce)
{
    RPC_Server::Holder server("subscribed", false, false);
    SmartPtr<CaptureConnector> first(new CaptureConnector());
    SmartPtr<CaptureConnector> second(new CaptureConnector());
    SmartPtr<CaptureConnector> bystander(new CaptureConnector());
    for (CaptureConnector* c : { first.get(), second.get(), bystander.get() })
        sl::SourceSinkConnector::connect(*server.get(), *c);
    server->clearStatistic(); // the registrations sent on the new channels
    SmartPtr<Calc> calc = placed(server.get(), new Calc(), "calc");
    calc->remoteInvoke(AddressLabel(), &Calc::Notify, 1); // no subscriber: not sent
    EXPECT_EQ(server->mStatistics.mMessagesSent.load(), 0u);
    calc->mSubscribtionMatrix.Set(first->connectorId(), sl::SubscribtionStateMatrix::SUBSCRIBER);
    calc->mSubscribtionMatrix.Set(second->connectorId(), sl::SubscribtionStateMatrix::SUBSCRIBER);
    for (CaptureConnector* c : { first.get(), second.get(), bystander.get() })
        c->clear();
    calc->remoteInvoke(AddressLabel(), &Calc::Notify, 2);
    EXPECT_EQ(first->events().size(), 1u);
    EXPECT_EQ(second->events().size(), 1u);
    EXPECT_TRUE(bystander->events().empty());
    // Subscriber calls carry the server's address in front of the path.
    EXPECT_NE(first->events()[0].find("ref=\"subscribed/calc\""), std::string::npos) << first->events()[0];
    EXPECT_EQ(server->mStatistics.mSentToSubscribers.load(), 1u);
    EXPECT_EQ(server->mStatistics.mMessagesSent.load(), 1u);
}

TEST_F(TwoServers, APeerCannotOverwriteAnObjectItIsNotHomeFor)
{
    SmartPtr<Box> secret = placed(mCaller.get(), new Box(), "secret");
    secret->mValue = 1;
    InvokedCounter errors(*mAnswerer->getNameResolution(), "OnMissingDestinationResponse");
    mMine->remoteInvoke(AddressLabel(), &Calc::SendBox, std::string("secret"), 99);
    ASSERT_TRUE(eventually([&] { return errors.mCount == 1; }, 10000));
    EXPECT_EQ(secret->mValue, 1);
    EXPECT_EQ(mMine->mTaken, 0); // the method did not run on a refused argument
    EXPECT_EQ(mCaller->mStatistics.mFailedCommands.load(), 1u);

    // From its home the same message updates it.
    secret->mHomeChannel = mAnswerer->connectorId();
    mMine->remoteInvoke(AddressLabel(), &Calc::SendBox, std::string("secret"), 98);
    ASSERT_TRUE(eventually([&] { return mMine->answers().size() == 1; }, 10000));
    EXPECT_EQ(secret->mValue, 98);
    EXPECT_EQ(errors.mCount, 1);
}

TEST_F(TwoServers, AnObjectInTheSubtreeOfTheCalledObjectMayBeUpdated)
{
    SmartPtr<Box> part = placed(mCaller.get(), new Box(), "part");
    part->setRootObj(mMine.get());
    mMine->RegisterChild(part.get());
    mMine->remoteInvoke(AddressLabel(), &Calc::SendBox, std::string("part"), 7);
    ASSERT_TRUE(eventually([&] { return mMine->answers().size() == 1; }, 10000));
    EXPECT_EQ(part->mValue, 7);
    EXPECT_EQ(mMine->answers(), (std::vector<int> { 7 }));
}

TEST_F(TwoServers, ReceivedNamesAreChecked)
{
    InvokedCounter errors(*mAnswerer->getNameResolution(), "OnMissingDestinationResponse");
    mMine->remoteInvoke(AddressLabel(), &Calc::SendBox, std::string("a|b"), 3);
    ASSERT_TRUE(eventually([&] { return errors.mCount == 1; }, 10000));
    EXPECT_EQ(mMine->mTaken, 0);
}
