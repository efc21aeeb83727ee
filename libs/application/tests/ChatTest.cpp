/*
 * Drives a chat and the two server objects it is joined from, a record with a key per posting and
 * an object holding the latest posting, on a worker thread. Postings come in two ways: through the
 * chat's own calls, stamped from the server time of a fake RPC service, and through combine(),
 * which plays a state arriving from the server. The chat merges both into one record ordered by
 * time and author and reports growth in a later task. So a test acts in one task, lets the queue
 * run with settle() and checks in another.
 */
#include "FakeRpcService.h"

#include "delegate/CallBack.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "hx_test/Workers.h"
#include "policies/CallPolicy.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using application::test::FakeRpcService;

namespace {

// 2014-03-05T09:07:02.005Z
DateTime chatTestTime(int64_t ms)
{
    // The second argument is milliseconds, so an offset of 0 reads 02.005 and one of 500 reads
    // 02.505. A negative offset works as well: -200 gives 01.805, used for a posting older than
    // the others.
    DateTime time(1394010422, 5);
    time.addMs(ms);
    return time;
}

// The tokens and the user identity are fixed, so two postings made with the same author, offset
// and text compare equal, which the echo tests rely on.
SmartPtr<Posting> chatTestPosting(std::string const& author, int64_t ms, std::string const& text = "hi")
{
    return SmartPtr<Posting>(new Posting(author, CHAT, chatTestTime(ms), { "-1" }, "UserIdentity~u", text));
}

// Counts the chat's change notifications. Growth within one task is reported once, so the count
// follows the bursts a test causes, not the number of postings.
struct ChatTestChanges : hx::delegate::CallBack, hx::SingleThreadPolicy {
    // Ends the connections before the counter goes, since a notifier still connected would call
    // onChange on a destroyed object.
    ~ChatTestChanges() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

// One chat "Chat~c" over its two server objects, made as the chat factory joins them, on a worker
// that stands for the domain model's thread; the RPC service tells the server time the test sets.
struct ChatTest : testing::Test {
    ChatTest()
    {
        on([&] {
            // The facade is given a plain pointer to the services, so they are made before it and
            // released after it.
            services = std::make_unique<::service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            // The chat's postings take their time from here. The clock stands still at offset 0,
            // so two postings in a row meet the same server millisecond.
            rpc->serverTime = chatTestTime(0);
            services->registerType(FakeRpcService::cServiceName, rpc);
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            // Registered before the chat is created by name below, so that the local repository
            // can make an object of this type.
            facade->localRepo()->creator().registerType<ChatImpl>();
            rows = new ChatRecordOnServer();
            rows->setIdentity("ChatRecordOnServer~c");
            current = new CurrentPosting();
            current->setIdentity("CurrentPosting~c");
            chat = facade->createLocal_w_Name<ChatImpl>("Chat~c", current, rows);
            // What the creation has posted may still be queued and would be counted, hence the
            // settle() and the reset to zero that follow.
            chat->onChangesNotify(&changes, &ChatTestChanges::onChange);
        });
        settle();
        on([&] { changes.changes = 0; });
    }
    // Takes the objects down on the thread that used them. The counter is disconnected first so
    // that the shutdown is not counted, the chat ends while its two server objects still exist,
    // and the facade goes before the services it points to.
    ~ChatTest() override
    {
        on([&] {
            changes.disconnect_all();
            chat->onShutdownBegin();
            chat = nullptr;
            rows = nullptr;
            current = nullptr;
            facade.reset();
            rpc = nullptr;
            services.reset();
        });
    }
    // Bodies capture locals by reference and callers go on to read the results, so a body has to
    // be finished when this returns.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Lets the posted change notifications and the handlers they lead to run.
    void settle()
    {
        // The first empty task comes after the notifications already queued, the second after the
        // tasks these queued in turn. A handler chain with one more hop would need another round
        // here.
        on([] {});
        on([] {});
    }
    std::vector<std::string> recordKeys()
    {
        // Copies the keys into plain strings for comparison with literals. Callers are on the
        // worker already, where rows is used.
        std::vector<std::string> keys;
        for (std::string const& key : rows->get())
            keys.push_back(key);
        return keys;
    }

    // Declared first and so destroyed last: the thread outlives the members that the destructor's
    // body releases on it.
    hx::test::Worker worker { "chat" };
    std::unique_ptr<::service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<ChatRecordOnServer> rows;
    SmartPtr<CurrentPosting> current;
    SmartPtr<ChatImpl> chat;
    ChatTestChanges changes;
};

} // namespace

TEST(DmChatRecordOnServer, KeyIsTimeWithMillisecondsThenEscapedAuthor)
{
    hx::test::Worker worker { "record" };
    hx::test::runOn(worker, [] {
        SmartPtr<ChatRecordOnServer> rows(new ChatRecordOnServer());
        // An author with a tilde is the hard case, because a tilde also separates the two parts of
        // the key.
        SmartPtr<Posting> const posting = chatTestPosting("a~b", 0, "x");
        rows->append(posting);
        ASSERT_EQ(rows->get().size(), 1u);
        // Milliseconds follow a colon, not a point, and the author's tilde becomes {TILDE}, so the
        // key still splits into exactly two parts.
        EXPECT_EQ(rows->get().front(), "2014-03-05T09:07:02:005Z~a{TILDE}b");
        // The stored text is a JSON array and leaves the tilde as it is. Its fields are version,
        // kind, author, text, time, tokens and user identity.
        EXPECT_EQ(rows->get(rows->get().front()),
            R"(["1.0","CHAT","a~b","x","2014-03-05T09:07:02:005Z",["-1"],"UserIdentity~u"])");
        ChatRecord const& record = rows->getRecord();
        ASSERT_EQ(record.size(), 1u);
        EXPECT_EQ(record.begin()->first.second, "a~b");
        EXPECT_TRUE(*record.begin()->second == *posting);
        // The same time and author replace the posting.
        rows->append(chatTestPosting("a~b", 0, "y"));
        // Same key, so still one entry, now with the later text. This is why two postings of one
        // author must not share a millisecond.
        ASSERT_EQ(rows->getRecord().size(), 1u);
        EXPECT_EQ(rows->getRecord().begin()->second->text(), "y");
    });
}

// Nine entries as foreign writers may leave them: four are read, five are dropped, and a bad one
// does not affect its neighbours.
TEST(DmChatRecordOnServer, WhatOthersWroteIsReadOrSkippedWhole)
{
    hx::test::Worker worker { "record" };
    hx::test::runOn(worker, [] {
        // The same text goes under several keys. Its own author is Bob and its own time is 02.006,
        // so the result shows what comes from the key and what from the text.
        std::string const good = storedText(*chatTestPosting("Bob", 1));
        SmartPtr<ChatRecordOnServer> rows(new ChatRecordOnServer());
        rows->combine(
            {
                { "2014-03-05T09:07:02:006Z~Bob", good }, { "2014-03-05T09:07:02:007Z~Ann", good },
                { "2014-03-05T09:07:02:008Z~ {TILDE}Eve ", good }, { "2014-03-05T09:07:02:009Z", good }, // no author
                { "2014-03-05T09:07:02:010Z~Bob~more", good }, // three parts
                { "2014-03-05T09:07:02:011Z~Bob", "[\"1.0\",\"CHAT\"]" }, // too short
                { "2014-03-05T09:07:02:012Z~Bob", "not json" }, { "2014-03-05T09:07:02:013Z~Bob", "" },
                { "nonsense~Kim", good }, // time zero, sorts first
            },
            "1.0");
        std::vector<std::string> read;
        // Prints the key's time and author, then the author inside the text. For Ann's entry that
        // is Ann and Bob: the key decides the place in the record, the posting stays as written.
        for (auto const& [key, posting] : rows->getRecord())
            read.push_back(key.first.toISO8601_w_MS() + " " + key.second + " " + posting->author());
        // A time that does not parse counts as time zero instead of dropping the entry. The spaces
        // around Eve's name are trimmed and {TILDE} is turned back into a tilde.
        std::vector<std::string> const expected {
            "1970-01-01T00:00:00:000Z Kim Bob",
            "2014-03-05T09:07:02:006Z Bob Bob",
            "2014-03-05T09:07:02:007Z Ann Bob",
            "2014-03-05T09:07:02:008Z ~Eve Bob",
        };
        EXPECT_EQ(read, expected);
    });
}

TEST(DmCurrentPosting, LastPostIsWhatWasPostedOrNothing)
{
    hx::test::Worker worker { "current" };
    hx::test::runOn(worker, [] {
        SmartPtr<CurrentPosting> current(new CurrentPosting());
        // Without the key "post" there is no posting, and the result is null rather than an empty
        // posting.
        EXPECT_FALSE(current->lastPost());
        current->post(chatTestPosting("Ann", 3, "one"));
        // The number moves on with a change to be sent, so an unchanged one shows that the equal
        // posting was not queued again.
        uint32_t const transaction = current->currentTransaction();
        current->post(chatTestPosting("Ann", 3, "one"));
        EXPECT_EQ(current->currentTransaction(), transaction) << "the same posting again changes nothing";
        EXPECT_EQ(current->get(), ServerDO::Keys { "post" });
        ASSERT_TRUE(current->lastPost());
        EXPECT_EQ(current->lastPost()->text(), "one");
        SmartPtr<CurrentPosting> written(new CurrentPosting());
        // Valid JSON, but not the shape of a posting.
        written->combine({ { "post", "[1,2]" } }, "1.0");
        EXPECT_FALSE(written->lastPost()) << "another writer's text that is no posting";
    });
}

// At the same server time both postings would get one key and the second would replace the first,
// so the chat moves the second on from 02.005 to 02.006.
TEST_F(ChatTest, PostingsInOneServerMillisecondAreOneMillisecondApart)
{
    on([&] {
        chat->postChat("Ann", "UserIdentity~ann", "one");
        chat->postChat("Ann", "UserIdentity~ann", "two");
        std::vector<std::string> const expected {
            "2014-03-05T09:07:02:005Z~Ann",
            "2014-03-05T09:07:02:006Z~Ann",
        };
        EXPECT_EQ(recordKeys(), expected);
        // Both postings are rows of the record, while the current object holds just the latest.
        // The chat shows its own postings within the task that made them, without settle().
        ASSERT_TRUE(current->lastPost());
        EXPECT_EQ(current->lastPost()->text(), "two");
        EXPECT_EQ(current->lastPost()->time(), chatTestTime(1));
        // Before any echo of the server.
        EXPECT_EQ(chat->getChatRecord().size(), 2u);
    });
}

// A new posting is stamped later than the latest one known, not simply with the server time. Bob's
// is at offset 500 while the clock stands at 0, so Ann's reply gets 501 and sorts after what it
// answers.
TEST_F(ChatTest, AReceivedPostingAheadOfTheServerTimeMovesTheNextOneAfterIt)
{
    on([&] { current->combine({ { "post", storedText(*chatTestPosting("Bob", 500, "from Bob")) } }, "1.0"); });
    settle();
    on([&] {
        ChatRecord const seen = chat->getChatRecord();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.begin()->second->author(), "Bob");
        chat->postChat("Ann", "UserIdentity~ann", "reply");
        EXPECT_EQ(current->lastPost()->time(), chatTestTime(501));
    });
}

// Another participant's postings in quick succession: the server's states come one by one, their
// change notification once; every posting reaches the chat, an echo of one of them adds nothing.
TEST_F(ChatTest, EveryPostingOfABurstFromTheServerReachesTheChat)
{
    on([&] {
        // Each state overwrites the one key "post" within one task, so a look at the value when
        // the notification runs would find offset 700 alone. The object therefore keeps the
        // arrivals until the chat takes them.
        for (int64_t ms : { 500, 600, 700 })
            current->combine(
                { { "post", storedText(*chatTestPosting("Bob", ms, "text " + std::to_string(ms))) } }, "1.0");
        // Equal to the state before it, so it is no new arrival.
        current->combine({ { "post", storedText(*chatTestPosting("Bob", 700, "text 700")) } }, "1.0");
    });
    settle();
    on([&] {
        std::vector<std::string> texts;
        for (auto const& [key, posting] : chat->getChatRecord())
            texts.push_back(posting->text());
        EXPECT_EQ(texts, (std::vector<std::string> { "text 500", "text 600", "text 700" }));
        EXPECT_EQ(changes.changes, 1);
        EXPECT_TRUE(current->takeArrived().empty()) << "the chat took them";
        // The rule for times holds after a burst too: the latest known offset is 700, so the reply
        // gets 701.
        chat->postChat("Ann", "UserIdentity~ann", "reply");
        EXPECT_EQ(current->lastPost()->time(), chatTestTime(701));
    });
}

// Our posting waits for the store's answer (nothing confirms it in this fixture) while the server's
// states bring another participant's postings, taken by the store before ours: each reaches the
// chat, and our own stays in it.
TEST_F(ChatTest, PostingsOfOthersReachTheChatWhileOursAwaitsTheStore)
{
    on([&] { chat->postChat("Ann", "UserIdentity~ann", "mine"); });
    // The notification of our own posting is let through first and then cleared from the count, so
    // the 1 expected below belongs to Bob's two postings.
    settle();
    on([&] {
        changes.changes = 0;
        for (int64_t ms : { 500, 600 })
            current->combine(
                { { "post", storedText(*chatTestPosting("Bob", ms, "text " + std::to_string(ms))) } }, "1.0");
    });
    settle();
    on([&] {
        std::vector<std::string> texts;
        for (auto const& [key, posting] : chat->getChatRecord())
            texts.push_back(posting->author() + " " + posting->text());
        EXPECT_EQ(texts, (std::vector<std::string> { "Ann mine", "Bob text 500", "Bob text 600" }));
        EXPECT_EQ(changes.changes, 1);
        // The states that came in do not overwrite the unsent value of "post"; otherwise our
        // posting would be lost before the store had seen it.
        EXPECT_EQ(current->lastPost()->text(), "mine") << "ours is still to be sent";
    });
}

// Whoever follows the chat takes what came since it last looked, in the order it came: a posting
// of another participant earlier than ours comes after it all the same, an echo adds nothing.
TEST_F(ChatTest, PostingsSinceGivesEachArrivalOnceInTheOrderItCame)
{
    auto const texts = [](std::vector<SmartPtr<Posting>> const& postings) {
        std::vector<std::string> found;
        for (SmartPtr<Posting> const& posting : postings)
            found.push_back(posting->text());
        return found;
    };
    // The caller's position, that is, how many arrivals it has seen. postingsSince() returns what
    // lies beyond it and moves it on.
    std::size_t known = 0;
    on([&] { chat->postChat("Ann", "UserIdentity~ann", "from Ann"); });
    on([&] { current->combine({ { "post", storedText(*chatTestPosting("Bob", 500, "from Bob")) } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_EQ(texts(chat->postingsSince(known)), (std::vector<std::string> { "from Ann", "from Bob" }));
        EXPECT_EQ(known, 2u);
        // Older than the other two by its time, yet the third to arrive.
        current->combine({ { "post", storedText(*chatTestPosting("Cid", -200, "from Cid")) } }, "1.0");
    });
    settle();
    // The server state before this one was Cid's, so the text differs from its predecessor. The
    // posting adds nothing because the chat already holds it.
    on([&] { current->combine({ { "post", storedText(*chatTestPosting("Bob", 500, "from Bob")) } }, "1.0"); });
    settle();
    on([&] {
        EXPECT_EQ(texts(chat->postingsSince(known)), std::vector<std::string> { "from Cid" });
        EXPECT_EQ(known, 3u);
        EXPECT_TRUE(chat->postingsSince(known).empty());
        // A position past the end yields nothing and is set back to the real count of 3.
        std::size_t beyond = 7;
        EXPECT_TRUE(chat->postingsSince(beyond).empty());
        EXPECT_EQ(beyond, 3u);
        // The record itself stays in time order, so Cid's posting at offset -200 is first there.
        EXPECT_EQ(chat->getChatRecord().begin()->second->text(), "from Cid");
    });
}

TEST_F(ChatTest, AChatOverRowsThatHoldPostingsGivesThemAsArrivals)
{
    on([&] {
        SmartPtr<ChatRecordOnServer> const earlier(new ChatRecordOnServer());
        earlier->setIdentity("ChatRecordOnServer~d");
        // Appended with the later time first, to show that the initial arrivals follow the
        // record's order and not the order of writing.
        earlier->append(chatTestPosting("Bob", 200, "second"));
        earlier->append(chatTestPosting("Ann", 100, "first"));
        SmartPtr<CurrentPosting> const row(new CurrentPosting());
        row->setIdentity("CurrentPosting~d");
        SmartPtr<ChatImpl> const joined = facade->createLocal_w_Name<ChatImpl>("Chat~d", row, earlier);
        std::size_t known = 0;
        std::vector<std::string> texts;
        for (SmartPtr<Posting> const& posting : joined->postingsSince(known))
            texts.push_back(posting->text());
        EXPECT_EQ(texts, (std::vector<std::string> { "first", "second" }));
        EXPECT_EQ(known, joined->getChatRecord().size());
        // The fixture shuts down its own chat; one made inside a test has to be ended by that
        // test.
        joined->onShutdownBegin();
    });
}

TEST_F(ChatTest, CommentsAndLocalEventsStayInThisChat)
{
    on([&] {
        chat->postComment("Ticket", "CustomSessionComment3", 3, "Ticket", "");
        chat->postToLocalOnly("System", { LogID(7), { "a.txt" } });
        // Neither kind reaches the server objects: there is no row and no current posting, while
        // the chat's own record below holds both.
        EXPECT_TRUE(rows->get().empty());
        EXPECT_FALSE(current->lastPost());
        ChatRecord const seen = chat->getChatRecord();
        ASSERT_EQ(seen.size(), 2u);
        SmartPtr<Posting> const comment = seen.begin()->second;
        EXPECT_EQ(comment->text(), "Ticket");
        EXPECT_EQ(comment->tokens(), (std::vector<std::string> { "CustomSessionComment3", "3", "", "-1" }));
        // The event's own strings come first, its log number as text last.
        EXPECT_EQ(seen.rbegin()->second->tokens(), (std::vector<std::string> { "a.txt", "7" }));
    });
    settle();
    on([&] { EXPECT_EQ(changes.changes, 1) << "two growths in one task, one notification"; });
}

TEST_F(ChatTest, SetChatRecordKeepsTimesAndPublishesNothing)
{
    on([&] {
        ChatRecord record;
        // Filled out of order; the map sorts by time and author. The key repeats the time and
        // author of its posting.
        for (int64_t ms : { 40, 10, 20 })
            record[{ chatTestTime(ms), "Old" }] = chatTestPosting("Old", ms);
        chat->setChatRecord(record);
        // Offsets 10, 20 and 40 on the base of 5 ms give 015, 025 and 045, so the postings are not
        // stamped anew with the server time.
        std::vector<std::string> const expected {
            "2014-03-05T09:07:02:015Z~Old",
            "2014-03-05T09:07:02:025Z~Old",
            "2014-03-05T09:07:02:045Z~Old",
        };
        EXPECT_EQ(recordKeys(), expected);
        EXPECT_FALSE(current->lastPost());
        EXPECT_EQ(chat->getChatRecord().size(), 3u);
    });
}

TEST_F(ChatTest, AnEchoOfACachedPostingNotifiesNobody)
{
    on([&] { chat->postChat("Ann", "UserIdentity~ann", "one"); });
    settle();
    on([&] {
        EXPECT_EQ(changes.changes, 1);
        // The server echoes the same posting as a new text of "post".
        SmartPtr<Posting> const echo = ChatRecordOnServer::postingFromText(current->get("post"));
        // The trailing space makes a different text with the same JSON content. The server object
        // sees a changed value, and the chat has to compare postings to find that nothing is new.
        current->combine({ { "post", storedText(*echo) + " " } }, "1.0");
    });
    settle();
    on([&] {
        EXPECT_EQ(changes.changes, 1);
        EXPECT_EQ(chat->getChatRecord().size(), 1u);
    });
}

TEST_F(ChatTest, UsesItsRecordThenItsCurrentPosting)
{
    on([&] {
        std::vector<std::string> used;
        IdentitiesBase<Identity> const objects = chat->usedServerObjects();
        for (Identity const& identity : objects.identities())
            used.push_back(identity);
        // The order is checked as well: first the record, then the current posting.
        EXPECT_EQ(used, (std::vector<std::string> { "ChatRecordOnServer~c", "CurrentPosting~c" }));
    });
}
