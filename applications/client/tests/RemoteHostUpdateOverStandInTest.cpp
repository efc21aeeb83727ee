// The remote host's self-update as the program runs it (tvx_client --startPrivilege 2, as root)
// against the local stand-in: its gateway on 443 of an address of its own, its JSON-RPC server and
// its web server (alive check and update repository) on the fixed ports the program reaches
// through the tunnel. The update repository offers a newer setup of the remote host whose program
// records every start; the computer's record is read and written at the stand-in's JSON-RPC port by
// a checker of our own, the lock code taken from the machine's secrets file.
#include "threading/StandInFixtures.h"
#include "threading/UpdateModel.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include "io/ModuleVersion.h"
#include "vorna/VersionInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace remote_host_update_over_stand_in {
namespace {

namespace fs = std::filesystem;
using application::test::jsonText;
using application::test::standInEntry;

int const cWaitMs = 120000;

std::string ownLoopbackAddress()
{
    std::random_device seed;
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(seed)) + "." + std::to_string(part(seed)) + "." + std::to_string(part(seed));
}

// Taken before the stand-in starts on the program's fixed ports (JSON-RPC 8123, web 8080) and
// before the program's tunnel takes its fixed local ports.
struct HoldsTheProgramsPorts {
    hx::test::CrossProcessLock serverPorts { "stand-in-rpc-8123" };
    hx::test::CrossProcessLock tunnelPorts { "ssh-tunnel-ports" };
};

// The version after the running program's: the same but for a higher build number.
std::string newerVersion()
{
    vorna::VersionInfo const running(hx::io::getModuleVersion(HX_PROGRAM_DIR "tvx_client").c_str());
    return vorna::VersionInfo(running.part(0), running.part(1), running.part(2), running.part(3) + 1).asString();
}

struct RemoteHostUpdateOverStandInTest : HoldsTheProgramsPorts, testing::Test {
    void SetUp() override
    {
        // CI runs as root: there it must run.
        HX_CASE_NEEDS(::geteuid() == 0, "the remote host runs as root here, and the gateway takes port 443");
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        fs::create_directories(machine());
        fs::create_directories(logs);
        // The machine's settings name the gateway's key files, as an installation's do.
        hx::test::writeFile(machine() / "vorna.ini",
            "[General]\ngatewayClientKeyFile=" + gateway.mServer["SSH_KEY"] + "\ngatewayHostKeyFile="
                + gateway.mServer["KNOWN_HOSTS"] + "\ngatewayTunnelCAFile=" + gateway.mServer["CA"] + "\n");
        ASSERT_NO_FATAL_FAILURE(publishSetup());
    }

    fs::path machine() const { return shared / "Tavolux"; }
    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }

    // The remote host's setup of the newer version at the address the program asks by default:
    // its program writes the number of its arguments and each of them, one a line, to `starts`.
    void publishSetup()
    {
        fs::path const repository = gateway.mServer["UPDATE_DIR"];
        hx::test::TempDir staging;
        fs::path const program = staging.path() / "prog.sh";
        hx::test::writeFile(program,
            "#!/bin/sh\n#version=" + version + "\nprintf '%s\\n' \"$#\" \"$@\" >> '" + starts.string() + "'\n");
        fs::permissions(program, fs::perms(0755));
        fs::path const zip = repository / "setup.zip";
        ASSERT_EQ(
            hx::test::runTool({ "zip", "-q", "-X", zip.string(), "prog.sh" }, { .folder = staging.path() }).status, 0);
        ASSERT_EQ(hx::test::runTool({ "zip", "-q", "-z", zip.string() }, { .input = version + "\n" }).status, 0);
        std::string const package = "<package name=\"setup\" os=\"osLinux\" role=\"remoteHostSetup\" version=\""
            + version + "\" startParams=\"--go\"><item local=\"$(localrepository)setup/$(version)/prog.sh\" "
            + "remote=\"$(main)/setup.zip\" " + update_test::checksOf(zip) + "/></package>";
        hx::test::writeFile(
            repository / "description.xml", update_test::description(gateway.mServer["UPDATE_URL"], package));
    }

    // The remote host the service starts in a login session.
    std::unique_ptr<hx::test::Peer> startRemoteHost()
    {
        return std::make_unique<hx::test::Peer>(std::vector<std::string> { HX_PROGRAM_DIR "tvx_client",
            "--startPrivilege", "2", "--gateway", gateway.mServer["SSH_USER"] + "@" + gateway.mServer["HOST"],
            "--enableLog", "4", "32", "--sessionLogPath", logs.string() });
    }
    // The key of this computer's record, once the program has stored its name; empty before.
    std::string computerKey() const
    {
        std::string const name = application::test::withoutLineEnd(
            hx::test::runTool({ "crudini", "--get", (machine() / "vorna.ini").string(), "General", "computer" }).out);
        if (name.empty() || name.rfind("Computer~", 0) == 0)
            return name;
        return "Computer~" + name;
    }
    // One field of the entry at `key`, as the stand-in keeps it; empty when it has none.
    std::string field(std::string const& key, std::string const& name)
    {
        return application::test::withoutLineEnd(
            application::test::jqOutput(".[" + jsonText(name) + "] // empty", standInEntry(rpc(), key)));
    }
    // A change of the record's fields with the machine's lock code, as another supporter's
    // program makes it: `fields` set, the fields named in `removed` taken out.
    void changeRecord(std::string const& key, std::string const& fields, std::string const& removed = "[]")
    {
        std::string const code = application::test::withoutLineEnd(hx::test::runTool(
            { "crudini", "--get", (machine() / "vorna-secrets.ini").string(), "General", "computerLockCode" })
                                                                       .out);
        ASSERT_FALSE(code.empty());
        EXPECT_EQ(application::test::jqOutput(".result",
                      application::test::standInCall(rpc(), "kvs::combine_and_rm_w_lockCode",
                          "[" + jsonText(key) + "," + jsonText(code) + "," + fields + "," + removed + "]")),
            "[]\n");
    }
    // Every start the setup recorded, each its arguments; waited for until there are `count`.
    std::vector<std::vector<std::string>> recordedStarts(size_t count, int waitMs)
    {
        std::vector<std::vector<std::string>> runs;
        hx::test::eventually(
            [&] {
                runs.clear();
                std::istringstream lines(fs::exists(starts) ? hx::test::readFile(starts) : "");
                for (std::string line; std::getline(lines, line);) {
                    std::vector<std::string> arguments;
                    for (int left = std::stoi(line); left > 0 && std::getline(lines, line); --left)
                        arguments.push_back(line);
                    runs.push_back(arguments);
                }
                return runs.size() >= count;
            },
            waitMs);
        return runs;
    }
    // Every log file the run left, one after the other.
    std::string log() const
    {
        std::string all;
        for (auto const& entry : fs::recursive_directory_iterator(logs))
            if (entry.is_regular_file())
                all += hx::test::readFile(entry.path());
        return all;
    }

    hx::test::TempDir folder;
    fs::path const shared = folder.path() / "shared";
    fs::path const logs = folder.path() / "logs";
    fs::path const starts = folder.path() / "starts";
    std::string const version = newerVersion();
    hx::test::ScopedEnv sharedData { "HX_SHARED_DATA_DIR", shared.c_str() };
    hx::test::ScopedEnv config { "XDG_CONFIG_HOME", (folder.path() / "config").c_str() };
    hx::test::ScopedEnv data { "XDG_DATA_HOME", (folder.path() / "data").c_str() };
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeEnv { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::TempDir rootRun { "/tmp" };
    hx::test::ScopedEnv rootRunEnv { "HX_RUNTIME_DIR", rootRun.path().c_str() };
    hx::test::ScopedEnv display { "DISPLAY", nullptr };
    // The remote host shows windows: without a display it is told where to draw unseen.
    hx::test::ScopedEnv platform { "QT_QPA_PLATFORM", "offscreen" };
    hx::test::ScopedEnv wayland { "WAYLAND_DISPLAY", nullptr };
    hx::test::GatewaySocks gateway { { { "DEVSERVER_HOST", ownLoopbackAddress() }, { "DEVSERVER_SSH_PORT", "443" },
        { "DEVSERVER_RPC_PORT", "8123" }, { "DEVSERVER_WEB_PORT", "8080" } } };
};

// Found at its start, the newer version is only noted in the record while its "UpdateBehaviour" is
// the factory's 1 or missing; once another program sets it to 0 the setup starts, silently, once.
TEST_F(RemoteHostUpdateOverStandInTest, TheSetupStartsOnceOnlyWhenTheRecordAllowsIt)
{
    std::unique_ptr<hx::test::Peer> const remoteHost = startRemoteHost();
    ASSERT_TRUE(remoteHost->started());
    std::string key;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            key = computerKey();
            return !key.empty() && field(key, "CurrentAvailableVersion") == version;
        },
        cWaitMs))
        << key << " " << standInEntry(rpc(), key) << "\n"
        << log();
    EXPECT_EQ(field(key, "UpdateBehaviour"), "[1]");
    ASSERT_NO_FATAL_FAILURE(changeRecord(key, "[]", R"(["UpdateBehaviour"])"));
    EXPECT_EQ(field(key, "UpdateBehaviour"), "");
    // Over a poll of the settings (4 s) and several ticks of the search nothing starts.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_FALSE(fs::exists(starts)) << hx::test::readFile(starts);
    EXPECT_EQ(field(key, "CurrentAvailableVersion"), version);

    ASSERT_NO_FATAL_FAILURE(changeRecord(key, R"([["UpdateBehaviour","[0]"]])"));
    std::vector<std::vector<std::string>> const first = recordedStarts(1, cWaitMs);
    ASSERT_EQ(first.size(), 1u) << log();
    // The update's program gets its version first, then the package's start parameters.
    EXPECT_EQ(first[0], (std::vector<std::string> { version, "--go", "/S" }));
    // The searches and notes that follow start nothing more.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_EQ(recordedStarts(2, 0).size(), 1u) << hx::test::readFile(starts);
}

} // namespace
} // namespace remote_host_update_over_stand_in
