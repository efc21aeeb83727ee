#include "unix/SSHProcess.h"

#include "io/Path.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using hx::threading::CommandLineConstructor;
using sl::SSHProcess;

namespace {

// The watcher is found where the program is built; private folders go below a folder of the test,
// below /tmp whatever TMPDIR holds: argument lists are compared word for word, and the forms of
// paths with blanks or percent signs are a test of their own.
struct SSHProcessFixture : ::testing::Test {
    hx::test::TempDir runtime { "/tmp" };
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;

    void SetUp() override { hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR; }
    void TearDown() override { hx::io::Path::mApplicationDirectory = savedDirectory; }

    static std::vector<std::string> argumentsOf(SSHProcess& process)
    {
        CommandLineConstructor words;
        EXPECT_EQ(process.constructCall(&words), hx::NoError);
        return words.mWords;
    }
};

using W = std::vector<std::string>;

W joined(std::initializer_list<W> parts)
{
    W all;
    for (W const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Filled member by member: GCC 12 at -O3 takes the listening host of a braced temporary for
// uninitialised where it destroys it (-Wmaybe-uninitialized).
SSHProcess::ForwardingSetting sshForwarding(
    std::string const& listenHost, int listenPort, std::string const& targetHost, int targetPort)
{
    SSHProcess::ForwardingSetting made;
    made.mListen.mHost = listenHost;
    made.mListen.mPort = listenPort;
    made.mTargetHost = targetHost;
    made.mTargetPort = targetPort;
    return made;
}

} // namespace

// Each case: the settings, and the argument list they give (file paths read back from the object).
TEST_F(SSHProcessFixture, ArgumentListsFollowTheSettings)
{
    W const batch { "-o", "BatchMode=yes", "-o", "PasswordAuthentication=no" };
    W const slaveOption { "-o", "ExitOnForwardFailure=yes" };
    W const masterOptions { "-M", "-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7" };
    struct Case {
        char const* name;
        std::function<void(SSHProcess&)> set;
        std::function<W(SSHProcess const&)> expected;
    };
    Case const cases[] = {
        { "only a host", [](SSHProcess&) {},
            [&](SSHProcess const&) {
                return joined({ batch, { "-N" }, slaveOption, { "gw" } });
            } },
        { "port 22 gives no -p", [](SSHProcess& p) { p.mPort = 22; },
            [&](SSHProcess const&) {
                return joined({ batch, { "-N" }, slaveOption, { "gw" } });
            } },
        { "port 2222 after -N and -f",
            [](SSHProcess& p) {
                p.mPort = 2222;
                p.mBackground = true;
            },
            [&](SSHProcess const&) {
                return joined({ batch, { "-N", "-f", "-p", "2222" }, slaveOption, { "gw" } });
            } },
        { "master as the tunnel makes it",
            [](SSHProcess& p) {
                p.mPrivateKey = "KEY";
                p.mServerPublicKey = "[gw]:2222 ssh-ed25519 AAAA";
                p.mUser = "deploy";
                p.mPort = 2222;
                p.mControlMaster = true;
                p.mNoHostIpCheck = true;
            },
            [&](SSHProcess const& p) {
                return joined({ { "-i", p.keyFilePath() }, batch, { "-oUser=deploy", "-N", "-p", "2222" },
                    masterOptions, { "-S", p.controlSocketPath() },
                    { "-o", "UserKnownHostsFile=" + p.knownHostFilePath(), "-o", "CheckHostIP=no", "gw" } });
            } },
        { "master without a known host skips the check when told",
            [](SSHProcess& p) {
                p.mPrivateKey = "KEY";
                p.mControlMaster = true;
                p.mSkipHostKeyCheck = true;
                p.mNoHostIpCheck = true;
            },
            [&](SSHProcess const& p) {
                return joined(
                    { { "-i", p.keyFilePath() }, batch, { "-N" }, masterOptions, { "-S", p.controlSocketPath() },
                        { "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                            "CheckHostIP=no", "gw" } });
            } },
        { "dynamic slave",
            [](SSHProcess& p) {
                p.mBackground = true;
                p.setControlSocketPath("/run/x/sock");
                p.mDynamic = { "127.0.0.1", 15500 };
            },
            [&](SSHProcess const&) {
                return joined(
                    { batch, { "-N", "-f" }, slaveOption, { "-S", "/run/x/sock", "-D", "127.0.0.1:15500", "gw" } });
            } },
        { "local slave",
            [](SSHProcess& p) {
                p.mBackground = true;
                p.setControlSocketPath("/run/x/sock");
                p.mLocal = sshForwarding("127.0.0.1", 15000, "H", 16501);
            },
            [&](SSHProcess const&) {
                return joined({ batch, { "-N", "-f" }, slaveOption,
                    { "-S", "/run/x/sock", "-L", "127.0.0.1:15000:H:16501", "gw" } });
            } },
        { "local slave listening on a Unix socket",
            [](SSHProcess& p) {
                p.mBackground = true;
                p.setControlSocketPath("/run/x/sock");
                p.mLocal = { SSHProcess::ListeningSetting::unixSocket("/run/x/vorna_Local_15000"), "H", 16501 };
            },
            [&](SSHProcess const&) {
                return joined({ batch, { "-N", "-f" }, slaveOption,
                    { "-S", "/run/x/sock", "-L", "/run/x/vorna_Local_15000:H:16501", "gw" } });
            } },
        { "remote slave without a listening host",
            [](SSHProcess& p) {
                p.mBackground = true;
                p.setControlSocketPath("/run/x/sock");
                p.mRemote = sshForwarding("", 40000, "127.0.0.1", 5900);
            },
            [&](SSHProcess const&) {
                return joined({ batch, { "-N", "-f" }, slaveOption,
                    { "-S", "/run/x/sock", "-R", "40000:127.0.0.1:5900", "gw" } });
            } },
        { "all three forwardings in order, remote command last",
            [](SSHProcess& p) {
                p.mNoRemoteCommand = false;
                p.mRemoteCommand = "uptime";
                p.mRemote = sshForwarding("0.0.0.0", 3, "", 4);
                p.mLocal = sshForwarding("", 2, "b", 5);
                p.mDynamic = { "", 1 };
            },
            [&](SSHProcess const&) {
                return joined(
                    { batch, slaveOption, { "-D", "1", "-L", "2:b:5", "-R", "0.0.0.0:3::4", "gw", "uptime" } });
            } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SSHProcess process;
        process.mHost = "gw";
        c.set(process);
        W const words = argumentsOf(process);
        EXPECT_EQ(words, c.expected(process));
    }
}

// How ssh reads an option's value: words split at blanks outside double quotes, a backslash
// taking the quote or backslash after it literally.
W sshWords(std::string const& value)
{
    W words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = 0; i < value.size(); ++i) {
        char const c = value[i];
        if (c == '\\' && i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')) {
            word += value[++i];
            any = true;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

// How ssh expands a path's "%" tokens: "%%" is a percent sign; any other token is not ours (empty).
std::string sshExpanded(std::string const& path)
{
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
        } else if (i + 1 < path.size() && path[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            return {};
        }
    }
    return out;
}

// The file an option "Name=value" names to ssh, or empty when the value is not one path.
std::string sshOptionFile(W const& words, std::string const& name)
{
    for (std::string const& word : words) {
        if (word.rfind(name + "=", 0) == 0) {
            W const values = sshWords(word.substr(name.size() + 1));
            return values.size() == 1 ? sshExpanded(values[0]) : std::string();
        }
    }
    return {};
}

// A private folder below a runtime folder whose name holds a percent sign, blanks, quotes or a
// backslash: each path reaches ssh in a form it reads back as that file.
TEST_F(SSHProcessFixture, PathsReachSshInTheFormItReads)
{
    for (char const* name : { "plain", "a b", "50%", "q\"\\ %d", "ü %%" }) {
        SCOPED_TRACE(name);
        std::filesystem::path const base = runtime.path() / name;
        std::filesystem::create_directory(base);
        hx::test::ScopedEnv inside("XDG_RUNTIME_DIR", base.c_str());
        SSHProcess process;
        process.mHost = "gw";
        process.mPrivateKey = "KEY";
        process.mServerPublicKey = "[gw]:22 ssh-ed25519 AAAA";
        process.mControlMaster = true;
        W const words = argumentsOf(process);
        ASSERT_EQ(std::filesystem::path(process.privateFolder()).parent_path(), base);
        EXPECT_EQ(sshOptionFile(words, "UserKnownHostsFile"), process.knownHostFilePath());
        auto const key = std::find(words.begin(), words.end(), "-i");
        if (key != words.end()) {
            // ssh opens the key of "-i" as written and expands it later: only without a percent sign.
            EXPECT_EQ(process.keyFilePath().find('%'), std::string::npos);
            EXPECT_EQ(*std::next(key), process.keyFilePath());
        } else {
            EXPECT_EQ(sshOptionFile(words, "IdentityFile"), process.keyFilePath());
        }
        auto const socket = std::find(words.begin(), words.end(), "-S");
        ASSERT_NE(socket, words.end());
        EXPECT_EQ(sshExpanded(*std::next(socket)), process.controlSocketPath());
    }
}

TEST_F(SSHProcessFixture, KeyKnownHostAndSocketLieInAPrivateFolderRemovedWithTheObject)
{
    std::string folder;
    {
        SSHProcess process;
        process.mHost = "gw";
        process.mPrivateKey = "-----BEGIN KEY-----\r\nabc\r\n-----END KEY-----\r\n";
        process.mServerPublicKey = "[gw]:22 ssh-ed25519 AAAA\n";
        process.mControlMaster = true;
        argumentsOf(process);
        folder = process.privateFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), runtime.path());
        EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("vorna_SSH_", 0), 0u);
        EXPECT_EQ(hx::test::modeOf(folder), 0700u);
        for (std::string const& file : { process.keyFilePath(), process.knownHostFilePath() }) {
            EXPECT_EQ(std::filesystem::path(file).parent_path(), folder);
            EXPECT_EQ(hx::test::modeOf(file), 0600u);
        }
        EXPECT_EQ(std::filesystem::path(process.keyFilePath()).filename().string().rfind("vorna_Key_", 0), 0u);
        EXPECT_EQ(
            std::filesystem::path(process.knownHostFilePath()).filename().string().rfind("vorna_KnownHost_", 0), 0u);
        EXPECT_EQ(hx::test::readFile(process.keyFilePath()), process.mPrivateKey);
        EXPECT_EQ(hx::test::readFile(process.knownHostFilePath()), process.mServerPublicKey);
        EXPECT_EQ(process.controlSocketPath(), folder + "/vorna_SSH_Socket");
        EXPECT_FALSE(std::filesystem::exists(process.controlSocketPath())) << "ssh makes the socket itself";
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

TEST_F(SSHProcessFixture, WithoutARuntimeFolderTheTemporaryFolderHoldsIt)
{
    hx::test::ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
    SSHProcess process;
    process.mHost = "gw";
    process.mControlMaster = true;
    argumentsOf(process);
    EXPECT_EQ(std::filesystem::path(process.privateFolder()).parent_path(), "/tmp");
    EXPECT_EQ(hx::test::modeOf(process.privateFolder()), 0700u);
}

TEST_F(SSHProcessFixture, ASlaveLeavesTheMastersSocketAndMakesNoFolder)
{
    std::string socket = (runtime.path() / "master.sock").string();
    hx::test::writeFile(socket, "");
    {
        SSHProcess slave;
        slave.mHost = "gw";
        slave.setControlSocketPath(socket);
        slave.mDynamic = { "127.0.0.1", 15500 };
        argumentsOf(slave);
        EXPECT_TRUE(slave.privateFolder().empty());
    }
    EXPECT_TRUE(std::filesystem::exists(socket));
}

TEST_F(SSHProcessFixture, SkippingTheHostKeyWhileOneIsSetIsLoggedAndTheFileStillGoes)
{
    std::string knownHost;
    {
        SSHProcess process;
        process.mHost = "gw";
        process.mServerPublicKey = "gw ssh-ed25519 AAAA\n";
        process.mSkipHostKeyCheck = true;
        hx::test::LogCapture capture;
        std::string log = hx::test::LogCapture::loggedBy([&] {
            W words = argumentsOf(process);
            EXPECT_EQ(std::count(words.begin(), words.end(), "UserKnownHostsFile=/dev/null"), 1);
            EXPECT_EQ(std::count(words.begin(), words.end(), "UserKnownHostsFile=" + process.knownHostFilePath()), 0);
        });
        EXPECT_NE(log.find("Bad: skipping host key while a host key is set!"), std::string::npos) << log;
        knownHost = process.knownHostFilePath();
        EXPECT_TRUE(std::filesystem::exists(knownHost));
    }
    EXPECT_FALSE(std::filesystem::exists(knownHost));
}

// A runtime folder that refuses the files (here a kernel folder, as a full or read-only disk would)
// fails the start with the file's error instead of an ssh run without its key, whose failure would
// name something else.
TEST_F(SSHProcessFixture, AKeyFileThatCannotBeWrittenStartsNothing)
{
    hx::test::ScopedEnv refusing("XDG_RUNTIME_DIR", "/sys");
    struct Case {
        char const* name;
        std::function<void(SSHProcess&)> set;
    } const cases[] = {
        { "the private key", [](SSHProcess& p) { p.mPrivateKey = "KEY"; } },
        { "the known host", [](SSHProcess& p) { p.mServerPublicKey = "gw ssh-ed25519 AAAA\n"; } },
        { "the control socket", [](SSHProcess& p) { p.mControlMaster = true; } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SSHProcess process;
        process.mHost = "gw";
        c.set(process);
        hx::test::LogCapture capture;
        EXPECT_EQ(process.run(), hx::hx_CouldNotCreateFile);
        EXPECT_EQ(process.state(), SSHProcess::Created);
    }
}

TEST_F(SSHProcessFixture, NoHostStartsNothing)
{
    SSHProcess process;
    process.mPrivateKey = "KEY";
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] { EXPECT_EQ(process.run(), hx::hx_WrongParameter); });
    EXPECT_NE(log.find("No host given"), std::string::npos) << log;
    EXPECT_EQ(process.state(), SSHProcess::Created);
    EXPECT_TRUE(process.privateFolder().empty());
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

TEST_F(SSHProcessFixture, ControlSocketChecksRefuseAProcessThatDoesNotRun)
{
    SSHProcess process;
    process.mHost = "gw";
    process.mControlMaster = true;
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        EXPECT_EQ(process.controlSocketExists(), hx::sl_WrongState);
        EXPECT_EQ(process.waitForControlSocket(1000), hx::sl_WrongState);
    });
    EXPECT_NE(log.find("Bad state"), std::string::npos) << log;
}

TEST(SSHErrorOutput, FirstListedTextDecides)
{
    struct Case {
        char const* output;
        hx::ErrorID expected;
    };
    Case const cases[] = {
        { "", hx::NoError },
        { "ssh: Could not resolve hostname nohost.invalid: Name or service not known\r\n", hx::sl_ServerNotFound },
        { "ssh: connect to host 127.0.0.1 port 1: Connection refused\r\n", hx::sl_ConnectionRefused },
        { "root@127.0.0.2: Permission denied (publickey).\r\n", hx::sl_WrongSSHTunnelCredentials },
        { "Connection closed by remote host\r\n", hx::sl_DisconnectByServer },
        { "Connection timed out during banner exchange\r\n", hx::sl_TimeOut },
        { "Host key verification failed.\r\n", hx::sl_ServerCertificateCorrupted },
        { "Permission denied (publickey).\r\nssh: connect to host h port 22: Connection timed out\r\n",
            hx::sl_WrongSSHTunnelCredentials },
        { "Connection to 10.255.255.1 port 22 timed out\r\n", hx::hx_UnknownOsNetworkError },
        { "mux_client_forward: forwarding request failed: Port forwarding failed\r\n", hx::hx_UnknownOsNetworkError },
        { "permission denied\r\n", hx::hx_UnknownOsNetworkError },
    };
    for (Case const& c : cases)
        EXPECT_EQ(sl::sshErrorFromOutput(c.output), c.expected) << c.output;
}

TEST(SSHSettings, ListeningAndForwardingTexts)
{
    EXPECT_EQ((SSHProcess::ListeningSetting { "127.0.0.1", 15500 }.toString()), "127.0.0.1:15500");
    EXPECT_EQ((SSHProcess::ListeningSetting { "", 15500 }.toString()), "15500");
    EXPECT_EQ(sshForwarding("127.0.0.1", 15000, "H", 16501).toString(), "127.0.0.1:15000:H:16501");
    EXPECT_EQ(sshForwarding("", 40000, "", 22).toString(), "40000::22");
    // A Unix socket stands for itself, with ssh's percent tokens escaped; it makes the setting present.
    SSHProcess::ListeningSetting const socket = SSHProcess::ListeningSetting::unixSocket("/run/a%b/vorna_Local_1");
    EXPECT_EQ(socket.toString(), "/run/a%%b/vorna_Local_1");
    EXPECT_TRUE(socket.present());
    EXPECT_FALSE(SSHProcess::ListeningSetting {}.present());
    SSHProcess::ForwardingSetting const local { socket, "H", 80 };
    EXPECT_EQ(local.toString(), "/run/a%%b/vorna_Local_1:H:80");
}
