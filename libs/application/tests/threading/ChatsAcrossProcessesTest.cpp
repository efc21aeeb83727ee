// Two processes of this binary hold one chat at the local stand-in, each with a connected facade
// that knows the model's types: A creates the chat and posts into it, B opens it by its identity;
// each posting the one makes reaches the other through the current posting. The processes and the
// test meet through files; the test reads the chat's two entries from outside with "kvs::get" and jq.
#include "StandInFixtures.h"

#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/session/ChatImpl.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace chats_across_processes {
namespace {

using application::dm::ChatIdentity;
using application::dm::ChatImpl;
using application::dm::DomainObject;
using application::service::DO_Repository;
using application::test::announce;
using application::test::awaitFile;
using application::test::jqOutput;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using application::test::standInEntry;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
char const* const cSuite = "ChatsAcrossProcesses";
// A posting key: the time with its milliseconds after a colon, "~", the escaped author.
std::string const cTimePart = "[0-9]+-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}Z";
// The stored entry's own keys, not the server's "$" fields.
std::string const cPostings = "to_entries | map(select(.key | startswith(\"$\") | not))";

TEST(ChatsAcrossProcesses, PostingsCrossThroughTheCurrentPostingAndAreStoredUnderTimeAndAuthor)
{
    RolesAtStandIn roles;
    ASSERT_TRUE(roles.gateway.mServer.started()) << roles.gateway.mServer.startOutput();
    fs::path const& folder = roles.folder;
    auto failure = [&](char const* role) { return hx::test::readFile(folder / (std::string(role) + ".failed")); };

    // A made the chat, a comment, a local-only event and one message by "a~b"; only the message is stored.
    hx::test::Peer a(roles.roleCommand(cSuite, "A"));
    ASSERT_TRUE(awaitFile(folder, "A.created")) << failure("A");
    std::string const name = hx::test::readFile(folder / "A.created");
    std::string const record = standInEntry(roles.rpc, "ChatRecordOnServer~" + name);
    std::string const keys = jqOutput(cPostings + " | .[].key", record);
    EXPECT_TRUE(std::regex_match(keys, std::regex(cTimePart + "~a\\{TILDE\\}b\n"))) << record;
    std::string const value = jqOutput(cPostings + " | .[0].value", record);
    // jq -r writes the value's text, itself a JSON array.
    EXPECT_EQ(jqOutput(".[0:4] + .[5:7] | tojson", value),
        R"(["1.0","CHAT","a~b","hello",["-1"],"UserIdentity~ab"])"
        "\n")
        << value;
    // The value's time is the key's time part.
    EXPECT_EQ(jqOutput(".[4] + \"~a{TILDE}b\"", value), keys) << record;
    std::string const current = standInEntry(roles.rpc, "CurrentPosting~" + name);
    EXPECT_EQ(jqOutput(cPostings + " | map(.key + \" \" + .value) | .[]", current), "post " + value) << current;

    // B opens it from the store: the author reads back whole; A's comment and local event are not there.
    hx::test::Peer b(roles.roleCommand(cSuite, "B"));
    ASSERT_TRUE(awaitFile(folder, "B.opened")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.opened"), "a~b|CHAT a~b: hello\n");

    // B's message reaches A, ordered after A's own; A's reply reaches B.
    ASSERT_TRUE(awaitFile(folder, "A.received")) << failure("A");
    EXPECT_EQ(hx::test::readFile(folder / "A.received"),
        "Ticket|COMMENT Ticket: Ticket: 42\n"
        "System|LOG System: \n"
        "a~b|CHAT a~b: hello\n"
        "Ben|CHAT Ben: hi back\n");
    ASSERT_TRUE(awaitFile(folder, "B.received")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.received"),
        "a~b|CHAT a~b: hello\n"
        "Ben|CHAT Ben: hi back\n"
        "a~b|CHAT a~b: again\n");
    // Each holder's record sends its own posting; the keys come in time order.
    std::regex const three(cTimePart + "~a\\{TILDE\\}b\n" + cTimePart + "~Ben\n" + cTimePart + "~a\\{TILDE\\}b\n");
    std::string all;
    EXPECT_TRUE(hx::test::eventually([&] {
        all = jqOutput(cPostings + " | .[].key", standInEntry(roles.rpc, "ChatRecordOnServer~" + name));
        return std::regex_match(all, three);
    })) << all;

    announce(folder, "stop");
    EXPECT_TRUE(a.exited(cWaitMs) && b.exited(cWaitMs));
    EXPECT_FALSE(fs::exists(folder / "A.failed")) << failure("A");
    EXPECT_FALSE(fs::exists(folder / "B.failed")) << failure("B");
}

// A role's chat over its connected facade, on the client's thread.
struct ChatHolder {
    explicit ChatHolder(RoleProcess& role)
        : process(role)
    {
    }

    // Runs `ask` on the client's thread until it answers true.
    bool until(std::function<bool()> const& ask)
    {
        return hx::test::eventually(
            [&] {
                bool answer = false;
                client.run([&] { answer = ask(); });
                return answer;
            },
            cWaitMs);
    }
    // Until both server objects of the chat have sent what was written.
    bool sent()
    {
        return until(
            [&] { return !chat->rows()->changesNotYetSent() && !chat->currentPosting()->changesNotYetSent(); });
    }
    // The chat's record as seen here: the key's author, "|", kind, author and stored text, one a line.
    std::string seen()
    {
        std::ostringstream lines;
        client.run([&] {
            for (auto const& [key, posting] : chat->getChatRecord())
                lines << key.second << "|" << posting->type() << " " << posting->author() << ": " << posting->text()
                      << "\n";
        });
        return lines.str();
    }
    bool holds(std::string const& text)
    {
        return until([&] {
            for (auto const& [key, posting] : chat->getChatRecord())
                if (posting->text() == text)
                    return true;
            return false;
        });
    }
    // Creates a chat, or opens the one of `identity`; false (announced) when none came.
    bool obtain(std::string const& identity)
    {
        hx::test::Outcomes outcomes;
        auto keep = [&](SmartPtr<DomainObject> const& object) {
            chat = hx::smart_ptr::dynamic_pointer_cast<ChatImpl>(object);
            outcomes.add(chat ? "chat" : "another class " + object->getType());
        };
        auto failed = [&](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
        client.run([&] {
            if (identity.empty())
                facade->createChat(keep, failed);
            else
                facade->findChat(ChatIdentity(identity), keep, failed);
        });
        if (outcomes.reach(1, cWaitMs) && chat)
            return true;
        process.fail(outcomes.count() ? outcomes.lines()[0] : "no answer");
        return false;
    }

    RoleProcess& process;
    hx::test::Client& client = process.client;
    std::unique_ptr<DO_Repository> facade;
    SmartPtr<ChatImpl> chat;
};

// A: creates the chat, posts a comment, a local-only event and a message, announces the chat's
// name once stored; waits for B's message, then replies.
void runCreator(ChatHolder& holder)
{
    if (!holder.obtain(""))
        return;
    holder.client.run([&] {
        holder.chat->postComment("Ticket", "CustomSessionComment3", 3, "Ticket", "42");
        holder.chat->postToLocalOnly("System", { application::dm::LogID(7), { "a.txt" } });
        holder.chat->postChat("a~b", "UserIdentity~ab", "hello");
    });
    if (!holder.sent())
        return holder.process.fail("the chat's entries were not stored");
    announce(holder.process.folder, "A.created", ChatIdentity(holder.chat->getIdentity()).name());
    if (!holder.holds("hi back"))
        return holder.process.fail("B's message did not arrive: " + holder.seen());
    announce(holder.process.folder, "A.received", holder.seen());
    holder.client.run([&] { holder.chat->postChat("a~b", "UserIdentity~ab", "again"); });
    holder.sent();
}

// B: opens the chat A announced, answers, waits for A's reply.
void runOpener(ChatHolder& holder)
{
    if (!holder.obtain(hx::test::readFile(holder.process.folder / "A.created")))
        return;
    announce(holder.process.folder, "B.opened", holder.seen());
    holder.client.run([&] { holder.chat->postChat("Ben", "UserIdentity~ben", "hi back"); });
    if (!holder.holds("again"))
        return holder.process.fail("A's reply did not arrive: " + holder.seen());
    announce(holder.process.folder, "B.received", holder.seen());
}

// One process of the test above: role, folder, SOCKS5 port and JSON-RPC address come from the
// environment.
TEST(ChatsAcrossProcesses, DISABLED_Role)
{
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    ASSERT_TRUE(process.client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return process.services.connected(); }, cWaitMs));
    ChatHolder holder(process);
    process.client.run([&] {
        holder.facade.reset(DO_Repository::createConnected_Repository(process.services.repository.get()));
        application::dm::DM_Builder::addDefaultTypes(holder.facade.get());
    });
    if (process.role == "A")
        runCreator(holder);
    else
        runOpener(holder);
    awaitFile(process.folder, "stop", 10 * cWaitMs);
    process.client.run([&] {
        holder.chat = nullptr;
        holder.facade.reset();
    });
}

} // namespace
} // namespace chats_across_processes
