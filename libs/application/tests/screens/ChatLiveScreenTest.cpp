// The chat view live at the local stand-in (stage/ChatLiveStage.cpp), as the customer at this
// computer meets it: his program files a support request through the facade, the supporter's
// program (the test peer) starts the request's session, documented in a session log of its own,
// and writes into the request's chat; a second program writes as another participant. The
// stand-in's clock is set before each writer connects, so the postings carry chosen minutes. What
// the view shows is read through AT-SPI and in its picture; what it sends is read back from the
// stand-in's store and from the owner's session log.
#include "../threading/StandInFixtures.h"
#include "DialogStage.h"

#include "hx_test/LayerTimerRelease.h"
#include "hx_test/TestPeer.h"

#include "domainmodel/Identity.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/factories/DM_Builder.h"
#include "network/AuthService.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Named apart from the other screen tests' helpers, which a unity batch puts beside these.
namespace chat_live_screen {
namespace {

using application::test::desktop;
using hx::test::AccessibleItem;
using hx::test::Outcomes;
using hx::test::TestPeer;

constexpr char const* cChatTitle = "Chat";
std::string const cAccount = "CompanyAccount~company-1";
std::string const cComputer = "pc7";

// The supporter's login at the stand-in, which makes his company account and its list.
struct AccountSide : application::test::StandInSide {
    explicit AccountSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] {
            services->repository->registerType<::service::AuthService>();
            facade.reset(application::service::DO_Repository::createConnected_Repository(services->repository.get()));
            application::dm::DM_Builder::addDefaultTypes(facade.get());
        });
    }
    ~AccountSide()
    {
        client.run([&] {
            account = nullptr;
            facade.reset();
        });
    }
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<application::dm::CompanyAccount> account;
};

// A peer's reply without its "ok "; "unexpected <reply>" when it was no success.
std::string liveReply(std::string const& reply)
{
    if (reply.rfind("ok ", 0) == 0)
        return TestPeer::decode(reply.substr(3));
    return reply == "ok" ? std::string() : "unexpected " + reply;
}

class ChatLiveScreen : public application::test::DialogScreen {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CHAT_LIVE_STAGE));
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(gateway.mServer.control("clock", "2014-12-24T10:00:00Z"));
        ASSERT_NO_FATAL_FAILURE(seedAccount());
        ASSERT_EQ(application::test::jqOutput(".result",
                      application::test::standInCall(rpc(), "kvs::combine",
                          "[\"Computer~" + cComputer + "\",[[\"$type\",\"Computer\"],[\"$version\",\"1.0\"]]]")),
            "[]\n");

        mStage = desktop().start({ HX_CHAT_LIVE_STAGE, std::to_string(gateway.mPort), rpc(), number, cComputer });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the live chat stage did not start";
        ASSERT_FALSE(window(cChatTitle).empty());
        me = said("me ");
        request = said("request ");
        ASSERT_FALSE(request.empty()) << "no request: " << testing::PrintToString(mStage->pending());
        chat = application::test::withoutLineEnd(application::test::jqOutput(
            ".AssignedChat // \"-\"", application::test::standInEntry(rpc(), "Inquiry~" + request)));
        ASSERT_EQ(chat.rfind("Chat~", 0), 0u) << chat;

        // The supporter's program connects at 10:05 on the stand-in's clock and starts the session.
        ASSERT_TRUE(gateway.mServer.control("clock", "2014-12-24T10:05:00Z"));
        ASSERT_EQ(owner.firstLine(), "alone");
        ASSERT_EQ(liveReply(owner.call("model-start " + std::to_string(gateway.mPort) + " " + TestPeer::encode(rpc())))
                      .rfind("unexpected", 0),
            std::string::npos);
        rita
            = liveReply(owner.call("supporter-publish " + TestPeer::encode(cAccount) + " " + TestPeer::encode(number)));
        ASSERT_EQ(rita.rfind("unexpected", 0), std::string::npos) << rita;
        session = liveReply(owner.call(
            "session-start " + TestPeer::encode(request) + " 0 1 " + TestPeer::encode(logs.path().string())));
        ASSERT_EQ(session.rfind("unexpected", 0), std::string::npos) << session;
        sessionChat = said("session chat ");
        ASSERT_EQ(sessionChat.rfind("Chat~", 0), 0u) << sessionChat;
    }
    void TearDown() override
    {
        owner.call("model-stop");
        DialogScreen::TearDown();
    }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }

    // The seeded supporter logs in and makes his company account; its public number.
    void seedAccount()
    {
        std::string const password = application::test::withoutLineEnd(application::test::jqOutput(
            ".accounts[0].password", hx::test::readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"])));
        ASSERT_TRUE(login.connected);
        ASSERT_EQ(login.first([&](Outcomes& o) {
            login.facade->instance<application::dm::Authentication>()->login_wAccount("supporter@devserver.test",
                password, [&o](hx::ErrorID error) { o.add("login " + std::to_string(int(error))); });
        }),
            "login 0");
        ASSERT_EQ(login.first([&](Outcomes& o) {
            login.facade->createOrFindCompanyAccountForLocalAdmin(
                login.facade->instance<application::dm::Authentication>()->companyIdentity(),
                [&](SmartPtr<application::dm::DomainObject> const& made) {
                    login.account = hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(made);
                    o.add(made->getIdentity());
                },
                [&o](hx::ErrorID error) { o.add("error " + std::to_string(int(error))); });
        }),
            cAccount);
        number = login.on<std::string>([&] { return login.account->companyAccountNameIdentity(); });
    }

    // The rest of the stage's first line that begins with `start`, once it came.
    std::string said(std::string const& start)
    {
        std::string rest;
        hx::test::eventually(
            [&] {
                for (std::string const& line : mStage->pending())
                    if (line.rfind(start, 0) == 0) {
                        rest = line.substr(start.size());
                        return true;
                    }
                return false;
            },
            60000);
        return rest;
    }

    // A posting through the peer's model into the request's chat.
    static void post(TestPeer& peer, std::string const& author, std::string const& identity, std::string const& text,
        std::string const& chat)
    {
        ASSERT_EQ(peer.call("chat-post " + TestPeer::encode(chat) + " " + TestPeer::encode(author) + " "
                      + TestPeer::encode(identity) + " " + TestPeer::encode(text)),
            "ok");
    }

    static std::vector<AccessibleItem> readAll()
    {
        std::vector<AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items = desktop().accessible("chat_live_stage");
                return std::any_of(items.begin(), items.end(), [](auto const& i) { return i.role == "text"; });
            },
            15000);
        return items;
    }
    static AccessibleItem input(std::vector<AccessibleItem> const& items)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "text" && item.showing)
                return item;
        return {};
    }
    static AccessibleItem frameOf(std::vector<AccessibleItem> const& items)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "filler" && item.name == cChatTitle)
                return item;
        return {};
    }
    static AccessibleItem const* labelNamed(std::vector<AccessibleItem> const& items, std::string const& name)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "label" && item.name == name && item.showing)
                return &item;
        return nullptr;
    }
    // The texts of the message views, top to bottom.
    static std::vector<std::string> messages(std::vector<AccessibleItem> const& items)
    {
        std::vector<AccessibleItem> views;
        for (AccessibleItem const& item : items)
            if (item.role == "label" && item.name.empty() && !item.text.empty() && item.showing)
                views.push_back(item);
        std::sort(views.begin(), views.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
        std::vector<std::string> texts;
        for (AccessibleItem const& view : views)
            texts.push_back(view.text);
        return texts;
    }
    static std::string listed(std::vector<AccessibleItem> const& items)
    {
        std::string lines;
        for (AccessibleItem const& item : items)
            lines += item.role + " \"" + item.name + "\" " + std::to_string(item.width) + "x"
                + std::to_string(item.height) + "+" + std::to_string(item.x) + "+" + std::to_string(item.y) + " \""
                + item.text + "\"\n";
        return lines;
    }
    static std::filesystem::path keptFolder()
    {
        std::filesystem::path const kept = hx::test::keptScreensFolder();
        std::filesystem::create_directories(kept);
        return kept;
    }
    // Whether the window's picture holds a pixel of `colour` inside the item.
    static bool paintedIn(std::filesystem::path const& shot, AccessibleItem const& window, AccessibleItem const& item,
        std::string const& colour)
    {
        std::string const crop = std::to_string(item.width) + "x" + std::to_string(item.height) + "+"
            + std::to_string(item.x - window.x) + "+" + std::to_string(item.y - window.y);
        hx::test::ToolResult const colours = hx::test::runTool(
            { "convert", shot.string(), "-crop", crop, "+repage", "-format", "%c", "histogram:info:-" });
        return colours.out.find(colour) != std::string::npos;
    }
    // The blocks of the other side in the window's picture, counted down one column of pixels
    // at `x` (window coordinates): each opens with its separator, two white rows directly above
    // the block's grey.
    static int separatorsInColumn(std::filesystem::path const& shot, int x)
    {
        hx::test::ToolResult const column = hx::test::runTool(
            { "convert", shot.string(), "-crop", "1x100000+" + std::to_string(x) + "+0", "+repage", "txt:-" });
        std::vector<std::string> colours;
        for (size_t start = 0, end; (end = column.out.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string const line = column.out.substr(start, end - start);
            size_t const hash = line.find('#');
            if (line.rfind("0,", 0) == 0 && hash != std::string::npos)
                colours.push_back(line.substr(hash, 7));
        }
        int separators = 0;
        for (size_t i = 3; i < colours.size(); ++i)
            separators += colours[i] == "#F7F7F7" && colours[i - 1] == "#FFFFFF" && colours[i - 2] == "#FFFFFF"
                    && colours[i - 3] != "#FFFFFF"
                ? 1
                : 0;
        return separators;
    }
    // The CHAT postings of the chat `identity` as the stand-in stores them, "<author>: <text>".
    std::vector<std::string> storedPostings(std::string const& identity)
    {
        std::string const entry = application::test::standInEntry(
            rpc(), "ChatRecordOnServer~" + application::dm::Identity(identity).name());
        std::string const lines
            = application::test::jqOutput(R"([to_entries[] | select(.key | startswith("$") | not)] | sort_by(.key)[])"
                                          R"( | .value | fromjson | select(.[1] == "CHAT") | .[2] + ": " + .[3])",
                entry.empty() ? "{}" : entry);
        std::vector<std::string> found;
        for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            found.push_back(lines.substr(start, end - start));
        return found;
    }

    hx::test::GatewaySocks gateway;
    AccountSide login { gateway };
    hx::test::TempDir logs;
    TestPeer owner { std::vector<std::string> { "--alone" } };
    std::string number;
    std::string me;
    std::string request;
    std::string chat;
    std::string rita;
    std::string session;
    std::string sessionChat;
};

// Three postings, two in the minute 10:05 from the session's owner and one at 10:06 from a name
// written as markup: two blocks, shown literally, counted, the other side's name in orange; the
// view equals its golden; with the pointer in the view the markers end 5000 ms later and the
// count falls to 0.
TEST_F(ChatLiveScreen, PostingsOfTheOtherSideAreGroupedShownLiterallyCountedAndRead)
{
    AccessibleItem const frame = frameOf(readAll());
    ASSERT_GT(frame.width, 0);
    // The pointer passes through the view and leaves it: new postings wait for it to come back.
    ASSERT_TRUE(desktop().inOneRun(
        { "mousemove", std::to_string(frame.x + frame.width / 2), std::to_string(frame.y + frame.height / 2) }));
    ASSERT_TRUE(desktop().parkPointer());
    mStage->take();

    // One at a time: postings that come in one change rebuild the list with none marked new, and
    // the golden shows each marked as it came.
    ASSERT_NO_FATAL_FAILURE(post(owner, "Rita", rita, "Guten Tag (Y)", chat));
    ASSERT_TRUE(mStage->awaitLine("amount 1", 30000)) << testing::PrintToString(mStage->pending());
    ASSERT_NO_FATAL_FAILURE(post(owner, "Rita", rita, "Wie kann ich helfen?", chat));
    ASSERT_TRUE(mStage->awaitLine("amount 2", 30000)) << testing::PrintToString(mStage->pending());
    ASSERT_TRUE(gateway.mServer.control("clock", "2014-12-24T10:06:30Z"));
    TestPeer other { std::vector<std::string> { "--alone" } };
    ASSERT_EQ(other.firstLine(), "alone");
    ASSERT_EQ(liveReply(other.call("model-start " + std::to_string(gateway.mPort) + " " + TestPeer::encode(rpc())))
                  .rfind("unexpected", 0),
        std::string::npos);
    ASSERT_NO_FATAL_FAILURE(post(other, "<i>y</i>", "UserIdentity~y", "<b>x</b>", chat));
    ASSERT_TRUE(mStage->awaitLine("amount 3", 30000))
        << testing::PrintToString(mStage->pending()) << " stored: " << testing::PrintToString(storedPostings(chat))
        << "\n"
        << listed(readAll());

    std::vector<AccessibleItem> items;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            items = readAll();
            return messages(items).size() == 2;
        },
        15000));
    EXPECT_EQ(messages(items),
        (std::vector<std::string> { "Guten Tag \xEF\xBF\xBC\xE2\x80\xA8Wie kann ich helfen?", "<b>x</b>" }))
        << listed(items);
    std::vector<std::string> const labels = texts(items, "label");
    for (char const* shown : { "Rita", "<i>y</i>", "10:05", "10:06" })
        EXPECT_NE(std::find(labels.begin(), labels.end(), shown), labels.end()) << shown << "\n" << listed(items);

    std::filesystem::path const shot = keptFolder() / "chat_live_now.png";
    ASSERT_TRUE(desktop().shoot(window(cChatTitle), shot));
    EXPECT_EQ(separatorsInColumn(shot, 4), 2) << shot.string();
    AccessibleItem const* other_name = labelNamed(items, "Rita");
    ASSERT_NE(other_name, nullptr);
    EXPECT_TRUE(paintedIn(shot, frame, *other_name, "#FF9900"));
    expectGolden(cChatTitle, "chat_live_view");

    mStage->take();
    auto const entered = std::chrono::steady_clock::now();
    ASSERT_TRUE(desktop().activate(window(cChatTitle)));
    ASSERT_TRUE(
        desktop().inOneRun({ "mousemove", std::to_string(frame.x + frame.width / 2), std::to_string(frame.y + 100) }));
    ASSERT_TRUE(mStage->awaitLine("amount 0", 15000)) << testing::PrintToString(mStage->pending());
    auto const waited
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - entered).count();
    // The read timers are Qt's coarse ones, which may fire up to 5 % early.
    EXPECT_GE(waited, 4750);
    EXPECT_LE(waited, 8000);
    other.call("model-stop");
}

// Typed text with markup characters and Return: stored XML-escaped in the request's chat and in
// the session's, shown as typed under the customer's own name in its dark grey, and documented
// in the owner's session log as a message sent, without its text.
TEST_F(ChatLiveScreen, TypedTextIsStoredEscapedInBothChatsAndLoggedWithoutItsText)
{
    ASSERT_TRUE(desktop().click(input(readAll())));
    ASSERT_TRUE(desktop().type("a < b & c"));
    ASSERT_TRUE(desktop().key("Return"));
    std::vector<std::string> const stored { me + ": a &lt; b &amp; c" };
    for (std::string const& identity : { chat, sessionChat })
        EXPECT_TRUE(hx::test::eventually([&] { return storedPostings(identity) == stored; }, 15000))
            << identity << ": " << testing::PrintToString(storedPostings(identity));

    std::vector<AccessibleItem> after;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            after = readAll();
            return messages(after) == std::vector<std::string> { "a < b & c" };
        },
        15000))
        << listed(after);
    EXPECT_EQ(input(after).text, "");
    AccessibleItem const* own = labelNamed(after, me);
    ASSERT_NE(own, nullptr) << me << "\n" << listed(after);
    std::filesystem::path const shot = keptFolder() / "chat_live_own_now.png";
    ASSERT_TRUE(desktop().shoot(window(cChatTitle), shot));
    EXPECT_TRUE(paintedIn(shot, frameOf(after), *own, "#4F4E52"));
    EXPECT_FALSE(paintedIn(shot, frameOf(after), *own, "#FF9900"));

    std::string const file = liveReply(owner.call("session-log-file " + TestPeer::encode(session)));
    ASSERT_EQ(file.rfind(logs.path().string() + "/", 0), 0u) << file;
    std::string const sent = "count(//UserActivity[@Type = 'SupportMessage' and @Activity = 'Nachricht gesendet'"
                             " and @Name = '"
        + me + "'])";
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return application::test::withoutLineEnd(hx::test::runTool({ "xmllint", "--xpath", sent, file }).out)
                == "1";
        },
        15000))
        << hx::test::readFile(file);
    std::string const log = hx::test::readFile(file);
    for (char const* text : { "a &lt; b", "b &amp; c", "&amp;lt;", "a < b" })
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
}

} // namespace
} // namespace chat_live_screen
