#include "command_line/commandLineInterface.h"
#include "encrypt.h"
#include "vorna/RemoteProcessOptions.h"
#include "vorna/RunAsPassword.h"
#include "vorna/VornaStartModeConfig.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

using hx::threading::ProcessOptions;
using vorna::VornaStartModeConfig;

SmartPtr<VornaStartModeConfig> readLine(std::string const& line, tavolux::VornaStartMode mode = vorna::cNoStartMode)
{
    hx::commandLineInterface parser(line);
    SmartPtr<VornaStartModeConfig> config(new VornaStartModeConfig());
    config->init(parser, mode);
    return config;
}

// The quoted run-as argument after "--StartMode AsRunAs ".
std::string runAsArgument(std::string const& line)
{
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, std::regex("--StartMode AsRunAs (\"[^\"]*\")"))) << line;
    return match.size() > 1 ? match[1].str() : std::string();
}

ProcessOptions accountOptions()
{
    return ProcessOptions("/usr/bin/tool", "-x \"a b\"", hx::threading::CreationFlagsDefault, hx::threading::SessionId2,
        "Default", "/home/u", "alice", "WORK", "s3cret \"pw\"", hx::threading::ElevationTypeDefault, 0, 0, 0);
}

TEST(StartModeConfig, FreshValues)
{
    VornaStartModeConfig config;
    EXPECT_EQ(config.mStartMode, vorna::cNoStartMode);
    EXPECT_EQ(config.mUsageMode, 0);
    EXPECT_EQ(config.mPrivilege, tavolux::UNDEFINED_PRIVILEGE_MODE);
    EXPECT_EQ(config.mConsole, 0);
    EXPECT_TRUE(config.mRemainingCommands.empty());
    EXPECT_EQ(config.getProcessOptions()->mDesktop, "WinSta0\\Default");
}

TEST(StartModeConfig, ReadsItsOptionsAndKeepsTheOthersInOrder)
{
    struct Case {
        char const* line;
        tavolux::VornaStartMode mode;
        tavolux::VornaStartMode startMode;
        char const* company;
        char const* product;
        tavolux::PrivilegeOfProcess privilege;
        char const* rebuilt;
    };
    Case const cases[] = {
        { "", vorna::cNoStartMode, tavolux::AsApplication, "Tavolux", "tavolux.example",
            tavolux::STARTED_BY_USER_AS_INTERACTIVE,
            " --StartMode AsApplication  --UsageMode 0 --ProductID \"Tavolux\" \"tavolux.example\" --startPrivilege "
            "STARTED_BY_USER_AS_INTERACTIVE" },
        { "--StartMode AsHost --startPrivilege 2 --ProductID Acme \"Help Desk\" --UsageMode USB --updateInfo "
          "http://u/x.xml --displayName Bob --showConsole 3 --AssetPath /assets --FlashSwfFile movie.swf "
          "--FlashDllPath /lib/p.so",
            vorna::cNoStartMode, tavolux::AsHost, "Acme", "Help Desk", tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE,
            " --StartMode AsHost  --UsageMode 1 --updateInfo \"http://u/x.xml\"  --ProductID \"Acme\" \"Help Desk\" "
            "--FlashDllPath \"/lib/p.so\" --FlashSwfFile \"movie.swf\" --startPrivilege "
            "STARTED_BY_SERVICE_AS_INTERACTIVE --showConsole 3 --displayName Bob --showConsole 3 --AssetPath "
            "/assets" },
        { "--StartMode AsClient --startPrivilege UNDEFINED_PRIVILEGE_MODE --ProductID \"\" \"\"", tavolux::AsService,
            tavolux::AsService, "", "", tavolux::STARTED_BY_USER_AS_INTERACTIVE,
            " --StartMode AsService  --UsageMode 0 --ProductID \"\" \"\" --startPrivilege "
            "STARTED_BY_USER_AS_INTERACTIVE" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        auto config = readLine(c.line, c.mode);
        EXPECT_EQ(config->mStartMode, c.startMode);
        EXPECT_EQ(config->mCompanyName, c.company);
        EXPECT_EQ(config->mProductName, c.product);
        EXPECT_EQ(config->mPrivilege, c.privilege);
        EXPECT_EQ(config->getAsCmdLine(), c.rebuilt);
    }
}

// A number that names no privilege would name the settings key and the locks of a process that
// cannot be: refused where it is read, logged once, the start going on as without the option.
TEST(StartModeConfig, AStartPrivilegeThatNamesNoneIsRefused)
{
    tavolux::PrivilegeOfProcess const without = readLine("")->mPrivilege;
    struct Case {
        char const* value;
        bool known;
    } const cases[] = {
        { "99", false },
        { "7", false },
        { "1000000", false },
        { "4294967298", false }, // 2 beyond 32 bits
        { "2", true },
        { "0", true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        SmartPtr<VornaStartModeConfig> config;
        std::string const log = hx::test::LogCapture::loggedBy(
            [&] { config = readLine(std::string("--StartMode AsClient --startPrivilege ") + c.value); });
        EXPECT_TRUE(tavolux::PrivilegesOfProcess2String.count(config->mPrivilege)) << int(config->mPrivilege);
        int64_t const expected = c.known ? std::stoll(c.value) : int64_t(without);
        EXPECT_EQ(int64_t(config->mPrivilege), expected);
        EXPECT_EQ(hx::test::occurrences(log, "refused the start privilege"), c.known ? 0u : 1u) << log;
        EXPECT_FALSE(config->mRemainingCommands.has("startPrivilege"));
        std::string const line = config->getAsCmdLine();
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
    }
}

TEST(StartModeConfig, SegmentsLeaveTheirPartsOut)
{
    auto config = readLine("--StartMode AsClient --FlashDllPath /p --displayName Eve --other 1");
    EXPECT_EQ(config->getAsCmdLine_Excluding(
                  VornaStartModeConfig::NoFlashPaths | VornaStartModeConfig::NoStartPrivilege, { "other" }),
        " --StartMode AsClient  --UsageMode 0 --ProductID \"Tavolux\" \"tavolux.example\" --displayName Eve");
    EXPECT_EQ(config->getAsCmdLine_Excluding(VornaStartModeConfig::NoRemainingCommands, {}),
        " --StartMode AsClient  --UsageMode 0 --ProductID \"Tavolux\" \"tavolux.example\" --FlashDllPath \"/p\" "
        "--startPrivilege STARTED_BY_USER_AS_INTERACTIVE");
}

TEST(StartModeConfig, LogOptionsTravelAsTheirOwnArgument)
{
    auto config = readLine("--enableLog 1 0 --suppressAssert");
    EXPECT_EQ(config->mLogArguments, " --suppressAssert --enableLog 1 0 ");
    EXPECT_FALSE(config->mRemainingCommands.has("enableLog"));
    EXPECT_FALSE(config->mRemainingCommands.has("suppressAssert"));
    std::string const line = config->getAsCmdLine();
    EXPECT_NE(line.find("STARTED_BY_USER_AS_INTERACTIVE  --suppressAssert --enableLog 1 0 "), std::string::npos)
        << line;
}

TEST(StartModeConfig, IncludeCommandStaysOutWithNoBuiltInCommands)
{
    hx::test::TempFile include(".txt", "--displayName FromFile\n");
    auto config = readLine("-I " + include.path().string());
    std::string const all = config->getAsCmdLine();
    EXPECT_NE(all.find(" -I " + include.path().string()), std::string::npos) << all;
    std::string const without = config->getAsCmdLine_Excluding(VornaStartModeConfig::NoBuiltInCommands, {});
    EXPECT_EQ(without.find(" -I "), std::string::npos) << without;
}

TEST(StartModeConfig, RunAsConfigurationRebuildsWithEncodedDefaults)
{
    VornaStartModeConfig config;
    config.init(*config.getProcessOptions());
    std::string const line = config.getAsCmdLine();
    std::string const argument = runAsArgument(line);
    EXPECT_EQ(line,
        " --StartMode AsRunAs " + argument
            + " --UsageMode 0 --ProductID \"\" \"\" --startPrivilege UNDEFINED_PRIVILEGE_MODE");
    auto back = readLine(line);
    EXPECT_EQ(back->mStartMode, tavolux::AsRunAs);
    EXPECT_EQ(back->getProcessOptions()->mDesktop, "WinSta0\\Default");
}

TEST(StartModeConfig, RunAsArgumentCarriesTheOptionsButNotThePassword)
{
    VornaStartModeConfig config;
    config.init(accountOptions());
    std::string const argument = runAsArgument(config.getAsCmdLine());
    ASSERT_GE(argument.size(), 2u);
    std::string const plain = hx::decrypt(argument.substr(1, argument.size() - 2));
    EXPECT_EQ(plain.find('"'), std::string::npos) << "double quotes travel as byte 8";
    EXPECT_EQ(plain.find("s3cret"), std::string::npos) << plain;

    auto back = readLine("--StartMode AsRunAs " + argument);
    ProcessOptions const& read = *back->getProcessOptions();
    ProcessOptions const expected = accountOptions();
    EXPECT_EQ(read.mExecutable, expected.mExecutable);
    EXPECT_EQ(read.mCommandLine, expected.mCommandLine);
    EXPECT_EQ(read.mConsoleSession, expected.mConsoleSession);
    EXPECT_EQ(read.mWorkingDir, expected.mWorkingDir);
    EXPECT_EQ(read.mUser, "alice");
    EXPECT_EQ(read.mDomain, "WORK");
    EXPECT_EQ(read.mPassword, "");
    // Encoding again gives the same options back, whatever the scrambled text looks like.
    auto again = readLine("--StartMode AsRunAs " + runAsArgument(back->getAsCmdLine()));
    EXPECT_EQ(again->getProcessOptions()->mCommandLine, expected.mCommandLine);
}

TEST(StartModeConfig, OlderArgumentWithAPasswordIsStillRead)
{
    std::string xml = vorna::processOptionsAsString(accountOptions());
    std::replace(xml.begin(), xml.end(), '"', char(8));
    VornaStartModeConfig config;
    EXPECT_EQ(config.initProcessOptions(hx::encrypt(xml, int32_t(7))), hx::NoError);
    EXPECT_EQ(config.getProcessOptions()->mPassword, "s3cret \"pw\"");
    // Unscrambled text reads as well.
    VornaStartModeConfig plain;
    EXPECT_EQ(plain.initProcessOptions(xml), hx::NoError);
    EXPECT_EQ(plain.getProcessOptions()->mUser, "alice");
}

TEST(StartModeConfig, UnreadableRunAsArgumentLeavesTheOptions)
{
    auto config = readLine("--StartMode AsRunAs \"~garbage\"");
    EXPECT_EQ(config->mStartMode, tavolux::AsRunAs);
    EXPECT_EQ(config->getProcessOptions()->mDesktop, "WinSta0\\Default");
    EXPECT_EQ(config->initProcessOptions("<Msg><Val type=\"ProcessOptions\"/></Msg>"), hx::hx_WrongParameter);
}

TEST(StartModeConfig, ProcessWideParserWithoutACommandLine)
{
    // This test binary never sets the process-wide command line.
    ASSERT_EQ(hx::commandLineInterface::globalInstance(), nullptr);
    VornaStartModeConfig config;
    config.init(tavolux::AsHost);
    EXPECT_EQ(config.mStartMode, tavolux::AsHost);
    EXPECT_EQ(config.mCompanyName, tavolux::DefaultCompanyName);
}

TEST(StartModeConfig, ApplicationNameJoinsCompanyAndProduct)
{
    auto config = readLine("--ProductID Acme desk.example");
    EXPECT_EQ(config->getApplicationName(), "Acme.desk.example");
}

TEST(RunAsPassword, TravelsThroughAPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(vorna::sendRunAsPassword(fds[1], "pa ss\nword\0x"), hx::NoError);
    std::string password;
    EXPECT_EQ(vorna::receiveRunAsPassword(fds[0], password, 1000), hx::NoError);
    EXPECT_EQ(password, "pa ss\nword");
    // Nothing more comes: the wait ends at its limit.
    EXPECT_EQ(vorna::receiveRunAsPassword(fds[0], password, 50), hx::sl_TimeOut);
    close(fds[1]);
    EXPECT_EQ(vorna::receiveRunAsPassword(fds[0], password, 1000), hx::hx_CouldNotReadFile);
    close(fds[0]);
}

TEST(RunAsPassword, FramesAreChecked)
{
    std::string const longest(vorna::cMaxRunAsPassword, 'p');
    std::string password;
    EXPECT_EQ(vorna::readRunAsPasswordFrame(vorna::runAsPasswordFrame(longest), password), hx::NoError);
    EXPECT_EQ(password, longest);
    EXPECT_EQ(vorna::runAsPasswordFrame(longest + "p"), "");
    EXPECT_EQ(vorna::sendRunAsPassword(-1, longest + "p"), hx::hx_WrongParameter);
    std::string const frame = vorna::runAsPasswordFrame("abc");
    for (std::string const& bad :
        { std::string(), frame.substr(0, 3), frame.substr(0, 6), frame + "d", std::string("\xff\xff\xff\xff", 4) }) {
        password = "kept";
        EXPECT_EQ(vorna::readRunAsPasswordFrame(bad, password), hx::hx_WrongParameter);
        EXPECT_EQ(password, "kept");
    }
}

} // namespace
