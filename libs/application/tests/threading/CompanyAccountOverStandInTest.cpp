// The company account at the local stand-in: two endpoints bound under their own homes, each with
// its services and connected facade on its own thread, as two processes have them. The account's
// entry is read from outside by python's socket and json through the stand-in's JSON-RPC port, and
// turned into an object by jq.
#include "AccountOnClient.h"
#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

#include "domainmodel/authentication/CompanyAccount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using application::dm::Identity;
using hx::test::eventually;
using Lines = std::vector<std::string>;

Identity const cAccountA1("CompanyAccount~A1");

// One process: an endpoint through the gateway, its services and a connected facade that knows
// the company account and the supporter, all on the endpoint's thread.
struct AccountSide : application::test::StandInSide, application::test::AccountOnClient {
    explicit AccountSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
        , AccountOnClient(client, *services)
    {
    }
};

struct CompanyAccountOverStandInTest : testing::Test {
    // The entry under `key` as one JSON object, keys sorted; empty when the store has none.
    std::string entry(std::string const& key)
    {
        return application::test::standInEntry(gateway.mServer.settings["DEVSERVER_RPC"], key);
    }
    // jq's answer to `filter` over the entry as one object.
    std::string query(std::string const& key, std::string const& filter)
    {
        return application::test::withoutLineEnd(application::test::jqOutput(filter, entry(key)));
    }

    hx::test::GatewaySocks gateway;
    AccountSide a { gateway };
    AccountSide b { gateway };
};

TEST_F(CompanyAccountOverStandInTest, ANewAccountHoldsOnlyItsTermsAtTheStore)
{
    ASSERT_TRUE(a.connected);
    hx::test::Outcomes outcomes;
    a.reachAccount(true, outcomes);
    ASSERT_TRUE(outcomes.reach(1));
    ASSERT_EQ(outcomes.lines(), Lines { "account CompanyAccount~A1" });
    ASSERT_TRUE(eventually([&] { return !a.on<bool>([&] { return a.account->changesNotYetSent(); }); }));

    std::string const keys = "[\"$type\",\"$version\",\"CompanyAGBs~CompressedAGB_Content\",\"CompanyAGBs~isActive\"]";
    ASSERT_TRUE(eventually([&] { return query(cAccountA1, "keys | tojson") == keys; })) << entry(cAccountA1);
    EXPECT_EQ(query(cAccountA1, "[.\"$type\", .\"$version\", .\"CompanyAGBs~isActive\"] | join(\" \")"),
        "CompanyAccount 1.0 0");

    // Another process reads the terms from what the store holds.
    hx::test::Outcomes found;
    b.reachAccount(false, found);
    ASSERT_TRUE(found.reach(1));
    ASSERT_EQ(found.lines(), Lines { "account CompanyAccount~A1" });
    EXPECT_EQ(b.on<std::string>([&] { return b.account->companyAGBs(); }),
        "Mit der Zustimmung zum Online-Support erklären Sie sich mit den folgenden Support-Bedingungen "
        "einverstanden:<br><br>&lt;Geben Sie hier Ihre persönlichen Support-Bedingungen an&gt;");
    EXPECT_EQ(b.on<uint32_t>([&] { return b.account->ioDevicePolicy(); }), 17u);
    EXPECT_FALSE(b.on<bool>([&] { return b.account->AGBsAreActive(); }));
    EXPECT_EQ(query(cAccountA1, "keys | length"), "4") << "finding the account wrote nothing";
}

TEST_F(CompanyAccountOverStandInTest, EachProcessSeesTheOthersSupporterUntilItsConnectionEnds)
{
    ASSERT_TRUE(a.connected && b.connected);
    hx::test::Outcomes outcomes;
    a.reachAccount(true, outcomes);
    ASSERT_TRUE(outcomes.reach(1));
    b.reachAccount(false, outcomes);
    ASSERT_TRUE(outcomes.reach(2));
    ASSERT_EQ(outcomes.lines(), (Lines { "account CompanyAccount~A1", "account CompanyAccount~A1" }));

    a.client.run([&] {
        SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
        properties->mSupporters = { SmartPtr<service::SupporterDescriptionValue>(
            new service::SupporterDescriptionValue("Rita", "r@acme.example", "", service::supporterAdmin)) };
        a.account->set(properties);
    });
    a.announce("Anna", "a@acme.example");
    b.announce("Ben", "b@acme.example");
    std::string const addressA = a.on<std::string>([&] { return a.supporter->getAddr(); });
    std::string const addressB = b.on<std::string>([&] { return b.supporter->getAddr(); });
    Lines both { addressA, addressB };
    std::sort(both.begin(), both.end());
    EXPECT_TRUE(eventually([&] { return a.availableSupporters() == both; })) << a.availableSupporters().size();
    EXPECT_TRUE(eventually([&] { return b.availableSupporters() == both; })) << b.availableSupporters().size();
    EXPECT_EQ(query(cAccountA1, ".\"Supporter~" + application::dm::escape(addressB) + "\""), addressB);

    // The registered supporter first, then the announced ones in the order the store answers.
    hx::test::Outcomes known;
    b.knownSupporters(known);
    ASSERT_TRUE(known.reach(1));
    Lines const reported = known.lines();
    EXPECT_TRUE(reported[0] == "r@acme.example a@acme.example b@acme.example "
        || reported[0] == "r@acme.example b@acme.example a@acme.example ")
        << reported[0];

    b.client.setNetwork(false);
    EXPECT_TRUE(eventually([&] { return a.availableSupporters() == Lines { addressA }; }))
        << a.availableSupporters().size();
    EXPECT_EQ(query(cAccountA1, "has(\"Supporter~" + application::dm::escape(addressB) + "\")"), "false");
}

} // namespace
