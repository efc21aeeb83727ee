/*
 * Follows a log event from its JSON text to the chats of a session. The first test writes and
 * reads events on their own; the others play calls into the receiver table of a fake RPC service
 * and look at the answers and the postings. An accepted call goes from the table to the session,
 * from there to the poster, and ends up in both the request chat and the session chat. The objects
 * belong to one worker thread, so the tests touch them inside on().
 */
#include "FakeRpcService.h"

#include "delegate/CallBack.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"
#include "presentation/JsonMessage.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace application::dm;
using application::test::FakeRpcService;

namespace {

using EventLines = std::vector<std::string>;

std::string eventText(LogEvent const& event)
{
    sl::JsonMessage message;
    event.serialize(message);
    return message.asCompactString();
}

LogEvent eventFromText(std::string const& text)
{
    sl::JsonMessage message;
    message.reset(text);
    // Starts with an id and a token of its own, so that a deserialize which appended to the old
    // content or left it alone would be noticed.
    LogEvent event(LogID(3), { "before" });
    event.deserialize(message);
    return event;
}

// The owner's session "Session~s" at home "homeA", writing its log events into a request chat and
// a session chat; a replica's calls are played into the RPC service's receiver table.
struct SessionLogEventsTest : testing::Test {
    SessionLogEventsTest()
    {
        // The objects are made on the worker, where the tests use them and the destructor releases
        // them.
        on([&] {
            services = std::make_unique<::service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            // Has to be in place before the session ends its creation, because the tests reach the
            // session through this service's receiver table.
            services->registerType(FakeRpcService::cServiceName, rpc);
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            auto& creator = facade->localRepo()->creator();
            creator.registerType<ChatImpl>();
            creator.registerType<LogEventToChatService>();
            inquiryChat = facade->createLocal_w_Name<Chat>("Chat~inquiry");
            sessionChat = facade->createLocal_w_Name<Chat>("Chat~session");
            // The order of the pair matters: the request chat first, the session chat second.
            poster = facade->createLocalSingleton<LogEventToChatService>(std::make_pair(inquiryChat, sessionChat));
            // Made with new and not through the facade, so services, identity and sync state are
            // set by hand before its creation is declared done.
            session = new SessionImpl();
            session->setServices(services.get());
            session->setIdentity("Session~s");
            session->setSyncState(DistributedDO_Base::cInSync);
            session->set(poster);
            // Its owner works at "homeB", where the calls below come from.
            SmartPtr<Supporter> const owner(new Supporter());
            owner->setForeignCopy(true);
            owner->setAddr("homeB/Supporter~owner");
            session->set(owner);
            // Comes last, with poster and owner already set. The start event is written at
            // creation, which is why the session chat already holds one posting when a test
            // begins.
            session->onCreationDone();
        });
    }
    ~SessionLogEventsTest() override
    {
        // The session and its poster are told of the shutdown while chats, facade and services
        // still exist. The references go next, and the facade goes before the services it was
        // given a pointer to.
        on([&] {
            session->onShutdownBegin();
            poster->onShutdownBegin();
            session = nullptr;
            poster = nullptr;
            inquiryChat = nullptr;
            sessionChat = nullptr;
            facade.reset();
            rpc = nullptr;
            services.reset();
        });
    }
    // The bodies capture locals and members by reference, which works because runOn returns only
    // after the body has run.
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Plays a call from "homeB" to the session and notes the outcome in answers. The prefix tells
    // a result from an error. Use it inside on(), since it touches the session directly.
    void call(std::string const& params)
    {
        rpc->rcv().invoke(
            "Session~s::logToSession", "homeB", params,
            [this](std::string const& text) { answers.push_back("result " + text); },
            [this](hx::ErrorID error) { answers.push_back("error " + std::to_string(int(error))); });
    }
    // The tokens of each posting of the session chat.
    EventLines sessionPostings()
    {
        // The brackets keep token borders visible: "ab", "c" gives "[ab][c]" and "a", "bc" gives
        // "[a][bc]", and an empty token still shows as "[]".
        EventLines lines;
        for (auto const& [key, posting] : sessionChat->getChatRecord()) {
            std::string line;
            for (std::string const& token : posting->tokens())
                line += "[" + token + "]";
            lines.push_back(line);
        }
        return lines;
    }

    // Declared first and so destroyed last: the destructor still needs the thread to release the
    // members below.
    hx::test::Worker worker { "session" };
    std::unique_ptr<::service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<Chat> inquiryChat;
    SmartPtr<Chat> sessionChat;
    SmartPtr<LogEventToChatService> poster;
    SmartPtr<SessionImpl> session;
    EventLines answers;
};

} // namespace

TEST(DmLogEvent, WrittenAsIdThenTokensAndReadBackWhole)
{
    struct Case {
        LogEvent event;
        char const* text;
    };
    Case const cases[] = {
        { LogEvent(LogID(7), { "a.txt", "12" }), R"([7,["a.txt","12"]])" },
        { LogEvent(LogID(4), {}), "[4,[]]" },
        // Not an id this program knows: carried unchanged.
        { LogEvent(LogID(-5), { "x" }), R"([-5,["x"]])" },
    };
    // Each row is checked both ways, the event written to the text and the text read back to the
    // event. Ids are compared as numbers, so an unknown one such as -5 must come back as it was.
    for (Case const& c : cases) {
        EXPECT_EQ(eventText(c.event), c.text);
        LogEvent const read = eventFromText(c.text);
        EXPECT_EQ(int(read.id), int(c.event.id)) << c.text;
        EXPECT_EQ(read.tokens, c.event.tokens) << c.text;
    }
}

TEST_F(SessionLogEventsTest, ACallReachesTheChatsAndIsAnsweredEmpty)
{
    on([&] {
        // Items after the tokens are not looked at.
        call(R"([7,["x"]])");
        call(R"([29,["anna","PC-7"],"more"])");
        // Checked in the same task as the calls, so the answers must have arrived before invoke
        // returned.
        EXPECT_EQ(answers, (EventLines { "result []", "result []" }));
        // After the session's own start event, written at its creation.
        EXPECT_EQ(sessionPostings(), (EventLines { "[ ()][ROLE_SUPPORTER][4]", "[x][7]", "[anna][PC-7][29]" }));
        // The start event and the two calls make three: the request chat receives what the session
        // chat does.
        EXPECT_EQ(inquiryChat->getChatRecord().size(), 3u);
    });
}

TEST_F(SessionLogEventsTest, ACallThatDoesNotDecodeIsRefusedAndLoggedOnce)
{
    hx::test::LogCapture capture;
    // on() waits for its body, so the three calls have been handled before the capture ends and
    // their log lines are in the returned text.
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        on([&] {
            // Three ways to miss the format: no id at all, an id given as a string, and a token
            // given as a number.
            call("[]");
            call(R"(["7",["x"]])");
            call(R"([7,[1]])");
        });
    });
    on([&] {
        std::string const refused = "error " + std::to_string(int(hx::hx_WrongParameter));
        EXPECT_EQ(answers, (EventLines { refused, refused, refused }));
        // A refused call must leave no posting behind, not even one with the part that could be
        // read, such as the id 7 of the last call.
        EXPECT_EQ(sessionPostings(), EventLines { "[ ()][ROLE_SUPPORTER][4]" }) << "the start event alone";
    });
    std::string const line = "could not decode '[]'";
    size_t const first = logged.find(line);
    ASSERT_NE(first, std::string::npos) << logged;
    // The second search starts one character past the first hit, so finding nothing means the line
    // was logged exactly once.
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos) << logged;
}

TEST_F(SessionLogEventsTest, AReplicaRegistersNothing)
{
    on([&] {
        SmartPtr<SessionImpl> replica(new SessionImpl());
        replica->setServices(services.get());
        // Set before onCreationDone, so that the object already counts as a replica when its
        // creation ends.
        replica->setForeignCopy(true);
        replica->setAddr("homeB/Session~r");
        replica->onCreationDone();
        // A replica answers true here although the call below finds no handler, so this answer
        // says nothing about the receiver table.
        EXPECT_TRUE(replica->isRegistered("logToSession"));
        rpc->rcv().invoke(
            "Session~r::logToSession", "homeC", R"([7,["x"]])",
            [this](std::string const& text) { answers.push_back(text); },
            [this](hx::ErrorID error) { answers.push_back("error " + std::to_string(int(error))); });
        // A single answer, from the failure callback: the call was turned down and no result was
        // given.
        EXPECT_EQ(answers, EventLines { "error 100121" });
        replica->onShutdownBegin();
    });
}
