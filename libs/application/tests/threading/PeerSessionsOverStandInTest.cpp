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
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "network/AuthService.h"
#include "rpc/Addr.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace peer_sessions_over_stand_in {
namespace {

using application::dm::DomainObject;
using application::dm::LoggedOnUser;
using application::dm::User;
using application::service::DO_Repository;
using hx::test::Outcomes;
using hx::test::TestPeer;

std::string const cAccount = "CompanyAccount~company-1";

// A process's side with a connected facade that knows the model's types and can log in.
struct Side : application::test::StandInSide {
    explicit Side(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] {
            services->repository->registerType<::service::AuthService>();
            facade.reset(DO_Repository::createConnected_Repository(services->repository.get()));
            application::dm::DM_Builder::addDefaultTypes(facade.get());
        });
    }
    ~Side()
    {
        client.run([&] {
            if (user)
                user->unhookAskForAllowRemoteSupport();
            user = nullptr;
            supporter = nullptr;
            session = nullptr;
            kept.clear();
            facade.reset();
        });
    }
    DO_Repository::OnFound keep(Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<DomainObject> const& object) {
            kept.push_back(object);
            outcomes.add(object->getType() + " " + object->getIdentity());
        };
    }
    static application::service::OnError failed(Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
    }

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<DomainObject>> kept;
    SmartPtr<LoggedOnUser> user;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<application::dm::SessionImpl> session;
    User::UserAnswer answer = User::cAnswerYes;
    int questions = 0;
};

// A peer's reply as the tests write answers: "result <text>" or "error <code>".
std::string outcome(std::string const& reply)
{
    if (reply == "ok")
        return "result";
    if (reply.rfind("ok ", 0) == 0)
        return "result " + TestPeer::decode(reply.substr(3));
    std::istringstream words(reply);
    std::string first;
    std::string code;
    words >> first >> code;
    return first == "error" ? "error " + code : "unexpected " + reply;
}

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
        ASSERT_NO_FATAL_FAILURE(seedAccount());
        ASSERT_NO_FATAL_FAILURE(fileRequest());
        std::string const started
            = outcome(peer.call("model-start " + std::to_string(gateway.mPort) + " " + TestPeer::encode(rpc())));
        ASSERT_EQ(started.rfind("result ", 0), 0u) << started;
        std::string const published
            = outcome(peer.call("supporter-publish " + TestPeer::encode(cAccount) + " " + TestPeer::encode(number)));
        ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
        owner = published.substr(7);
    }
    void TearDown() override { peer.call("model-stop"); }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    // The seeded supporter logs in and makes his company account; its public number.
    void seedAccount()
    {
        std::string const password = application::test::withoutLineEnd(application::test::jqOutput(
            ".accounts[0].password", hx::test::readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"])));
        ASSERT_EQ(login.first([&](Outcomes& o) {
            login.facade->instance<application::dm::Authentication>()->login_wAccount("supporter@devserver.test",
                password, [&o](hx::ErrorID error) { o.add("login " + std::to_string(int(error))); });
        }),
            "login 0");
        ASSERT_EQ(login.first([&](Outcomes& o) {
            login.facade->createOrFindCompanyAccountForLocalAdmin(
                login.facade->instance<application::dm::Authentication>()->companyIdentity(), login.keep(o),
                login.failed(o));
        }),
            "CompanyAccount " + cAccount);
        number = login.on<std::string>([&] {
            return hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(login.kept.back())
                ->companyAccountNameIdentity();
        });
    }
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
    // The peer starts the request's session, closing it when its last customer has left or not;
    // this process then finds its copy.
    void startSession(bool ask, bool closeWhenLastLeft)
    {
        std::string const started = outcome(peer.call(
            "session-start " + TestPeer::encode(request) + (ask ? " 1" : " 0") + (closeWhenLastLeft ? " 1" : " 0")));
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
        return outcome(peer.call("session-facts " + TestPeer::encode(address) + " " + TestPeer::encode(user)));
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

    std::this_thread::sleep_for(std::chrono::seconds(4));
    std::smatch counted;
    std::string const shown = facts(customerAddress);
    ASSERT_TRUE(std::regex_match(shown, counted, std::regex("result ([0-9]+) 1 1"))) << shown;
    EXPECT_GE(std::stoi(counted[1]), 3);
    EXPECT_LE(std::stoi(counted[1]), 6);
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

} // namespace
} // namespace peer_sessions_over_stand_in
