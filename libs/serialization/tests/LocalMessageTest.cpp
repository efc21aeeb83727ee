/*
 * Tests of an RPC server's timer and of object identity, with time moved by hand instead of by
 * waiting. Objects schedule messages with a due time on a fake clock; a call to tickAt then lets
 * the server deliver what has come due, and the recorded ids are compared in order. Releasing
 * timers, removing an object and destroying it must each drop that object's pending messages and
 * no others. Two standalone tests cover the ping interval with its statistics, and which weak
 * references an object accepts as naming itself.
 */
#include "RemoteClockFake.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"

#include "Reflection.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/LocalMessage.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using hx::test::eventually;
using rpc_test::CaptureConnector;
using rpc_test::FakeRemoteClock;
using sl::LocalMessage;
using sl::RPC_Server;

namespace {

// Records the local messages that reach it, in order.
class Alarm : public sl::IExternizable {
public:
    void onLocalMessage(SmartPtr<LocalMessage> const& message) override
    {
        // Takes the same lock as received(), so a delivery on another thread cannot change the
        // list while a test copies it.
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back(message->mMessageId);
    }
    std::vector<uint32_t> received() const
    {
        // Returns a copy made under the lock, so the caller compares without holding it.
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    // Each call wraps the id in a new message, so scheduling one id twice leaves two independent
    // entries. The result tells whether the object could schedule at all.
    hx::ErrorID at(uint64_t due, uint32_t id)
    {
        return scheduleLocalMessageEvent(due, SmartPtr<LocalMessage>(new LocalMessage(id)));
    }

    // Mutable because the const received() has to lock it.
    mutable std::mutex mMutex;
    std::vector<uint32_t> mReceived;
};

class LocalMessages : public ::testing::Test {
protected:
    LocalMessages()
        : mServer("timers", false, false)
    {
        mAlarm = SmartPtr<Alarm>(new Alarm());
        mAlarm->setUrpPath("alarm");
        // EXPECT rather than ASSERT: the fatal form returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(mServer->assignObject(mAlarm.get()));
    }

    uint64_t const t0 = 5000000;
    // Declared before the server, so the fake time is in place when the server is built and is
    // still there when it is destroyed.
    FakeRemoteClock mClock { t0 };
    RPC_Server::Holder mServer;
    SmartPtr<Alarm> mAlarm;
};

TEST_F(LocalMessages, DeliveredWhenDueInTheOrderScheduled)
{
    ASSERT_EQ(mAlarm->at(t0 + 100, 1), hx::NoError);
    mAlarm->at(t0 + 50, 2);
    // Same due time as id 1 but scheduled later, so it must arrive after it: the final order is 4,
    // 2, 1, 3.
    mAlarm->at(t0 + 100, 3);
    mAlarm->at(t0 - 10, 4); // already past: the next tick delivers it
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0));
    EXPECT_EQ(mAlarm->received(), (std::vector<uint32_t> { 4 }));
    // Two milliseconds before ids 1 and 3 are due: only id 2, due at 50, may join the list.
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 98));
    EXPECT_EQ(mAlarm->received(), (std::vector<uint32_t> { 4, 2 }));
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 100));
    EXPECT_EQ(mAlarm->received(), (std::vector<uint32_t> { 4, 2, 1, 3 }));
}

TEST_F(LocalMessages, ReleasedTimersLeaveOtherObjectsAlone)
{
    SmartPtr<Alarm> other(new Alarm());
    other->setUrpPath("other");
    ASSERT_TRUE(mServer->assignObject(other.get()));
    for (uint32_t id : { 1u, 2u, 3u })
        mAlarm->at(t0 + id, id);
    other->at(t0 + 2, 7);
    // Without an id, everything pending for this object is dropped. Id 7 of the other object falls
    // due amid the released ones and must survive.
    mServer->releaseTimers(mAlarm.get());
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 10));
    EXPECT_TRUE(mAlarm->received().empty());
    EXPECT_EQ(other->received(), (std::vector<uint32_t> { 7 }));
}

// Releasing one id leaves the object's other messages, and the other object's of that id, due.
TEST_F(LocalMessages, ReleasingOneIdKeepsTheObjectsOtherMessages)
{
    SmartPtr<Alarm> other(new Alarm());
    other->setUrpPath("other");
    ASSERT_TRUE(mServer->assignObject(other.get()));
    // Id 1 is scheduled twice, both due at t0 + 1; one release has to remove both, which leaves 2
    // and 3.
    for (uint32_t id : { 1u, 2u, 1u, 3u })
        mAlarm->at(t0 + id, id);
    other->at(t0 + 2, 1);
    mServer->releaseTimers(mAlarm.get(), 1);
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 10));
    EXPECT_EQ(mAlarm->received(), (std::vector<uint32_t> { 2, 3 }));
    EXPECT_EQ(other->received(), (std::vector<uint32_t> { 1 }));
}

TEST_F(LocalMessages, AnObjectThatLeftTheServerGetsNothing)
{
    mAlarm->at(t0 + 5, 1);
    ASSERT_TRUE(mServer->removeObject(mAlarm.get()));
    // Once off the server the object has no timer to schedule on, so the call reports that instead
    // of queuing. The message queued before the removal is dropped as well.
    EXPECT_EQ(mAlarm->at(t0 + 5, 2), hx::sl_ServerNotFound);
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 10));
    EXPECT_TRUE(mAlarm->received().empty());
}

TEST_F(LocalMessages, AnObjectDestroyedWithMessagesPendingLeavesNoneBehind)
{
    SmartPtr<Alarm> doomed(new Alarm());
    doomed->setUrpPath("doomed");
    ASSERT_TRUE(mServer->assignObject(doomed.get()));
    doomed->at(t0 + 5, 1);
    doomed->at(t0 + 6, 2);
    // Gives up the test's reference while two messages are pending; they must not keep a way to
    // the destroyed object.
    doomed = SmartPtr<Alarm>();
    // Due after both dropped messages, so its arrival shows that the tick got past their times.
    mAlarm->at(t0 + 7, 3);
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0 + 10));
    EXPECT_EQ(mAlarm->received(), (std::vector<uint32_t> { 3 }));
}

TEST_F(LocalMessages, PrivateIdsAreHandledThenPassedOnLikeAnyOther)
{
    // Not subscribing: the retry and the home alive check do nothing, the hook sees them all.
    for (uint32_t id : { sl::cLocalMessageSubscribeRetry, sl::cLocalMessageHomeAliveCheck, 65537u })
        mAlarm->at(t0, id);
    ASSERT_TRUE(mClock.tickAt(*mServer.get(), t0));
    EXPECT_EQ(mAlarm->received(),
        (std::vector<uint32_t> { sl::cLocalMessageSubscribeRetry, sl::cLocalMessageHomeAliveCheck, 65537u }));
    // Tested as a bit mask, since the state may carry other flags too.
    EXPECT_TRUE(mAlarm->mSubscribtionState.load() & sl::IExternizable::UNSUBSCRIBED);
}

TEST(RpcServerTimer, PingsAtMostEveryTwoAndAHalfSecondsWhenAsked)
{
    uint64_t const t0 = 7000000;
    FakeRemoteClock clock(t0);
    // The two servers differ, apart from their names, only in the last argument, which turns
    // pinging on.
    RPC_Server::Holder pinging("pinging", false, true);
    RPC_Server::Holder quiet("quiet", false, false);
    SmartPtr<CaptureConnector> pingChannel(new CaptureConnector());
    SmartPtr<CaptureConnector> quietChannel(new CaptureConnector());
    sl::SourceSinkConnector::connect(*pinging.get(), *pingChannel);
    sl::SourceSinkConnector::connect(*quiet.get(), *quietChannel);
    auto pings = [](CaptureConnector const& channel) {
        int n = 0;
        // Adds 1 for an event that contains both words and 0 otherwise, so other traffic on the
        // channel is not counted.
        for (std::string const& event : channel.events())
            n += event.find("Ping") != std::string::npos && event.find("RpcServerBios") != std::string::npos;
        return n;
    };
    // The steps sit around multiples of 2500 ms: nothing at 2498, one ping at 2500, still one at
    // 4998, the second by 5001.
    struct Step {
        uint64_t at;
        int pings;
    };
    // A tick at t is through once one at t + 1 ran.
    for (Step step : { Step { t0 + 2498, 0 }, Step { t0 + 2500, 1 }, Step { t0 + 4998, 1 }, Step { t0 + 5001, 2 } }) {
        ASSERT_TRUE(clock.tickAt(*pinging.get(), step.at));
        EXPECT_EQ(pings(*pingChannel), step.pings) << step.at - t0;
    }
    // More than three intervals have passed by then, so a server that pinged would have shown it.
    ASSERT_TRUE(clock.tickAt(*quiet.get(), t0 + 7600));
    EXPECT_EQ(pings(*quietChannel), 0);
    // Must be above zero first, or the zeros after clearing would prove nothing.
    EXPECT_GT(pinging->mStatistics.mMessagesSent.load(), 0u);
    pinging->clearStatistic();
    EXPECT_EQ(pinging->mStatistics.mMessagesSent.load(), 0u);
    EXPECT_EQ(pinging->mStatistics.mBytesSent.load(), 0u);
}

TEST(WeakReferences, IdentityOfAnObject)
{
    RPC_Server::Holder server("weakhome", false, false);
    SmartPtr<sl::NameResolution> placed(new sl::NameResolution());
    placed->setUrpPath("thing");
    ASSERT_TRUE(server->assignObject(placed.get()));
    SmartPtr<sl::NameResolution> unplaced(new sl::NameResolution());
    unplaced->setUrpPath("loose");
    SmartPtr<sl::presentation::WeakReferenceData> made = placed->createWeakReference();
    EXPECT_EQ(made->mType, "NameResolution");
    EXPECT_FALSE(made->mResourcePath.empty());

    auto ref = [](std::string path, std::string type) {
        SmartPtr<sl::presentation::WeakReferenceData> r(new sl::presentation::WeakReferenceData());
        r->mResourcePath = std::move(path);
        r->mType = std::move(type);
        return r;
    };
    // Holds a plain pointer; placed and unplaced keep the objects alive while the rows are
    // checked.
    struct Row {
        sl::IExternizable const* object;
        SmartPtr<sl::presentation::WeakReferenceData> reference;
        bool myself;
    };
    // A null reference counts as the object itself. For the placed object, address, name and type
    // must all fit: a wrong type or a foreign path is refused. The unplaced one has no server
    // address to compare, so "any/where/loose" matches by its last part and "any/where/loser" does
    // not.
    Row const rows[] = {
        { placed.get(), SmartPtr<sl::presentation::WeakReferenceData>(), true },
        { placed.get(), made, true },
        { placed.get(), ref("root/" + server->getNetworkAddress() + "thing", "NameResolution"), true },
        { placed.get(), ref(server->getNetworkAddress() + "thing", "WeakReference"), false },
        { placed.get(), ref("elsewhere/thing", "NameResolution"), false },
        { unplaced.get(), ref("any/where/loose", "NameResolution"), true },
        { unplaced.get(), ref("any/where/loser", "NameResolution"), false },
    };
    for (Row const& row : rows)
        EXPECT_EQ(row.object->isMyself(row.reference), row.myself)
            << (row.reference ? row.reference->mResourcePath : std::string("(none)"));
}

} // namespace
