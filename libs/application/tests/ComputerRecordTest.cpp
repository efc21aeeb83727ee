#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "service/ComputerFactory.h"

#include "hx_test/Workers.h"

#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcReceiver.h"
#include "security/SecurityService.h"
#include "str_utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace calls = application::dm::ComputerRecordCalls;
using application::service::ComputerFactory;

constexpr char const* cMac = "52:54:00:12:34:56";

bool onlyDigitsBelowNine(std::string const& text)
{
    for (char const c : text)
        if (c < '0' || c > '8')
            return false;
    return true;
}

TEST(ComputerNames, SuggestionsGrowFromTheRootAndRepeatPerMachineAndAttempt)
{
    struct Expected {
        int attempt;
        size_t digits;
    };
    std::vector<Expected> const table = { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 }, { 5, 3 }, { 6, 3 }, { 7, 4 },
        { 8, 4 }, { 9, 5 }, { 10, 5 }, { 25, 5 } };
    EXPECT_EQ(ComputerFactory::suggestName("desk#4711", 0, cMac), "desk");
    EXPECT_EQ(ComputerFactory::suggestName("desk", 0, cMac), "desk");
    for (Expected const& row : table) {
        SCOPED_TRACE(row.attempt);
        std::string const suggestion = ComputerFactory::suggestName("desk#4711", row.attempt, cMac);
        ASSERT_EQ(suggestion.rfind("desk#", 0), 0u) << suggestion;
        std::string const digits = suggestion.substr(5);
        EXPECT_EQ(digits.size(), row.digits) << suggestion;
        EXPECT_TRUE(onlyDigitsBelowNine(digits)) << suggestion;
        EXPECT_EQ(ComputerFactory::suggestName("desk", row.attempt, cMac), suggestion) << "the same on every run";
    }
}

TEST(ComputerNames, TheMachinesGeneratorDecidesTheDigits)
{
    // Over all attempts, another hardware address gives another series of suggestions.
    std::string mine;
    std::string other;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        mine += ComputerFactory::suggestName("pc", attempt, cMac);
        other += ComputerFactory::suggestName("pc", attempt, "52:54:00:ab:cd:ef");
    }
    EXPECT_NE(mine, other);
}

TEST(ComputerNames, ATildeOfTheRootIsFilledOnlyFromAttemptOne)
{
    EXPECT_EQ(ComputerFactory::suggestName("a~b", 0, cMac), "a~b");
    std::string const filled = ComputerFactory::suggestName("a~b", 1, cMac);
    ASSERT_EQ(filled.size(), 5u) << filled;
    EXPECT_EQ(filled[0], 'a');
    EXPECT_TRUE(onlyDigitsBelowNine(filled.substr(1, 1))) << filled;
    EXPECT_EQ(filled.substr(2, 2), "b#");
}

TEST(ComputerNames, RootsEndAtTheFirstHash)
{
    std::vector<std::pair<std::string, std::string>> const table
        = { { "pc", "pc" }, { "pc#12", "pc" }, { "pc#1#2", "pc" }, { "#1", "" }, { "", "" } };
    for (auto const& [name, root] : table) {
        EXPECT_EQ(ComputerFactory::getRootOf(name), root) << name;
        EXPECT_TRUE(ComputerFactory::isRootOf(root, name)) << name;
    }
    EXPECT_FALSE(ComputerFactory::isRootOf("pcx", "pc#1"));
}

TEST(ComputerLockCodes, TheDerivedCodeIsALockCodeOfTheMachine)
{
    std::string const code = ComputerFactory::derivedLockCode(cMac);
    EXPECT_TRUE(calls::isLockCode(code)) << code;
    EXPECT_EQ(ComputerFactory::derivedLockCode(cMac), code);
    EXPECT_NE(ComputerFactory::derivedLockCode("52:54:00:ab:cd:ef"), code);
}

TEST(ComputerLockCodes, OnlyTheirFormIsALockCode)
{
    std::vector<std::pair<std::string, bool>> const table
        = { { "abc12-y8x00", true }, { "abc12-y8x0", false }, { "abc12_y8x00", false }, { "abc12-y8x09", false },
              { "abc12-y8x0z", false }, { "ABC12-y8x00", false }, { "", false } };
    for (auto const& [text, valid] : table)
        EXPECT_EQ(calls::isLockCode(text), valid) << text;
    for (int round = 0; round < 20; ++round) {
        std::string const made = std::createSecretUID(calls::cLockCodePattern);
        EXPECT_TRUE(calls::isLockCode(made)) << made;
    }
}

TEST(ComputerLockCodes, ComputerNamesAreCheckedBeforeTheyAreStored)
{
    std::vector<std::pair<std::string, bool>> const table = { { "pc7", true }, { "Büro-PC #3", true },
        { "pc~7", false }, { "", false }, { "a\nb", false }, { std::string(calls::cMaxNameLength, 'x'), true },
        { std::string(calls::cMaxNameLength + 1, 'x'), false }, { std::string("a\0b", 3), false } };
    for (auto const& [name, valid] : table)
        EXPECT_EQ(calls::isComputerName(name), valid) << name;
}

// A machine whose files are texts here.
struct MemoryMachine {
    calls::Machine machine()
    {
        calls::Machine machine;
        machine.readLockCode = [this] { return code; };
        machine.writeLockCode = [this](std::string const& made) {
            ++writes;
            if (keeps)
                code = made;
        };
        machine.storeComputerName = [this](std::string const& stored) { names.push_back(stored); };
        machine.accessPassword = [this] { return password; };
        return machine;
    }

    std::string code;
    bool keeps = true;
    int writes = 0;
    std::vector<std::string> names;
    std::string password = "pw-A1";
};

TEST(ComputerLockCodes, TheMachinesCodeIsMadeOnceAndKept)
{
    MemoryMachine state;
    std::string first;
    ASSERT_EQ(calls::lockCodeOf(state.machine(), &first), hx::NoError);
    std::string second;
    ASSERT_EQ(calls::lockCodeOf(state.machine(), &second), hx::NoError);
    EXPECT_TRUE(calls::isLockCode(first)) << first;
    EXPECT_EQ(second, first);
    EXPECT_EQ(state.writes, 1);

    state.code = "not a code";
    ASSERT_EQ(calls::lockCodeOf(state.machine(), &second), hx::NoError);
    EXPECT_TRUE(calls::isLockCode(second)) << "what is kept and is no code is replaced";

    MemoryMachine full;
    full.keeps = false;
    std::string none;
    EXPECT_EQ(calls::lockCodeOf(full.machine(), &none), hx::hx_UnknownOsError) << "a code that is not kept is none";
    EXPECT_TRUE(none.empty());
}

TEST(ComputerLockCodes, APairInStepIsAnsweredEmptyAnyOtherByAFreshOne)
{
    calls::PasswordPair const stored = service::SecurityService::encryptPswd("pw-A1");
    EXPECT_EQ(calls::answerPair("pw-A1", stored), calls::PasswordPair());
    for (calls::PasswordPair const& server :
        { service::SecurityService::encryptPswd("other"), calls::PasswordPair(), calls::PasswordPair("x", "") }) {
        calls::PasswordPair const fresh = calls::answerPair("pw-A1", server);
        EXPECT_TRUE(service::SecurityService::verifyPswd(fresh, "pw-A1")) << server.first;
        EXPECT_NE(fresh.second, server.second);
    }
}

// The two calls as a caller of one uid reaches them; lines "result <text>" or "error <n>".
struct ServedCalls {
    explicit ServedCalls(uint32_t uid)
    {
        hx::test::runOn(worker, [&] {
            receiver = std::make_unique<service::middleware::RpcReceiver>();
            calls::serve(server, state.machine(), [](uint32_t caller) { return caller == 0 || caller == 1000; });
            server.offerCalls(*receiver, uid);
        });
    }
    ~ServedCalls()
    {
        hx::test::runOn(worker, [&] { receiver.reset(); });
    }
    std::string call(std::string const& name, std::string const& params)
    {
        std::string line = "no answer";
        hx::test::runOn(worker, [&] {
            receiver->invoke(
                name, "caller", params, [&](std::string const& text) { line = "result " + text; },
                [&](hx::ErrorID error) { line = "error " + std::to_string(int(error)); });
        });
        return line;
    }

    hx::test::Worker worker;
    MemoryMachine state;
    service::IPC_ServiceServer server;
    std::unique_ptr<service::middleware::RpcReceiver> receiver;
};

std::string lockCodeIn(std::string const& line)
{
    std::tuple<std::string> code;
    if (line.rfind("result ", 0) != 0 || !service::middleware::detail::readArgs(line.substr(7), code))
        return "no code in " + line;
    return std::get<0>(code);
}

TEST(ComputerRecordCalls, RootAndTheConsolesUserGetTheSameCodeAndStoreTheName)
{
    for (uint32_t const uid : { 0u, 1000u }) {
        SCOPED_TRACE(uid);
        ServedCalls served(uid);
        std::string const first = lockCodeIn(served.call(calls::cComputerRecord, "[\"pc7\"]"));
        EXPECT_TRUE(calls::isLockCode(first)) << first;
        EXPECT_EQ(lockCodeIn(served.call(calls::cComputerRecord, "[\"\"]")), first);
        EXPECT_EQ(served.state.names, std::vector<std::string> { "pc7" }) << "an empty name is not stored";
        EXPECT_EQ(served.call(calls::cComputerRecord, "[\"pc~7\"]"), "error 100518");
        EXPECT_EQ(served.state.names.size(), 1u);
    }
}

TEST(ComputerRecordCalls, AnotherUserIsRefusedBothCalls)
{
    ServedCalls served(1001);
    EXPECT_EQ(served.call(calls::cComputerRecord, "[\"pc7\"]"), "error 100560");
    EXPECT_EQ(served.call(calls::cAccessPasswordPair, "[\"d\",\"s\"]"), "error 100560");
    EXPECT_TRUE(served.state.names.empty());
    EXPECT_EQ(served.state.writes, 0) << "no code is made for a refused caller";
}

TEST(ComputerRecordCalls, ThePairIsAnsweredFromRootsPasswordWhichNeverLeaves)
{
    ServedCalls served(1000);
    calls::PasswordPair const stored = service::SecurityService::encryptPswd("pw-A1");
    EXPECT_EQ(served.call(calls::cAccessPasswordPair, service::middleware::encodeArgs(stored.first, stored.second)),
        "result [\"\",\"\"]");
    std::string const line = served.call(calls::cAccessPasswordPair, "[\"0123\",\"salt\"]");
    std::tuple<std::string, std::string> fresh;
    ASSERT_TRUE(line.rfind("result ", 0) == 0 && service::middleware::detail::readArgs(line.substr(7), fresh)) << line;
    EXPECT_TRUE(service::SecurityService::verifyPswd({ std::get<0>(fresh), std::get<1>(fresh) }, "pw-A1"));
    EXPECT_EQ(line.find("pw-A1"), std::string::npos);
    served.state.password.clear();
    EXPECT_EQ(served.call(calls::cAccessPasswordPair, "[\"0123\",\"salt\"]"), "error 100522");
}

} // namespace
