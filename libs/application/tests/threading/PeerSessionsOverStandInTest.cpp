// A session owned by the test peer, as the supporter's program owns it, at the local stand-in: the
// customer (this process) files a request with his logged-on user, whose access question a hook
// answers; the peer publishes its supporter of the company account a login made and starts the
// request's session; a third endpoint (the login's) calls the session as a stranger. What the peer
// publishes is read by this process's copy of the session, and the peer's own reading of it is
// compared with that copy.
#include "StandInFixtures.h"

#include "hx_test/TestPeer.h"

#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "network/AuthService.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/Addr.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace peer_sessions_over_stand_in {
namespace {

using application::dm::LoggedOnUser;
using application::dm::User;
using hx::test::Outcomes;
using hx::test::TestPeer;

std::string const cAccount = "CompanyAccount~company-1";

// A process's side with a connected facade, and the objects its tests make there.
struct Side : application::test::FacadeSide {
    explicit Side(hx::test::GatewaySocks& gateway)
        : FacadeSide(gateway)
    {
    }
    ~Side()
    {
        client.run([&] {
            if (user)
                user->unhookAskForAllowRemoteSupport();
            user = nullptr;
            supporter = nullptr;
            session = nullptr;
        });
    }
    SmartPtr<LoggedOnUser> user;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<application::dm::SessionImpl> session;
    User::UserAnswer answer = User::cAnswerYes;
    int questions = 0;
};

std::string identityOf(SmartPtr<application::dm::LastingUserDescription> const& description)
{
    return description ? std::string(description->userIdentity()) : std::string("none");
}

struct PeerSessionsOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(customer.connected && login.connected);
        ASSERT_TRUE(peer.ready() || peer.firstLine() == "alone") << peer.firstLine();
        number = application::test::seedCompanyAccount(login, gateway.mServer, cAccount);
        ASSERT_FALSE(number.empty());
        ASSERT_NO_FATAL_FAILURE(fileRequest());
        ASSERT_FALSE(application::test::startPeerModel(peer, gateway.mPort, rpc()).empty());
        std::string const published = application::test::peerOutcome(peer.call("supporter-publish "
            + TestPeer::encode(cAccount) + " " + TestPeer::encode(number) + " " + std::to_string(supporterRoles)));
        ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
        owner = published.substr(7);
    }
    void TearDown() override { peer.call("model-stop"); }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    // The customer's logged-on user at "pc7", published, files a request of the account and joins
    // it; the user's hook counts the questions and answers as the side says.
    void fileRequest()
    {
        ASSERT_EQ(application::test::jqOutput(".result",
                      application::test::standInCall(
                          rpc(), "kvs::combine", R"(["Computer~pc7",[["$type","Computer"],["$version","1.0"]]])")),
            "[]\n");
        customerAddress = customer.on<std::string>([&] {
            customer.user = customer.facade->createDistributed<LoggedOnUser>(application::dm::ComputerIdentity("pc7"));
            customer.user->hookAskForAllowRemoteSupport([this](LoggedOnUser::Answer const& give, auto const&) {
                ++customer.questions;
                give(customer.answer);
            });
            return customer.user->getAddr();
        });
        std::string const made = customer.first([&](Outcomes& o) {
            customer.facade->createInquiryByClient(application::dm::CompanyAccountNameIdentity(number), customer.user,
                "Firma GmbH", "Erika", "0301234", "", "", customer.keep(o), customer.failed(o));
        });
        std::smatch name;
        ASSERT_TRUE(std::regex_match(made, name, std::regex("Inquiry Inquiry~(.+)"))) << made;
        request = name[1];
        inquiry = customer.on<SmartPtr<application::dm::Inquiry>>(
            [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiry>(customer.kept.back()); });
    }
    // The peer starts the request's session, closing it when its last customer has left or not, and
    // documented under `logRoot` when one is given; this process then finds its copy.
    void startSession(bool ask, bool closeWhenLastLeft = true, std::string const& logRoot = "")
    {
        std::string const started = application::test::peerOutcome(
            peer.call("session-start " + TestPeer::encode(request) + (ask ? " 1" : " 0")
                + (closeWhenLastLeft ? " 1" : " 0") + (logRoot.empty() ? "" : " " + TestPeer::encode(logRoot))));
        ASSERT_EQ(started.rfind("result ", 0), 0u) << started;
        address = started.substr(7);
        // The request names its session here once the peer's write has come.
        ASSERT_TRUE(hx::test::eventually(
            [&] { return customer.on<std::string>([&] { return inquiry->assignedSession(); }) == address; }));
        std::string const found = customer.first([&](Outcomes& o) {
            customer.facade->findSessionByInquiry(
                inquiry,
                [&](SmartPtr<application::dm::Session> const& session) {
                    customer.session = hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(session);
                    o.add(session->getAddr());
                },
                customer.failed(o));
        });
        ASSERT_EQ(found, address);
        ASSERT_TRUE(customer.on<bool>([&] { return bool(customer.session); }));
    }
    // Presenter and controller as this process's copy reads them.
    std::string roles()
    {
        return customer.on<std::string>([&] {
            return identityOf(customer.session->currentPresentingParticipant()) + " "
                + identityOf(customer.session->currentControlingParticipant());
        });
    }
    // "<duration> <meter running> <granted>" of the peer's session for the user.
    std::string facts(std::string const& user)
    {
        return application::test::peerOutcome(
            peer.call("session-facts " + TestPeer::encode(address) + " " + TestPeer::encode(user)));
    }
    // The ids from `low` to `high` among the log postings of the chat `identity` as the stand-in
    // holds them, in the order of their keys (time, author).
    std::string storedEvents(std::string const& identity, int low, int high)
    {
        std::string const entry = application::test::standInEntry(
            rpc(), "ChatRecordOnServer~" + application::dm::Identity(identity).name());
        return application::test::withoutLineEnd(
            application::test::jqOutput(R"([to_entries[] | select(.key | startswith("$") | not)] | sort_by(.key))"
                                        R"( | map(.value | fromjson | select(.[1] == "LOG") | .[5][-1]))"
                                        R"( | map(select(tonumber as $id | $id >= )"
                    + std::to_string(low) + " and $id <= " + std::to_string(high) + R"()) | join(" "))",
                entry.empty() ? "{}" : entry));
    }
    // The peer's reading of the session: "ok Session <sync bits> <record>"; the record.
    std::string peerRecord()
    {
        std::string const reply = peer.call("record " + TestPeer::encode(address));
        if (reply.rfind("ok Session ", 0) != 0)
            return "unexpected " + reply;
        return TestPeer::decode(reply.substr(reply.rfind(' ') + 1));
    }

    hx::test::GatewaySocks gateway;
    Side customer { gateway };
    Side login { gateway };
    TestPeer peer { std::vector<std::string> { "--alone" } };
    // The roles of the peer's supporter: a supporter unless a test says otherwise before SetUp.
    int supporterRoles = ::service::supporter;
    std::string number;
    std::string owner;
    std::string customerAddress;
    std::string request;
    SmartPtr<application::dm::Inquiry> inquiry;
    std::string address;
};

// The customer who consents presents and the peer's supporter controls; the meter runs while he is
// there; both sides read the same record; nobody but the customer grants for him.
TEST_F(PeerSessionsOverStandInTest, TheConsentingCustomerPresentsAndTheOwnerControls)
{
    auto const beforeStart = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startSession(true, true));
    EXPECT_TRUE(hx::test::eventually([&] { return roles() == customerAddress + " " + owner; })) << roles();
    EXPECT_EQ(customer.on<int>([&] { return customer.questions; }), 1);
    EXPECT_TRUE(
        customer.on<bool>([&] { return customer.session->isOpen() && !customer.session->isLocalCreatedSession(); }));
    // This process's copy writes back exactly what the owner published, field by field.
    EXPECT_TRUE(hx::test::eventually([&] {
        return peerRecord() == customer.on<std::string>([&] { return customer.session->asJsonString(); });
    })) << peerRecord();
    // The copy follows the request its record names and the presenting customer's user object.
    EXPECT_TRUE(hx::test::eventually([&] {
        return customer.on<bool>([&] {
            SmartPtr<application::dm::Inquiry> const followed = customer.session->inquiry();
            SmartPtr<User> const presenting = customer.session->presentingUser();
            return followed && followed->getIdentity() == inquiry->getIdentity() && presenting
                && presenting->getAddr() == customerAddress;
        });
    })) << "the copy's request or presenting user did not arrive";

    // The meter's seconds, read twice 4 s apart, against the time this side saw pass. Its ticks
    // add each second's gap rounded, so a late tick under load may add half a second too many
    // and a read may miss the latest tick: it runs (3 s at least, as ever, and on between the
    // reads), no faster than the clock, and counts from no earlier than the session's start,
    // however slow the steps before it.
    auto const counted = [&] {
        std::smatch words;
        std::string const shown = facts(customerAddress);
        EXPECT_TRUE(std::regex_match(shown, words, std::regex("result ([0-9]+) 1 1"))) << shown;
        return words.empty() ? -1 : std::stoi(words[1]);
    };
    auto const seconds = [](std::chrono::steady_clock::duration span) {
        return int(std::chrono::duration_cast<std::chrono::seconds>(span).count());
    };
    auto const firstAsked = std::chrono::steady_clock::now();
    int const first = counted();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    int const second = counted();
    auto const secondAnswered = std::chrono::steady_clock::now();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_GE(second, 3);
    EXPECT_GT(second, first);
    EXPECT_LE(second - first, seconds(secondAnswered - firstAsked) + 2);
    EXPECT_LE(second, seconds(secondAnswered - beforeStart) + 2);
}

// A customer who refuses is not asked again when his request changes; a third endpoint's consent
// in his name is refused and grants nothing.
TEST_F(PeerSessionsOverStandInTest, ARefusingCustomerPresentsNotAndAStrangersConsentCountsNot)
{
    customer.client.run([&] { customer.answer = User::cAnswerNo; });
    // The session must outlive his leaving.
    ASSERT_NO_FATAL_FAILURE(startSession(true, false));
    ASSERT_TRUE(hx::test::eventually([&] { return customer.on<int>([&] { return customer.questions; }) == 1; }));
    EXPECT_TRUE(hx::test::eventually([&] { return facts(customerAddress).rfind(" 1 0") != std::string::npos; }))
        << facts(customerAddress);
    // He leaves and comes back: the session follows both changes (the meter stops and runs again)
    // and asks nobody.
    ASSERT_EQ(customer.first([&](Outcomes& o) {
        inquiry->pauseAttendance(
            customer.user, application::dm::LeavedByUser, [&o] { o.add("left"); }, customer.failed(o));
    }),
        "left");
    EXPECT_TRUE(hx::test::eventually([&] { return facts(customerAddress).rfind(" 0 0") != std::string::npos; }))
        << facts(customerAddress);
    ASSERT_EQ(customer.first([&](Outcomes& o) {
        inquiry->renewAttendance(
            customer.user, [&o] { o.add("back"); }, customer.failed(o));
    }),
        "back");
    EXPECT_TRUE(hx::test::eventually([&] { return facts(customerAddress).rfind(" 1 0") != std::string::npos; }))
        << facts(customerAddress);
    EXPECT_EQ(roles(), "none none");
    EXPECT_EQ(customer.on<int>([&] { return customer.questions; }), 1);

    Outcomes answers;
    login.client.run([&] {
        login.services->rpc->rpc2client(::service::middleware::Addr(address + "::grantAccess"),
            "[[" + application::test::jsonText(customerAddress) + "]]", answers.result("grant"),
            answers.failure("grant"));
    });
    ASSERT_TRUE(answers.reach(1));
    EXPECT_EQ(answers.lines()[0], "grant error 100560");
    std::string const shown = facts(customerAddress);
    EXPECT_TRUE(std::regex_match(shown, std::regex("result [0-9]+ 1 0"))) << shown;
    EXPECT_EQ(roles(), "none none");
}

// The other way round: a session this process owns, started with its own request, reads at the
// peer as this process wrote it; its password stands in its request.
TEST_F(PeerSessionsOverStandInTest, ASessionOwnedHereReadsTheSameAtThePeer)
{
    std::string const made = login.first([&](Outcomes& o) {
        login.supporter = login.facade->createDistributed<application::dm::Supporter>(
            "Rita", "rita", "", "", int32_t(2), application::dm::CompanyAccountIdentity(cAccount));
        login.supporter->companyAccountNameIdentity(application::dm::CompanyAccountNameIdentity(number));
        SmartPtr<application::dm::RemoteAccessConfigurationValue> const configuration
            = application::dm::RemoteAccessConfigurationValue::createWithDefaults();
        configuration->mSessionLogPath = "/var/log/sitzung";
        configuration->mUseSessionPassword = true;
        login.facade->createInquiryBySupporterWithSession(
            login.supporter, configuration, login.keep(o), login.failed(o));
    });
    ASSERT_EQ(made.rfind("Inquiry Inquiry~", 0), 0u) << made;
    std::string const found = login.first([&](Outcomes& o) {
        login.facade->findSessionByInquiry(
            hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiry>(login.kept.back()),
            [&](SmartPtr<application::dm::Session> const& session) {
                login.session = hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(session);
                o.add(session->getAddr());
            },
            login.failed(o));
    });
    ASSERT_TRUE(login.on<bool>([&] { return login.session && login.session->isLocalCreatedSession(); })) << found;
    address = found;
    std::string const written = login.on<std::string>([&] { return login.session->asJsonString(); });
    EXPECT_NE(written.find("/var/log/sitzung"), std::string::npos) << written;
    EXPECT_EQ(peerRecord(), written);
    // The session asked for a password: it stands in the request at the server.
    std::string const password = application::test::withoutLineEnd(application::test::jqOutput(
        ".cPswd // \"-\"", application::test::standInEntry(rpc(), made.substr(made.find(' ') + 1))));
    EXPECT_TRUE(std::regex_match(password, std::regex("[0-8a-y]{4}"))) << password;
}

struct AccessAnswer {
    char const* name;
    User::UserAnswer answer;
    // The access events the answer leaves in both chats, in order.
    char const* events;
};

struct AnsweredAccessTest : PeerSessionsOverStandInTest, testing::WithParamInterface<AccessAnswer> { };

// The customer's answer to the owner's question is documented in the request's chat and in the
// session's, as the stand-in holds them: a consent, his presenting and the owner's control; a
// refusal; a question that timed out.
TEST_P(AnsweredAccessTest, TheAnswerStandsInBothChats)
{
    customer.client.run([&] { customer.answer = GetParam().answer; });
    ASSERT_NO_FATAL_FAILURE(startSession(true));
    ASSERT_TRUE(hx::test::eventually([&] { return customer.on<int>([&] { return customer.questions; }) == 1; }));
    std::string const history = customer.on<std::string>([&] { return inquiry->historyIdentity(); });
    std::string const ofSession = customer.on<std::string>([&] { return customer.session->sessionChatIdentity(); });
    for (std::string const& chat : { history, ofSession }) {
        EXPECT_TRUE(hx::test::eventually([&] { return storedEvents(chat, 17, 22) == GetParam().events; }))
            << chat << ": " << storedEvents(chat, 17, 22);
    }
    EXPECT_EQ(customer.on<int>([&] { return customer.questions; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnsweredAccessTest,
    testing::Values(AccessAnswer { "Consent", User::cAnswerYes, "19 17 22" },
        AccessAnswer { "Refusal", User::cAnswerNo, "18" }, AccessAnswer { "TimeOut", User::cAnswerTimeOut, "20" }),
    [](testing::TestParamInfo<AccessAnswer> const& info) { return std::string(info.param.name); });

// What xmllint finds at `expression` in `file`, the line end dropped.
std::string logXpath(std::string const& file, std::string const& expression)
{
    return application::test::withoutLineEnd(hx::test::runTool({ "xmllint", "--xpath", expression, file }).out);
}

// "close" through the owner: the chain runs to its end and the answer comes once the session has
// left its request, as the stand-in shows at that moment; a second "close" meanwhile is refused at
// once. The session documented itself in a well-formed file: its start, the customer presenting,
// the owner's control, its end and the support case's six comments.
TEST_F(PeerSessionsOverStandInTest, CloseThroughTheOwnerAnswersOnceTheSessionHasLeftItsRequest)
{
    hx::test::TempDir logs;
    ASSERT_NO_FATAL_FAILURE(startSession(true, true, logs.path().string()));
    ASSERT_TRUE(hx::test::eventually([&] { return roles() == customerAddress + " " + owner; })) << roles();
    std::string const named
        = application::test::peerOutcome(peer.call("session-log-file " + TestPeer::encode(address)));
    ASSERT_EQ(named.rfind("result " + logs.path().string() + "/", 0), 0u) << named;
    std::string const file = named.substr(7);

    std::string const closed = peer.call("session-close " + TestPeer::encode(address));
    std::smatch words;
    ASSERT_TRUE(std::regex_match(closed, words, std::regex("ok ([^ ]+) ([^ ]+)"))) << closed;
    EXPECT_EQ(TestPeer::decode(words[1]), "second error 100003");
    EXPECT_EQ(TestPeer::decode(words[2]), "first result []");
    // Read at once after the answer: the request had let go of the session before it came.
    EXPECT_EQ(application::test::withoutLineEnd(application::test::jqOutput(
                  R"([has("AssignedRemoteAccess"), has("cEndTimeOfLastAssignedSession")] | tojson)",
                  application::test::standInEntry(rpc(), "Inquiry~" + request))),
        "[false,true]");
    EXPECT_EQ(application::test::standInEntry(rpc(), address), "");

    std::string const ended = "count(//UserActivity[@Activity = 'Rita hat die Fernwartung beendet.'])";
    ASSERT_TRUE(hx::test::eventually([&] { return logXpath(file, ended) == "1"; })) << hx::test::readFile(file);
    EXPECT_EQ(hx::test::runTool({ "xmllint", "--noout", file }).status, 0) << hx::test::readFile(file);
    struct Expected {
        char const* expression;
        char const* value;
    };
    std::vector<Expected> const expected {
        { "string(/SessionLog/Session/@HostName)", "Rita" },
        { "count(//UserActivity[@Activity = 'Rita hat die Fernwartung begonnen.'])", "1" },
        { "count(//UserActivity[contains(@Activity, ' zeigt seinen Bildschirm.')])", "1" },
        { "count(//UserActivity[starts-with(@Activity, 'Rita steuert das System von ')])", "1" },
        { "count(//SessionDescription)", "6" },
        { "string(//SessionDescription[@Name = 'InquiryID']/@Index)", "10" },
        { "string(//SessionDescription[@Name = 'ClientID']/@Index)", "11" },
        { "string(//SessionDescription[@Name = 'CompanyName']/@Description)", "Firma GmbH" },
        { "string(//SessionDescription[@Name = 'ClientName']/@Description)", "Erika" },
        { "string(//SessionDescription[@Name = 'InquiryDescriptionTitle']/@Index)", "14" },
        { "string(//SessionDescription[@Name = 'InquiryDescriptionContent']/@Index)", "15" },
    };
    for (Expected const& row : expected)
        EXPECT_EQ(logXpath(file, row.expression), row.value) << row.expression;
}

// The account's list closes the customer's open request for another supporter of the account: the
// request's history gets the closing line with his name and the request is stored closed; erased,
// the list's entry and the request are gone from the stand-in.
TEST_F(PeerSessionsOverStandInTest, TheListClosesAnOpenRequestWithALineAndErasesIt)
{
    std::string const listed = login.first([&](Outcomes& o) {
        login.facade->findInquiriesFromCompanyAccountNameIdentity(
            application::dm::CompanyAccountNameIdentity(number), login.keep(o), login.failed(o));
    });
    ASSERT_EQ(listed.rfind("Inquiries Inquiries~", 0), 0u) << listed;
    std::string const list = listed.substr(listed.find(' ') + 1);
    std::string const key = "Inquiry~" + request;
    std::string const entryFilter = ".[\"" + key + "\"] // \"-\"";
    ASSERT_TRUE(hx::test::eventually([&] {
        return application::test::jqOutput(entryFilter, application::test::standInEntry(rpc(), list)) == key + "\n";
    })) << application::test::standInEntry(rpc(), list);
    SmartPtr<application::dm::Inquiries> const inquiries = login.on<SmartPtr<application::dm::Inquiries>>(
        [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiries>(login.kept.back()); });
    std::string const history = customer.on<std::string>([&] { return inquiry->historyIdentity(); });
    login.client.run([&] {
        login.supporter = login.facade->createDistributed<application::dm::Supporter>(
            "Ute", "ute", "", "", int32_t(2), application::dm::CompanyAccountIdentity(cAccount));
        inquiries->closeInquiry(application::dm::InquiryIdentity(request), login.supporter);
    });

    std::string stored;
    EXPECT_TRUE(hx::test::eventually([&] {
        stored = application::test::standInEntry(rpc(), key);
        return application::test::jqOutput(".ExplicitState // \"-\"", stored) == "[1]\n";
    })) << stored;
    std::string const lines = R"([to_entries[] | select(.key | startswith("$") | not) | .value | fromjson)"
                              R"( | select(.[1] == "CHAT") | .[2] + ": " + .[3]] | join("|"))";
    std::string const chat = "ChatRecordOnServer~" + application::dm::Identity(history).name();
    EXPECT_TRUE(hx::test::eventually([&] {
        return application::test::jqOutput(lines, application::test::standInEntry(rpc(), chat))
            == "Ute: Der Supportfall wurde geschlossen.\n";
    })) << application::test::standInEntry(rpc(), chat);

    login.client.run([&] { inquiries->eraseInquiry(application::dm::InquiryIdentity(request)); });
    EXPECT_TRUE(hx::test::eventually([&] {
        return application::test::jqOutput(entryFilter, application::test::standInEntry(rpc(), list)) == "-\n";
    })) << application::test::standInEntry(rpc(), list);
    EXPECT_TRUE(hx::test::eventually([&] { return application::test::standInEntry(rpc(), key).empty(); }))
        << application::test::standInEntry(rpc(), key);
}

// The log ids from `low` to `high` among the peer's comma-separated `ids`, joined by blanks.
std::string eventsBetween(std::string const& ids, int low, int high)
{
    std::string kept;
    std::istringstream all(ids);
    for (std::string id; std::getline(all, id, ',');) {
        if (id != "-" && std::stoi(id) >= low && std::stoi(id) <= high)
            kept.append(kept.empty() ? "" : " ").append(id);
    }
    return kept;
}

// A hidden recording is documented in the owner's copies of the two chats only: its start, pause,
// resumption and stop stay out of the stand-in, where an event logged after them comes.
TEST_F(PeerSessionsOverStandInTest, AHiddenRecordingStaysInTheOwnersCopiesOfTheChats)
{
    ASSERT_NO_FATAL_FAILURE(startSession(false));
    for (int const state : { 1, 2, 1, 3 })
        ASSERT_EQ(peer.call("session-recorder " + TestPeer::encode(address) + " " + std::to_string(state)), "ok");
    std::smatch local;
    std::string events;
    EXPECT_TRUE(hx::test::eventually([&] {
        events = peer.call("session-chat-events " + TestPeer::encode(address));
        return std::regex_match(events, local, std::regex("ok ([^ ]+) ([^ ]+)"))
            && eventsBetween(TestPeer::decode(local[1]), 39, 42) == "39 41 42 40"
            && eventsBetween(TestPeer::decode(local[2]), 39, 42) == "39 41 42 40";
    })) << events;

    // A request to present, logged by the customer through the owner after them, reaches the stand-in.
    customer.client.run([&] {
        customer.session->onLogEvent(
            application::dm::LogEvent(application::dm::LOG_SESSION_PRESENT_REQUEST, { "Erika", "ROLE_CLIENT" }));
    });
    std::string const history = customer.on<std::string>([&] { return inquiry->historyIdentity(); });
    std::string const ofSession = customer.on<std::string>([&] { return customer.session->sessionChatIdentity(); });
    for (std::string const& chat : { history, ofSession }) {
        EXPECT_TRUE(hx::test::eventually([&] { return storedEvents(chat, 16, 16) == "16"; })) << chat;
        EXPECT_EQ(storedEvents(chat, 39, 42), "") << chat;
    }
}

// The owner reads the lines of its session's chat, the customer's and its own, in their order and as
// written, and finds no screen while nobody presents.
TEST_F(PeerSessionsOverStandInTest, TheOwnerReadsTheChatLinesAndNoScreenWithoutAPresenter)
{
    customer.client.run([&] { customer.answer = User::cAnswerNo; });
    ASSERT_NO_FATAL_FAILURE(startSession(true, false));
    ASSERT_TRUE(hx::test::eventually([&] { return customer.on<int>([&] { return customer.questions; }) == 1; }));
    std::string const missing = "error " + std::to_string(int(hx::hx_DoesNotExists)) + " ";
    EXPECT_EQ(peer.call("session-screen " + TestPeer::encode(address)),
        missing + "no presenting user's resource for " + address);
    EXPECT_EQ(peer.call("session-chat-texts " + TestPeer::encode(address)), "ok");

    std::string const chat = customer.on<std::string>([&] { return customer.session->sessionChatIdentity(); });
    std::string const found = customer.first([&](Outcomes& o) {
        customer.facade->findChat(application::dm::Identity(chat), customer.keep(o), customer.failed(o));
    });
    ASSERT_EQ(found.rfind("Chat ", 0), 0u) << found;
    std::string const line = "<b>Grüße</b> & 100% \"nett\"";
    customer.client.run([&] {
        hx::smart_ptr::dynamic_pointer_cast<application::dm::Chat>(customer.kept.back())
            ->postChat("Erika", customerAddress, line);
    });
    std::string const first = "ok Erika " + TestPeer::encode(line);
    std::string read;
    EXPECT_TRUE(hx::test::eventually([&] {
        read = peer.call("session-chat-texts " + TestPeer::encode(address));
        return read == first;
    })) << read;
    ASSERT_EQ(peer.call("chat-post " + TestPeer::encode(chat) + " Rita " + TestPeer::encode(owner) + " Danke"), "ok");
    EXPECT_TRUE(hx::test::eventually([&] {
        read = peer.call("session-chat-texts " + TestPeer::encode(address));
        return read == first + " Rita Danke";
    })) << read;
    EXPECT_EQ(peer.call("session-chat-texts " + TestPeer::encode("home/Session~none")),
        missing + "no session with a chat at home/Session~none");
}

// A request the peer's supporter made only for a session ends with it: "close" answers once the
// session has left the request and marked it erased, and a second "close" meanwhile is refused;
// erased from the account's list afterwards, the request and its entry are gone.
TEST_F(PeerSessionsOverStandInTest, ClosingTheSessionOfASessionOnlyRequestErasesItAndTheListDropsItsEntry)
{
    std::string const made = peer.call("request-with-session");
    std::smatch words;
    ASSERT_TRUE(std::regex_match(made, words, std::regex("ok ([^ ]+) ([^ ]+)"))) << made;
    std::string const key = TestPeer::decode(words[1]);
    address = TestPeer::decode(words[2]);
    ASSERT_EQ(key.rfind("Inquiry~", 0), 0u) << key;
    std::string const assigned = application::test::withoutLineEnd(
        application::test::jqOutput(".AssignedRemoteAccess // \"-\"", application::test::standInEntry(rpc(), key)));
    EXPECT_NE(assigned.find(address), std::string::npos) << assigned;

    std::string const listed = login.first([&](Outcomes& o) {
        login.facade->findInquiriesFromCompanyAccountNameIdentity(
            application::dm::CompanyAccountNameIdentity(number), login.keep(o), login.failed(o));
    });
    ASSERT_EQ(listed.rfind("Inquiries Inquiries~", 0), 0u) << listed;
    std::string const list = listed.substr(listed.find(' ') + 1);
    std::string const entryFilter = ".[\"" + key + "\"] // \"-\"";
    ASSERT_TRUE(hx::test::eventually([&] {
        return application::test::jqOutput(entryFilter, application::test::standInEntry(rpc(), list)) == key + "\n";
    })) << application::test::standInEntry(rpc(), list);

    std::string const closed = peer.call("session-close " + TestPeer::encode(address));
    ASSERT_TRUE(std::regex_match(closed, words, std::regex("ok ([^ ]+) ([^ ]+)"))) << closed;
    EXPECT_EQ(TestPeer::decode(words[1]), "second error 100003");
    EXPECT_EQ(TestPeer::decode(words[2]), "first result []");
    // Read at once after the answer: the request had let go of its session and was marked erased.
    EXPECT_EQ(application::test::withoutLineEnd(application::test::jqOutput(
                  R"([has("AssignedRemoteAccess"), has("cEndTimeOfLastAssignedSession"), .ExplicitState] | tojson)",
                  application::test::standInEntry(rpc(), key))),
        R"([false,true,"[2]"])");
    EXPECT_EQ(application::test::standInEntry(rpc(), address), "");
    EXPECT_EQ(application::test::jqOutput(entryFilter, application::test::standInEntry(rpc(), list)), key + "\n");

    SmartPtr<application::dm::Inquiries> const inquiries = login.on<SmartPtr<application::dm::Inquiries>>(
        [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiries>(login.kept.back()); });
    login.client.run([&] { inquiries->eraseInquiry(application::dm::InquiryIdentity(key.substr(key.find('~') + 1))); });
    EXPECT_TRUE(hx::test::eventually([&] {
        return application::test::jqOutput(entryFilter, application::test::standInEntry(rpc(), list)) == "-\n";
    })) << application::test::standInEntry(rpc(), list);
    EXPECT_TRUE(hx::test::eventually([&] { return application::test::standInEntry(rpc(), key).empty(); }))
        << application::test::standInEntry(rpc(), key);
}

// A request the peer's supporter makes for the access to a remote host is his, made for that
// access and with its session; the computer's user the supporter asks to join it becomes its client.
TEST_F(PeerSessionsOverStandInTest, ARequestForARemoteHostIsJoinedByTheUserTheSupporterAsks)
{
    std::string const made = peer.call("request-for-remote-host");
    std::smatch words;
    ASSERT_TRUE(std::regex_match(made, words, std::regex("ok ([^ ]+) ([^ ]+)"))) << made;
    std::string const key = TestPeer::decode(words[1]);
    address = TestPeer::decode(words[2]);
    ASSERT_EQ(key.rfind("Inquiry~", 0), 0u) << key;
    std::string const entry = application::test::standInEntry(rpc(), key);
    EXPECT_EQ(application::test::jqOutput(".ReasonOfCreation", entry), "[5]\n") << entry;
    EXPECT_NE(application::test::jqOutput(".AssignedRemoteAccess // \"-\"", entry).find(address), std::string::npos)
        << entry;
    EXPECT_NE(application::test::jqOutput(".cAssignedTo // \"-\"", entry).find(owner), std::string::npos) << entry;

    EXPECT_EQ(application::test::peerOutcome(peer.call("call " + TestPeer::encode(customerAddress) + " joinInquiry "
                  + TestPeer::encode("[[" + application::test::jsonText(key) + "]]"))),
        "result [\"\"]");
    std::string const clients = "[to_entries[] | select(.key | startswith(\"UserIdentity~\")) | .value] | tostring";
    std::string joined;
    EXPECT_TRUE(hx::test::eventually([&] {
        joined = application::test::jqOutput(clients, application::test::standInEntry(rpc(), key));
        return joined.find(customerAddress) != std::string::npos;
    })) << joined;
    EXPECT_EQ(
        peer.call("request-for-remote-host 1").rfind("error " + std::to_string(int(hx::hx_WrongParameter)), 0), 0u);
}

struct EndComments {
    char const* name;
    // The peer's supporter's roles: with the local administrator's bit this process's settings
    // count, else the company's key, which is not set here.
    int roles;
    // What the test does with the due end comment: "answer", "ignore", or nothing ("").
    char const* action;
    // The answer as the session log file holds it under the end comment's key; "" for none.
    char const* documented;
};

// The end comments asked for in the user store's file, changed with crudini before the peer's
// supporter program reads it, and the session log in a folder it names there.
struct ConfiguredEndCommentsTest : PeerSessionsOverStandInTest, testing::WithParamInterface<EndComments> {
    void SetUp() override
    {
        supporterRoles = GetParam().roles;
        // The peer's own file: the store is named after the program, which differs from this one.
        ASSERT_TRUE(peer.ready() || peer.firstLine() == "alone") << peer.firstLine();
        std::string const store = peer.call("user-store");
        ASSERT_EQ(store.rfind("ok ", 0), 0u) << store;
        storeFile = TestPeer::decode(store.substr(3));
        std::filesystem::create_directories(std::filesystem::path(storeFile).parent_path());
        for (auto const& [name, value] : std::vector<std::pair<std::string, std::string>> {
                 { "AreSessionEndCommentsRequested", "true" }, { "SessionLogLocation", logs.path().string() } }) {
            hx::test::ToolResult const set
                = hx::test::runTool({ "crudini", "--set", storeFile, "General", name, value });
            ASSERT_EQ(set.status, 0) << set.out;
        }
        PeerSessionsOverStandInTest::SetUp();
    }
    // The store outlives the test: later ones of this process start from the defaults again.
    void TearDown() override
    {
        PeerSessionsOverStandInTest::TearDown();
        for (char const* name : { "AreSessionEndCommentsRequested", "SessionLogLocation" })
            EXPECT_EQ(hx::test::runTool({ "crudini", "--del", storeFile, "General", name }).status, 0);
    }
    std::string comments() { return peer.call("session-comments " + TestPeer::encode(address)); }
    bool stillInItsRequest()
    {
        return application::test::withoutLineEnd(application::test::jqOutput(
                   R"(has("AssignedRemoteAccess"))", application::test::standInEntry(rpc(), "Inquiry~" + request)))
            == "true";
    }

    std::string storeFile;
    hx::test::TempDir logs;
};

// Closing waits in state 4 while the end comment the settings ask for is due; an answer to a
// comment that is not due changes nothing; the answer (or dropping the comments) lets the close
// end, and an answer stands in the session log. A supporter whose company decides is not asked.
TEST_P(ConfiguredEndCommentsTest, TheCloseWaitsForTheEndCommentsTheSettingsAskFor)
{
    std::string const started
        = application::test::peerOutcome(peer.call("session-start-configured " + TestPeer::encode(request)));
    ASSERT_EQ(started.rfind("result ", 0), 0u) << started;
    address = started.substr(7);
    std::string const named
        = application::test::peerOutcome(peer.call("session-log-file " + TestPeer::encode(address)));
    ASSERT_EQ(named.rfind("result " + logs.path().string() + "/", 0), 0u) << named;
    std::string const file = named.substr(7);
    ASSERT_EQ(comments(), "ok 7 -");

    ASSERT_EQ(peer.call("session-close-begin " + TestPeer::encode(address)), "ok");
    std::string const action = GetParam().action;
    if (!action.empty()) {
        ASSERT_TRUE(hx::test::eventually([&] { return comments() == "ok 4 2"; })) << comments();
        EXPECT_TRUE(stillInItsRequest());
        ASSERT_EQ(peer.call("session-comment-answer " + TestPeer::encode(address) + " 0 "
                      + TestPeer::encode("nicht gefragt")),
            "ok");
        EXPECT_EQ(comments(), "ok 4 2");
        EXPECT_TRUE(stillInItsRequest());
        if (action == "answer")
            ASSERT_EQ(peer.call("session-comment-answer " + TestPeer::encode(address) + " 2 "
                          + TestPeer::encode(GetParam().documented)),
                "ok");
        else
            ASSERT_EQ(peer.call("session-comments-ignore " + TestPeer::encode(address)), "ok");
    }
    EXPECT_EQ(application::test::peerOutcome(peer.call("session-close-answer " + TestPeer::encode(address))),
        "result result []");
    EXPECT_FALSE(stillInItsRequest());

    std::string const ended = "count(//UserActivity[@Activity = 'Rita hat die Fernwartung beendet.'])";
    ASSERT_TRUE(hx::test::eventually([&] { return logXpath(file, ended) == "1"; })) << hx::test::readFile(file);
    EXPECT_EQ(hx::test::runTool({ "xmllint", "--noout", file }).status, 0) << hx::test::readFile(file);
    EXPECT_EQ(logXpath(file, "string(//SessionDescription[@Name = 'standard2']/@Description)"), GetParam().documented)
        << hx::test::readFile(file);
    EXPECT_EQ(logXpath(file, "count(//SessionDescription[@Name = 'standard0'])"), "0");
    EXPECT_EQ(logXpath(file, "count(//SessionDescription)"), std::string(GetParam().documented).empty() ? "6" : "7");
}

INSTANTIATE_TEST_SUITE_P(Switches, ConfiguredEndCommentsTest,
    testing::Values(EndComments { "LocalAdministratorAnswers", ::service::localAdmin | ::service::supporter, "answer",
                        "Drucker getauscht" },
        EndComments { "LocalAdministratorDropsThem", ::service::localAdmin | ::service::supporter, "ignore", "" },
        EndComments { "CompanyDecides", ::service::supporter, "", "" }),
    [](testing::TestParamInfo<EndComments> const& info) { return std::string(info.param.name); });

} // namespace
} // namespace peer_sessions_over_stand_in
