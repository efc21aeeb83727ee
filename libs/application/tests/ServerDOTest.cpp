#include "DistributedObjects.h"
#include "ServerObjects.h"

#include "hx_test/Workers.h"

#include "delegate/CallBack.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::dm::ServerDO;
using application::test::Meter;
using application::test::Note;
using Parts = ServerDO::Keys;

TEST(ServerDOKeys, CreateKeyEscapesEachPart)
{
    struct Row {
        Parts parts;
        std::string key;
    } const rows[] = {
        { { "CompanyEmail" }, "CompanyEmail" },
        { { "a~b", "c" }, "a{TILDE}b~c" },
        { { "AssignedComputer", "Computer~7" }, "AssignedComputer~Computer{TILDE}7" },
        { { "x", "y", "z~" }, "x~y~z{TILDE}" },
        { { "a{TILDE}b" }, "a{TILDE}b" },
        { { "" }, "" },
    };
    for (Row const& row : rows) {
        std::string key;
        if (row.parts.size() == 1)
            key = ServerDO::createKey(row.parts[0]);
        else if (row.parts.size() == 2)
            key = ServerDO::createKey(row.parts[0], row.parts[1]);
        else
            key = ServerDO::createKey(row.parts[0], row.parts[1], row.parts[2]);
        EXPECT_EQ(key, row.key);
    }
    EXPECT_EQ(application::dm::escape("~~"), "{TILDE}{TILDE}");
    EXPECT_EQ(ServerDO::unescape("{TILDE}x{TILDE"), "~x{TILDE");
}

TEST(ServerDOKeys, SplitKeyTrimsDropsEmptyPartsAndUnescapes)
{
    struct Row {
        std::string key;
        Parts parts;
    } const rows[] = {
        { "a{TILDE}b~c", { "a~b", "c" } },
        { "a~~b", { "a", "b" } },
        { " a \t~\r\nb\n", { "a", "b" } },
        { "", {} },
        { "~", {} },
        { " ~ ~ ", {} },
        { "x{TILDE}y", { "x~y" } },
        { "one~two~three", { "one", "two", "three" } },
        { "in side~ b c ", { "in side", "b c" } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(ServerDO::splitKey(row.key), row.parts);
    }
    // The empty second part is dropped, so part 1 is the third.
    EXPECT_EQ(ServerDO::partFromKey("a~~c", 1), "c");
    EXPECT_EQ(ServerDO::partFromKey(ServerDO::createKey("p~1", "q"), 0), "p~1");
}

// An object on a thread object, with the change notifications it sends counted.
struct ServerDOTest : ::testing::Test {
    struct Counter : hx::delegate::CallBack {
        void count() { ++changes; }
        int changes = 0;
    };
    ServerDOTest()
    {
        run([&] {
            note = new Note();
            note->changeSignal().connect(&counter, &Counter::count);
        });
    }
    ~ServerDOTest() override
    {
        run([&] {
            counter.disconnect_all();
            note = nullptr;
        });
    }
    // Runs the body, then the notification it posted; returns the notifications.
    int notified(std::function<void()> const& body)
    {
        run([&] { counter.changes = 0; });
        run(body);
        int changes = 0;
        run([&] { changes = counter.changes; });
        return changes;
    }
    void run(std::function<void()> const& body) { hx::test::runOn(thread, body); }

    hx::test::Worker thread { "server object" };
    Counter counter;
    SmartPtr<Note> note;
};

using Step = std::function<void(Note&)>;
void confirm(Note& note)
{
    note.clearTransactions(note.currentTransaction());
    note.markSent();
}

TEST_F(ServerDOTest, WritesAndErasesMoveTheTransactionAndThePendingSets)
{
    struct Row {
        char const* what;
        Step prepare;
        Step act;
        std::string state;
        bool notifies;
        bool pending;
    } const rows[] = {
        { "a write", [](Note&) {}, [](Note& n) { n.setKey("a", "1"); },
            "t=1 sent=0 changed=a erased= life= values=a:1 lifecycles=", true, true },
        { "the same value again", [](Note& n) { n.setKey("a", "1"); }, [](Note& n) { n.setKey("a", "1"); },
            "t=1 sent=0 changed=a erased= life= values=a:1 lifecycles=", false, true },
        { "a write of a key pending erase",
            [](Note& n) {
                n.setKey("a", "1");
                confirm(n);
                n.eraseKey("a");
            },
            [](Note& n) { n.setKey("a", "2"); }, "t=3 sent=1 changed=a erased= life= values=a:2 lifecycles=", true,
            true },
        { "an erase of a key pending write", [](Note& n) { n.setKey("a", "1"); }, [](Note& n) { n.eraseKey("a"); },
            "t=2 sent=0 changed= erased=a life= values= lifecycles=", true, true },
        { "an erase of a confirmed expiring key",
            [](Note& n) {
                n.setExpiringKey("a", "1");
                confirm(n);
            },
            [](Note& n) { n.eraseKey("a"); }, "t=3 sent=1 changed= erased=a life=a values= lifecycles=", true, true },
        { "an erase of a confirmed persistent key",
            [](Note& n) {
                n.setPersistantKey("a", "1");
                confirm(n);
            },
            [](Note& n) { n.eraseKey("a"); }, "t=2 sent=1 changed= erased=a life= values= lifecycles=", true, true },
        { "an expiring key turned persistent with its value",
            [](Note& n) {
                n.setExpiringKey("a", "1");
                confirm(n);
            },
            [](Note& n) { n.setPersistantKey("a", "1"); },
            "t=1 sent=1 changed= erased= life=a values=a:1 lifecycles=a:1", true, false },
        { "a new persistent key", [](Note&) {}, [](Note& n) { n.setPersistantKey("a", "1"); },
            "t=1 sent=0 changed=a erased= life= values=a:1 lifecycles=a:1", true, true },
        { "an erase of an unknown key", [](Note&) {}, [](Note& n) { n.eraseKey("x"); },
            "t=0 sent=0 changed= erased= life= values= lifecycles=", false, false },
        { "a confirmation of an older transaction",
            [](Note& n) {
                n.setKey("a", "1");
                n.markSent();
                n.setKey("b", "2");
            },
            [](Note& n) { n.clearTransactions(1); },
            "t=2 sent=1 changed=a,b erased= life= values=a:1,b:2 lifecycles=", false, true },
        { "a confirmation of the current transaction",
            [](Note& n) {
                n.setKey("a", "1");
                n.markSent();
            },
            [](Note& n) { n.clearTransactions(1); }, "t=1 sent=1 changed= erased= life= values=a:1 lifecycles=", false,
            false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        run([&] {
            note = new Note();
            note->changeSignal().connect(&counter, &Counter::count);
        });
        run([&] { row.prepare(*note); });
        EXPECT_EQ(notified([&] { row.act(*note); }) > 0, row.notifies);
        run([&] {
            EXPECT_EQ(note->state(), row.state);
            EXPECT_EQ(note->changesNotYetSent(), row.pending);
        });
    }
}

TEST_F(ServerDOTest, AThousandWritesInOneTaskNotifyOnce)
{
    EXPECT_EQ(notified([&] {
        for (int i = 0; i < 1000; ++i)
            note->setKey(std::string(1, 'k').append(std::to_string(i % 10)), std::to_string(i));
    }),
        1);
    run([&] { EXPECT_EQ(note->currentTransaction(), 1000u); });
}

TEST_F(ServerDOTest, AMergeKeepsPendingLocalChangesAndFollowsTheServerOtherwise)
{
    struct Row {
        char const* what;
        Step prepare;
        ServerDO::Values server;
        std::string state;
        bool notifies;
    } const rows[] = {
        { "a pending write the server lacks", [](Note& n) { n.setKey("a", "1"); }, { { "b", "2" } },
            "t=1 sent=0 changed=a erased= life= values=a:1,b:2 lifecycles=", true },
        { "a pending erase the server still has",
            [](Note& n) {
                n.setKey("a", "1");
                confirm(n);
                n.eraseKey("a");
            },
            { { "a", "5" } }, "t=2 sent=1 changed= erased=a life= values= lifecycles=", false },
        { "the same values",
            [](Note& n) {
                n.combine({ { "a", "1" } }, "1.0");
            },
            { { "a", "1" } }, "t=0 sent=0 changed= erased= life= values=a:1 lifecycles=", false },
        { "a confirmed key the server dropped, with its lifecycle",
            [](Note& n) {
                n.setExpiringKey("a", "1");
                confirm(n);
            },
            {}, "t=1 sent=1 changed= erased= life= values= lifecycles=", true },
        { "a server value over a confirmed one",
            [](Note& n) {
                n.setKey("a", "1");
                confirm(n);
            },
            { { "a", "9" } }, "t=1 sent=1 changed= erased= life= values=a:9 lifecycles=", true },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        run([&] {
            note = new Note();
            note->changeSignal().connect(&counter, &Counter::count);
        });
        run([&] { row.prepare(*note); });
        EXPECT_EQ(notified([&] { note->combine(row.server, "x"); }) > 0, row.notifies);
        run([&] { EXPECT_EQ(note->state(), row.state); });
    }
}

TEST_F(ServerDOTest, PendingAndExpiringKeysAreCollectedForAPush)
{
    run([&] {
        note->setPersistantKey("p", "1");
        note->setExpiringKey("e", "2");
        note->setKey("plain", "3");
        ServerDO::Values values { { "p", "kept" } };
        ServerDO::Keys erased;
        ServerDO::Keys life;
        note->appendPendingTransactions(values, erased, life);
        EXPECT_EQ(values, (ServerDO::Values { { "e", "2" }, { "p", "kept" }, { "plain", "3" } }));
        EXPECT_EQ(life, (ServerDO::Keys { "e" }));
        EXPECT_TRUE(erased.empty());
        ServerDO::Values expiring;
        ServerDO::Keys keys;
        note->appendExpiringKeyValues(expiring, keys);
        EXPECT_EQ(expiring, (ServerDO::Values { { "e", "2" } }));
        EXPECT_EQ(keys, (ServerDO::Keys { "e" }));
        EXPECT_EQ(note->getPersistantValues(), (ServerDO::Values { { "p", "1" }, { "plain", "3" } }));
    });
}

TEST_F(ServerDOTest, ADistributedObjectIsReferredToByItsAddress)
{
    run([&] {
        SmartPtr<Meter> copy(new Meter());
        copy->setForeignCopy(true);
        copy->setAddr("homeA/Meter~1");
        SmartPtr<Meter> other(new Meter());
        other->setForeignCopy(true);
        other->setAddr("homeB/Meter~2");
        note->setKey("plain", copy);
        note->setPersistantKey("kept", copy);
        note->setExpiringKey("gone", other);
        EXPECT_EQ(note->state(),
            "t=3 sent=0 changed=gone,kept,plain erased= life=gone "
            "values=gone:homeB/Meter~2,kept:homeA/Meter~1,plain:homeA/Meter~1 lifecycles=gone:0,kept:1");
        // The same object again is the same value: no new transaction.
        note->setKey("plain", copy);
        EXPECT_EQ(note->currentTransaction(), 3u);
    });
}

TEST_F(ServerDOTest, PatternsFindTheSmallestMatchingKey)
{
    run([&] {
        EXPECT_FALSE(note->has_w_pattern("AssignedComputer~*"));
        EXPECT_EQ(note->get_w_pattern("AssignedComputer~*"), "");
        note->setPersistantValues({ { ServerDO::createKey("AssignedComputer", "Computer~b"), "B" },
            { ServerDO::createKey("AssignedComputer", "Computer~a"), "A" }, { "AssignedComputers", "no" } });
        EXPECT_TRUE(note->has_w_pattern("AssignedComputer~*"));
        EXPECT_EQ(note->get_w_pattern("AssignedComputer~*"), "A");
        EXPECT_EQ(note->get_w_pattern("AssignedComputer?"), "no");
        EXPECT_EQ(note->get("absent"), "");
        EXPECT_EQ(note->get().size(), 3u);
    });
}

TEST_F(ServerDOTest, SyncStateNotifiesOnlyWhenItChanges)
{
    struct Row {
        uint32_t before;
        Step act;
        uint32_t after;
        bool notifies;
    } const rows[] = {
        { 0, [](Note& n) { n.addState(ServerDO::Subscribed | ServerDO::DataReceived); }, 3, true },
        { 3, [](Note& n) { n.addState(ServerDO::DataReceived); }, 3, false },
        { 3, [](Note& n) { n.removeState(ServerDO::Subscribed); }, 1, true },
        { 1, [](Note& n) { n.removeState(ServerDO::Subscribed); }, 1, false },
        { 1, [](Note& n) { n.setSyncState(1); }, 1, false },
        { 1, [](Note& n) { n.setSyncState(0); }, 0, true },
    };
    for (Row const& row : rows) {
        run([&] { note->setSyncState(row.before); });
        EXPECT_EQ(notified([&] { row.act(*note); }) > 0, row.notifies) << row.before;
        run([&] { EXPECT_EQ(note->syncState(), row.after); });
    }
}

} // namespace
