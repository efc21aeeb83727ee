#include "SSHGateway.h"
#include "hx_test/TransportPeers.h"
#include "unix/SSHProcess.h"

#include "io/Path.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using hx::test::eventually;
using sl::SSHProcess;

namespace {

// A folder whose name holds what ssh reads in a path of its own: a percent sign, blanks, quotes.
std::filesystem::path madeFolder(std::filesystem::path const& path)
{
    std::filesystem::create_directory(path);
    return path;
}

// ssh runs through the watcher, found where the program is built; private folders go below a
// folder of the test.
struct SSHChild : ::testing::Test {
    hx::test::TempDir scratch;
    std::filesystem::path const runtime = madeFolder(scratch.path() / "run 50% \"ü\" \\");
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.c_str() };
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;
    hx::test::Gateway gateway;

    void SetUp() override
    {
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    }
    void TearDown() override { hx::io::Path::mApplicationDirectory = savedDirectory; }

    std::unique_ptr<SSHProcess> master()
    {
        auto process = std::make_unique<SSHProcess>();
        process->mHost = gateway.host();
        process->mPort = gateway.port();
        process->mUser = gateway.user();
        process->mPrivateKey = hx::test::readFile(gateway.keyFile());
        process->mServerPublicKey = gateway.knownHosts();
        process->mControlMaster = true;
        process->mNoHostIpCheck = true;
        return process;
    }
    // A slave through the master's socket with its forwarding set by `set`; run until its own
    // process ends (bounded).
    std::unique_ptr<SSHProcess> runSlave(std::string const& socket, std::function<void(SSHProcess&)> const& set)
    {
        auto slave = std::make_unique<SSHProcess>();
        slave->mHost = gateway.host();
        slave->mBackground = true;
        slave->setControlSocketPath(socket);
        set(*slave);
        EXPECT_EQ(slave->run(), hx::NoError);
        EXPECT_TRUE(eventually([&] { return slave->wait(true) != hx::hx_ServiceAlreadyRunning; }, 60000));
        return slave;
    }
};

} // namespace

TEST_F(SSHChild, MasterLogsInAndSlavesForwardThroughItsSocket)
{
    std::unique_ptr<SSHProcess> ssh = master();
    ASSERT_EQ(ssh->run(), hx::NoError);
    // The watcher runs ssh with exactly the words built, none of them a secret.
    hx::threading::CommandLineConstructor expected(ssh->watchrunExecutablePath());
    expected.mWords.push_back(SSHProcess::cExecutable);
    ssh->constructCommandLineInto(&expected);
    std::vector<std::string> started;
    EXPECT_TRUE(
        eventually([&] { return (started = hx::test::commandLineOf(ssh->processId())) == expected.mWords; }, 10000));
    EXPECT_EQ(started, expected.mWords);
    for (std::string const& word : started)
        EXPECT_EQ(word.find("PRIVATE KEY"), std::string::npos);

    ASSERT_EQ(ssh->waitForControlSocket(30000), hx::NoError) << ssh->errorOutput();
    std::string const socket = ssh->controlSocketPath();

    int socksPort = hx::test::freePort();
    auto dynamic = runSlave(socket, [&](SSHProcess& p) { p.mDynamic = { "127.0.0.1", socksPort }; });
    EXPECT_EQ(dynamic->exitCode(), 0) << dynamic->errorOutput();
    EXPECT_EQ(gateway.aliveThroughSocks(socksPort), "[\"ok\",[]]");
    // The master holds the forwarding; asking again for it is no failure.
    auto again = runSlave(socket, [&](SSHProcess& p) { p.mDynamic = { "127.0.0.1", socksPort }; });
    EXPECT_EQ(again->exitCode(), 0) << again->errorOutput();

    hx::test::BusyPort busy;
    auto refused = runSlave(socket, [&](SSHProcess& p) {
        p.mLocal = { { "127.0.0.1", busy.port() }, "127.0.0.1", 22 };
    });
    EXPECT_EQ(refused->exitCode(), 255);
    EXPECT_NE(refused->errorOutput().find("Port forwarding failed"), std::string::npos) << refused->errorOutput();
    // ssh then tries a direct login as well, whose failure is what the output names last.

    // Without the socket ssh tries a direct login (port 22, nothing there).
    auto lost = runSlave(socket + ".missing", [&](SSHProcess& p) {
        p.mLocal = { { "127.0.0.1", hx::test::freePort() }, "127.0.0.1", 22 };
    });
    EXPECT_EQ(lost->exitCode(), 255) << lost->errorOutput();

    std::string folder = ssh->privateFolder();
    EXPECT_EQ(ssh->kill(), hx::NoError);
    EXPECT_FALSE(hx::test::portAccepts(socksPort)) << "the master took its forwardings along";
    ssh.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(runtime));
}

TEST_F(SSHChild, RefusedLoginAndUnknownGatewayKeyAreNamed)
{
    hx::test::TempDir keys;
    std::string const otherKey = (keys.path() / "other").string();
    ASSERT_EQ(hx::test::runTool({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", otherKey }).status, 0);
    struct Case {
        char const* name;
        std::function<void(SSHProcess&)> change;
        hx::ErrorID expected;
    };
    Case const cases[] = {
        { "key the gateway does not know", [&](SSHProcess& p) { p.mPrivateKey = hx::test::readFile(otherKey); },
            hx::sl_WrongSSHTunnelCredentials },
        { "gateway key not the one known",
            [&](SSHProcess& p) {
                p.mServerPublicKey = "[" + gateway.host() + "]:" + std::to_string(gateway.port()) + " "
                    + hx::test::readFile(otherKey + ".pub");
            },
            hx::sl_ServerCertificateCorrupted },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SSHProcess> ssh = master();
        c.change(*ssh);
        ASSERT_EQ(ssh->run(), hx::NoError);
        ASSERT_TRUE(eventually([&] { return ssh->wait(true) != hx::hx_ServiceAlreadyRunning; }, 60000));
        EXPECT_EQ(ssh->exitCode(), 255);
        EXPECT_EQ(ssh->sshError(), c.expected) << ssh->errorOutput();
    }
}
