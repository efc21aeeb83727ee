// The SFTP server service over the real ssh tunnel to the local stand-in: the server is forwarded by
// the port redirection service, and curl fetches files from it both directly and at the address
// the service publishes on the gateway's side. The password travels with the service's URLs
// through the redirection and the tunnel: it must show in no log, command line or environment.
#include "../SftpTestTools.h"
#include "RedirectionOverSsh.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"

#include "ftp/SFTP_ServerServiceImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using SftpServiceOverSsh = hx::test::RedirectionOverSshFixture;

// The host key goes into a folder of the test's own, and the storage folder comes back after it.
struct SftpOverSshKeyFolder {
    SftpOverSshKeyFolder() { hx::io::Path::mLocalApplicationStorageDirectory = folder.dir(); }
    ~SftpOverSshKeyFolder() { hx::io::Path::mLocalApplicationStorageDirectory = saved; }
    std::string saved = hx::io::Path::mLocalApplicationStorageDirectory;
    hx::test::TempDir folder;
};

// Every running process's command line and environment that holds the text, and how many ssh
// processes were looked at.
struct SftpOverSshExposure {
    std::vector<std::string> holders;
    int sshProcesses = 0;
};

SftpOverSshExposure sftpOverSshFindInProcesses(std::string const& text)
{
    SftpOverSshExposure found;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        std::string const cmdline = hx::test::procFile(entry.path() / "cmdline");
        if (fs::path(cmdline.substr(0, cmdline.find('\0'))).filename() == "ssh")
            ++found.sshProcesses;
        for (char const* part : { "cmdline", "environ" })
            if (hx::test::procFile(entry.path() / part).find(text) != std::string::npos)
                found.holders.push_back((entry.path() / part).string());
    }
    return found;
}

TEST_F(SftpServiceOverSsh, ServesFilesDirectlyAndThroughTheGatewayWithoutShowingThePassword)
{
    // The server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock sftpPorts { "sftp-ports" };
    SftpOverSshKeyFolder keys;
    hx::test::TempDir files;
    std::string const path = (files.path() / "shared.txt").string();
    hx::test::writeFile(path, "shared through the gateway\n");

    std::string password;
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        hx::test::RedirectionChain chain(gateway,
            [](service::ServiceRepository& repository) { repository.registerType<service::SFTP_ServerServiceImpl>(); });
        auto& net = chain.net;
        ASSERT_TRUE(chain.connect(gateway)) << "connect: " << ::testing::PrintToString(chain.connected.lines());
        SmartPtr<service::SFTP_ServerServiceImpl> sftp;
        net.run([&] { sftp = net.repository->instance<service::SFTP_ServerServiceImpl>(); });
        auto published = [&] {
            sl::Url url;
            net.run([&] { url = sftp->sftpServerUrl(); });
            return url;
        };
        if (!hx::test::eventually([&] { return !published().server().empty(); }, 90000)) {
            hx::ErrorID error = hx::NoError;
            net.run([&] { error = sftp->lastError(); });
            FAIL() << "nothing published, last error " << error;
        }

        sl::Url const remote = published();
        sl::Url local;
        std::string fingerprint;
        net.run([&] {
            local = sftp->localUrl();
            fingerprint = sftp->fingerPrint();
        });
        password = local.passphrase();
        EXPECT_EQ(remote.server(), "127.0.0.1");
        EXPECT_NE(remote.port(), local.port());
        EXPECT_EQ(remote.login(), hx::test::sftpOwnLogin());
        EXPECT_EQ(remote.passphrase(), password);

        // One host key, the one the service publishes, on both sides of the gateway.
        EXPECT_EQ("ssh-rsa " + hx::test::sftpFingerprintSeenBySsh(local.getPortAsInt()), fingerprint);
        EXPECT_EQ("ssh-rsa " + hx::test::sftpFingerprintSeenBySsh(remote.getPortAsInt()), fingerprint);

        for (sl::Url const& at : { local, remote }) {
            hx::test::ToolResult const fetched
                = hx::test::curlSftp(at.getPortAsInt(), at.login(), at.passphrase(), path, fingerprint);
            EXPECT_EQ(fetched.status, 0) << at.port() << ": " << fetched.out;
            EXPECT_EQ(fetched.out, "shared through the gateway\n") << at.port();
        }
        hx::test::ToolResult const refused
            = hx::test::curlSftp(remote.getPortAsInt(), remote.login(), password + "x", path, fingerprint);
        EXPECT_NE(refused.status, 0);
        EXPECT_EQ(refused.out.find("shared through the gateway"), std::string::npos);

        // The tunnel's ssh children started after the server with its URL in hand.
        EXPECT_EQ(std::getenv("DROPBEAR_PASSWORD"), nullptr);
        SftpOverSshExposure const exposure = sftpOverSshFindInProcesses(password);
        EXPECT_GT(exposure.sshProcesses, 0);
        EXPECT_EQ(exposure.holders, std::vector<std::string>());

        net.run([&] { sftp = nullptr; });
        chain.shutdown();
        EXPECT_TRUE(hx::test::eventually([&] { return !hx::test::portAccepts(local.getPortAsInt()); }, 10000));
    });
    ASSERT_EQ(password.size(), 8u);
    EXPECT_NE(log.find("[SFTP_Server] Initialization of ftp server successful"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos);
}

} // namespace
