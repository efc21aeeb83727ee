// The facade's chat operations at the local stand-in, over the program's own endpoint and store
// client, with the model's registered types: the two server objects each chat is made of are read
// from outside through the stand-in's JSON-RPC port and jq.
#include "StandInFixtures.h"

#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/session/ChatImpl.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace chats_over_stand_in {
namespace {

using application::dm::ChatIdentity;
using application::dm::ChatImpl;
using application::dm::DomainObject;
using application::service::DO_Repository;

// A chat that keeps nothing, of a class the facade did not make.
struct OtherChat : application::dm::Chat {
    void postLog(std::string const&, application::dm::LogEvent const&) override { }
    void postChat(std::string const&, std::string const&, std::string const&) override { }
    void postComment(std::string const&, std::string const&, int, std::string const&, std::string const&) override { }
    void postToLocalOnly(std::string const&, application::dm::LogEvent const&) override { }
    void setChatRecord(application::dm::ChatRecord const&) override { }
    application::dm::ChatRecord getChatRecord() const override { return {}; }
    std::vector<SmartPtr<application::dm::Posting>> postingsSince(std::size_t&) const override { return {}; }
};

// A process's side with a connected facade that knows the model's types.
struct ChatSide : application::test::StandInSide {
    explicit ChatSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] {
            facade.reset(DO_Repository::createConnected_Repository(services->repository.get()));
            application::dm::DM_Builder::addDefaultTypes(facade.get());
        });
    }
    ~ChatSide()
    {
        client.run([&] {
            chats.clear();
            facade.reset();
        });
    }
    // Keeps a reported chat.
    DO_Repository::OnFound keep(hx::test::Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<DomainObject> const& object) {
            chats.push_back(hx::smart_ptr::dynamic_pointer_cast<ChatImpl>(object));
            outcomes.add(chats.back() ? "chat " + object->getIdentity() : "another class " + object->getType());
        };
    }
    static DO_Repository::OnDone done(hx::test::Outcomes& outcomes)
    {
        return [&outcomes] { outcomes.add("done"); };
    }
    static application::service::OnError failed(hx::test::Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
    }
    // The chat's server objects, as it names them.
    std::vector<std::string> used(SmartPtr<ChatImpl> const& chat)
    {
        std::vector<std::string> identities;
        client.run([&] {
            application::dm::IdentitiesBase<application::dm::Identity> const objects = chat->usedServerObjects();
            identities.assign(objects.identities().begin(), objects.identities().end());
        });
        return identities;
    }

    // The author and text of each posting of the chat's record, in its order.
    std::vector<std::string> postings(SmartPtr<ChatImpl> const& chat)
    {
        std::vector<std::string> lines;
        client.run([&] {
            for (auto const& [key, posting] : chat->getChatRecord())
                lines.push_back(posting->author() + ": " + posting->text());
        });
        return lines;
    }

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<ChatImpl>> chats;
};

struct ChatsOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(a.connected && b.connected);
    }
    // The entry's type and version, "none" without one.
    std::string stored(std::string const& key)
    {
        std::string const entry = application::test::standInEntry(gateway.mServer.settings["DEVSERVER_RPC"], key);
        return entry.empty() ? "none"
                             : application::test::withoutLineEnd(application::test::jqOutput(
                                 "(.\"$type\" // \"-\") + \" \" + (.\"$version\" // \"-\")", entry));
    }

    hx::test::GatewaySocks gateway;
    ChatSide a { gateway };
    ChatSide b { gateway };
};

// A new chat is "Chat~<UUID text>" with its record and current posting stored under the same id; another
// process opens it from those; destroying it removes both entries, and its identity then finds
// nothing and removes nothing.
TEST_F(ChatsOverStandInTest, ACreatedChatIsFoundElsewhereAndItsDestructionRemovesBothEntries)
{
    std::string const created
        = a.first([&](hx::test::Outcomes& out) { a.facade->createChat(a.keep(out), a.failed(out)); });
    std::smatch id;
    ASSERT_TRUE(std::regex_match(
        created, id, std::regex("chat Chat~([0-9a-z]{8}-[0-9a-z]{4}-[0-9a-z]{4}-[0-9a-z]{4}-[0-9a-z]{12})")))
        << created;
    std::string const name = id[1];
    SmartPtr<ChatImpl> const chat = a.chats.back();
    EXPECT_EQ(a.used(chat), (std::vector<std::string> { "ChatRecordOnServer~" + name, "CurrentPosting~" + name }));
    EXPECT_EQ(stored("ChatRecordOnServer~" + name), "ChatRecordOnServer 1.0");
    EXPECT_EQ(stored("CurrentPosting~" + name), "CurrentPosting 1.0");

    // The same process reports its own chat unchanged; another makes its own from the entries.
    EXPECT_EQ(
        a.first([&](hx::test::Outcomes& out) { a.facade->findChat(ChatIdentity(name), a.keep(out), a.failed(out)); }),
        "chat Chat~" + name);
    EXPECT_EQ(a.chats.back(), chat);
    EXPECT_EQ(
        b.first([&](hx::test::Outcomes& out) { b.facade->findChat(ChatIdentity(name), b.keep(out), b.failed(out)); }),
        "chat Chat~" + name);
    EXPECT_EQ(b.used(b.chats.back()), a.used(chat));

    EXPECT_EQ(b.first([&](hx::test::Outcomes& out) {
        b.facade->destroyChatByIdentity(ChatIdentity(name), b.done(out), b.failed(out));
    }),
        "done");
    EXPECT_EQ(stored("ChatRecordOnServer~" + name), "none");
    EXPECT_EQ(stored("CurrentPosting~" + name), "none");

    std::string const missing = a.first([&](hx::test::Outcomes& out) {
        a.facade->destroyChatByIdentity(ChatIdentity(name + "0"), a.done(out), a.failed(out));
    });
    EXPECT_EQ(missing, "error " + std::to_string(int(hx::hx_DoesNotExists)));
}

// A chat destroyed directly loses its entries; an empty one succeeds before the call returns and
// touches nothing, one of another class is refused; a facade that goes while a chat is being made
// reports nothing.
TEST_F(ChatsOverStandInTest, DestroyingAChatAnEmptyOneAndAFacadeThatGoesFirst)
{
    a.first([&](hx::test::Outcomes& out) { a.facade->createChat(a.keep(out), a.failed(out)); });
    ASSERT_FALSE(a.chats.empty());
    SmartPtr<ChatImpl> const chat = a.chats.back();
    ASSERT_TRUE(chat);
    std::vector<std::string> const entries = a.used(chat);
    ASSERT_EQ(entries.size(), 2u);
    for (std::string const& key : entries)
        EXPECT_NE(stored(key), "none") << key;

    size_t atOnce = 0;
    EXPECT_EQ(a.first([&](hx::test::Outcomes& out) { a.facade->destroyChat({}, a.done(out), a.failed(out)); }, &atOnce),
        "done");
    EXPECT_EQ(atOnce, 1u);
    for (std::string const& key : entries)
        EXPECT_NE(stored(key), "none") << key;

    // A chat of another class names no server objects of its own: refused, after the call.
    SmartPtr<application::dm::Chat> const plain(new OtherChat());
    EXPECT_EQ(
        a.first([&](hx::test::Outcomes& out) { a.facade->destroyChat(plain, a.done(out), a.failed(out)); }, &atOnce),
        "error " + std::to_string(int(hx::sl_WrongType)));
    EXPECT_EQ(atOnce, 0u);

    EXPECT_EQ(
        a.first([&](hx::test::Outcomes& out) { a.facade->destroyChat(chat, a.done(out), a.failed(out)); }), "done");
    for (std::string const& key : entries)
        EXPECT_EQ(stored(key), "none") << key;

    hx::test::Outcomes late;
    b.client.run([&] {
        b.facade->createChat(b.keep(late), b.failed(late));
        b.chats.clear();
        b.facade.reset();
    });
    // What the facade's end posted has run.
    b.client.run([] {});
    b.client.run([] {});
    EXPECT_EQ(late.count(), 0u);
}

// Two processes hold one chat: what one posts reaches the other through the current posting, and
// the record keeps it under its time and escaped author, as the posting's stored text.
TEST_F(ChatsOverStandInTest, APostingReachesTheOtherHolderAndIsStoredUnderTimeAndAuthor)
{
    std::string const created
        = a.first([&](hx::test::Outcomes& out) { a.facade->createChat(a.keep(out), a.failed(out)); });
    ASSERT_FALSE(a.chats.empty()) << created;
    SmartPtr<ChatImpl> const mine = a.chats.back();
    std::string const name = ChatIdentity(created.substr(std::string("chat ").size())).name();
    ASSERT_EQ(
        b.first([&](hx::test::Outcomes& out) { b.facade->findChat(ChatIdentity(name), b.keep(out), b.failed(out)); }),
        "chat Chat~" + name);
    SmartPtr<ChatImpl> const theirs = b.chats.back();

    a.client.run([&] { mine->postChat("a~b", "UserIdentity~ab", "hello"); });
    std::vector<std::string> const expected { "a~b: hello" };
    EXPECT_TRUE(hx::test::eventually([&] { return b.postings(theirs) == expected; }, 30000)) << "not received";

    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    std::string entry;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            entry = application::test::standInEntry(rpc, "ChatRecordOnServer~" + name);
            return entry.find("{TILDE}") != std::string::npos;
        },
        30000))
        << entry;
    std::string const keys = application::test::jqOutput(R"(keys | map(select(startswith("$") | not)) | .[])", entry);
    EXPECT_TRUE(std::regex_match(
        keys, std::regex("[0-9]+-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}Z~a\\{TILDE\\}b\n")))
        << keys;
    std::string const value = application::test::jqOutput(
        R"(to_entries | map(select(.key | startswith("$") | not)) | .[0].value | fromjson | .[0:4] + [.[5], .[6]] | tojson)",
        entry);
    EXPECT_EQ(value,
        R"(["1.0","CHAT","a~b","hello",["-1"],"UserIdentity~ab"])"
        "\n");
    std::string const time = application::test::jqOutput(
        R"(to_entries | map(select(.key | startswith("$") | not)) | .[0] | (.value | fromjson | .[4]) + "~a{TILDE}b" == .key)",
        entry);
    EXPECT_EQ(time, "true\n") << entry;
    // Read back by the other holder's record, the author is whole again.
    EXPECT_EQ(b.postings(theirs), expected);
}

// A chat whose record is stored but whose current posting is not: one error once both have
// answered, and no chat made; the record stays.
TEST_F(ChatsOverStandInTest, AChatMissingOneOfItsEntriesIsNotOpened)
{
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    ASSERT_EQ(application::test::jqOutput(".result",
                  application::test::standInCall(rpc, "kvs::combine",
                      R"(["ChatRecordOnServer~half",[["$type","ChatRecordOnServer"],["$version","1.0"]]])")),
        "[]\n");
    hx::test::Outcomes outcomes;
    b.client.run([&] { b.facade->findChat(ChatIdentity("half"), b.keep(outcomes), b.failed(outcomes)); });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], "error " + std::to_string(int(hx::hx_DoesNotExists)));
    b.client.run([] {});
    EXPECT_EQ(outcomes.count(), 1u);
    b.client.run([&] { EXPECT_FALSE(bool(b.facade->localRepo()->find("Chat~half"))); });
    EXPECT_EQ(stored("ChatRecordOnServer~half"), "ChatRecordOnServer 1.0");
}

} // namespace
} // namespace chats_over_stand_in
