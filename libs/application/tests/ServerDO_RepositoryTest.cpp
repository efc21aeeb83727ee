#include "ServerObjects.h"

#include "hx_test/LogCapture.h"
#include "hx_test/RecordingServerCalls.h"
#include "hx_test/Workers.h"

#include "network/KeyValueService.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::ServerDO;
using application::service::ServerDO_Repository;
using application::test::Memo;
using application::test::Note;
using application::test::Snapshot;
using application::test::Ticket;
using hx::test::RecordingServerCalls;

// The entry as a subscription delivers it.
std::string entryText(std::map<std::string, std::string> const& entry)
{
    std::string text = "[[";
    char const* comma = "";
    for (auto const& [key, value] : entry) {
        text.append(comma).append("[\"").append(key).append("\",\"").append(value).append("\"]");
        comma = ",";
    }
    return text + "]]";
}

std::map<std::string, std::string> const cNote { { "$type", "Note" }, { "$version", "2.1" } };

std::map<std::string, std::string> with(
    std::map<std::string, std::string> entry, std::string const& key, std::string const& value)
{
    entry[key] = value;
    return entry;
}

// The repository over the registry's store, whose server calls the test answers; all on one
// thread object, as on the domain model's thread.
struct ServerDO_RepositoryTest : ::testing::Test {
    ServerDO_RepositoryTest()
    {
        run([&] {
            server = new RecordingServerCalls();
            services = std::make_unique<service::ServiceRepository>();
            services->registerType("RpcService", server.get());
            services->registerType<service::KeyValueService>();
            repo = std::make_unique<ServerDO_Repository>(nullptr, services.get());
            repo->creator().registerType<Note>();
            repo->creator().registerType<Memo>();
            repo->creator().registerType<Snapshot>();
            repo->creator().registerType<Ticket>();
        });
    }
    ~ServerDO_RepositoryTest() override
    {
        run([&] {
            repo.reset();
            services.reset();
            server = nullptr;
        });
    }
    // Runs the body, then whatever it posted and the tasks those posted, until the queue is empty.
    void run(std::function<void()> const& body)
    {
        hx::test::runOn(thread, body);
        for (size_t queued = 1; queued > 0;)
            hx::test::runOn(thread, [&] { queued = thread.GetFuncQueueSize(); });
    }
    ServerDO_Repository::Found found(std::string const& tag)
    {
        return [this, tag](SmartPtr<DomainObject> const& object) {
            outcomes.push_back(tag + " " + object->getIdentity());
            objects.push_back(object);
        };
    }
    ServerDO_Repository::Failed failed(std::string const& tag)
    {
        return [this, tag](hx::ErrorID error) { outcomes.push_back(tag + " error " + std::to_string(error)); };
    }
    // Delivers an entry to the last subscription of the key.
    void deliver(std::map<std::string, std::string> const& entry, std::string const& method = "kvs::subscribe")
    {
        run([&] { server->last(method)->onResult(entryText(entry)); });
    }
    std::vector<std::string> sentSince(size_t from)
    {
        std::vector<std::string> all;
        run([&] { all = server->sent(); });
        return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
    }
    size_t sentCount()
    {
        size_t count = 0;
        run([&] { count = server->calls.size(); });
        return count;
    }
    SmartPtr<Note> note(size_t n = 0) { return hx::smart_ptr::static_pointer_cast<Note>(objects.at(n)); }

    hx::test::Worker thread { "domain model" };
    SmartPtr<RecordingServerCalls> server;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<ServerDO_Repository> repo;
    std::vector<std::string> outcomes;
    std::vector<SmartPtr<DomainObject>> objects;
};

TEST_F(ServerDO_RepositoryTest, CreateWritesTypeAndVersionAndTheObjectComesFromTheFirstData)
{
    std::vector<std::string> configured;
    run([&] {
        repo->create(
            Identity("Note~1"), "",
            [&](SmartPtr<ServerDO> const& object) {
                configured.push_back(object->getIdentity() + " " + std::to_string(object->isCreationDone()));
                object->setKey("title", "hello");
            },
            found("create"), failed("create"));
        server->calls[0].onResult("[]");
    });
    EXPECT_EQ(server->sent(),
        (std::vector<std::string> {
            R"(kvs::combine_and_rm_w_lockCode ["Note~1","",[["$type","Note"],["$version","2.1"]],[]])",
            R"(kvs::subscribe ["Note~1"])" }));
    EXPECT_TRUE(outcomes.empty()) << "a creation reply alone makes no object";
    deliver(with(with(with(cNote, "$other", "hidden"), "a", "1"), "k$", "kept"));
    EXPECT_EQ(configured, (std::vector<std::string> { "Note~1 0" }));
    ASSERT_EQ(outcomes, (std::vector<std::string> { "create Note~1" }));
    run([&] {
        EXPECT_EQ(note()->syncState(), 3u);
        EXPECT_TRUE(note()->isCreationDone());
        EXPECT_EQ(note()->get(), (ServerDO::Keys { "a", "k$", "title" }));
    });
    // The configuration's write goes out with the first push, plainly without lock code.
    EXPECT_EQ(sentSince(2), (std::vector<std::string> { R"(kvs::combine ["Note~1",[["title","hello"]]])" }));
}

TEST_F(ServerDO_RepositoryTest, TypedCreationSetsTheValuesUpInTheirOrderBeforeTheAnswer)
{
    std::vector<std::string> seen;
    auto const seeTicket = [&](SmartPtr<DomainObject> const& object) {
        Ticket const& ticket = static_cast<Ticket const&>(*object);
        seen.push_back(ticket.getIdentity() + ": " + ticket.setUps + ticket.get("number") + " " + ticket.get("title"));
    };
    run([&] {
        repo->create<Ticket>(
            "t1", "code", ServerDO_Repository::setUp<Ticket>(std::string("hello"), 7), seeTicket, failed("t1"));
        repo->create<Ticket>("t2", "", seeTicket, failed("t2"));
    });
    deliver({ { "$type", "Ticket" }, { "$version", "1.0" }, { "number", "1" } }, "kvs::subscribe_w_lockCode");
    deliver({ { "$type", "Ticket" }, { "$version", "1.0" } });
    EXPECT_EQ(seen, (std::vector<std::string> { "Ticket~t1: title number 7 hello", "Ticket~t2:  " }));
    // A cached object is answered as it is: the set-up of a later creation never runs.
    run([&] { repo->create<Ticket>("t1", "code", ServerDO_Repository::setUp<Ticket>(9), seeTicket, failed("again")); });
    EXPECT_EQ(seen.back(), "Ticket~t1: title number 7 hello");
    EXPECT_TRUE(outcomes.empty());
    std::vector<std::string> const sent = sentSince(0);
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                  R"(kvs::combine_and_rm_w_lockCode ["Ticket~t1","code",[["number","7"],["title","hello"]],[]])"),
        sent.end());
}

TEST_F(ServerDO_RepositoryTest, ALockCodeGuardsTheSubscriptionAndEveryPush)
{
    run([&] { repo->create(Identity("Note~2"), "code", found("create"), failed("create")); });
    deliver(cNote, "kvs::subscribe_w_lockCode");
    ASSERT_EQ(outcomes, (std::vector<std::string> { "create Note~2" }));
    run([&] { note()->setKey("a", "1"); });
    EXPECT_EQ(sentSince(0),
        (std::vector<std::string> {
            R"(kvs::combine_and_rm_w_lockCode ["Note~2","code",[["$type","Note"],["$version","2.1"]],[]])",
            R"(kvs::subscribe_w_lockCode ["Note~2","code"])",
            R"(kvs::combine_and_rm_w_lockCode ["Note~2","code",[["a","1"]],[]])" }));
}

// The entry's "$type" and "$version" decide whether an object is made at all.
TEST_F(ServerDO_RepositoryTest, AnEntryThatDoesNotNameItsKeysTypeMakesNoObject)
{
    struct Row {
        char const* key;
        std::map<std::string, std::string> entry;
        hx::ErrorID error;
        char const* logged;
    } const rows[] = {
        { "Note~w1", { { "$type", "Memo" }, { "$version", "1.0" } }, hx::sl_WrongType, "names the type \"Memo\"" },
        { "Note~w2", { { "$version", "1.0" } }, hx::sl_WrongType, "names the type \"\"" },
        { "Ghost~w3", { { "$type", "Ghost" }, { "$version", "1.0" } }, hx::sl_UnknownType, nullptr },
        { "Note~w4", { { "$type", "Note" }, { "$version", "two" } }, hx::sl_DataContentError, "the version \"two\"" },
        { "Note~w5", { { "$type", "Note" } }, hx::sl_DataContentError, "the version \"\"" },
    };
    hx::test::LogCapture capture;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.key);
        outcomes.clear();
        run([&] { repo->find(Identity(row.key), found("find"), failed("find")); });
        std::string const log = hx::test::LogCapture::loggedBy([&] { deliver(row.entry); });
        EXPECT_EQ(outcomes, (std::vector<std::string> { "find error " + std::to_string(row.error) }));
        run([&] { EXPECT_FALSE(repo->observerWithinCache(Identity(row.key))); });
        if (row.logged) {
            EXPECT_EQ(log.find("store entry "), log.rfind("store entry ")) << "logged once: " << log;
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(ServerDO_RepositoryTest, AfterAWrongTypeTheNextGoodDataAnswersTheCallersThenWaiting)
{
    run([&] { repo->create(Identity("Note~3"), "", found("first"), failed("first")); });
    deliver({ { "$type", "Memo" }, { "$version", "1.0" } });
    EXPECT_EQ(outcomes, (std::vector<std::string> { "first error 100131" }));
    run([&] { repo->create(Identity("Note~3"), "", found("second"), failed("second")); });
    // The subscription stayed open: no second one.
    EXPECT_EQ(sentSince(0).size(), 3u);
    deliver(cNote);
    EXPECT_EQ(outcomes, (std::vector<std::string> { "first error 100131", "second Note~3" }));
}

TEST_F(ServerDO_RepositoryTest, TwoFindsShareOneSubscriptionAndFindCallersComeFirst)
{
    run([&] {
        repo->create(Identity("Note~4"), "", found("create"), failed("create"));
        repo->find(Identity("Note~4"), found("find a"), failed("find a"));
        repo->find(Identity("Note~4"), found("find b"), failed("find b"));
    });
    deliver(cNote);
    EXPECT_EQ(outcomes, (std::vector<std::string> { "find a Note~4", "find b Note~4", "create Note~4" }));
    size_t const subscriptions = std::count_if(server->calls.begin(), server->calls.end(),
        [](RecordingServerCalls::Call const& call) { return call.method == "kvs::subscribe"; });
    EXPECT_EQ(subscriptions, 1u);
    // Cached: answered (posted) without a server call and without configuring.
    size_t const before = sentCount();
    bool configured = false;
    run([&] {
        repo->create(
            Identity("Note~4"), "other code", [&](SmartPtr<ServerDO> const&) { configured = true; }, found("again"),
            failed("again"));
        repo->find_w_lockCode(Identity("Note~4"), "wrong", found("cached"), failed("cached"));
        EXPECT_EQ(outcomes.size(), 3u) << "never inside the call";
    });
    EXPECT_EQ(sentCount(), before);
    EXPECT_FALSE(configured);
    EXPECT_EQ(outcomes.back(), "cached Note~4");
}

TEST_F(ServerDO_RepositoryTest, AFailedFindLeavesTheCacheAndTheNextFindSubscribesAgain)
{
    run([&] {
        repo->find(Identity(""), found("empty"), failed("empty"));
        EXPECT_TRUE(outcomes.empty());
        repo->find_w_lockCode(Identity("Note~5"), "bad", found("find"), failed("find"));
    });
    EXPECT_EQ(outcomes, (std::vector<std::string> { "empty error 100526" }));
    EXPECT_EQ(sentSince(0), (std::vector<std::string> { R"(kvs::subscribe_w_lockCode ["Note~5","bad"])" }));
    run([&] { server->calls[0].onFailure(hx::dl_WrongLockCode); });
    EXPECT_EQ(outcomes.back(), "find error 100418");
    run([&] {
        EXPECT_FALSE(repo->observerWithinCache(Identity("Note~5")));
        repo->find(Identity("Note~5"), found("find"), failed("find"));
    });
    deliver(cNote);
    EXPECT_EQ(outcomes.back(), "find Note~5");
}

TEST_F(ServerDO_RepositoryTest, AnObjectThatReadsOnceUnsubscribesAfterEachDelivery)
{
    run([&] { repo->find(Identity("Snapshot~1"), found("find"), failed("find")); });
    deliver({ { "$type", "Snapshot" }, { "$version", "1.0" }, { "a", "1" } });
    EXPECT_EQ(outcomes, (std::vector<std::string> { "find Snapshot~1" }));
    EXPECT_EQ(sentSince(1), (std::vector<std::string> { R"(kvs::unsubscribe ["Snapshot~1"])" }));
    // A failed unsubscription drops the subscription: the next connection change subscribes again.
    run([&] { server->last("kvs::unsubscribe")->onFailure(hx::sl_ConnectionClosed); });
    run([&] {
        EXPECT_EQ(objects[0]->getIdentity(), "Snapshot~1");
        server->setConnected(false);
        server->setConnected(true);
    });
    EXPECT_EQ(sentSince(2), (std::vector<std::string> { R"(kvs::subscribe ["Snapshot~1"])" }));
}

TEST_F(ServerDO_RepositoryTest, AFailedCreationFailsTheWaitingCallersAndKeepsTheObserver)
{
    run([&] {
        repo->create(Identity("Note~7"), "code", found("create"), failed("create"));
        server->calls[0].onFailure(hx::dl_WrongLockCode);
    });
    EXPECT_EQ(outcomes, (std::vector<std::string> { "create error 100418" }));
    run([&] { EXPECT_TRUE(repo->observerWithinCache(Identity("Note~7"))); });
    // The subscription sent with the creation still makes the object for the next caller.
    run([&] { repo->create(Identity("Note~7"), "code", found("again"), failed("again")); });
    deliver(cNote, "kvs::subscribe_w_lockCode");
    EXPECT_EQ(outcomes.back(), "again Note~7");
}

TEST_F(ServerDO_RepositoryTest, WithoutConnectionNothingIsSentAndTheCallersFail)
{
    run([&] {
        server->setConnected(false);
        repo->create(Identity("Note~6"), "", found("create"), failed("create"));
    });
    EXPECT_EQ(outcomes, (std::vector<std::string> { "create error 100200" }));
    EXPECT_TRUE(server->calls.empty());
}

// Creates Note~p and returns the number of calls sent so far.
struct PushTest : ServerDO_RepositoryTest {
    size_t live()
    {
        run([&] { repo->find(Identity("Note~p"), found("find"), failed("find")); });
        deliver(cNote);
        EXPECT_EQ(outcomes, (std::vector<std::string> { "find Note~p" }));
        return sentCount();
    }
};

TEST_F(PushTest, AChangeDuringAPushStaysPendingAndGoesWithTheNext)
{
    size_t const start = live();
    run([&] { note()->setKey("a", "1"); });
    RecordingServerCalls::Call first = server->calls.back();
    run([&] { note()->setKey("b", "2"); });
    run([&] { first.onResult("[]"); });
    run([&] {
        EXPECT_TRUE(note()->state().find("changed=a,b") != std::string::npos) << note()->state();
        note()->setKey("c", "3");
    });
    EXPECT_EQ(sentSince(start),
        (std::vector<std::string> { R"(kvs::combine ["Note~p",[["a","1"]]])",
            R"(kvs::combine ["Note~p",[["a","1"],["b","2"]]])",
            R"(kvs::combine ["Note~p",[["a","1"],["b","2"],["c","3"]]])" }));
    run([&] { server->calls.back().onResult("[]"); });
    run([&] { EXPECT_NE(note()->state().find("changed= "), std::string::npos) << note()->state(); });
}

TEST_F(PushTest, AFailedPushWaitsForTheNextChangeAndAnOfflinePushSendsNothing)
{
    size_t const start = live();
    run([&] { note()->setKey("a", "1"); });
    run([&] { server->calls.back().onFailure(hx::sl_ConnectionClosed); });
    EXPECT_EQ(sentCount(), start + 1) << "no retry of its own";
    run([&] {
        EXPECT_TRUE(note()->changesNotYetSent());
        server->connected = false;
        note()->setKey("b", "2");
    });
    EXPECT_EQ(sentCount(), start + 1);
    run([&] {
        EXPECT_TRUE(note()->changesNotYetSent());
        server->connected = true;
        note()->eraseKey("b");
    });
    // Erased keys go through the lock-code call, also without a lock code.
    EXPECT_EQ(sentSince(start + 1),
        (std::vector<std::string> { R"(kvs::combine_and_rm_w_lockCode ["Note~p","",[["a","1"]],["b"]])" }));
}

TEST_F(PushTest, AConnectionChangeWritesExpiringKeysAgainAndResubscribes)
{
    size_t const start = live();
    run([&] {
        note()->setExpiringKey("e", "1");
        note()->setPersistantKey("p", "2");
    });
    run([&] {
        for (size_t i = start; i < server->calls.size(); ++i)
            server->calls[i].onResult("[]");
        server->last("kvs::subscribe")->onFailure(hx::sl_ConnectionClosed);
    });
    run([&] { EXPECT_EQ(note()->syncState(), 1u); });
    size_t const beforeChange = sentCount();
    run([&] {
        server->setConnected(false);
        server->setConnected(true);
    });
    EXPECT_EQ(sentSince(start),
        (std::vector<std::string> { R"(kvs::combine_and_rm_after_logoff ["Note~p","",[],["e"]])",
            R"(kvs::combine ["Note~p",[["e","1"],["p","2"]]])",
            R"(kvs::combine_and_rm_after_logoff ["Note~p","",[],["e"]])", R"(kvs::combine ["Note~p",[["e","1"]]])",
            R"(kvs::subscribe ["Note~p"])" }));
    EXPECT_EQ(beforeChange, start + 2);
    // Erasing the last expiring key registers the (empty) list again.
    deliver(with(cNote, "e", "1"));
    size_t const beforeErase = sentCount();
    run([&] { note()->eraseKey("e"); });
    EXPECT_EQ(sentSince(beforeErase),
        (std::vector<std::string> { R"(kvs::combine_and_rm_after_logoff ["Note~p","",[],[]])",
            R"(kvs::combine_and_rm_w_lockCode ["Note~p","",[],["e"]])" }));
}

TEST_F(PushTest, AThousandWritesInOneTaskSendOnePush)
{
    size_t const start = live();
    run([&] {
        for (int i = 0; i < 1000; ++i)
            note()->setKey(std::string(1, 'k').append(std::to_string(i % 7)), std::to_string(i));
    });
    std::vector<std::string> const sent = sentSince(start);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("kvs::combine [", 0), 0u);
    EXPECT_NE(sent[0].find(R"(["k5","999"])"), std::string::npos);
}

TEST_F(PushTest, AnEntryRemovedOnTheServerStopsPushesForGood)
{
    size_t const start = live();
    run([&] { server->last("kvs::subscribe")->onFailure(hx::dl_KeyRemoved); });
    run([&] {
        EXPECT_EQ(note()->syncState(), 0u);
        note()->setKey("a", "1");
    });
    EXPECT_EQ(sentCount(), start);
    // Stale: the next find makes a new observer; the old one answers resubscriptions with 100417.
    SmartPtr<application::service::ObserveServerObj> old;
    run([&] {
        old = repo->findObserver(Identity("Note~p"));
        old->awaitFindResult(found("old"), failed("old"));
        old->resubscribeServerObjChanges();
        repo->find(Identity("Note~p"), found("new"), failed("new"));
        EXPECT_NE(repo->findObserver(Identity("Note~p")).get(), old.get());
    });
    EXPECT_EQ(outcomes.back(), "old error 100417");
    EXPECT_EQ(sentSince(start), (std::vector<std::string> { R"(kvs::subscribe ["Note~p"])" }));
    run([&] { old = nullptr; });
}

TEST_F(PushTest, RemoveClearsTheBitsBeforeTheStoreIsAsked)
{
    size_t const start = live();
    std::vector<uint32_t> statesAtRemove;
    run([&] {
        repo->remove(
            { Identity("Note~p"), Identity("Note~none") }, [&] { outcomes.push_back("removed"); }, failed("remove"));
        statesAtRemove.push_back(note()->syncState());
        server->calls.back().onResult("[]");
        note()->setKey("a", "1");
    });
    EXPECT_EQ(statesAtRemove, (std::vector<uint32_t> { 0u }));
    EXPECT_EQ(sentSince(start), (std::vector<std::string> { R"(kvs::remove [["Note~p","Note~none"]])" }));
    EXPECT_EQ(outcomes.back(), "removed");
    run([&] { repo->create(Identity("Note~p"), "", found("create"), failed("create")); });
    EXPECT_EQ(sentSince(start + 1).size(), 2u) << "a new observer writes and subscribes";
}

TEST_F(ServerDO_RepositoryTest, ABatchFindListsWhatWasFoundOnceInAnswerOrder)
{
    run([&] { repo->find(Identity("Note~c"), found("find"), failed("find")); });
    deliver(cNote);
    std::vector<std::vector<std::string>> lists;
    auto done = [&](SmartPtr<ServerDO_Repository::ObjectList> const& list) {
        std::vector<std::string> names;
        for (auto const& object : *list)
            names.push_back(object->getIdentity());
        lists.push_back(names);
    };
    run([&] {
        repo->find(ServerDO_Repository::Identities {}, done);
        repo->find(ServerDO_Repository::Identities { Identity("Note~z"), Identity("Note~c"), Identity("Note~y"),
                       Identity("Note~z"), Identity("Note~x") },
            done);
    });
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0].empty());
    auto answer = [&](std::string const& key, bool ok) {
        run([&] {
            // A copy: an answer may send further calls.
            std::vector<RecordingServerCalls::Call> const calls = server->calls;
            for (auto const& call : calls)
                if (call.params == "[\"" + key + "\"]") {
                    if (ok)
                        call.onResult(entryText(cNote));
                    else
                        call.onFailure(hx::dl_KeyRemoved);
                }
        });
    };
    answer("Note~z", true);
    answer("Note~x", false);
    EXPECT_EQ(lists.size(), 1u);
    answer("Note~y", true);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1], (std::vector<std::string> { "Note~c", "Note~z", "Note~y" }));
}

TEST_F(ServerDO_RepositoryTest, ShutdownTellsEveryObserverEverMadeNewestFirst)
{
    // A Note that records its shutdown in order.
    static std::vector<std::string> shutdowns;
    struct Told : Note {
        void onShutdownBegin() override
        {
            shutdowns.push_back(getIdentity());
            Note::onShutdownBegin();
        }
    };
    shutdowns.clear();
    run([&] {
        repo->creator().registerType(SmartPtr<application::service::DomainObjectCreator::CreatorBase>(
            new application::service::DomainObjectCreator::Creator<Told>()));
        repo->find(Identity("Note~1"), found("find"), failed("find"));
    });
    deliver(cNote);
    run([&] { repo->remove_local({ Identity("Note~1") }); });
    run([&] { repo->find(Identity("Note~1"), found("find"), failed("find")); });
    deliver(cNote);
    run([&] { repo->find(Identity("Note~2"), found("find"), failed("find")); });
    deliver(cNote);
    run([&] { repo->shutDownCache(); });
    EXPECT_EQ(shutdowns, (std::vector<std::string> { "Note~2", "Note~1", "Note~1" }));
    run([&] { EXPECT_NE(objects[0].get(), objects[1].get()); });
}

TEST_F(PushTest, AChangeWithAVersionThatDoesNotReadLeavesTheObject)
{
    live();
    deliver(with(cNote, "a", "1"));
    hx::test::LogCapture capture;
    std::string const log
        = hx::test::LogCapture::loggedBy([&] { deliver(with(with(cNote, "a", "2"), "$version", "")); });
    run([&] { EXPECT_EQ(note()->get("a"), "1"); });
    EXPECT_NE(log.find("change ignored"), std::string::npos) << log;
}

} // namespace
