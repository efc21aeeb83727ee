/*
 * Feeds log events to a LogEventToChatService and checks the postings that appear in an inquiry
 * chat and a session chat. The fixture creates both chats and the service in one model, and the
 * service holds the chats as a pair that set() can replace. A test logs inside one model.run() and
 * reads the chat records in a later one, where postingsOf() turns them into plain lines to
 * compare. The cases cover the order of the chats, unknown ids, a changed pair and a pair with one
 * chat empty.
 */
#include "SessionDocumentation.h"

#include "hx_test/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace application::dm;
using application::test::DocumentationModel;

namespace {

// Author, kind, tokens and shown text of each posting, in the chat's order.
std::vector<std::string> postingsOf(SmartPtr<Chat> const& chat)
{
    std::vector<std::string> shown;
    for (auto const& [key, posting] : chat->getChatRecord()) {
        // The kind is written as its number, so a line starts with "System 2"; each token then
        // follows in brackets, which keeps an empty token visible as [].
        std::string line = posting->author() + " " + std::to_string(posting->type());
        for (std::string const& token : posting->tokens())
            line += " [" + token + "]";
        shown.push_back(line + " " + posting->postingText());
    }
    return shown;
}

struct LogEventToChatServiceTest : testing::Test {
    LogEventToChatServiceTest()
    {
        model.run([this] {
            inquiry = model.repository().createLocal_w_Name<Chat>("Chat~inquiry");
            session = model.repository().createLocal_w_Name<Chat>("Chat~session");
            // The order in the pair matters: the inquiry chat comes first and the session chat
            // second, in set() as well.
            poster = model.repository().createLocalSingleton<LogEventToChatService>(std::make_pair(inquiry, session));
        });
    }
    ~LogEventToChatServiceTest() override
    {
        model.run([this] {
            // The service is told of the shutdown while both chats still exist, and the references
            // are given up inside run(), before the model itself is destroyed.
            poster->onShutdownBegin();
            poster.reset();
            inquiry.reset();
            session.reset();
        });
    }
    DocumentationModel model;
    SmartPtr<Chat> inquiry;
    SmartPtr<Chat> session;
    SmartPtr<LogEventToChatService> poster;
};

} // namespace

TEST_F(LogEventToChatServiceTest, OneEventGivesOneSystemPostingInEachChatInquiryFirst)
{
    model.run([this] { poster->log({ LOG_SESSION_PARTICIPANT_ADDED, { "Bob", "ROLE_CLIENT" } }); });
    model.run([this] {
        // The event is logged with two tokens and posted with three: its own id, 6, is appended as
        // the last one.
        std::vector<std::string> const expected {
            "System 2 [Bob] [ROLE_CLIENT] [6] Bob ist der Fernwartung beigetreten."
        };
        EXPECT_EQ(postingsOf(inquiry), expected);
        EXPECT_EQ(postingsOf(session), expected);
        auto const first = inquiry->getChatRecord().begin()->second;
        auto const second = session->getChatRecord().begin()->second;
        // Less or equal, because both postings can carry the same time when they are written
        // quickly one after the other.
        EXPECT_LE(first->time(), second->time()) << "the inquiry chat is written first";
        EXPECT_EQ(first->text(), "");
        EXPECT_EQ(first->authorIdentity(), "");
    });
}

TEST_F(LogEventToChatServiceTest, EveryEventReachesBothChatsInOrder)
{
    model.run([this] {
        poster->log({ LOG_SESSION_START, { "Anna", "ROLE_SUPPORTER" } });
        poster->log({ LOG_RECORDING_STOPPED, { "12", "3456" } });
        // An id without a name and without tokens: the appended 99 is the only token, and the text
        // reports the number.
        poster->log({ static_cast<LogID>(99), {} });
    });
    model.run([this] {
        std::vector<std::string> const expected {
            "System 2 [Anna] [ROLE_SUPPORTER] [4] Anna hat die Fernwartung begonnen.",
            "System 2 [12] [3456] [40] Die Aufzeichnung wurde gestoppt.",
            "System 2 [99] Unbekannte Log-Ereignis-ID: 99. Bitte updaten Sie das tavolux Rozav.",
        };
        EXPECT_EQ(postingsOf(inquiry), expected);
        EXPECT_EQ(postingsOf(session), expected);
    });
}

TEST_F(LogEventToChatServiceTest, ASecondPairTakesTheLaterEvents)
{
    SmartPtr<Chat> otherInquiry;
    SmartPtr<Chat> otherSession;
    model.run([&] {
        poster->log({ LOG_SESSION_CLOSE, { "Anna" } });
        otherInquiry = model.repository().createLocal_w_Name<Chat>("Chat~inquiry2");
        otherSession = model.repository().createLocal_w_Name<Chat>("Chat~session2");
        // From here the first pair gets nothing more: its chats keep the one closing event, and
        // the new pair starts with the event logged after this call.
        poster->set(std::make_pair(otherInquiry, otherSession));
        poster->log({ LOG_SESSION_PARTICIPANT_LEFT, { "Bob" } });
    });
    model.run([&] {
        EXPECT_EQ(postingsOf(inquiry).size(), 1u);
        EXPECT_EQ(postingsOf(session).size(), 1u);
        std::vector<std::string> const later { "System 2 [Bob] [8] Bob hat die Fernwartung verlassen." };
        EXPECT_EQ(postingsOf(otherInquiry), later);
        EXPECT_EQ(postingsOf(otherSession), later);
        // Released inside run(), like the fixture's own references, instead of at the end of the
        // test body.
        otherInquiry.reset();
        otherSession.reset();
    });
}

TEST_F(LogEventToChatServiceTest, WithoutBothChatsAnEventIsDroppedWhole)
{
    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] {
        model.run([&] {
            // A pair whose second chat is null. The event is then written to neither chat,
            // although the inquiry chat could take it, and the log names the dropped event.
            poster->set(std::make_pair(inquiry, SmartPtr<Chat>()));
            poster->log({ LOG_SESSION_CLOSE, { "Anna" } });
        });
    });
    model.run([&] { EXPECT_TRUE(inquiry->getChatRecord().empty()) << "the two chats never disagree"; });
    EXPECT_NE(logged.find("log event LOG_SESSION_CLOSE dropped"), std::string::npos) << logged;
}
