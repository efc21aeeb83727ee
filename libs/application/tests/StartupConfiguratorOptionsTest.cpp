// The configurator's settings options as the settings object receives them, in order, and where
// its two passwords come from (standard input, the command line), over a recording settings object.
#include "LocalSettings.h"

#include "command_line/commandLineInterface.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/ConfiguratorOptions.h"
#include "startup/Templates/ConfiguratorPasswords.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using application::controller::AsRemoteHostConfigurator;
using application::controller::ConfiguratorOptions;
using application::controller::ConfiguratorPasswords;
using SetterCalls = std::vector<std::string>;

// Notes each setter the options reach, with its value.
class RecordingSettings : public application::test::LocalSettings {
public:
    void selectWorkingServer(application::dm::Url_w_SSH_Auth const& url) override
    {
        calls.push_back("server " + url.urlText());
    }
    void setEnablePasswordForSettingsDialog(bool enable) override
    {
        calls.push_back(std::string("ask ") + (enable ? "yes" : "no"));
    }
    void setSettingsAccessPassword(std::string const& password) override { calls.push_back("settings " + password); }
    void setPreferedCompanyAccount(std::string const& account) override { calls.push_back("account " + account); }
    void setComputerAccessPassword(std::string const& password) override { calls.push_back("access " + password); }
    bool passwordForSettingsDialogRequested() override { return requested; }

    SetterCalls calls;
    bool requested = false;
};

// The options of `commandLine` applied, the passwords read from `input`.
SetterCalls appliedOptions(std::string const& commandLine, std::string const& input = "")
{
    hx::commandLineInterface options(commandLine, nullptr, false);
    std::istringstream in(input);
    ConfiguratorPasswords passwords;
    EXPECT_EQ(ConfiguratorPasswords::read(options, in, &passwords), hx::NoError) << commandLine;
    RecordingSettings settings;
    AsRemoteHostConfigurator::applySettingsOptions(settings, options, passwords);
    return settings.calls;
}

TEST(ConfiguratorOptions, AppliedInTheirOrderWithEnablingBeforeDisabling)
{
    struct Case {
        char const* commandLine;
        SetterCalls expected;
    } const cases[] = {
        // The gateway step always runs: without a value an empty address lets the store keep or
        // repair its own.
        { "", { "server https:///" } },
        { "--gateway gw.example.com", { "server https://gw.example.com:443/" } },
        { "--disableUsePasswordForSettingsDialog", { "server https:///", "ask no" } },
        { "--enableUsePasswordForSettingsDialog", { "server https:///", "ask yes" } },
        { "--disableUsePasswordForSettingsDialog --enableUsePasswordForSettingsDialog",
            { "server https:///", "ask yes" } },
        { "--setAccessPassword a1 --preferedCompanyAccount 123456789 --setSettingsDialogPassword s1",
            { "server https:///", "settings s1", "account 123456789", "access a1" } },
    };
    for (Case const& c : cases)
        EXPECT_EQ(appliedOptions(c.commandLine), c.expected) << c.commandLine;
}

// Switched on with no password to match, the settings would be closed to everyone, root's own
// tray included: such a run sets nothing.
TEST(ConfiguratorOptions, SwitchingTheSettingsPasswordOnNeedsOneInForce)
{
    struct Case {
        char const* commandLine;
        char const* input;
        bool alreadyRequested;
        bool locksOut;
    } const cases[] = {
        { "--enableUsePasswordForSettingsDialog", "", false, true },
        { "--enableUsePasswordForSettingsDialog --setSettingsDialogPassword -", "\n", false, true },
        { "--enableUsePasswordForSettingsDialog --setSettingsDialogPassword s1", "", false, false },
        { "--enableUsePasswordForSettingsDialog --setSettingsDialogPassword -", "Jürgen\n", false, false },
        { "--enableUsePasswordForSettingsDialog", "", true, false },
        { "--setSettingsDialogPassword s1", "", false, false },
        { "--disableUsePasswordForSettingsDialog", "", false, false },
    };
    for (Case const& c : cases) {
        hx::commandLineInterface options(c.commandLine, nullptr, false);
        std::istringstream in(c.input);
        ConfiguratorPasswords passwords;
        ASSERT_EQ(ConfiguratorPasswords::read(options, in, &passwords), hx::NoError) << c.commandLine;
        RecordingSettings settings;
        settings.requested = c.alreadyRequested;
        EXPECT_EQ(AsRemoteHostConfigurator::locksEveryoneOut(settings, options, passwords), c.locksOut)
            << c.commandLine << ", requested before: " << c.alreadyRequested;
    }
}

TEST(ConfiguratorOptions, PasswordsFromStandardInputTakeOneLineEachSettingsFirst)
{
    EXPECT_EQ(appliedOptions("--setAccessPassword - --setSettingsDialogPassword -", "first\r\nsecond\nthird\n"),
        (SetterCalls { "server https:///", "settings first", "access second" }));
    EXPECT_EQ(
        appliedOptions("--setAccessPassword -", "only one"), (SetterCalls { "server https:///", "access only one" }));
    EXPECT_EQ(appliedOptions("--setSettingsDialogPassword - --setAccessPassword text", "from input\n"),
        (SetterCalls { "server https:///", "settings from input", "access text" }));
}

TEST(ConfiguratorOptions, ARefusedPasswordSourceGivesNoPasswordAtAll)
{
    struct Case {
        char const* commandLine;
        char const* input;
        hx::ErrorID expected;
    } const cases[] = {
        { "--setSettingsDialogPassword - --setAccessPassword -", "one line only\n", hx::hx_WrongParameter },
        { "--setAccessPassword - ", "", hx::hx_WrongParameter },
        { "--setAccessPassword a1 --setAccessPasswordFile /nonexistent/file", "", hx::hx_WrongParameter },
        { "--setSettingsDialogPassword s1 --setAccessPasswordFile /nonexistent/file", "", hx::hx_DoesNotExists },
        // Without its value, or with the next option where it would be.
        { "--setAccessPassword", "a line\n", hx::hx_WrongParameter },
        { "--setSettingsDialogPassword --setAccessPassword a1", "", hx::hx_WrongParameter },
        // A quote left open: the value ends in a line end.
        { "--setAccessPassword \"left open", "", hx::hx_WrongParameter },
    };
    for (Case const& c : cases) {
        hx::commandLineInterface options(c.commandLine, nullptr, false);
        std::istringstream in(c.input);
        ConfiguratorPasswords passwords;
        passwords.access = "before";
        EXPECT_EQ(ConfiguratorPasswords::read(options, in, &passwords), c.expected) << c.commandLine;
        EXPECT_FALSE(passwords.settingsDialog) << c.commandLine;
        EXPECT_FALSE(passwords.access) << c.commandLine;
    }
}

// A quote left open takes the rest of the line and a line end into the file's name; the refusal
// still is one line, the name's control characters written out.
TEST(ConfiguratorOptions, ARefusedPasswordFileIsNamedOnOneLine)
{
    hx::commandLineInterface options("--setAccessPasswordFile \"/nonexistent/f\tile", nullptr, false);
    std::istringstream in;
    ConfiguratorPasswords passwords;
    std::string refusal;
    EXPECT_EQ(ConfiguratorPasswords::read(options, in, &passwords, &refusal), hx::hx_DoesNotExists);
    EXPECT_EQ(refusal, "password file refused: /nonexistent/f\\x09ile\\x0a (cannot be opened)");
}

TEST(ConfiguratorOptions, TheFirstOptionItCannotUseIsNamedWithoutItsValues)
{
    struct Case {
        char const* commandLine;
        std::string refusal;
    } const cases[] = {
        { "", "" },
        { "--gateway gw.example.com --setAccessPassword - --enableUsePasswordForSettingsDialog "
          "--registerAtCompanyAccount "
          "123456789 --removeRemoteProcDll 1",
            "" },
        { "--setAccessPasswordFile /a/file --setSettingsDialogPasswordFile /b/file --preferedCompanyAccount 1 "
          "--disableUsePasswordForSettingsDialog",
            "" },
        // Declared by the start on the process-wide parser.
        { "--enableLog 2 32", "" },
        { "--setAccesPassword geheim", "'--setAccesPassword' is no option of the configurator: nothing is set" },
        { "--gateway gw -x", "'-x' is no option of the configurator: nothing is set" },
        { "--enableUsePasswordForSettingsDialog geheim",
            "'--enableUsePasswordForSettingsDialog' cannot take the 1 value given: nothing is set" },
        { "--registerAtCompanyAccount 1 2 3",
            "'--registerAtCompanyAccount' cannot take the 3 values given: nothing is set" },
        { "--enableLog", "'--enableLog' needs a value: nothing is set" },
        { "--enableLog x 32", "'--enableLog' cannot take the 2 values given: nothing is set" },
    };
    for (Case const& c : cases) {
        hx::commandLineInterface process("", nullptr, false);
        process.addArgument("enableLog", "", 0, hx::cLArgInteger(), hx::cLArgInteger());
        // The model's parser reads the first word as any other.
        hx::commandLineInterface options(c.commandLine, nullptr, false);
        EXPECT_EQ(ConfiguratorOptions::unusable(options, &process), c.refusal) << c.commandLine;
    }
}

} // namespace
