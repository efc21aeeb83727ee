// This computer's record at the local stand-in: each side is one process with a connected facade
// whose settings keep the computer's name in memory, and which hands the factory its machine's
// lock code. The record's entry is read from outside through the stand-in's JSON-RPC port and jq;
// the stand-in logs, with their times, the store calls it refused: those on an entry held under
// another lock code, and those it was told to refuse.
#include "StandInFixtures.h"

#include "../LocalSettings.h"

#include "hx_test/LayerTimerRelease.h"
#include "hx_test/LogCapture.h"

#include "domainmodel/computer/Computer.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "service/ComputerFactory.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

    // Starts the factory on the side's thread; it reports "computer <identity>" or "error <n>".
    void ask(hx::test::Outcomes& outcomes)
    {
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
    }
    // The factory's one report.
    std::string reach()
    {
        return first([&](hx::test::Outcomes& outcomes) { ask(outcomes); });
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
    // The store's answer to a call from outside: "ok" or "error <n>".
    std::string storeAnswer(std::string const& method, std::string const& params)
    {
        std::string const reply
            = application::test::standInCall(gateway.mServer.settings["DEVSERVER_RPC"], method, params);
        return application::test::withoutLineEnd(
            application::test::jqOutput(R"(if .result then "ok" else "error " + (.error[0] | tostring) end)", reply));
    }
    // The entry `key` made by another machine, under its lock code.
    void holdElsewhere(std::string const& key)
    {
        ASSERT_EQ(storeAnswer("kvs::combine_and_rm_w_lockCode",
                      "[" + application::test::jsonText(key)
                          + R"(,"zzzzz-99999",[["$type","Computer"],["$version","1.0"],["Owner","elsewhere"]],[]])"),
            "ok")
            << key;
    }
    // Whether the entry `key` opens with `code`: "ok", or the store's error.
    std::string opensWith(std::string const& key, std::string const& code)
    {
        return storeAnswer("kvs::subscribe_w_lockCode",
            "[" + application::test::jsonText(key) + "," + application::test::jsonText(code) + "]");
    }
    // The stand-in's refusals of `method` on a key beginning with `keys`, in order: their times, and
    // each as "<key>: error <n>".
    std::vector<hx::test::LogLine> refusals(std::string const& method, std::string const& keys)
    {
        std::string const lead = "refused " + method + " " + keys;
        std::vector<hx::test::LogLine> found;
        for (hx::test::LogLine const& line : hx::test::logLinesWithTimes(gateway.mServer, ""))
            if (line.text.rfind(lead, 0) == 0)
                found.push_back({ line.atMs, line.text.substr(lead.size() - keys.size()) });
        return found;
    }
    static std::vector<std::string> texts(std::vector<hx::test::LogLine> const& lines)
    {
        std::vector<std::string> all;
        for (hx::test::LogLine const& line : lines)
            all.push_back(line.text);
        return all;
    }
    bool tell(std::string const& refusal) { return gateway.mServer.control("refuse", refusal); }

    hx::test::GatewaySocks gateway;
};

std::string const cCombine = "kvs::combine_and_rm_w_lockCode";
std::string const cSubscribe = "kvs::subscribe_w_lockCode";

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
    EXPECT_EQ(
        texts(refusals(cSubscribe, "Computer~legacy")), std::vector<std::string> { "Computer~legacy: error 100418" })
        << "the machine's code first, then the derived one opened it";
    EXPECT_EQ(opensWith("Computer~legacy", "ccccc-33333"), "error 100418") << "the old record keeps its code";
    for (int attempt = 1; attempt <= 2; ++attempt)
        EXPECT_EQ(entry("Computer~" + ComputerFactory::suggestName("legacy", attempt, now.macAddress())), "")
            << "no record was made under a suggestion";
}

// Another machine holds the wanted name: the machine's code and the derived one are each tried once
// there, and the record made under the next name is guarded by the machine's code only.
TEST_F(ComputerFactoryOverStandInTest, TheDerivedCodeIsTriedOnceAndNothingIsMadeUnderIt)
{
    ASSERT_NO_FATAL_FAILURE(holdElsewhere("Computer~shared"));
    ComputerSide side(gateway, "fffff-66666");
    ASSERT_TRUE(side.connected);
    side.on<bool>([&] { return side.settings->computer = application::dm::ComputerIdentity("shared"), true; });
    std::string const made = "Computer~" + ComputerFactory::suggestName("shared", 1, side.macAddress());
    EXPECT_EQ(side.reach(), "computer " + made);
    EXPECT_EQ(texts(refusals(cSubscribe, "Computer~shared")),
        (std::vector<std::string> { "Computer~shared: error 100418", "Computer~shared: error 100418" }));
    EXPECT_TRUE(refusals(cCombine, "Computer~shared").empty()) << "nothing was written under the held name";
    EXPECT_EQ(field("Computer~shared", ".Owner"), "elsewhere") << entry("Computer~shared");
    EXPECT_EQ(opensWith(made, "fffff-66666"), "ok");
    EXPECT_EQ(opensWith(made, ComputerFactory::derivedLockCode(side.macAddress())), "error 100418")
        << "the new record is not guarded by the derived code";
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

// Every name the factory could try is held by another machine: it tries cMaxAttempts of them, each
// after a wait twice as long as the one before up to cMaxBackOffMs, then reports the last error once
// and tries no more.
TEST_F(ComputerFactoryOverStandInTest, WhenEveryNameIsHeldItStopsAfterTheCapWithGrowingWaits)
{
    ComputerSide side(gateway, "ggggg-77777");
    ASSERT_TRUE(side.connected);
    std::string const mac = side.macAddress();
    std::vector<std::string> names;
    for (int attempt = 0; attempt <= ComputerFactory::cMaxAttempts + 1; ++attempt) {
        names.push_back("Computer~" + ComputerFactory::suggestName("capped", attempt, mac));
        ASSERT_NO_FATAL_FAILURE(holdElsewhere(names.back()));
    }
    side.on<bool>([&] { return side.settings->computer = application::dm::ComputerIdentity("capped"), true; });

    hx::test::Outcomes outcomes;
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        side.client.run([&] { side.ask(outcomes); });
        ASSERT_TRUE(outcomes.reach(1, 60000)) << "no report";
        // Longer than any wait: a try or a report still to come would come meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(ComputerFactory::cMaxBackOffMs + 700));
    });
    EXPECT_EQ(outcomes.lines(), std::vector<std::string> { "error " + std::to_string(int(hx::dl_WrongLockCode)) });
    EXPECT_EQ(hx::test::occurrences(log, "stop retryAproveComputerName"), 1u) << log;
    EXPECT_EQ(hx::test::occurrences(log,
                  "stop retryAproveComputerName after " + std::to_string(ComputerFactory::cMaxAttempts)
                      + " attempts, the last failed with dl_WrongLockCode"),
        1u)
        << log;

    // The wanted name with the machine's code and the derived one, then the suggestions from attempt 1.
    EXPECT_EQ(texts(refusals(cSubscribe, names[0] + ":")),
        (std::vector<std::string> { names[0] + ": error 100418", names[0] + ": error 100418" }));
    std::vector<hx::test::LogLine> const tries = refusals(cCombine, "Computer~capped");
    ASSERT_EQ(tries.size(), size_t(ComputerFactory::cMaxAttempts)) << gateway.mServer.log();
    for (size_t at = 0; at < tries.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(tries[at].text, names[at + 1] + ": error 100418");
        if (at == 0)
            continue;
        int64_t const wait
            = std::min<int64_t>(ComputerFactory::cMaxBackOffMs, int64_t(ComputerFactory::cFirstBackOffMs) << (at - 1));
        int64_t const gap = tries[at].atMs - tries[at - 1].atMs;
        EXPECT_GE(gap, wait - 2);
        if (wait == ComputerFactory::cMaxBackOffMs) {
            EXPECT_LT(gap, wait + 1000) << "the wait stops growing";
        }
    }
    for (std::string const& name : names)
        EXPECT_EQ(field(name, ".Owner"), "elsewhere") << entry(name);
}

// The store's other answers to a write, as the stand-in is told to give them: a record that vanished
// after its write (hx_DoesNotExists) is made again under the same name, a type the server does not
// know (sl_UnknownType) moves to the next name, and any other error ends the request at once.
TEST_F(ComputerFactoryOverStandInTest, TheStoresAnswerToAWriteDecidesTheNextName)
{
    struct Row {
        char const* name;
        std::string told;
        // The report, and the told refusals the stand-in gave.
        std::string report;
        size_t refused;
        bool madeUnderTheName;
    };
    ComputerSide side(gateway, "hhhhh-88888");
    ASSERT_TRUE(side.connected);
    std::string const mac = side.macAddress();
    Row const rows[] = {
        // The find and the first write's subscription are refused; the second write holds.
        { "again", cSubscribe + " Computer~again 100522 2", "computer Computer~again", 2, true },
        { "kind", cCombine + " Computer~kind 100109 1",
            "computer Computer~" + ComputerFactory::suggestName("kind", 1, mac), 1, false },
        { "ends", cCombine + " Computer~ends 100518 1", "error 100518", 1, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(tell(row.told)) << row.told;
        side.on<bool>([&] { return side.settings->computer = application::dm::ComputerIdentity(row.name), true; });
        std::string report;
        hx::test::LogCapture capture;
        std::string const log = capture.loggedBy([&] { report = side.reach(); });
        EXPECT_EQ(report, row.report);
        std::string const key = std::string("Computer~") + row.name;
        std::vector<hx::test::LogLine> const refused = refusals(row.told.substr(0, row.told.find(' ')), key + ":");
        EXPECT_EQ(refused.size(), row.refused) << gateway.mServer.log();
        EXPECT_EQ(entry(key).empty(), !row.madeUnderTheName) << entry(key);
        bool const failed = row.report.rfind("error ", 0) == 0;
        EXPECT_EQ(hx::test::occurrences(log, "stop retryAproveComputerName due to: "), failed ? 1u : 0u) << log;
        if (!failed) {
            EXPECT_EQ("Computer~" + side.storedName(), row.report.substr(std::string("computer ").size()));
        }
    }
}

} // namespace
} // namespace computer_factory_over_stand_in
