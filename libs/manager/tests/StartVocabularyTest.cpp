#include "StartVocabulary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

template <class Enum> std::string written(Enum value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(StartVocabulary, StartModesWriteAndReadByName)
{
    struct Case {
        int32_t value;
        char const* name;
    } const cases[] = {
        { 0x1, "AsApplication" },
        { 0x2, "AsMockupForSupport" },
        { 0x4, "AsMockupForHost" },
        { 0x8, "AsClient" },
        { 0x10, "AsLiftRightsForClient" },
        { 0x20, "AsHost" },
        { 0x40, "AsCaseDiary" },
        { 0x80, "AsService" },
        { 0x100, "AsRemoteProclDllSetup" },
        { 0x2000, "AsRemoteHostConfigurator" },
        { 0x4000, "AsHostConfigurator" },
        { 0x10000, "AsRunAs" },
        { 0x100000, "AsBrowserSupport" },
        { 0x400000, "AsServiceRestarter" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(written(tavolux::VornaStartMode(c.value)), c.name);
        std::istringstream in(c.name);
        tavolux::VornaStartMode mode = tavolux::AsApplication;
        in >> mode;
        EXPECT_FALSE(in.fail()) << c.name;
        EXPECT_EQ(mode, c.value) << c.name;
    }
    EXPECT_EQ(tavolux::VornaStartMode2String.size(), std::size(cases));
    EXPECT_EQ(tavolux::DefaultStartMode, 1);
    for (int32_t unnamed : { 0, 3, 0x200, 0x400, 0x800, 0x1000, 0x8000, 0x20000, 0x40000, 0x80000, 0x200000 })
        EXPECT_EQ(
            written(tavolux::VornaStartMode(unnamed)), "unknown VornaStartMode id (" + std::to_string(unnamed) + ")");
}

TEST(StartVocabulary, UsageModesAndPrivileges)
{
    EXPECT_EQ(written(tavolux::UsageMode(0)), "UndefinedUsagemode");
    EXPECT_EQ(written(tavolux::UsageMode(3)), "Incognito");
    EXPECT_EQ(written(tavolux::UsageMode(4)), "unknown UsageMode id (4)");
    EXPECT_EQ(written(tavolux::UsageMode(-1)), "unknown UsageMode id (-1)");

    struct Privilege {
        int32_t value;
        char const* name;
        bool remoteHost;
    } const privileges[] = {
        { 0, "STARTED_AS_SERVICE", false },
        { 1, "SHUTDOWN_ALL_INSTANCES", false },
        { 2, "STARTED_BY_SERVICE_AS_INTERACTIVE", true },
        { 3, "STARTED_BY_SERVICE_AS_NON_INTERACTIVE", true },
        { 4, "STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE", false },
        { 5, "STARTED_BY_USER_AS_INTERACTIVE", false },
        { 6, "UNDEFINED_PRIVILEGE_MODE", false },
    };
    for (auto const& p : privileges) {
        tavolux::PrivilegeOfProcess const privilege = tavolux::PrivilegeOfProcess(p.value);
        EXPECT_EQ(written(privilege), p.name);
        EXPECT_EQ(tavolux::hasRemoteHostPrivilege(privilege), p.remoteHost) << p.name;
        std::istringstream in(p.name);
        tavolux::PrivilegeOfProcess read = tavolux::UNDEFINED_PRIVILEGE_MODE;
        in >> read;
        EXPECT_EQ(read, p.value);
    }
    for (int32_t outside : { 7, -1, 1000 })
        EXPECT_FALSE(tavolux::hasRemoteHostPrivilege(tavolux::PrivilegeOfProcess(outside))) << outside;
    EXPECT_EQ(written(tavolux::PrivilegeOfProcess(7)), "unknown PrivilegeOfProcess id (7)");
}

TEST(StartVocabulary, UnknownNamesFailAndLeaveTheTarget)
{
    struct Case {
        char const* text;
    } const cases[] = { { "asclient" }, { "" }, { "UndefinedUsageMode" }, { "started_as_service" } };
    for (auto const& c : cases) {
        std::istringstream a(c.text);
        tavolux::VornaStartMode mode = tavolux::AsHost;
        a >> mode;
        EXPECT_TRUE(a.fail()) << c.text;
        EXPECT_EQ(mode, tavolux::AsHost);
        std::istringstream b(c.text);
        tavolux::UsageMode usage = tavolux::FromInternet;
        b >> usage;
        EXPECT_TRUE(b.fail()) << c.text;
        EXPECT_EQ(usage, tavolux::FromInternet);
        std::istringstream p(c.text);
        tavolux::PrivilegeOfProcess privilege = tavolux::STARTED_BY_USER_AS_INTERACTIVE;
        p >> privilege;
        EXPECT_TRUE(p.fail()) << c.text;
        EXPECT_EQ(privilege, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    }
    std::istringstream twoNames("AsCaseDiary UndefinedUsagemode");
    tavolux::VornaStartMode mode = tavolux::AsApplication;
    tavolux::UsageMode usage = tavolux::Incognito;
    twoNames >> mode >> usage;
    EXPECT_EQ(mode, tavolux::AsCaseDiary);
    EXPECT_EQ(usage, tavolux::UndefinedUsagemode);
}

} // namespace
