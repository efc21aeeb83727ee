#include "os_abstraction/LoginManager.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "presentation/JsonMessage.h"

#include "hx_test/FakeSessionProbe.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

namespace {

using hx::threading::LOGON_SESSION_ID;
using service::OS_AbstractionServiceImpl;

// Records the commands instead of running them; answers a set status.
struct FakeRunner : service::LoginManagerRunner {
    int run(std::vector<std::string> const& arguments) override
    {
        commands.push_back(arguments);
        return status;
    }
    std::vector<std::vector<std::string>> commands;
    int status = 0;
};

LOGON_SESSION_ID sessionNumber(int32_t number)
{
    return static_cast<LOGON_SESSION_ID>(number);
}

struct OS_Abstraction : testing::Test {
    OS_Abstraction()
        : runner(std::make_shared<FakeRunner>())
        , scope(&probe)
        , os(new OS_AbstractionServiceImpl(runner))
    {
    }
    // A graphical login where this process runs in user session 3, which has the screen.
    void userOnConsole()
    {
        probe.logind = true;
        probe.display = true;
        probe.caller = "3";
        probe.active = "3";
        probe.activeClass = "user";
    }

    std::shared_ptr<FakeRunner> runner;
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe scope;
    SmartPtr<OS_AbstractionServiceImpl> os;
};

TEST_F(OS_Abstraction, OnlyTheServicePrivilegeAsRootIsTheService)
{
    struct Case {
        tavolux::PrivilegeOfProcess privilege;
        bool service;
    } const cases[] = {
        { tavolux::STARTED_AS_SERVICE, ::geteuid() == 0 },
        { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, false },
        { tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, false },
        { tavolux::STARTED_BY_USER_AS_INTERACTIVE, false },
        { tavolux::UNDEFINED_PRIVILEGE_MODE, false },
    };
    for (Case const& c : cases) {
        SmartPtr<OS_AbstractionServiceImpl> const configured(new OS_AbstractionServiceImpl(runner));
        OS_AbstractionServiceImpl::configure(configured.get(), c.privilege);
        EXPECT_EQ(configured->isService(), c.service) << c.privilege;
    }
}

TEST_F(OS_Abstraction, FixedAnswersOfThisSystem)
{
    EXPECT_TRUE(os->currentWindowsSessions().empty());
    EXPECT_EQ(os->inputDesktopOfCurrentSession(), 2u);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(os->getCurrentProcessFileName(), self);
    EXPECT_EQ(os->currentProcessId(), int64_t(getpid()));
    EXPECT_FALSE(os->adminRightsAreActive() || os->systemRightsAreActive() || os->isGuestGroupMember()
        || os->isAdminGroupMember() || os->isService() || os->areEffectsEnabled() || os->isAeroEnabled());
    EXPECT_EQ(os->hostName().find('.'), std::string::npos);
    EXPECT_FALSE(os->userName().empty());
    bool answered = false;
    os->userExistsWithRootRights({ "root", "", "" }, [&](std::string const&, bool, bool) { answered = true; });
    EXPECT_FALSE(answered);
}

TEST_F(OS_Abstraction, WallpaperSwitchIsRemembered)
{
    os->disableWallpaper();
    EXPECT_FALSE(os->isWallpaperEnabled());
    os->enableWallpaper();
    EXPECT_TRUE(os->isWallpaperEnabled());
}

TEST_F(OS_Abstraction, ConsoleAndDesktopsUnderLogind)
{
    userOnConsole();
    EXPECT_TRUE(service::isConsoleUser());
    EXPECT_EQ(os->currentConsoleWindowsSessionId(), sessionNumber(3));
    EXPECT_EQ(os->currentProcessWindowsSessionId(), sessionNumber(3));
    EXPECT_EQ(os->activeDesktopsOf(sessionNumber(3)), 3u);
    EXPECT_EQ(os->activeDesktopsOf(sessionNumber(4)), 0u);

    // Another user has the screen.
    probe.active = "5";
    EXPECT_FALSE(service::isConsoleUser());
    EXPECT_EQ(os->currentConsoleWindowsSessionId(), hx::threading::InvalidSessionId);

    // This process belongs to no session while the login window has the screen.
    probe.caller = "";
    probe.active = "c1";
    probe.activeClass = "greeter";
    EXPECT_EQ(service::getCurrentSessionID(), 0);
    EXPECT_EQ(os->activeDesktopsOf(sessionNumber(0)), 1u);
    probe.display = false;
    EXPECT_EQ(service::getCurrentSessionID(), -1);
    EXPECT_EQ(os->activeDesktopsOf(hx::threading::InvalidSessionId), 0u);
}

// The service gives root rights to whoever's session has the console, known by its user id; a
// machine without logind names its console's user in HX_CONSOLE_UID, as the settings calls read it.
TEST_F(OS_Abstraction, TheConsoleUserIsTheOwnerOfTheActiveSession)
{
    struct Case {
        char const* what;
        bool logind;
        char const* active;
        char const* activeClass;
        std::optional<uint32_t> owner;
        char const* consoleVariable; // HX_CONSOLE_UID, null: unset
        uint32_t asked;
        bool console;
    };
    Case const cases[] = {
        { "the owner of the active session", true, "c2", "user", 1000u, nullptr, 1000, true },
        { "another user", true, "c2", "user", 1000u, nullptr, 1001, false },
        { "root, not at the console", true, "c2", "user", 1000u, nullptr, 0, false },
        { "nobody has the screen", true, "", "user", 1000u, nullptr, 1000, false },
        { "logind does not know the session", true, "c2", "user", std::nullopt, nullptr, 1000, false },
        { "the login window's user", true, "c2", "greeter", 118u, nullptr, 118, false },
        { "logind outranks the variable", true, "c2", "user", 1000u, "1001", 1001, false },
        { "no logind, no variable", false, "c2", "user", 1000u, nullptr, 1000, false },
        { "no logind, the variable names him", false, "", "user", std::nullopt, "1000", 1000, true },
        { "no logind, the variable names another", false, "", "user", std::nullopt, "1001", 1000, false },
    };
    for (Case const& c : cases) {
        probe.logind = c.logind;
        probe.active = c.active;
        probe.activeClass = c.activeClass;
        probe.activeUser = c.owner;
        hx::test::ScopedEnv variable("HX_CONSOLE_UID", c.consoleVariable);
        EXPECT_EQ(service::isConsoleUser(c.asked), c.console) << c.what;
    }
}

TEST_F(OS_Abstraction, FixedAnswersWithoutLogind)
{
    probe.logind = false;
    probe.audit = 7;
    EXPECT_FALSE(service::isConsoleUser());
    EXPECT_EQ(os->currentConsoleWindowsSessionId(), hx::threading::InvalidSessionId);
    EXPECT_EQ(os->activeDesktopsOf(sessionNumber(7)), 3u);
    probe.audit.reset();
    EXPECT_EQ(os->activeDesktopsOf(hx::threading::InvalidSessionId), 0u);

    EXPECT_EQ(os->lockSession(), hx::hx_UnknownOsError);
    int failures = 0;
    EXPECT_EQ(os->logOffUser({}, [&](hx::ErrorID error) { failures += error == hx::hx_UnknownOsError; }),
        hx::hx_UnknownOsError);
    EXPECT_EQ(os->rebootComputer("", 0, {}, [&](hx::ErrorID error) { failures += error == hx::hx_UnknownOsError; }),
        hx::hx_UnknownOsError);
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(runner->commands.empty()) << "nothing runs where logind does not";
}

TEST_F(OS_Abstraction, SessionActionsRunLogindTools)
{
    userOnConsole();
    EXPECT_EQ(os->lockSession(), hx::NoError);
    int successes = 0;
    EXPECT_EQ(os->logOffUser([&] { ++successes; }, {}), hx::NoError);
    EXPECT_EQ(os->rebootComputer("why", 30, [&] { ++successes; }, {}), hx::NoError);
    EXPECT_EQ(os->logOffUser({}, {}), hx::NoError);
    EXPECT_EQ(successes, 2);
    ASSERT_EQ(runner->commands.size(), 4u);
    EXPECT_EQ(runner->commands[0], service::lockSessionCommand("3"));
    EXPECT_EQ(runner->commands[0], (std::vector<std::string> { "loginctl", "--no-ask-password", "lock-session", "3" }));
    EXPECT_EQ(runner->commands[1], service::terminateSessionCommand("3"));
    EXPECT_EQ(runner->commands[2], (std::vector<std::string> { "systemctl", "--no-ask-password", "reboot" }));

    // A process outside any session acts on the console's session.
    probe.caller = "";
    probe.active = "8";
    os->lockSession();
    EXPECT_EQ(runner->commands.back(), service::lockSessionCommand("8"));
}

TEST_F(OS_Abstraction, RefusedActionIsLoggedAndAnsweredInsideTheCall)
{
    userOnConsole();
    runner->status = 1;
    hx::test::LogCapture capture;
    hx::ErrorID seen = hx::NoError;
    bool succeeded = false;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        EXPECT_EQ(os->lockSession(), hx::hx_UnknownOsError);
        EXPECT_EQ(
            os->logOffUser([&] { succeeded = true; }, [&](hx::ErrorID error) { seen = error; }), hx::hx_UnknownOsError);
        EXPECT_EQ(seen, hx::hx_UnknownOsError);
    });
    EXPECT_FALSE(succeeded);
    EXPECT_NE(logged.find("loginctl --no-ask-password lock-session 3 failed due to:1"), std::string::npos) << logged;
    EXPECT_NE(logged.find("loginctl --no-ask-password terminate-session 3 failed due to:1"), std::string::npos)
        << logged;
}

TEST_F(OS_Abstraction, CtrlAltDelIsNotImplemented)
{
    EXPECT_EQ(service::OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_NotInitialized);
    os->onCreationDone();
    EXPECT_EQ(service::OS_AbstractionService::tryInjectCtrlAltDel(), hx::vorna_NotImplemented);
    hx::ErrorID seen = hx::NoError;
    bool succeeded = false;
    EXPECT_EQ(os->injectCtrlAltDel([&] { succeeded = true; }, [&](hx::ErrorID error) { seen = error; }),
        hx::vorna_NotImplemented);
    EXPECT_EQ(seen, hx::vorna_NotImplemented);
    EXPECT_FALSE(succeeded);
    os->onShutdownBegin();
    EXPECT_EQ(service::OS_AbstractionService::tryInjectCtrlAltDel(), hx::hx_NotInitialized);
}

TEST_F(OS_Abstraction, ConfigureKeepsThePrivilege)
{
    EXPECT_EQ(os->privilege(), tavolux::UNDEFINED_PRIVILEGE_MODE);
    OS_AbstractionServiceImpl::configure(os.get(), tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
    EXPECT_EQ(os->privilege(), tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE);
}

TEST(HardwareAddress, FirstInterfaceThatIsNotLoopbackDecides)
{
    using service::NetworkInterfaceInfo;
    EXPECT_EQ(service::firstHardwareAddress({}), "");
    EXPECT_EQ(service::firstHardwareAddress({ { true, "00:00:00:00:00:00" } }), "");
    EXPECT_EQ(service::firstHardwareAddress(
                  { { true, "00:00:00:00:00:00" }, { false, "52:54:00:12:34:56" }, { false, "AA:BB:CC:DD:EE:FF" } }),
        "52:54:00:12:34:56");
    EXPECT_EQ(service::firstHardwareAddress({ { false, "" }, { false, "AA:BB:CC:DD:EE:FF" } }), "");
    std::string const own = service::OS_AbstractionServiceImpl().macAddress();
    EXPECT_TRUE(own.empty() || own.size() == 17) << own;
}

TEST(LoginManagerRunner, SystemRunnerReportsTheExitStatus)
{
    auto runner = service::systemLoginManagerRunner();
    EXPECT_EQ(runner->run({ "true" }), 0);
    EXPECT_EQ(runner->run({ "false" }), 1);
    EXPECT_NE(runner->run({ "/nonexistent/tool" }), 0);
}

TEST(SystemRecords, WindowsSessionInfoWireForm)
{
    sl::JsonMessage message;
    service::WindowsSessionInfo().serialize(message);
    // The id travels as the unsigned 4294967295, which the JSON form writes as the 32-bit -1.
    EXPECT_EQ(message.asCompactString(), "[[-1,\"\",\"\",\"\"]]");
    sl::JsonMessage reread;
    reread.reset("[[4294967295,\"\",\"\",\"\"]]");
    EXPECT_EQ(service::WindowsSessionInfo::deserialize(reread).mSessionId, -1);

    hx::threading::WindowsSessionInfo native;
    native.mSessionId = 4;
    native.mConnectState = 2;
    native.mUserName = "u";
    native.mDomain = "d";
    native.mWinStationName = "console";
    service::WindowsSessionInfo const info(native);
    sl::JsonMessage out;
    info.serialize(out);
    sl::JsonMessage in;
    in.reset(out.asCompactString());
    service::WindowsSessionInfo const back = service::WindowsSessionInfo::deserialize(in);
    EXPECT_EQ(back.mSessionId, 4);
    EXPECT_EQ(back.mUserName, "u");
    EXPECT_EQ(back.mDomain, "d");
    EXPECT_EQ(back.mWinStationName, "console");
}

TEST(SystemRecords, SystemAccountScramblesAndTrimsThePassword)
{
    for (char const* password : { " secret\n", "secret\r\n", "  secret  " }) {
        service::SystemAccount const account { " user ", password, "dom\n" };
        sl::JsonMessage out;
        account.serialize(out);
        EXPECT_EQ(out.asCompactString().find("secret"), std::string::npos);
        sl::JsonMessage in;
        in.reset(out.asCompactString());
        service::SystemAccount const back = service::SystemAccount::deserialize(in);
        EXPECT_EQ(back.mPassword, "secret") << password;
        EXPECT_EQ(back.mUserName, " user ");
        EXPECT_EQ(back.mDomain, "dom\n");
    }
}

} // namespace
