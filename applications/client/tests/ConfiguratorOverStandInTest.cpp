// The rezevi-zara configurator as the program runs it (tvx_client, as root) against the local
// stand-in: its gateway on 443 of an address of its own, so that the "gateway" option names it,
// the JSON-RPC server and the alive check on the fixed ports the program reaches through the
// tunnel. The company account is made by the stand-in's supporter through the factory, as the
// supporter's program makes it; its computer list and a foreign entry are read and written at
// the stand-in's JSON-RPC port by a checker of our own.
#include "threading/StandInFixtures.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace configurator_over_stand_in {
namespace {

namespace fs = std::filesystem;
using application::test::jsonText;
using application::test::standInEntry;

std::string const cSettingsPassword = "Einstellungs-Kennwort-7";
std::string const cAccessPassword = "Zugriffs-Kennwort-3";

std::string ownLoopbackAddress()
{
    std::random_device seed;
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(seed)) + "." + std::to_string(part(seed)) + "." + std::to_string(part(seed));
}

// Taken before the stand-in starts on the program's fixed ports (JSON-RPC 8123, alive check
// 8080) and before the program's tunnel takes its fixed local ports.
struct HoldsTheProgramsPorts {
    hx::test::CrossProcessLock serverPorts { "stand-in-rpc-8123" };
    hx::test::CrossProcessLock tunnelPorts { "ssh-tunnel-ports" };
};

struct ConfiguratorOverStandInTest : HoldsTheProgramsPorts, testing::Test {
    void SetUp() override
    {
        // CI runs as root: there it must run.
        HX_CASE_NEEDS(::geteuid() == 0, "the configurator runs as root, and the gateway takes port 443");
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(login.connected);
        number = application::test::seedCompanyAccount(login, gateway.mServer, "CompanyAccount~company-1");
        ASSERT_FALSE(number.empty());
        fs::create_directories(machine() / "Tavolux");
        fs::create_directories(logs);
        for (fs::path const& folder : { shared, machine() })
            fs::permissions(folder,
                fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                    | fs::perms::others_exec);
        // The machine's settings name the gateway's key files, as an installation's do.
        hx::test::writeFile(machine() / "vorna.ini",
            "[General]\ngatewayClientKeyFile=" + gateway.mServer["SSH_KEY"] + "\ngatewayHostKeyFile="
                + gateway.mServer["KNOWN_HOSTS"] + "\ngatewayTunnelCAFile=" + gateway.mServer["CA"] + "\n");
    }

    fs::path machine() const { return shared / "Tavolux"; }
    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    void write(std::string const& key, std::string const& type, std::string const& fields)
    {
        std::string const entry = "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]" + fields + "]";
        ASSERT_EQ(application::test::jqOutput(".result",
                      application::test::standInCall(rpc(), "kvs::combine", "[" + jsonText(key) + "," + entry + "]")),
            "[]\n")
            << key;
    }
    // The configurator registering at `id`, both passwords on its standard input; its exit code,
    // and the lines it wrote on its standard error itself in `errors` where given (a helper it
    // started, the screen's VNC server, may have written there too).
    int configure(std::string const& id, std::string* errors = nullptr)
    {
        std::vector<std::string> const arguments = { HX_PROGRAM_DIR "tvx_client", "--StartMode",
            "AsRemoteHostConfigurator", "--gateway", gateway.mServer["SSH_USER"] + "@" + gateway.mServer["HOST"],
            "--setSettingsDialogPassword", "-", "--setAccessPassword", "-", "--registerAtCompanyAccount", id,
            "--enableLog", "2", "32", "--sessionLogPath", logs.string() };
        hx::test::ToolResult const result = hx::test::runTool(arguments,
            { .input = cSettingsPassword + "\n" + cAccessPassword + "\n",
                .errorsOnly = true,
                .deadline = std::chrono::seconds(120) });
        std::string own;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("tvx_client: ", 0) == 0)
                own += line + "\n";
        if (errors)
            *errors = own;
        else
            EXPECT_EQ(own, "");
        return result.status;
    }
    // Every log file the runs left, one after the other.
    std::string log() const
    {
        std::string all;
        for (auto const& entry : fs::recursive_directory_iterator(logs))
            if (entry.is_regular_file())
                all += hx::test::readFile(entry.path());
        return all;
    }
    // The registration's result lines of the log, without their heads.
    std::vector<std::string> resultLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);)
            if (size_t const at = line.find(" to the remote hosts of '"); at != std::string::npos)
                lines.push_back(line.substr(line.rfind(" : ", at) + 3));
        return lines;
    }

    hx::test::TempDir folder;
    fs::path const shared = folder.path() / "shared";
    fs::path const logs = folder.path() / "logs";
    hx::test::ScopedEnv sharedData { "HX_SHARED_DATA_DIR", shared.c_str() };
    hx::test::ScopedEnv config { "XDG_CONFIG_HOME", (folder.path() / "config").c_str() };
    hx::test::ScopedEnv data { "XDG_DATA_HOME", (folder.path() / "data").c_str() };
    hx::test::ScopedEnv display { "DISPLAY", nullptr };
    hx::test::GatewaySocks gateway { { { "DEVSERVER_HOST", ownLoopbackAddress() }, { "DEVSERVER_SSH_PORT", "443" },
        { "DEVSERVER_RPC_PORT", "8123" }, { "DEVSERVER_WEB_PORT", "8080" } } };
    application::test::FacadeSide login { gateway };
    std::string number;
};

TEST_F(ConfiguratorOverStandInTest, ThisComputerJoinsTheAccountsComputerList)
{
    std::string const id = number.substr(number.find('~') + 1);
    ASSERT_EQ(configure(id), 0) << log();
    // Nothing of root's own: the configurator serves no files (no SFTP host key) and keeps no
    // person's settings.
    for (fs::path const& own : { folder.path() / "data", folder.path() / "config" })
        EXPECT_FALSE(fs::exists(own)) << own;
    std::vector<std::string> const lines = resultLines();
    ASSERT_EQ(lines.size(), 1u) << log();
    std::smatch added;
    ASSERT_TRUE(std::regex_search(
        lines[0], added, std::regex("added '(Computer~[^']+)' sucessfully to the remote hosts of '" + number + "'$")))
        << log();
    std::string const computer = added[1].str();
    EXPECT_TRUE(hx::test::eventually([&] {
        return standInEntry(rpc(), "AssignedComputers~company-1").find("\\\"" + computer + "\\\"") != std::string::npos;
    })) << standInEntry(rpc(), "AssignedComputers~company-1");

    // A second run finds it listed and leaves the list as it is.
    std::string const listed = standInEntry(rpc(), "AssignedComputers~company-1");
    ASSERT_EQ(configure("F " + id), 0) << log();
    EXPECT_EQ(resultLines().size(), 2u);
    EXPECT_EQ(resultLines().back(), lines[0]);
    EXPECT_EQ(standInEntry(rpc(), "AssignedComputers~company-1"), listed);

    std::string const logged = log();
    for (std::string const& secret : { cSettingsPassword, cAccessPassword })
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
}

TEST_F(ConfiguratorOverStandInTest, AnAccountEntryOfAnotherTypeIsNamedInTheResultLine)
{
    ASSERT_NO_FATAL_FAILURE(write(
        "CompanyAccountName~987654321", "CompanyAccountName", ",[\"CompanyAccountName\",\"CompanyAccount~foreign\"]"));
    ASSERT_NO_FATAL_FAILURE(write("CompanyAccount~foreign", "Computer", ""));
    std::string errors;
    ASSERT_EQ(configure("987654321", &errors), 1) << log();
    EXPECT_EQ(errors,
        "tvx_client: failed to add this computer to the remote hosts of 'CompanyAccountName~987654321' due to: "
        "sl_WrongType\n");
    EXPECT_EQ(resultLines().size(), 1u) << log();
    EXPECT_NE(log().find("failed to add this computer to the remote hosts of 'CompanyAccountName~987654321' due to: "
                         "sl_WrongType"),
        std::string::npos)
        << log();
    EXPECT_NE(standInEntry(rpc(), "CompanyAccount~foreign").find("\"$type\":\"Computer\""), std::string::npos)
        << "left as it is";
}

// The configurator runs as root: gateway key files that another user owns are refused, and the
// script that called it learns of it.
TEST_F(ConfiguratorOverStandInTest, KeyFilesOfAnotherUserFailTheRunAndAreNamedOnStandardError)
{
    struct Case {
        char const* key;
        char const* name;
        char const* result;
        char const* logged;
    } const cases[] = {
        { "SSH_KEY", "client_key", "sl_WrongSSHTunnelCredentials", "SSH client key file refused: " },
        { "KNOWN_HOSTS", "known_hosts", "sl_ServerCertificateCorrupted", "gateway host key file refused: " },
    };
    passwd const* const nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::string const id = number.substr(number.find('~') + 1);
    for (Case const& c : cases) {
        fs::path const keys = folder.path() / c.name;
        fs::create_directories(keys);
        std::map<std::string, std::string> files { { "SSH_KEY", gateway.mServer["SSH_KEY"] },
            { "KNOWN_HOSTS", gateway.mServer["KNOWN_HOSTS"] } };
        fs::path const foreign = keys / c.name;
        fs::copy_file(files[c.key], foreign);
        fs::permissions(foreign, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(::chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        files[c.key] = foreign.string();
        hx::test::writeFile(machine() / "vorna.ini",
            "[General]\ngatewayClientKeyFile=" + files["SSH_KEY"] + "\ngatewayHostKeyFile=" + files["KNOWN_HOSTS"]
                + "\ngatewayTunnelCAFile=" + gateway.mServer["CA"] + "\n");
        std::string errors;
        EXPECT_EQ(configure(id, &errors), 1) << c.name << "\n" << log();
        std::string const line = "tvx_client: failed to add this computer to the remote hosts of '" + number
            + "' due to: " + c.result
            + " (the gateway's key files that the machine's settings name, gatewayClientKeyFile and "
              "gatewayHostKeyFile, were refused or do not fit: the log says why)\n";
        EXPECT_EQ(errors, line) << c.name;
        EXPECT_NE(log().find(c.logged + foreign.string() + " (owned by another user)"), std::string::npos)
            << c.name << "\n"
            << log();
    }
}

} // namespace
} // namespace configurator_over_stand_in
