// The SFTP server service on a worker thread as in the program: the real server child, and a
// port-redirection service whose forwardings the test answers.
#include "../SftpTestTools.h"
#include "ForwardedServerFixture.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include "ftp/SFTP_ClientService.h"
#include "ftp/SFTP_Server.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "io/Path.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

using service::SFTP_ServerServiceImpl;
using service::ftp::SFTP_Server;

namespace {

namespace fs = std::filesystem;

class SftpServiceTest : public hx::test::ForwardedServerFixture<SFTP_ServerServiceImpl> {
protected:
    SftpServiceTest()
        : ForwardedServerFixture("sftp service owner", true)
    {
    }
    static void SetUpTestSuite() { sKeys = new hx::test::TempDir; }
    static void TearDownTestSuite()
    {
        delete sKeys;
        sKeys = nullptr;
    }

    void SetUp() override
    {
        // One host key for the suite: making one takes a while.
        hx::io::Path::mLocalApplicationStorageDirectory = sKeys->dir();
        run([&] { repository->registerType<service::SFTP_ClientServiceImpl>(); });
    }
    void TearDown() override
    {
        ForwardedServerFixture::TearDown();
        hx::io::Path::mLocalApplicationStorageDirectory = mSavedStorage;
    }

    sl::Url published()
    {
        return read<sl::Url>([&] { return tested->sftpServerUrl(); });
    }
    bool serverRuns()
    {
        return hx::test::eventually([&] { return !localUrl().server().empty(); }, 90000);
    }
    void forwardingSucceeds(size_t index, sl::Url const& server)
    {
        run([&] { redirection->requests.at(index).onSuccess(server); });
        settle();
    }
    void forwardingFails(size_t index, hx::ErrorID error)
    {
        run([&] { redirection->requests.at(index).onFailure(error); });
        settle();
    }
    // The server's own URL at another port, as the gateway's side answers a forwarding.
    sl::Url forwardedTo(unsigned port)
    {
        sl::Url server = localUrl();
        server.setPort(port);
        return server;
    }

    static hx::test::TempDir* sKeys;
    // The server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock mPorts { "sftp-ports" };
    std::string mSavedStorage = hx::io::Path::mLocalApplicationStorageDirectory;
};

hx::test::TempDir* SftpServiceTest::sKeys = nullptr;

TEST_F(SftpServiceTest, WithoutTheServerProgramNothingStartsAndNothingIsForwarded)
{
    hx::test::TempDir empty;
    hx::io::Path::mApplicationDirectory = empty.dir();
    create();
    ASSERT_TRUE(hx::test::eventually([&] { return lastError() == hx::hx_ProcessDoesNotExists; }, 30000));
    setWorking(true);
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(localUrl().server().empty());
    EXPECT_TRUE(published().server().empty());
    EXPECT_EQ(read<std::string>([&] { return tested->convertLocalInFTPPath("/tmp/x"); }), "");
    EXPECT_EQ(counter->changes, 1);
}

TEST_F(SftpServiceTest, AFailedStartIsLoggedWithItsError)
{
    hx::test::TempDir programs;
    fs::create_symlink(fs::path(HX_PROGRAM_DIR) / "watchrun", programs.path() / "watchrun");
    hx::test::writeFile(programs.path() / "dropbear", "#!/bin/sh\nexit 1\n");
    fs::permissions(programs.path() / "dropbear", fs::perms::owner_all);
    hx::io::Path::mApplicationDirectory = programs.dir();
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        create();
        EXPECT_TRUE(hx::test::eventually([&] { return lastError() == hx::hx_ProcessDoesNotExists; }, 30000));
    });
    std::ostringstream error;
    error << hx::hx_ProcessDoesNotExists;
    EXPECT_NE(log.find("[SFTP_Server] Initialization of ftp server failed due to " + error.str()), std::string::npos)
        << log;
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(localUrl().server().empty());
}

// A runtime folder that takes no files (here one of the kernel's): the key cannot be written, the
// start fails with that error, logged, and nothing is forwarded.
TEST_F(SftpServiceTest, AKeyFileThatCannotBeWrittenIsTheStartsError)
{
    hx::test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", "/sys");
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        create();
        EXPECT_TRUE(hx::test::eventually([&] { return lastError() == hx::hx_CouldNotCreateFile; }, 30000));
    });
    EXPECT_NE(log.find("Could not write private key file"), std::string::npos) << log;
    setWorking(true);
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(localUrl().server().empty());
}

TEST_F(SftpServiceTest, PublishesTheForwardedAddressAndNotifiesOnlyWhenItChanges)
{
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        create();
        ASSERT_TRUE(serverRuns()) << lastError();
    });
    EXPECT_NE(log.find("[SFTP_Server] Initialization of ftp server successful"), std::string::npos) << log;
    ASSERT_EQ(requests(), 1u);
    sl::Url const local = localUrl();
    EXPECT_EQ(local.server(), "127.0.0.1");
    EXPECT_GE(local.getPortAsInt(), SFTP_Server::cFirstPort);
    EXPECT_LT(local.getPortAsInt(), SFTP_Server::cEndPort);
    EXPECT_EQ(local.login(), hx::test::sftpOwnLogin());
    EXPECT_TRUE(std::regex_match(local.passphrase(), std::regex("[0-9a-z]{8}")));
    EXPECT_TRUE(read<sl::Url>([&] { return redirection->requests[0].local; }).equals(local));
    EXPECT_TRUE(published().server().empty());
    EXPECT_EQ(counter->changes, 0);

    sl::Url const server = forwardedTo(40001);
    forwardingSucceeds(0, server);
    EXPECT_TRUE(published().equals(server));
    EXPECT_EQ(counter->changes, 1);

    // Every change of the redirection asks again; the same answer notifies nobody.
    setWorking(true);
    ASSERT_EQ(requests(), 2u);
    forwardingSucceeds(1, server);
    EXPECT_TRUE(published().equals(server));
    EXPECT_EQ(counter->changes, 1);

    // A redirection that stops working takes the address away without a notification.
    setWorking(false);
    EXPECT_EQ(requests(), 2u);
    EXPECT_TRUE(published().server().empty());
    EXPECT_EQ(lastError(), hx::NoError);
    EXPECT_EQ(counter->changes, 1);
}

TEST_F(SftpServiceTest, AFailedForwardingIsClearedByTheNextSuccess)
{
    run([&] { redirection->working = false; });
    create();
    ASSERT_TRUE(serverRuns()) << lastError();
    settle();
    EXPECT_EQ(requests(), 0u);

    setWorking(true);
    ASSERT_EQ(requests(), 1u);
    forwardingSucceeds(0, forwardedTo(40001));
    EXPECT_EQ(counter->changes, 1);
    // After a success the forwarding may still be lost.
    forwardingFails(0, hx::sl_ConnectionClosed);
    EXPECT_EQ(lastError(), hx::sl_ConnectionClosed);
    EXPECT_TRUE(published().server().empty());
    EXPECT_EQ(counter->changes, 2);

    // A new address that also clears the error: one notification.
    setWorking(true);
    ASSERT_EQ(requests(), 2u);
    sl::Url const server = forwardedTo(40002);
    forwardingSucceeds(1, server);
    EXPECT_EQ(lastError(), hx::NoError);
    EXPECT_TRUE(published().equals(server));
    EXPECT_EQ(counter->changes, 3);
}

// A server child that dies (kill -9) is reaped, its end logged, and both its addresses, which
// carry its password, withdrawn with one notification: the session learns its files are gone.
TEST_F(SftpServiceTest, AServerThatDiesWithdrawsItsAddresses)
{
    create();
    ASSERT_TRUE(serverRuns()) << lastError();
    int const port = localUrl().getPortAsInt();
    forwardingSucceeds(0, forwardedTo(40001));
    ASSERT_FALSE(published().server().empty());
    int const before = counter->changes;
    std::string const words = std::to_string(port) + '\0';
    long server = -1;
    long watcher = -1;
    for (long const pid : hx::test::descendantProcesses(getpid())) {
        std::string const line = hx::test::procFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (line.find("/dropbear") == std::string::npos || line.find(words) == std::string::npos)
            continue;
        (line.find("watchrun") == std::string::npos ? server : watcher) = pid;
    }
    ASSERT_GT(server, 0);
    ASSERT_GT(watcher, 0);
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        ::kill(pid_t(server), SIGKILL);
        EXPECT_TRUE(hx::test::eventually([&] { return lastError() == hx::hx_ProcessDoesNotExists; }));
    });
    EXPECT_NE(
        log.find("[SFTP_Server] the server on port " + std::to_string(port) + " ended by itself"), std::string::npos)
        << log;
    EXPECT_TRUE(published().server().empty());
    EXPECT_TRUE(localUrl().server().empty());
    EXPECT_EQ(counter->changes - before, 1);
    EXPECT_EQ(hx::test::processState(watcher), 0) << "the watcher is reaped";
    EXPECT_TRUE(hx::test::zombieChildren(getpid()).empty());
}

TEST_F(SftpServiceTest, ConvertsTheLocalPathsTheServerShows)
{
    struct Row {
        char const* local;
        char const* shown;
    };
    create();
    ASSERT_TRUE(serverRuns()) << lastError();
    for (Row const& row : { Row { "/tmp/x", "///tmp/x" }, Row { "/", "///" }, Row { "", "" }, Row { "a/b", "" },
             Row { "name", "" }, Row { "C:\\a\\b", "" }, Row { "/a\\b", "" } })
        EXPECT_EQ(read<std::string>([&] { return tested->convertLocalInFTPPath(row.local); }), row.shown) << row.local;
}

TEST_F(SftpServiceTest, AShutdownEndsTheServer)
{
    create();
    ASSERT_TRUE(serverRuns()) << lastError();
    int const port = localUrl().getPortAsInt();
    ASSERT_FALSE(read<std::string>([&] { return tested->fingerPrint(); }).empty());

    // The server's posted answer to its exit runs while the shutdown waits: no waiting for the deadline.
    uint64_t const begun = hx::time::time_ms();
    run([&] { tested->onShutdownBegin(); });
    EXPECT_LT(hx::time::time_ms() - begun, SFTP_ServerServiceImpl::cExitWaitMs / 2);
    // A watcher that overran its stop grace was killed, and the kernel ends its child a moment
    // later: on a loaded machine the port may still take a connection right after the shutdown.
    EXPECT_TRUE(hx::test::eventually([&] { return !hx::test::portAccepts(port); }, 30000));
    EXPECT_EQ(read<std::string>([&] { return tested->fingerPrint(); }), "");
}

TEST_F(SftpServiceTest, TheClientServiceIsMadeUnderItsName)
{
    SmartPtr<service::SFTP_ClientService> client;
    run([&] { client = repository->instance<service::SFTP_ClientService>(); });
    ASSERT_TRUE(client);
    EXPECT_EQ(read<hx::ErrorID>([&] { return client->createConfigFile(sl::Url(), "", "", ""); }), hx::NoError);
    run([&] { client = nullptr; });
}

} // namespace
