// The start view's model against the local stand-in of the servers: its look-ups of a typed session
// ID (the support request, the company account of the request's owner) and of a company ID, made
// on a connected facade's thread as the program makes them. What a supporter's program would have
// written (a published supporter, his request and its session name) a checker of our own writes at
// the stand-in's JSON-RPC port; the company ID is the public number of an account that the
// stand-in's supporter makes through the factory.
#include "presentation/UI/StartViewModel.h"

#include "threading/StandInFixtures.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/Supporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace start_view_model_over_stand_in {
namespace {

using application::test::jsonText;
using application::test::ownerEntry;
using hx::test::eventually;

// SetUp writes a session name for the first and the third of these IDs and none for the second.
// All three have eight digits, so a look-up that finds nothing can be judged invalid for its
// content and not for its length.
std::string const cKnownId = "24681357";
std::string const cUnknownId = "13572468";
std::string const cOtherTypeId = "11223344";

struct StartViewModelOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(customer.connected && login.connected);
        number = application::test::seedCompanyAccount(login, gateway.mServer, "CompanyAccount~company-1");
        ASSERT_FALSE(number.empty());
        // The supporter is made on the login facade's own thread. `kept` holds a reference to it
        // beyond the lambda, and only its address comes back, as text.
        std::string const supporter = login.on<std::string>([&] {
            login.kept.push_back(login.facade->createDistributed<application::dm::Supporter>(
                "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity("A1")));
            return hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(login.kept.back())->getAddr();
        });
        ASSERT_TRUE(eventually([&] { return !application::test::standInEntry(rpc(), supporter).empty(); }));
        // The entries form one chain for the look-ups: SessionName~24681357 names Inquiry~5, that
        // request is assigned to the supporter, and the supporter's company identity A1 leads to
        // CompanyAccount~A1.
        write("CompanyAccount~A1", "CompanyAccount", "[\"UsrDefinedCompanyName\",\"Hilfe GmbH\"]");
        write("Inquiry~5", "Inquiry", "[\"cAssignedTo\"," + jsonText(ownerEntry(supporter)) + "]");
        write("SessionName~" + cKnownId, "SessionName", "[\"Inquiry\",\"Inquiry~5\"]");
        // This entry claims the type Inquiry but holds the key of a company account, for the test
        // of a mismatched name.
        write("SessionName~" + cOtherTypeId, "SessionName", "[\"Inquiry\",\"CompanyAccount~A1\"]");
        // The model comes last, when its look-ups can find everything, and is built on the
        // customer facade's thread, where the tests also call it.
        customer.client.run([&] { model = std::make_unique<StartViewModel>(*customer.facade); });
    }
    void TearDown() override
    {
        // The model goes on the thread it was made on, while the facade it refers to still exists.
        customer.client.run([&] { model.reset(); });
    }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    void write(std::string const& key, std::string const& type, std::string const& field)
    {
        std::string const entry = "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]," + field + "]";
        EXPECT_EQ(application::test::jqOutput(".result",
                      application::test::standInCall(rpc(), "kvs::combine", "[" + jsonText(key) + "," + entry + "]")),
            "[]\n")
            << key;
    }
    // Runs `body` on the customer's thread and hands its result back by value. Callers have to
    // name R, because it cannot be deduced from a lambda.
    template <class R> R onModel(std::function<R(StartViewModel&)> const& body)
    {
        return customer.on<R>([&] { return body(*model); });
    }
    void type(std::string const& text)
    {
        customer.client.run([&] { model->setSessionName(text); });
    }
    std::string contactedCompany()
    {
        return onModel<std::string>([](StartViewModel& m) {
            return m.getContactedCompany() ? m.getContactedCompany()->getIdentity() : std::string("none");
        });
    }
    // Waits until the facade answered a look-up made after everything asked before: the stand-in
    // answers one connection's calls in order.
    void drain()
    {
        // Found and error both count as an answer here, since the call matters only for its place
        // in the queue. The check fails when nothing came back at all.
        EXPECT_NE(customer.first([&](hx::test::Outcomes& o) {
            customer.facade->findCompanyAccountOfInquiryOwnerBySessionNameIdentity(
                application::dm::SessionNameIdentity(cKnownId),
                [&o](SmartPtr<application::dm::CompanyAccount> const&) { o.add("found"); },
                [&o](hx::ErrorID error) { o.add("error " + std::to_string(int(error))); });
        }),
            "no answer");
    }

    // Both facade sides are built from the gateway, so it has to be declared before them; that
    // also makes it the last of the three to be destroyed.
    hx::test::GatewaySocks gateway;
    application::test::FacadeSide customer { gateway };
    application::test::FacadeSide login { gateway };
    std::string number;
    std::unique_ptr<StartViewModel> model;
};

TEST_F(StartViewModelOverStandInTest, ATypedIdLeadsToTheOpenRequestAndItsOwnersCompany)
{
    // The leading S and the blanks drop out, so this text asks for 24681357, the ID that SetUp
    // wrote.
    type("S 2468 1357");
    EXPECT_TRUE(eventually([&] { return onModel<bool>([](StartViewModel& m) { return m.hasOpenInquiry(); }); }))
        << "found, with its data and a live subscription";
    // The owner's company comes from a look-up of its own and may arrive after the request, so it
    // is waited for separately.
    EXPECT_TRUE(eventually([&] { return contactedCompany() == "CompanyAccount~A1"; })) << contactedCompany();
    EXPECT_EQ(onModel<uint32_t>([](StartViewModel& m) { return m.inquiryLookupState(); }), StartViewModel::Found);
    EXPECT_EQ(onModel<std::string>([](StartViewModel& m) { return m.getInquiry()->getIdentity(); }), "Inquiry~5");
}

TEST_F(StartViewModelOverStandInTest, AnUnknownIdIsInvalidOnlyWithEightCharactersAndLogsOnce)
{
    // Nine and seven characters, one on each side of eight: neither ID exists, yet the model must
    // give no verdict and write no line. drain() keeps the capture open until the answers are in.
    for (std::string const& id : { std::string("135724689"), std::string("1357246") }) {
        SCOPED_TRACE(id);
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            type(id);
            drain();
        });
        EXPECT_EQ(
            onModel<uint32_t>([](StartViewModel& m) { return m.inquiryLookupState(); }), StartViewModel::NoVerdict);
        EXPECT_EQ(log.find("Invalid SessionID"), std::string::npos);
    }
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        type(cUnknownId);
        EXPECT_TRUE(eventually([&] {
            return onModel<uint32_t>([](StartViewModel& m) { return m.inquiryLookupState(); })
                == StartViewModel::NotFoundWhileConnected;
        }));
        // The line passes the log writer's thread.
        EXPECT_TRUE(hx::test::LogCapture::waitForLine("Invalid SessionID, due to ", 10000));
        // A typed ID starts more than one look-up. Draining once more inside the capture lets a
        // later failed answer add its line, which the search for a second line below would then
        // find.
        drain();
    });
    size_t const first = log.find("Invalid SessionID, due to ");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid SessionID", first + 1), std::string::npos) << "one line";
}

TEST_F(StartViewModelOverStandInTest, AnswersForAnIdTypedOverAreDropped)
{
    // Both IDs are set in one go on the model's thread, so the answers for the known ID meet a
    // model that has already moved on to the unknown one.
    customer.client.run([&] {
        model->setSessionName(cKnownId);
        model->setSessionName(cUnknownId);
    });
    drain();
    EXPECT_EQ(contactedCompany(), "none") << "the owner's company of the earlier ID came last and was dropped";
    EXPECT_EQ(onModel<bool>([](StartViewModel& m) { return bool(m.getInquiry()); }), false);
    EXPECT_EQ(onModel<uint32_t>([](StartViewModel& m) { return m.inquiryLookupState(); }),
        StartViewModel::NotFoundWhileConnected);
}

TEST_F(StartViewModelOverStandInTest, ASessionNameNamingAnotherTypeIsAnInvalidIdWithoutACrash)
{
    // The session name is found, but the object it names is a company account. The model has to
    // end in the same state as for an unknown ID and hold no request.
    type(cOtherTypeId);
    drain();
    EXPECT_EQ(onModel<uint32_t>([](StartViewModel& m) { return m.inquiryLookupState(); }),
        StartViewModel::NotFoundWhileConnected);
    EXPECT_EQ(onModel<bool>([](StartViewModel& m) { return bool(m.getInquiry()); }), false);
}

TEST_F(StartViewModelOverStandInTest, TheCompanyIdOfAnAccountLeadsToIt)
{
    customer.client.run([&] { model->setCompanyName("F " + number); });
    EXPECT_TRUE(eventually([&] { return onModel<bool>([](StartViewModel& m) { return m.hasRequestedCompany(); }); }));
    EXPECT_EQ(onModel<std::string>([](StartViewModel& m) { return m.getRequestedCompany()->getIdentity(); }),
        "CompanyAccount~company-1");
    // The account found before must not stay once the ID no longer names it. The last digit is cut
    // off, and the model is expected to drop the account.
    customer.client.run([&] { model->setCompanyName(number.substr(0, number.size() - 1)); });
    drain();
    EXPECT_TRUE(eventually([&] { return onModel<bool>([](StartViewModel& m) { return !m.hasRequestedCompany(); }); }))
        << "a digit fewer names no account";
}

} // namespace
} // namespace start_view_model_over_stand_in
