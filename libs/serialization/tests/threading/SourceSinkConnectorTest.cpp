// Source-sink connectors: ids, joining and parting on the work threads, delivery by label and
// behaviour filter, and peers that go away while the other side's work thread is still busy.
#include "hx_test/ConnectorProbe.h"
#include "hx_test/TransportPeers.h"
#include "hx_test/Workers.h"

#include "threading/ThreadObj.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using hx::test::eventually;
using hx::test::OwnerThread;
using sl::SourceSinkConnector;

namespace {

using Probe = hx::test::ConnectorProbe;

pthread_t systemId(OwnerThread& thread)
{
    return thread.getInfo()->getSystemId();
}

} // namespace

TEST(VectorIdManager, HandsOutInitialIdsThenFreshOnesAndReusesReleasedOnlyAfterTheDelay)
{
    sl::VectorIdManager ids(10, 100);
    for (int expected = 0; expected < 10; ++expected)
        EXPECT_EQ(ids.AllocateId(), expected);
    EXPECT_EQ(ids.AllocateId(), 10);
    ids.ReleaseId(3);
    EXPECT_EQ(ids.AllocateId(), 11) << "released within the delay: a fresh id";
    hx::test::sleepMs(150);
    EXPECT_EQ(ids.AllocateId(), 3);
    for (int expected = 12; expected < 60; ++expected)
        EXPECT_EQ(ids.AllocateId(), expected);
    EXPECT_EQ(ids.AllocateId(), 60) << "the next fifty are made at once";
}

TEST(SourceSinkConnector, LiveConnectorsHaveDistinctIds)
{
    std::vector<SmartPtr<Probe>> probes;
    std::set<int> ids;
    for (int i = 0; i < 25; ++i) {
        probes.emplace_back(new Probe(sl::ConnectorBehaviour(4)));
        ids.insert(probes.back()->connectorId());
    }
    EXPECT_EQ(ids.size(), 25u);
}

TEST(SourceSinkConnector, JoiningFromAThirdThreadRunsEachSideOnItsWorkThread)
{
    OwnerThread threadA;
    OwnerThread threadB;
    SmartPtr<Probe> a(new Probe(sl::ConnectorBehaviour(1), threadA.getInfo()));
    SmartPtr<Probe> b(new Probe(sl::ConnectorBehaviour(4), threadB.getInfo()));
    std::thread([&] { SourceSinkConnector::connect(*a, *b); }).join();
    ASSERT_TRUE(eventually([&] { return a->events().size() == 1 && b->events().size() == 1; }));
    EXPECT_EQ(a->events()[0], "+" + std::to_string(b->connectorId()));
    EXPECT_EQ(b->events()[0], "+" + std::to_string(a->connectorId()));
    EXPECT_TRUE(pthread_equal(a->threads()[0], systemId(threadA)));
    EXPECT_TRUE(pthread_equal(b->threads()[0], systemId(threadB)));

    EXPECT_EQ(a->send("hello"), 1u);
    ASSERT_TRUE(eventually([&] { return b->events().size() == 2; }));
    EXPECT_EQ(b->events()[1], "mhello");
    EXPECT_TRUE(pthread_equal(b->threads()[1], systemId(threadB)));
    EXPECT_EQ(b->getNumberConnections(), 1);

    SourceSinkConnector::disconnect(*a, *b);
    EXPECT_EQ(a->send("late"), 0u) << "nothing a emits reaches b once disconnect returned";
    ASSERT_TRUE(eventually([&] { return a->events().size() == 2 && b->events().size() == 3; }));
    // Appended: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "-" + text.
    EXPECT_EQ(b->events()[2], std::string(1, '-').append(std::to_string(a->connectorId())).append(" Probe"));
    EXPECT_EQ(b->getNumberConnections(), 0);
}

TEST(SourceSinkConnector, MessagesReachTheConnectorsTheLabelAndFilterChoose)
{
    SmartPtr<Probe> server(new Probe(sl::ConnectorBehaviour(1)));
    SmartPtr<Probe> recorder(new Probe(sl::ConnectorBehaviour(8)));
    SmartPtr<Probe> channel1(new Probe(sl::ConnectorBehaviour(4)));
    SmartPtr<Probe> channel2(new Probe(sl::ConnectorBehaviour(4)));
    SmartPtr<Probe> anything(new Probe(sl::ConnectorBehaviour(0)));
    EXPECT_EQ(server->send("alone"), 0u) << "no joined connector";
    for (Probe* peer : { recorder.get(), channel1.get(), channel2.get() })
        SourceSinkConnector::connect(*server, *peer);
    EXPECT_EQ(server->getConnectedClients(sl::ConnectorBehaviour(24)), 1u);
    EXPECT_EQ(server->getConnectedClients(sl::ConnectorBehaviour(6)), 2u);
    EXPECT_EQ(server->getConnectedClients(sl::cEveryConnector), 3u);
    SourceSinkConnector::connect(*server, *anything);
    EXPECT_EQ(server->getConnectedClients(sl::ConnectorBehaviour(24)), 2u)
        << "behaviour 0 passes every filter, also a filter made earlier";
    EXPECT_EQ(server->getConnectedClients(sl::ConnectorBehaviour(6)), 3u);
    EXPECT_EQ(server->getConnectedClients(sl::ConnectorBehaviour(16)), 1u);

    struct Case {
        char const* text;
        sl::AddressLabel label;
        sl::ConnectorBehaviour filter;
        unsigned count;
    };
    std::vector<Case> cases { { "all", sl::AddressLabel(-1), sl::cEveryConnector, 4 },
        { "channels", sl::AddressLabel(-1), sl::ConnectorBehaviour(6), 3 },
        { "one", sl::AddressLabel(channel2->connectorId()), sl::ConnectorBehaviour(6), 1 },
        { "none", sl::AddressLabel(recorder->connectorId()), sl::ConnectorBehaviour(6), 0 },
        { "nobody", sl::AddressLabel(-2), sl::ConnectorBehaviour(6), 0 } };
    for (Case& c : cases) {
        c.label.filterChannels(c.filter);
        EXPECT_EQ(server->send(c.text, c.label), c.count) << c.text;
    }
    auto got = [](Probe& probe) {
        std::string all;
        for (std::string const& event : probe.events())
            if (event[0] == 'm')
                all += event.substr(1) + ",";
        return all;
    };
    EXPECT_EQ(got(*recorder), "all,");
    EXPECT_EQ(got(*channel1), "all,channels,");
    EXPECT_EQ(got(*channel2), "all,channels,one,");
    EXPECT_EQ(got(*anything), "all,channels,");
}

TEST(SourceSinkConnector, JoiningTwiceKeepsOneEntryAndOneSlot)
{
    SmartPtr<Probe> a(new Probe(sl::ConnectorBehaviour(1)));
    SmartPtr<Probe> b(new Probe(sl::ConnectorBehaviour(4)));
    SourceSinkConnector::connect(*a, *b);
    SourceSinkConnector::connect(*a, *b);
    EXPECT_EQ(a->events().size(), 2u) << "onAddedConnector runs again";
    EXPECT_EQ(a->getConnectedClients(sl::cEveryConnector), 1u);
    EXPECT_EQ(b->getNumberConnections(), 1);
    EXPECT_EQ(a->send("once"), 1u);
    a->disconnectAll();
    EXPECT_EQ(a->getConnectedClients(sl::cEveryConnector), 0u);
    a->disconnectAll();
    EXPECT_EQ(a->events().size(), 3u) << "disconnectAll without channels calls nothing";
}

TEST(SourceSinkConnector, DestroyedConnectorGetsNoRemovalButItsPeersDo)
{
    SmartPtr<Probe> server(new Probe(sl::ConnectorBehaviour(1)));
    SmartPtr<Probe> channel(new Probe(sl::ConnectorBehaviour(4)));
    SourceSinkConnector::connect(*server, *channel);
    Probe* raw = channel.get();
    int const id = raw->connectorId();
    channel = nullptr;
    EXPECT_EQ(server->events().back(), "-" + std::to_string(id) + " Probe");
    EXPECT_EQ(server->getConnectedClients(sl::cEveryConnector), 0u);
    EXPECT_EQ(server->send("after"), 0u);
}

// The peer goes while the other side's work thread is busy, so the removal waits in that side's
// queue; the other side must never follow the gone peer (AddressSanitizer reports it if it does).
TEST(SourceSinkConnector, PeerDestroyedWhileTheOtherWorkThreadIsBusyIsNeverFollowed)
{
    OwnerThread serverThread;
    SmartPtr<Probe> server(new Probe(sl::ConnectorBehaviour(1), serverThread.getInfo()));
    for (int round = 0; round < 20; ++round) {
        SmartPtr<Probe> channel(new Probe(sl::ConnectorBehaviour(4)));
        SourceSinkConnector::connect(*server, *channel);
        ASSERT_TRUE(eventually([&] { return server->getConnectedClients(sl::cEveryConnector) == 1u; }));
        std::mutex gate;
        gate.lock();
        serverThread.post(new hx::delegate::FunctorBox<std::function<void()>>([&gate] {
            gate.lock();
            gate.unlock();
        }));
        SourceSinkConnector::connect(*server, *channel); // a second add waits behind the gate
        channel = nullptr;
        server->disconnectAll(); // queued behind the gate too
        gate.unlock();
        ASSERT_TRUE(eventually([&] { return !server->isProcessingChannelCommands(); }));
        EXPECT_EQ(server->getConnectedClients(sl::cEveryConnector), 0u);
    }
}

namespace {

// Holds the run that adds its first channel until `release` opens; once destruction begins it
// opens `release` from its destroying thread's queue, which runs only while that thread waits.
class HoldingProbe : public Probe {
public:
    HoldingProbe(hx::test::Latch& entered, hx::test::Latch& release)
        : Probe(sl::ConnectorBehaviour(1))
        , mEntered(entered)
        , mRelease(release)
    {
    }
    ~HoldingProbe() override
    {
        hx::threading::ThreadObj::currentThreadObj()->post(
            new hx::delegate::FunctorBox<std::function<void()>>([&release = mRelease] { release.open(); }));
    }
    void onAddedConnector(int id) override
    {
        Probe::onAddedConnector(id);
        mEntered.open();
        mRelease.wait();
    }

private:
    hx::test::Latch& mEntered;
    hx::test::Latch& mRelease;
};

} // namespace

// A run of the connector's commands on another thread keeps its destructor waiting; the run's end
// wakes that wait at once rather than at its 5 s limit.
TEST(SourceSinkConnector, DestructorWaitsForARunElsewhereAndWakesAtItsEnd)
{
    hx::test::Latch entered;
    hx::test::Latch release;
    SmartPtr<HoldingProbe> held(new HoldingProbe(entered, release));
    SmartPtr<Probe> peer(new Probe(sl::ConnectorBehaviour(4)));
    std::thread runner([&] { SourceSinkConnector::connect(*held, *peer); });
    entered.wait();
    OwnerThread destroyer;
    std::chrono::steady_clock::duration took {};
    destroyer.run([&] {
        auto const start = std::chrono::steady_clock::now();
        held = nullptr;
        took = std::chrono::steady_clock::now() - start;
    });
    runner.join();
    EXPECT_TRUE(release.isOpen());
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_EQ(peer->getConnectedClients(sl::cEveryConnector), 0u) << "the destroyed side's parting reached the peer";
}

TEST(SourceSinkConnector, JoiningAndPartingInOppositeOrderFromTwoThreadsDoesNotDeadlock)
{
    OwnerThread threadA;
    OwnerThread threadB;
    SmartPtr<Probe> a(new Probe(sl::ConnectorBehaviour(1), threadA.getInfo()));
    SmartPtr<Probe> b(new Probe(sl::ConnectorBehaviour(4), threadB.getInfo()));
    hx::test::returnsWithin(30000, "opposite joins and partings", [&] {
        std::thread one([&] {
            for (int i = 0; i < 300; ++i) {
                SourceSinkConnector::connect(*a, *b);
                SourceSinkConnector::disconnect(*a, *b);
            }
        });
        std::thread two([&] {
            for (int i = 0; i < 300; ++i) {
                SourceSinkConnector::connect(*b, *a);
                SourceSinkConnector::disconnect(*b, *a);
                b->disconnectAll();
            }
        });
        one.join();
        two.join();
    });
    ASSERT_TRUE(eventually([&] { return !a->isProcessingChannelCommands() && !b->isProcessingChannelCommands(); }));
    EXPECT_EQ(a->getConnectedClients(sl::cEveryConnector), b->getConnectedClients(sl::cEveryConnector));
}

namespace {

// Holds a work thread until release(): commands queued meanwhile run there as one batch.
class Gate {
public:
    explicit Gate(OwnerThread& thread)
    {
        mMutex.lock();
        thread.post(new hx::delegate::FunctorBox<std::function<void()>>([this] {
            mMutex.lock();
            mMutex.unlock();
        }));
    }
    ~Gate() { release(); }
    void release()
    {
        if (mHeld) {
            mHeld = false;
            mMutex.unlock();
        }
    }

private:
    std::mutex mMutex;
    bool mHeld = true;
};

} // namespace

// Requests queued on a busy work thread run in the order they were made, on both sides of a
// pair: a parting that disconnectAll starts never overtakes a joining requested after it, and a
// joining never overtakes a parting requested after it.
TEST(SourceSinkConnector, LaterRequestsOfAPairWinOnBothSides)
{
    OwnerThread threadA;
    OwnerThread threadB;
    SmartPtr<Probe> a(new Probe(sl::ConnectorBehaviour(1), threadA.getInfo()));
    SmartPtr<Probe> b(new Probe(sl::ConnectorBehaviour(4), threadB.getInfo()));
    auto settled = [&] { return !a->isProcessingChannelCommands() && !b->isProcessingChannelCommands(); };
    auto joined = [](Probe& probe) { return probe.getConnectedClients(sl::cEveryConnector); };

    struct Case {
        char const* text;
        std::function<void()> requests;
        unsigned expected;
    };
    std::vector<Case> const cases {
        { "disconnectAll, then connect",
            [&] {
                b->disconnectAll();
                SourceSinkConnector::connect(*a, *b);
            },
            1u },
        { "connect, then disconnectAll",
            [&] {
                SourceSinkConnector::connect(*a, *b);
                b->disconnectAll();
            },
            0u },
        { "disconnect, then connect",
            [&] {
                SourceSinkConnector::disconnect(*b, *a);
                SourceSinkConnector::connect(*a, *b);
            },
            1u },
        { "disconnectAll twice, then connect twice",
            [&] {
                b->disconnectAll();
                a->disconnectAll();
                SourceSinkConnector::connect(*b, *a);
                SourceSinkConnector::connect(*a, *b);
            },
            1u },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        SourceSinkConnector::connect(*a, *b);
        ASSERT_TRUE(eventually([&] { return settled() && joined(*a) == 1u && joined(*b) == 1u; }));
        {
            Gate gate(threadB);
            c.requests();
        }
        ASSERT_TRUE(eventually(settled));
        EXPECT_EQ(joined(*a), c.expected);
        EXPECT_EQ(joined(*b), c.expected);
        EXPECT_EQ(a->getNumberConnections(), static_cast<int>(c.expected)) << "b's slot on a's write event";
        EXPECT_EQ(b->getNumberConnections(), static_cast<int>(c.expected)) << "a's slot on b's write event";
        a->disconnectAll();
        ASSERT_TRUE(eventually([&] { return settled() && joined(*a) == 0u && joined(*b) == 0u; }));
    }
}

// One message to many connectors, most of them on one busy work thread: each that stays gets every
// message, byte for byte and in order; one that parts while its deliveries wait on that thread
// gets a first part of them at most, and the others lose nothing by it.
TEST(SourceSinkConnector, FanOutReachesEachConnectorInOrderAndAPartingOneDisturbsNone)
{
    OwnerThread shared;
    OwnerThread own;
    SmartPtr<Probe> server(new Probe(sl::ConnectorBehaviour(1)));
    std::vector<SmartPtr<Probe>> subscribers;
    for (int i = 0; i < 4; ++i)
        subscribers.emplace_back(new Probe(sl::ConnectorBehaviour(4), shared.getInfo()));
    subscribers.emplace_back(new Probe(sl::ConnectorBehaviour(4), own.getInfo()));
    subscribers.emplace_back(new Probe(sl::ConnectorBehaviour(4)));
    for (SmartPtr<Probe> const& subscriber : subscribers)
        SourceSinkConnector::connect(*server, *subscriber);
    ASSERT_TRUE(eventually([&] {
        for (SmartPtr<Probe> const& subscriber : subscribers)
            if (subscriber->isProcessingChannelCommands())
                return false;
        return server->getConnectedClients(sl::cEveryConnector) == subscribers.size();
    }));
    Probe& leaver = *subscribers[1];
    size_t const count = 200;
    size_t const partAt = 100;
    std::vector<std::string> sent;
    {
        Gate gate(shared);
        for (size_t i = 0; i < count; ++i) {
            if (i == partAt)
                SourceSinkConnector::disconnect(*server, leaver);
            std::string const xml = "<m n=\"" + std::to_string(i) + "\"/>";
            std::string const binary(i % 7, char('a' + i % 26));
            sent.push_back(xml + (binary.empty() ? "" : "|" + binary));
            size_t const reached = i < partAt ? subscribers.size() : subscribers.size() - 1;
            ASSERT_EQ(server->send(Probe::message(xml, binary)), reached) << i;
        }
    }
    for (size_t k = 0; k < subscribers.size(); ++k) {
        if (subscribers[k].get() == &leaver)
            continue;
        ASSERT_TRUE(subscribers[k]->waitForMessages(count, std::chrono::seconds(30))) << "subscriber " << k;
        EXPECT_EQ(subscribers[k]->texts(), sent) << "subscriber " << k;
    }
    ASSERT_TRUE(eventually([&] { return !leaver.isProcessingChannelCommands(); }));
    std::vector<std::string> const got = leaver.texts();
    ASSERT_LE(got.size(), partAt);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin())) << "a first part, in order";
}

namespace {

// On its first message it runs its thread's queue until a second one reached it, as a handler does
// that waits for a process or a disconnect.
class NestingProbe : public Probe {
public:
    using Probe::Probe;
    void onWriteEvent(Message& message) override
    {
        Probe::onWriteEvent(message);
        if (!mNested.exchange(true))
            hx::threading::runTasksUntil([this] { return messages().size() >= 2; }, 30000);
    }

private:
    std::atomic<bool> mNested { false };
};

} // namespace

// A delivery that runs its thread's queue lets later messages through first; another connector on
// that thread still gets them in the order they were sent.
TEST(SourceSinkConnector, ADeliveryRunningTheQueueKeepsTheOrderForTheOthers)
{
    OwnerThread shared;
    SmartPtr<Probe> server(new Probe(sl::ConnectorBehaviour(1)));
    SmartPtr<NestingProbe> nesting(new NestingProbe(sl::ConnectorBehaviour(4), shared.getInfo()));
    SmartPtr<Probe> other(new Probe(sl::ConnectorBehaviour(4), shared.getInfo()));
    // One after the other, so the nesting one comes first in the server's slots.
    for (Probe* peer : { static_cast<Probe*>(nesting.get()), other.get() }) {
        SourceSinkConnector::connect(*server, *peer);
        ASSERT_TRUE(eventually([&] { return !peer->isProcessingChannelCommands() && !peer->events().empty(); }));
    }
    {
        Gate gate(shared);
        EXPECT_EQ(server->send("<first/>"), 2u);
        EXPECT_EQ(server->send("<second/>"), 2u);
    }
    ASSERT_TRUE(other->waitForMessages(2, std::chrono::seconds(30)));
    ASSERT_TRUE(nesting->waitForMessages(2, std::chrono::seconds(30)));
    EXPECT_EQ(other->texts(), (std::vector<std::string> { "<first/>", "<second/>" }));
    EXPECT_EQ(nesting->texts(), (std::vector<std::string> { "<first/>", "<second/>" }));
}

// Without a work thread a connector carries out its commands on the calling thread; two threads
// calling at once must still carry them out one at a time, in queue order.
namespace {

// With or without work threads on either side: a case each, so each case's time is its own.
struct WorkThreadCase {
    char const* text;
    bool threadA;
    bool threadB;
};

class SourceSinkConnectorPairs : public testing::TestWithParam<WorkThreadCase> { };

} // namespace

TEST_P(SourceSinkConnectorPairs, RequestsFromTwoThreadsLeaveBothTablesAgreeing)
{
    WorkThreadCase const& c = GetParam();
    OwnerThread threadA;
    OwnerThread threadB;
    SmartPtr<Probe> a(new Probe(sl::ConnectorBehaviour(1), c.threadA ? threadA.getInfo() : nullptr));
    SmartPtr<Probe> b(new Probe(sl::ConnectorBehaviour(4), c.threadB ? threadB.getInfo() : nullptr));
    for (int round = 0; round < 20; ++round) {
        hx::test::returnsWithin(30000, "joins and partings", [&] {
            std::thread one([&] {
                for (int i = 0; i < 50; ++i) {
                    SourceSinkConnector::connect(*a, *b);
                    SourceSinkConnector::disconnect(*b, *a);
                    SourceSinkConnector::connect(*b, *a);
                }
            });
            std::thread two([&] {
                for (int i = 0; i < 50; ++i) {
                    SourceSinkConnector::disconnect(*a, *b);
                    b->disconnectAll();
                    SourceSinkConnector::connect(*a, *b);
                    a->disconnectAll();
                }
            });
            one.join();
            two.join();
        });
        ASSERT_TRUE(eventually([&] { return !a->isProcessingChannelCommands() && !b->isProcessingChannelCommands(); }));
        unsigned const joinedA = a->getConnectedClients(sl::cEveryConnector);
        ASSERT_EQ(joinedA, b->getConnectedClients(sl::cEveryConnector)) << "round " << round;
        ASSERT_EQ(a->getNumberConnections(), static_cast<int>(joinedA)) << "round " << round;
        ASSERT_EQ(b->getNumberConnections(), static_cast<int>(joinedA)) << "round " << round;
        a->disconnectAll();
    }
}

INSTANTIATE_TEST_SUITE_P(WorkThreads, SourceSinkConnectorPairs,
    testing::Values(WorkThreadCase { "NoWorkThreads", false, false }, WorkThreadCase { "OnlyAHasOne", true, false },
        WorkThreadCase { "BothHaveOne", true, true }),
    [](testing::TestParamInfo<WorkThreadCase> const& info) { return std::string(info.param.text); });
