// This computer's record at the local stand-in: each side is one process with a connected facade
// whose settings keep the computer's name in memory, and which hands the factory its machine's
// lock code. The record's entry is read from outside through the stand-in's JSON-RPC port and jq.
#include "StandInFixtures.h"

#include "../LocalSettings.h"

#include "hx_test/LayerTimerRelease.h"

#include "domainmodel/computer/Computer.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/ComputerFactory.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace computer_factory_over_stand_in {
namespace {

using application::service::ComputerFactory;

// The settings of one process: only the computer's name, kept here.
class NameSettings : public application::test::LocalSettings {
public:
    application::dm::ComputerIdentity getComputerIdentity() override { return computer; }
    void setComputerIdentity(application::dm::ComputerIdentity const& identity) override { computer = identity; }

    application::dm::ComputerIdentity computer;
};

// One process: a connected facade that knows computers, its settings, and the machine's code.
struct ComputerSide : application::test::StandInSide {
    ComputerSide(hx::test::GatewaySocks& gateway, std::string code)
        : StandInSide(gateway)
        , lockCode(std::move(code))
    {
        client.run([&] {
            facade.reset(application::service::DO_Repository::createConnected_Repository(services->repository.get()));
            facade->serverDO_Repo()->creator().registerType<application::dm::Computer>();
            settings = new NameSettings();
            settings->setIdentity(application::dm::Configuration::type());
            facade->localRepo()->addToCache(settings);
        });
    }
    ~ComputerSide()
    {
        client.run([&] {
            computer = nullptr;
            settings = nullptr;
            facade.reset();
        });
    }

    // The factory's one report: "computer <identity>" or "error <n>".
    std::string reach()
    {
        return first([&](hx::test::Outcomes& outcomes) {
            SmartPtr<ComputerFactory> const factory = ComputerFactory::create(facade.get());
            std::string const code = lockCode;
            factory->createOrFindComputer(
                [this, &outcomes](SmartPtr<application::dm::DomainObject> const& found) {
                    computer = hx::smart_ptr::dynamic_pointer_cast<application::dm::Computer>(found);
                    outcomes.add("computer " + found->getIdentity());
                },
                [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); }, factory,
                [code](std::string const&, ComputerFactory::OnCode const& onCode,
                    application::service::DO_Repository::OnError const&) { onCode(code); });
        });
    }
    std::string storedName()
    {
        return on<std::string>([&] { return settings->computer.name(); });
    }
    std::string macAddress()
    {
        return on<std::string>(
            [&] { return services->repository->instance<service::OS_AbstractionService>()->macAddress(); });
    }

    std::string lockCode;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<NameSettings> settings;
    SmartPtr<application::dm::Computer> computer;
};

struct ComputerFactoryOverStandInTest : testing::Test {
    std::string entry(std::string const& key)
    {
        return application::test::standInEntry(gateway.mServer.settings["DEVSERVER_RPC"], key);
    }
    std::string field(std::string const& key, std::string const& filter)
    {
        return application::test::withoutLineEnd(application::test::jqOutput(filter, entry(key)));
    }

    hx::test::GatewaySocks gateway;
};

TEST_F(ComputerFactoryOverStandInTest, ANameHeldUnderAnotherCodeGivesASuffixAndTheNextRunOpensIt)
{
    ComputerSide a(gateway, "aaaaa-11111");
    ComputerSide b(gateway, "bbbbb-22222");
    ASSERT_TRUE(a.connected && b.connected);
    a.on<bool>([&] { return a.settings->computer = application::dm::ComputerIdentity("desk#77"), true; });
    b.on<bool>([&] { return b.settings->computer = application::dm::ComputerIdentity("desk"), true; });

    // A wants "desk#77", which nobody holds: it is made under its root.
    EXPECT_EQ(a.reach(), "computer Computer~desk");
    EXPECT_EQ(a.storedName(), "desk");
    EXPECT_EQ(field("Computer~desk", ".\"$type\" + \" \" + .UpdateBehaviour"), "Computer [1]")
        << entry("Computer~desk");

    // B wants the same name under its own code: the first free suggestion with one digit.
    std::string const taken = b.reach();
    std::string const expected = "Computer~" + ComputerFactory::suggestName("desk", 1, b.macAddress());
    EXPECT_EQ(taken, "computer " + expected);
    EXPECT_EQ("Computer~" + b.storedName(), expected);
    EXPECT_EQ(field(expected, ".\"$type\""), "Computer") << entry(expected);

    // The next run of each opens its own record and makes nothing new.
    EXPECT_EQ(b.reach(), "computer " + expected);
    EXPECT_EQ(a.reach(), "computer Computer~desk");
}

TEST_F(ComputerFactoryOverStandInTest, TheDerivedCodeOpensARecordMadeBeforeButMakesNone)
{
    ComputerSide old(gateway, "");
    ASSERT_TRUE(old.connected);
    std::string const derived = ComputerFactory::derivedLockCode(old.macAddress());
    old.lockCode = derived;
    old.on<bool>([&] { return old.settings->computer = application::dm::ComputerIdentity("legacy"), true; });
    ASSERT_EQ(old.reach(), "computer Computer~legacy");

    // Now the machine keeps a secret code: the old record still opens, under its name.
    ComputerSide now(gateway, "ccccc-33333");
    ASSERT_TRUE(now.connected);
    now.on<bool>([&] { return now.settings->computer = application::dm::ComputerIdentity("legacy"), true; });
    EXPECT_EQ(now.reach(), "computer Computer~legacy");
    EXPECT_EQ(now.storedName(), "legacy");
}

TEST_F(ComputerFactoryOverStandInTest, ANameHeldByAnEntryOfAnotherTypeGivesASuffixAndLeavesTheEntry)
{
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    ASSERT_EQ(application::test::jqOutput(".result",
                  application::test::standInCall(
                      rpc, "kvs::combine", R"(["Computer~held",[["$type","CompanyAccount"],["$version","1.0"]]])")),
        "[]\n");
    ComputerSide side(gateway, "ddddd-44444");
    ASSERT_TRUE(side.connected);
    side.on<bool>([&] { return side.settings->computer = application::dm::ComputerIdentity("held"), true; });
    std::string const expected = "Computer~" + ComputerFactory::suggestName("held", 1, side.macAddress());
    EXPECT_EQ(side.reach(), "computer " + expected);
    EXPECT_EQ(field(expected, ".\"$type\""), "Computer") << entry(expected);
    EXPECT_EQ(field("Computer~held", ".\"$type\" + \" \" + .\"$version\""), "CompanyAccount 1.0")
        << "the other entry is left as it was: " << entry("Computer~held");
    EXPECT_EQ(side.reach(), "computer " + expected) << "the next run opens the record it made";
}

} // namespace
} // namespace computer_factory_over_stand_in
