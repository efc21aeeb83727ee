// Object proxies of one file on a caller's RPC server joined in process to the home's: a master
// subscribes to the home and sends the requests of its slaves; events come back to each requester
// under its own id. Every object works on its side's worker thread.
#include "ProxyTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "block_device/ObjectCache.h"
#include "presentation/RPC_Server.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using hx::test::eventually;
using proxy_test::placed;
using proxy_test::TestStreamClient;
using proxy_test::TestStreamRMI;
using proxy_test::TestStreamServer;
using service::block_device::ObjectCache;
using service::block_device::ObjectProxyLCI;
using service::block_device::RequestRecord;
using Note = TestStreamRMI::Note;

namespace {

constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;

class Proxies : public ::testing::Test {
protected:
    Proxies()
        : mHomeWork("proxy home")
        , mCallerWork("proxy caller")
        , mHomeServer("home", false, false)
        , mCallerServer("caller", false, false)
    {
        mHome = placed(mHomeServer.get(), new TestStreamServer("", &mHomeWork), "stream");
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mCallerServer.get());
        mMaster = caller("stream");
    }

    SmartPtr<TestStreamClient> caller(std::string const& path, std::string const& hash = "file-a")
    {
        return placed(mCallerServer.get(), new TestStreamClient(hash, &mCallerWork), path);
    }
    // The channel over which the caller reaches the home.
    int homeChannel() const { return mHomeServer->connectorId(); }
    void onCaller(std::function<void()> const& work) { hx::test::runOn(mCallerWork, work); }
    hx::ErrorID subscribe(TestStreamRMI& object)
    {
        hx::ErrorID result = hx::sl_GeneralException;
        onCaller([&] { result = object.subscribe(homeChannel(), sl::LifeCycleCfg()); });
        return result;
    }
    // The master subscribed and the slaves joined it. The home's copy synchronizes the master
    // before its answer comes, and the answer goes on to every slave the master has by then: wait
    // for the answer, so that a slave joining afterwards follows the master alone.
    void subscribeAll(std::vector<TestStreamClient*> const& slaves)
    {
        ASSERT_EQ(subscribe(*mMaster), hx::NoError);
        ASSERT_TRUE(eventually(
            [&] {
                return mMaster->mSubscribtionState.load() == cSynchronized
                    && !mMaster->notes("OnSubscribeResponse").empty();
            },
            10000));
        for (TestStreamClient* slave : slaves) {
            ASSERT_EQ(subscribe(*slave), hx::NoError);
            ASSERT_EQ(slave->getMaster(), static_cast<ObjectProxyLCI*>(mMaster.get()));
        }
    }

    hx::test::Worker mHomeWork;
    hx::test::Worker mCallerWork;
    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mCallerServer;
    SmartPtr<TestStreamServer> mHome;
    SmartPtr<TestStreamClient> mMaster;
};

} // namespace

TEST_F(Proxies, SequentialReadsOfOneBlockShareOneTransaction)
{
    SmartPtr<TestStreamClient> a = caller("a");
    SmartPtr<TestStreamClient> b = caller("b");
    subscribeAll({ a.get(), b.get() });
    mHome->mAnswer = false;
    onCaller([&] {
        a->read(11, 3);
        b->read(22, 3);
    });
    unsigned int transaction = 0;
    ASSERT_TRUE(mMaster->hasPending(TestStreamRMI::cReadKind + 3, transaction));
    std::vector<RequestRecord> records = mMaster->pending(int(transaction));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mRequester, static_cast<ObjectProxyLCI*>(a.get()));
    EXPECT_EQ(records[0].mRequesterId, 11);
    EXPECT_EQ(records[1].mRequester, static_cast<ObjectProxyLCI*>(b.get()));
    EXPECT_EQ(records[1].mRequesterId, 22);
    ASSERT_TRUE(eventually([&] { return mHome->requests().size() == 1; }, 10000));
    EXPECT_EQ(mHome->requests()[0], std::make_pair(int(transaction), 3u));

    hx::test::runOn(
        mHomeWork, [&] { mHome->remoteInvoke(sl::AddressLabel(), &TestStreamRMI::onReadEvent, int(transaction), 3u); });
    ASSERT_TRUE(eventually([&] { return !b->notes("read").empty(); }, 10000));
    EXPECT_EQ(a->notes("read"), (std::vector<Note> { { "read", 11, 3 } }));
    EXPECT_EQ(b->notes("read"), (std::vector<Note> { { "read", 22, 3 } }));
    EXPECT_TRUE(mMaster->notes("read").empty());
    EXPECT_FALSE(mMaster->hasPending(TestStreamRMI::cReadKind + 3, transaction));
    EXPECT_EQ(mHome->requests().size(), 1u);
}

TEST_F(Proxies, ParallelReadsOfOneBlockGetTransactionsOfTheirOwn)
{
    SmartPtr<TestStreamClient> a = caller("a");
    SmartPtr<TestStreamClient> b = caller("b");
    subscribeAll({ a.get(), b.get() });
    onCaller([&] {
        a->readAlone(11, 3);
        b->readAlone(22, 3);
    });
    ASSERT_TRUE(eventually([&] { return !a->notes("read").empty() && !b->notes("read").empty(); }, 10000));
    ASSERT_EQ(mHome->requests().size(), 2u);
    EXPECT_NE(mHome->requests()[0].first, mHome->requests()[1].first);
    EXPECT_EQ(a->notes("read"), (std::vector<Note> { { "read", 11, 3 } }));
    EXPECT_EQ(b->notes("read"), (std::vector<Note> { { "read", 22, 3 } }));
}

// A read the root answers itself reaches its requester under its own id, and nothing is sent.
TEST_F(Proxies, ATryFunctionAnswersOnTheRootForTheRequester)
{
    SmartPtr<TestStreamClient> a = caller("a");
    subscribeAll({ a.get() });
    mMaster->mLocalBlock = 7;
    onCaller([&] { a->read(31, 7); });
    EXPECT_EQ(a->notes("read"), (std::vector<Note> { { "read", 31, 7 } }));
    EXPECT_EQ(mMaster->triedFor(), (std::vector<ObjectProxyLCI*> { a.get() }));
    EXPECT_TRUE(mMaster->notes("read").empty());
    unsigned int transaction = 0;
    EXPECT_FALSE(mMaster->hasPending(TestStreamRMI::cReadKind + 7, transaction));
    EXPECT_TRUE(mHome->requests().empty());
}

// Events handed on by the root: each case names which objects asked (with their ids), the event's
// id (the pending transaction, or as given), the flags, and what each object notes.
TEST_F(Proxies, EventsReachTheRequestersAndOnBroadcastEverySlave)
{
    struct Case {
        char const* name;
        std::vector<std::pair<int, int>> askers; // (0 master, 1 a, 2 b), own id
        int eventId; // 0: the pending transaction
        bool notice; // onNoticeEvent: broadcast, transaction kept
        std::vector<std::vector<Note>> expected; // master, a, b
    };
    std::vector<Case> const cases = {
        { "one slave asked", { { 1, 5 } }, 0, false, { {}, { { "read", 5, 9 } }, {} } },
        { "master and slave asked", { { 0, 4 }, { 2, 6 } }, 0, false,
            { { { "read", 4, 9 } }, {}, { { "read", 6, 9 } } } },
        { "id -1 reaches everyone", {}, -1, false,
            { { { "read", -1, 9 } }, { { "read", -1, 9 } }, { { "read", -1, 9 } } } },
        { "unknown id reaches no one", {}, 424242, false, { {}, {}, {} } },
        { "broadcast: the asker under its id, the others with -1", { { 1, 8 } }, 0, true,
            { { { "notice", 0, 9 } }, { { "notice", 8, 9 } }, { { "notice", -1, 9 } } } },
    };
    SmartPtr<TestStreamClient> a = caller("a");
    SmartPtr<TestStreamClient> b = caller("b");
    subscribeAll({ a.get(), b.get() });
    mHome->mAnswer = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<TestStreamClient> objects[] = { mMaster, a, b };
        std::vector<size_t> before;
        for (auto const& object : objects)
            before.push_back(object->notes().size());
        int eventId = c.eventId;
        onCaller([&] {
            for (auto const& [who, id] : c.askers) {
                if (c.notice)
                    objects[who]->parallelRequest(
                        objects[who].get(), unsigned(id), TestStreamRMI::cNoticeKind, &TestStreamRMI::readRequest, 9u);
                else
                    objects[who]->read(id, 9);
            }
            unsigned int transaction = 0;
            if (eventId == 0
                && mMaster->hasPending(
                    c.notice ? TestStreamRMI::cNoticeKind : TestStreamRMI::cReadKind + 9, transaction))
                eventId = int(transaction);
            if (c.notice)
                mMaster->onNoticeEvent(eventId, 9);
            else
                mMaster->onReadEvent(eventId, 9);
        });
        for (size_t i = 0; i < 3; ++i) {
            std::vector<Note> all = objects[i]->notes();
            std::vector<Note> added(all.begin() + long(before[i]), all.end());
            for (Note& n : added)
                if (n.what == "notice" && n.id == eventId && i == 0)
                    n.id = 0;
            EXPECT_EQ(added, c.expected[i]) << "object " << i;
        }
    }
}

TEST_F(Proxies, AnAnswerUnderAnIdNeverSentIsLoggedOnce)
{
    SmartPtr<TestStreamClient> a = caller("a");
    subscribeAll({ a.get() });
    hx::test::LogCapture capture;
    std::string const line = "received an unregistered  transactionId: 777";
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        hx::test::runOn(
            mHomeWork, [&] { mHome->remoteInvoke(sl::AddressLabel(), &TestStreamRMI::onReadEvent, 777, 1u); });
        EXPECT_TRUE(hx::test::LogCapture::waitForLine(line, 10000));
    });
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_TRUE(mMaster->notes("read").empty());
    EXPECT_TRUE(a->notes("read").empty());
}

// A slave never asks the home: it answers itself from its master's state.
TEST_F(Proxies, ASlaveFollowsItsMastersSubscription)
{
    onCaller([&] { ObjectCache::registerObj(mMaster.get()); });
    SmartPtr<TestStreamClient> refused = caller("refused");
    ASSERT_EQ(subscribe(*refused), hx::sl_ConnectionRefused);
    EXPECT_TRUE(refused->isSlave()) << "joined the master, which is not connected";
    EXPECT_TRUE(refused->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);

    SmartPtr<TestStreamClient> follower = caller("follower");
    subscribeAll({ follower.get() });
    EXPECT_EQ(follower->mSubscribtionState.load(), cSynchronized);
    EXPECT_EQ(follower->mHomeChannel.load(), mMaster->mHomeChannel.load());
    EXPECT_EQ(follower->notes(), (std::vector<Note> { { "Copy", 0, 0 }, { "OnSubscribeResponse", 0, 0 } }));
    EXPECT_EQ(follower->mSyncs.load(), 2) << "on joining and with the copy";
    EXPECT_EQ(mHome->getNumberRootSubscribers(), 1u) << "only the master subscribed";
}

// While the master's subscription is under way, the slave waits for the master's answer.
TEST_F(Proxies, ASlaveSubscribingMeanwhileGetsTheMastersAnswerAfterTheCopy)
{
    SmartPtr<TestStreamClient> slave = caller("slave");
    hx::test::Latch homeBusy;
    mHomeWork.post(hx::test::task([&] { homeBusy.wait(); }));
    ASSERT_EQ(subscribe(*mMaster), hx::NoError);
    ASSERT_EQ(subscribe(*slave), hx::NoError);
    EXPECT_TRUE(slave->mSubscribtionState.load() & sl::IExternizable::SUBSCRIBING);
    EXPECT_TRUE(slave->notes().empty());
    homeBusy.open();
    ASSERT_TRUE(eventually([&] { return slave->mSubscribtionState.load() == cSynchronized; }, 10000));
    ASSERT_TRUE(eventually([&] { return slave->notes().size() == 2; }, 10000));
    EXPECT_EQ(slave->notes(), (std::vector<Note> { { "Copy", 0, 0 }, { "OnSubscribeResponse", 0, 0 } }));
}

TEST_F(Proxies, TheHomeEndingTheSubscriptionReachesTheSlaves)
{
    SmartPtr<TestStreamClient> a = caller("a");
    subscribeAll({ a.get() });
    hx::test::runOn(mHomeWork, [&] { mHome->disconnectSubscribers(); });
    // The master and its slave take the end each on its own: wait for both.
    ASSERT_TRUE(eventually(
        [&] {
            return (a->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED)
                && (mMaster->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);
        },
        10000));
    EXPECT_EQ(a->mStateChangeReason.load(), hx::sl_DisconnectByOtherUsersRequest);
}

// A slave that unsubscribes leaves its master, and its records go: a read only it waited for is
// forgotten, one another slave waits for stays.
TEST_F(Proxies, AnUnsubscribingSlaveLeavesItsMasterAndItsRequests)
{
    SmartPtr<TestStreamClient> a = caller("a");
    SmartPtr<TestStreamClient> b = caller("b");
    subscribeAll({ a.get(), b.get() });
    mHome->mAnswer = false;
    onCaller([&] {
        a->read(1, 4);
        a->read(2, 5);
        b->read(3, 5);
    });
    onCaller([&] { EXPECT_EQ(a->unsubscribe(hx::sl_RemovedLastClient), hx::NoError); });
    EXPECT_FALSE(a->isSlave());
    EXPECT_FALSE(a->isMaster());
    EXPECT_EQ(mMaster->hasSlaves(), 1u);
    EXPECT_TRUE(a->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);
    unsigned int transaction = 0;
    EXPECT_FALSE(mMaster->hasPending(TestStreamRMI::cReadKind + 4, transaction));
    ASSERT_TRUE(mMaster->hasPending(TestStreamRMI::cReadKind + 5, transaction));
    std::vector<RequestRecord> records = mMaster->pending(int(transaction));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mRequester, nullptr);
    EXPECT_EQ(records[1].mRequester, static_cast<ObjectProxyLCI*>(b.get()));
    // The block still reaches the slave that stayed.
    hx::test::runOn(
        mHomeWork, [&] { mHome->remoteInvoke(sl::AddressLabel(), &TestStreamRMI::onReadEvent, int(transaction), 5u); });
    ASSERT_TRUE(eventually([&] { return !b->notes("read").empty(); }, 10000));
    EXPECT_EQ(b->notes("read"), (std::vector<Note> { { "read", 3, 5 } }));
    EXPECT_TRUE(a->notes("read").empty());
}

// Removed from its server, a slave leaves its master; a master forgets its hash but its slaves
// keep it, and the next object of the hash becomes a new master.
TEST_F(Proxies, LosingTheServerUnregisters)
{
    SmartPtr<TestStreamClient> a = caller("a");
    SmartPtr<TestStreamClient> b = caller("b");
    subscribeAll({ a.get(), b.get() });
    ASSERT_TRUE(mCallerServer->removeObject(b.get()));
    EXPECT_FALSE(b->isSlave());
    EXPECT_EQ(mMaster->hasSlaves(), 1u);

    ASSERT_TRUE(mCallerServer->removeObject(mMaster.get()));
    EXPECT_FALSE(mMaster->isMaster());
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(
        ObjectCache::getCachedObj(hold, mCallerServer.get(), TestStreamClient::getStaticTypeInfo(), "file-a"), nullptr);
    EXPECT_EQ(a->getMaster(), static_cast<ObjectProxyLCI*>(mMaster.get()));

    SmartPtr<TestStreamClient> next = caller("next");
    onCaller([&] { ObjectCache::registerObj(next.get()); });
    EXPECT_TRUE(next->isMaster());
    EXPECT_EQ(ObjectCache::getCachedObj(hold, mCallerServer.get(), TestStreamClient::getStaticTypeInfo(), "file-a"),
        static_cast<ObjectProxyLCI*>(next.get()));
}
