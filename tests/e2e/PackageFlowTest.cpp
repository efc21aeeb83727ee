// The Debian package on a machine of its own: scripts/package-test.sh runs this binary as root in
// a booted root that holds the installed package with its service running, HX_PACKAGE_FILE naming
// the package. The installed configurator registers this computer at the stand-in; the package
// is removed; then a supporter asks the customer module (the build's program, run from its folder)
// to install the remote host during a session: the stand-in's update repository serves the
// package, the elevated start (the world's pkexec runs it as root) has the system's service
// manager install it with apt-get, and the package ends installed with its service's socket up.
// It installs and removes packages of the machine it runs on: it refuses to run outside such a root.
#include "InstallRemoteHostSteps.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::E2eStep;

std::string const cSettingsPassword = "Einstellungs-Kennwort-5";
std::string const cAccessPassword = "Zugriffs-Kennwort-9";
char const* const cInstalledProgram = "/usr/lib/tavolux/tvx_client";
char const* const cServiceSocket = "/run/Tavolux/service.sock";

// A program of the machine as an administrator's login shell runs it: none of the test's settings,
// root's home and the runtime folder logind gives root's session.
hx::test::ToolResult asAdministrator(std::vector<std::string> const& arguments, std::string const& input = "")
{
    std::error_code ignored;
    fs::create_directories("/run/user/0", ignored);
    fs::permissions("/run/user/0", fs::perms::owner_all, ignored);
    std::vector<std::string> command { "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
        "XDG_RUNTIME_DIR=/run/user/0", "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return hx::test::runTool(command, { .input = input, .errorsToOut = true, .deadline = std::chrono::seconds(180) });
}

std::string packageStatus()
{
    return asAdministrator({ "dpkg-query", "-W", "-f=${Status} ${Version}", "tavolux" }).out;
}

bool serviceSocketUp()
{
    struct stat status { };
    return ::stat(cServiceSocket, &status) == 0 && S_ISSOCK(status.st_mode);
}

// This computer's identity in the machine's settings, as the configurator keeps it; empty when none.
std::string machineComputer()
{
    std::istringstream lines(hx::test::readFile("/var/lib/Tavolux/vorna.ini"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("computer=", 0) == 0)
            return "Computer~" + line.substr(9);
    return {};
}

// The company account this remote host prefers, in the machine's settings; empty when none.
std::string preferredAccount()
{
    std::istringstream lines(hx::test::readFile("/var/lib/Tavolux/vorna.ini"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("preferedCompanyAccount=", 0) == 0)
            return line.substr(23);
    return {};
}

// Whether the account's computer list at the stand-in holds `computer`.
bool listedAt(std::string const& rpc, std::string const& computer)
{
    return application::test::standInEntry(rpc, "AssignedComputers~company-1").find("\\\"" + computer + "\\\"")
        != std::string::npos;
}

std::string serviceState()
{
    return application::test::withoutLineEnd(asAdministrator({ "systemctl", "is-active", "rezevi-zara.service" }).out);
}

class PackageFlow : public e2e::InstallRemoteHostSteps {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists("/run/systemd/container"))
            << "this flow installs and removes packages: it runs only in the root of scripts/package-test.sh";
        char const* const package = std::getenv("HX_PACKAGE_FILE");
        ASSERT_TRUE(package && fs::is_regular_file(package)) << "HX_PACKAGE_FILE names no package";
        mPackage = package;
        mVersion = hx::test::runTool({ "dpkg-deb", "--field", mPackage.string(), "Version" }).out;
        mVersion = application::test::withoutLineEnd(mVersion);
        ASSERT_EQ(packageStatus(), "install ok installed " + mVersion);
        ASSERT_TRUE(client::test::inAuditSession()) << "no login session of its own";
        // The stand-in's update repository serves the package as the remote host's setup.
        mWorld = std::make_unique<e2e::E2eWorld>(
            std::vector<std::pair<std::string, std::string>> { { "DEVSERVER_PACKAGE", mPackage.string() } },
            e2e::ServiceManager::system);
        ASSERT_TRUE(mWorld->problem().empty()) << mWorld->problem();
    }

    std::string gateway() { return mWorld->server()["SSH_USER"] + "@" + mWorld->server()["HOST"]; }

    fs::path mPackage;
    std::string mVersion;
    hx::test::TempDir mLogs { "/tmp" };
};

TEST_F(PackageFlow, TheConfiguratorRegistersAndACustomerModuleInstallsThePackageAgain)
{
    std::string registered;
    {
        E2eStep step(desktop(), "package-1-configurator");
        // The machine's settings as an administrator sets them up for the stand-in: its keys.
        fs::path const machine = "/var/lib/Tavolux";
        fs::create_directories(machine);
        hx::test::writeFile(machine / "vorna.ini",
            "[General]\ngatewayClientKeyFile=" + mWorld->server()["SSH_KEY"] + "\ngatewayHostKeyFile="
                + mWorld->server()["KNOWN_HOSTS"] + "\ngatewayTunnelCAFile=" + mWorld->server()["CA"] + "\n");
        std::string const number = mWorld->accountNumber();
        hx::test::ToolResult const configured
            = asAdministrator({ cInstalledProgram, "--StartMode", "AsRemoteHostConfigurator", "--gateway", gateway(),
                                  "--setSettingsDialogPassword", "-", "--setAccessPassword", "-",
                                  "--registerAtCompanyAccount", number.substr(number.find('~') + 1), "--enableLog", "2",
                                  "32", "--sessionLogPath", mLogs.path().string() },
                cSettingsPassword + "\n" + cAccessPassword + "\n");
        std::string log;
        for (auto const& entry : fs::recursive_directory_iterator(mLogs.path()))
            if (entry.is_regular_file())
                log += hx::test::readFile(entry.path());
        ASSERT_EQ(configured.status, 0) << configured.out << log;
        std::smatch added;
        EXPECT_TRUE(std::regex_search(
            log, added, std::regex("added '(Computer~[^']+)' sucessfully to the remote hosts of '" + number + "'")))
            << log;
        EXPECT_TRUE(serviceSocketUp());
        registered = added.size() > 1 ? added[1].str() : std::string();
        EXPECT_EQ(machineComputer(), registered);
        EXPECT_TRUE(listedAt(mWorld->rpc(), registered));
    }
    {
        E2eStep step(desktop(), "package-2-removed");
        // The configurator's registration leaves the account as this remote host's preferred one:
        // forgotten here, it shows whether the installation during the session registered.
        std::string const settings = hx::test::readFile("/var/lib/Tavolux/vorna.ini");
        std::string kept;
        std::istringstream lines(settings);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("preferedCompanyAccount=", 0) != 0)
                kept += line + "\n";
        hx::test::writeFile("/var/lib/Tavolux/vorna.ini", kept);
        ASSERT_TRUE(preferredAccount().empty()) << settings;
        hx::test::ToolResult const removed = asAdministrator({ "apt-get", "remove", "-y", "-qq", "tavolux" });
        ASSERT_EQ(removed.status, 0) << removed.out;
        EXPECT_EQ(packageStatus(), "deinstall ok config-files " + mVersion);
        EXPECT_FALSE(fs::exists(cInstalledProgram));
        EXPECT_FALSE(serviceSocketUp());
        EXPECT_NE(serviceState(), "active");
    }
    std::string user;
    {
        E2eStep step(desktop(), "package-3-session");
        fs::path const settings = mWorld->sharedFolder() / "Tavolux" / "vorna.ini";
        hx::test::writeFile(settings,
            hx::test::readFile(settings) + "UpdateAdress=" + mWorld->server()["UPDATE_URL"] + "updateinfo.xml\n");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        user = controlledSession(step);
        ASSERT_FALSE(user.empty());
        mWorld->stubs().forget("pkexec");
    }
    {
        E2eStep step(desktop(), "package-4-installed");
        std::string const ticket = askToInstall(user);
        ASSERT_FALSE(ticket.empty());
        // "Ja"; the package comes from this machine's stand-in at once, its progress dialog only
        // flashes up (the flows with a setup archive hold the download to see it).
        std::vector<hx::test::AccessibleItem> const items = question(step);
        ASSERT_TRUE(desktop().click(e2e::buttonOf(items, e2e::cInstallQuestionTitle, "Ja")));
        EXPECT_EQ(answerTo(ticket), "result []") << asAdministrator({ "journalctl", "--no-pager", "-n", "80" }).out;
        // pkexec systemd-run --unit=... --collect --quiet --setenv=... -- /usr/bin/apt-get install ... <package>
        std::vector<hx::test::RecordingStubs::Call> const calls = mWorld->stubs().calls("pkexec");
        ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
        std::vector<std::string> const& words = calls[0];
        auto const program = std::find(words.begin(), words.end(), "/usr/bin/apt-get");
        ASSERT_NE(program, words.end()) << ::testing::PrintToString(words);
        EXPECT_EQ(words[1], "systemd-run") << ::testing::PrintToString(words);
        EXPECT_EQ(*(program + 1), "install");
        std::string const number = mWorld->accountNumber().substr(mWorld->accountNumber().find('~') + 1);
        EXPECT_NE(std::find(words.begin(), words.end(),
                      std::string("--property=ExecStartPost=") + cInstalledProgram
                          + " --StartMode AsRemoteHostConfigurator --registerAtCompanyAccount " + number),
            words.end())
            << ::testing::PrintToString(words);
        fs::path const fetched = words.back();
        EXPECT_EQ(fetched.filename(), mPackage.filename());
        EXPECT_EQ(hx::test::readFile(fetched), hx::test::readFile(mPackage)) << "the file installed is the package";
        EXPECT_TRUE(hx::test::eventually(
            [&] { return packageStatus() == "install ok installed " + mVersion && serviceSocketUp(); }, 180000))
            << packageStatus() << "\n"
            << asAdministrator({ "journalctl", "--no-pager", "-n", "60" }).out;
        EXPECT_EQ(serviceState(), "active");
        // The installed configurator registered this computer at the supporter's company account:
        // the account's computer list at the stand-in shows it, and the account is the remote
        // host's preferred one again.
        EXPECT_EQ(preferredAccount(), number) << asAdministrator({ "journalctl", "--no-pager", "-n", "60" }).out;
        EXPECT_EQ(machineComputer(), registered);
        EXPECT_TRUE(listedAt(mWorld->rpc(), registered))
            << application::test::standInEntry(mWorld->rpc(), "AssignedComputers~company-1");
        EXPECT_TRUE(hx::test::eventually([&] { return !progressShown(); }, 30000)) << "the progress dialog stays";
    }
}

} // namespace
