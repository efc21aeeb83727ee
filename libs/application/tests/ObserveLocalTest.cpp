/*
 * Checks, call by call, what an ObserveLocal observer makes the key-value store send to the server
 * when its object, the connection or the home changes. The fixture builds the fake server, the
 * store, a published note and the observer on one worker, and test bodies enter that thread
 * through on(). Changes made in a body may be handled in later tasks, so most tests let settle()
 * run the queue before sent() turns the recorded calls into comparable lines. The fake keeps each
 * call open until a test answers it by hand through onResult or onFailure.
 */
#include "FakeRpcService.h"

#include "hx_test/Workers.h"

#include "domainmodel/DistributedDO.h"
#include "network/KeyValueService.h"
#include "presentation/JsonMessage.h"
#include "service/ObserveLocal.h"
#include "service/ServiceRepository.h"
#include "service/StoreEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using application::service::ObserveLocal;
using application::test::FakeRpcService;
using Lines = std::vector<std::string>;

// A published value: one string, written as the complex type "Note".
class PublishedNote : public application::dm::DistributedDO {
public:
    // Type and version come back in the "$type" and "$version" pairs that fullEntry() spells out,
    // so a change here has to be made there too.
    std::string getType() const override { return "Note"; }
    std::string getVersion() const override { return "1.3"; }
    using DistributedDO::getVersion;
    void serialize(sl::Message& message) const override
    {
        // The record needs a name: a temporary would end with this statement, before the string is
        // written. Text "a" comes out as [["a"]].
        sl::Message::WriteComplexType record(message, "Note");
        message.WriteString(text);
    }
    // Notifies even when the text stays the same. Tests rely on this to show that it is the
    // observer, not the note, that holds back an unchanged text.
    void setText(std::string const& value)
    {
        text = value;
        notifyChange();
    }
    std::string text = "a";
};

// The server's key-value calls go to the fake, which the test answers; the observer publishes
// "Note~1" at "homeA". Everything runs on the worker.
struct ObserveLocalTest : testing::Test {
    // Leaves the observer unattached: each test calls addToStore() itself, after setting the
    // connection or sync state it needs.
    ObserveLocalTest()
    {
        on([&] {
            rpc = new FakeRpcService("homeA");
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(FakeRpcService::cServiceName, rpc);
            services->registerType<service::KeyValueService>();
            store = services->instance<service::KeyValueService>();
            note = new PublishedNote();
            note->setIdentity("Note~1");
            note->setSyncState(DistributedDO_Base::cInSync);
            observer = new ObserveLocal(note.get());
        });
    }
    // Releases everything on the worker, where it was made; otherwise the members would go on the
    // thread that destroys the fixture. The observer goes before the note and store it works with,
    // and the fake is let go after the services that use it.
    ~ObserveLocalTest() override
    {
        on([&] {
            observer = nullptr;
            note = nullptr;
            store = nullptr;
            services.reset();
            rpc = nullptr;
        });
    }
    // Bodies capture locals by reference and their results are read right afterwards, so callers
    // depend on the body having ended when this returns.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs the queue through the longest chain a test starts: a connection change, the store's
    // change, the observer's slot and the answer it posts.
    void settle()
    {
        // Each empty task queues behind the work already posted, so one hop covers one link of the
        // chain. A longer chain needs a higher count, or the checks that nothing was sent would
        // pass too early.
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }
    // Server method and params of every call, in order.
    Lines sent()
    {
        // The list is read on the worker because that is where calls are recorded. Going there
        // also queues behind work already posted, so sent() itself acts as one hop.
        Lines lines;
        on([&] {
            for (FakeRpcService::Call const& call : rpc->calls)
                lines.push_back(call.addr + " " + call.params);
        });
        return lines;
    }
    // The value is JSON text inside a JSON string, hence the doubled escaping: text a is sent as
    // "[[\"a\"]]".
    std::string fullEntry(std::string const& home, std::string const& text)
    {
        return "server/kvs::combine_and_expire [\"" + home
            + "/Note~1\",[[\"$home\",\"HOME_ONLINE\"],[\"$type\",\"Note\"],[\"$value\",\"[[\\\"" + text
            + "\\\"]]\"],[\"$version\",\"1.3\"]],259200]";
    }
    // Only "$home" is to change at logoff; type, value and version are not part of this call.
    std::string logoff(std::string const& home)
    {
        return "server/kvs::combine_and_rm_after_logoff [\"" + home
            + "/Note~1\",\"\",[[\"$home\",\"HOME_OFFLINE\"]],[]]";
    }
    // A change names the "$value" pair alone. The key is fixed to homeA because the test that
    // moves the home expects a full entry instead.
    std::string update(std::string const& text)
    {
        return "server/kvs::combine [\"homeA/Note~1\",[[\"$value\",\"[[\\\"" + text + "\\\"]]\"]]]";
    }

    // Declared first and so destroyed last: the fixture's destructor still runs a body on it.
    hx::test::Worker worker;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<service::KeyValueService> store;
    SmartPtr<PublishedNote> note;
    SmartPtr<ObserveLocal> observer;
};

TEST_F(ObserveLocalTest, AFullWriteSendsTheLogoffBehaviourThenTheEntry)
{
    // No settle() here: both calls have to be out by the time sent() gets its turn on the worker.
    on([&] { observer->addToStore(store); });
    EXPECT_EQ(sent(), (Lines { logoff("homeA"), fullEntry("homeA", "a") }));
    on([&] {
        // The four pairs are "$home", "$type", "$value" and "$version", the same as in
        // fullEntry().
        EXPECT_EQ(observer->serverStateCopy().size(), 4u);
        EXPECT_EQ(observer->serverStateCopy().at(application::service::cValue), note->asJsonString());
    });
}

TEST_F(ObserveLocalTest, NothingIsWrittenUntilTheServiceWorks)
{
    on([&] {
        rpc->connected = false;
        observer->addToStore(store);
        // Changed while disconnected: the later write must carry "b" at once, not "a" followed by
        // an update.
        note->setText("b");
    });
    settle();
    EXPECT_TRUE(sent().empty());
    on([&] {
        rpc->connected = true;
        // Setting the flag tells nobody; the notification is what makes the listeners look at the
        // connection again.
        rpc->notifyChange();
    });
    settle();
    EXPECT_EQ(sent(), (Lines { logoff("homeA"), fullEntry("homeA", "b") })) << "the current text, in full";
}

TEST_F(ObserveLocalTest, OnlyAChangedTextIsSentAndOnlyAsValue)
{
    on([&] { observer->addToStore(store); });
    settle();
    on([&] {
        // Drops the two calls of the first write, so that sent() shows only what the change
        // causes. They are never answered here, and an open answer must not hold back the update
        // to "d".
        rpc->calls.clear();
        note->setText("a");
    });
    settle();
    EXPECT_TRUE(sent().empty()) << "the text did not change";
    on([&] {
        note->setText("b");
        note->setText("c");
        note->setText("d");
    });
    settle();
    EXPECT_EQ(sent(), Lines { update("d") }) << "a burst in one task sends once";
}

TEST_F(ObserveLocalTest, AFailedAnswerLetsTheNextChangeThroughWhateverItsText)
{
    on([&] { observer->addToStore(store); });
    settle();
    on([&] {
        // Call 0 is the logoff behaviour, call 1 the full entry. Once the entry has failed, "a" no
        // longer counts as written, so setting the same "a" is sent, whereas the test before
        // expects silence. The answer must come before clear(), which drops the call.
        rpc->calls[1].onFailure(hx::sl_NotConnectedToServer);
        rpc->calls.clear();
        note->setText("a");
    });
    settle();
    EXPECT_EQ(sent(), Lines { update("a") });
}

TEST_F(ObserveLocalTest, SuccessfulAnswersSetTheValueBit)
{
    on([&] {
        // The state starts without the value bit, so that the answer's effect shows.
        note->setSyncState(DistributedDO_Base::cOwnerOnline | DistributedDO_Base::cFollowed);
        observer->addToStore(store);
        rpc->calls[0].onResult("[]");
        EXPECT_EQ(note->syncState(), uint32_t(DistributedDO_Base::cInSync));
        note->setSyncState(DistributedDO_Base::cFollowed);
        rpc->calls[1].onResult("[]");
        // 5 is cFollowed with the value bit added. The owner-online bit stays off, so an answer
        // adds its bit to the state and does not assign cInSync.
        EXPECT_EQ(note->syncState(), 5u);
    });
}

TEST_F(ObserveLocalTest, TheKeyFollowsTheCurrentHome)
{
    on([&] { observer->addToStore(store); });
    settle();
    on([&] {
        rpc->calls.clear();
        // The home is part of the key, so a new name means a new entry: logoff behaviour and all
        // pairs again, although the text is still "a". No call for the old key is expected.
        rpc->homeName = "homeA_2";
        rpc->notifyChange();
    });
    settle();
    EXPECT_EQ(sent(), (Lines { logoff("homeA_2"), fullEntry("homeA_2", "a") }));
}

TEST_F(ObserveLocalTest, RemovalReportsTheStoresAnswerAndEndsAllWriting)
{
    struct Row {
        char const* what;
        bool succeeds;
        std::string outcome;
    };
    Row const rows[] = { { "store removes", true, "done" },
        { "store refuses", false, "failed " + std::to_string(int(hx::dl_KeyRemoved)) } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        Lines outcomes;
        on([&] {
            // Each row needs a new observer, since a removed one stops writing for good. The sync
            // state is restored as well because the row before lowered it.
            observer = new ObserveLocal(note.get());
            note->setSyncState(DistributedDO_Base::cInSync);
            observer->addToStore(store);
            rpc->calls.clear();
            observer->removeFromStore([&] { outcomes.push_back("done"); },
                [&](hx::ErrorID error) { outcomes.push_back("failed " + std::to_string(int(error))); });
            // The value bit goes at once, 6 being what is left of cInSync, while the outcome waits
            // for the store's answer.
            EXPECT_EQ(note->syncState(), 6u);
            EXPECT_TRUE(outcomes.empty()) << "reported before the store answered";
        });
        settle();
        EXPECT_EQ(sent(), Lines { "server/kvs::remove [[\"homeA/Note~1\"]]" });
        on([&] {
            EXPECT_TRUE(outcomes.empty());
            if (row.succeeds)
                rpc->calls[0].onResult("[]");
            else
                rpc->calls[0].onFailure(hx::dl_KeyRemoved);
            EXPECT_EQ(outcomes, Lines { row.outcome });
            rpc->calls.clear();
            // Tries every trigger used in these tests, then both direct calls. The text really
            // grows, "a" to "ax" and in the second row to "axx", so silence can't come from an
            // unchanged text. It must hold after a refused removal too.
            note->setText(note->text + "x");
            rpc->notifyChange();
            observer->tryAddToStore();
            observer->tryUpdateAtStore();
        });
        settle();
        EXPECT_TRUE(sent().empty()) << "a removed entry is written again";
    }
}

} // namespace
