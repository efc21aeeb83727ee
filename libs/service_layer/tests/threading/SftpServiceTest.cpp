// The SFTP server service on a worker thread as in the program: the real server child, and a
// port-redirection service whose forwardings the test answers.
#include "../SftpTestTools.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "ftp/SFTP_ClientService.h"
#include "ftp/SFTP_Server.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "io/Path.h"
#include "redirection/PortRedirectionService.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using service::SFTP_ServerServiceImpl;
using service::ftp::SFTP_Server;

namespace {

namespace fs = std::filesystem;

// A redirection service whose state the test sets and whose remote forwardings it answers.
class SftpServiceFakeRedirection : public service::PortRedirectionService {
public:
    struct Request {
        sl::Url local;
        OnForwarded onSuccess;
        OnFailure onFailure;
    };

    void addLocalPortForwarding(sl::Url const&, OnForwarded const&, OnFailure const&) override { }
    void addRemotePortForwarding(
        sl::Url const& local, OnForwarded const& onSuccess, OnFailure const& onFailure) override
    {
        requests.push_back({ local, onSuccess, onFailure });
    }
    bool isWorking() const override { return working; }

    void setWorking(bool isWorking)
    {
        working = isWorking;
        notifyChange();
    }

    bool working = true;
    std::vector<Request> requests;
};

struct SftpServiceChangeCounter : hx::delegate::CallBack {
    ~SftpServiceChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    std::atomic<int> changes { 0 };
};

class SftpServiceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { sKeys = new hx::test::TempDir; }
    static void TearDownTestSuite()
    {
        delete sKeys;
        sKeys = nullptr;
    }

    void SetUp() override
    {
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        // One host key for the suite: making one takes a while.
        hx::io::Path::mLocalApplicationStorageDirectory = sKeys->dir();
        run([&] {
            repository = std::make_unique<service::ServiceRepository>();
            redirection = new SftpServiceFakeRedirection;
            repository->registerType(service::PortRedirectionService::cServiceName, redirection);
            repository->registerType<SFTP_ServerServiceImpl>();
            repository->registerType<service::SFTP_ClientServiceImpl>();
        });
    }
    void TearDown() override
    {
        run([&] {
            sftp = nullptr;
            redirection = nullptr;
            repository.reset();
            counter.reset();
        });
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = mSavedProgramFolder;
        hx::io::Path::mLocalApplicationStorageDirectory = mSavedStorage;
    }

    void run(std::function<void()> const& body) { hx::test::runOn(mOwner, body); }
    // Lets the tasks posted to the owner so far run.
    void settle()
    {
        run([] {});
        run([] {});
    }

    // Makes the service (which starts its server) and counts its change notifications.
    void create()
    {
        run([&] {
            sftp = repository->instance<SFTP_ServerServiceImpl>();
            counter = std::make_unique<SftpServiceChangeCounter>();
            sftp->changeSignal().connect(
                counter.get(), &SftpServiceChangeCounter::onChange, SmartPtr<hx::threading::ThreadInfo>());
        });
    }
    template <class T> T read(std::function<T()> const& what)
    {
        T value {};
        run([&] { value = what(); });
        return value;
    }
    sl::Url localUrl()
    {
        return read<sl::Url>([&] { return sftp->localUrl(); });
    }
    sl::Url published()
    {
        return read<sl::Url>([&] { return sftp->sftpServerUrl(); });
    }
    hx::ErrorID lastError()
    {
        return read<hx::ErrorID>([&] { return sftp->lastError(); });
    }
    size_t requests()
    {
        return read<size_t>([&] { return redirection->requests.size(); });
    }
    bool serverRuns()
    {
        return hx::test::eventually([&] { return !localUrl().server().empty(); }, 90000);
    }
    void setWorking(bool working)
    {
        run([&] { redirection->setWorking(working); });
        settle();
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
    std::string mSavedProgramFolder = hx::io::Path::mApplicationDirectory;
    std::string mSavedStorage = hx::io::Path::mLocalApplicationStorageDirectory;
    hx::test::Worker mOwner { "sftp service owner" };
    std::unique_ptr<service::ServiceRepository> repository;
    SmartPtr<SftpServiceFakeRedirection> redirection;
    SmartPtr<SFTP_ServerServiceImpl> sftp;
    std::unique_ptr<SftpServiceChangeCounter> counter;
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
    EXPECT_EQ(read<std::string>([&] { return sftp->convertLocalInFTPPath("/tmp/x"); }), "");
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
        EXPECT_EQ(read<std::string>([&] { return sftp->convertLocalInFTPPath(row.local); }), row.shown) << row.local;
}

TEST_F(SftpServiceTest, AShutdownEndsTheServer)
{
    create();
    ASSERT_TRUE(serverRuns()) << lastError();
    int const port = localUrl().getPortAsInt();
    ASSERT_FALSE(read<std::string>([&] { return sftp->fingerPrint(); }).empty());

    // The server's posted answer to its exit runs while the shutdown waits: no waiting for the deadline.
    uint64_t const begun = hx::time::time_ms();
    run([&] { sftp->onShutdownBegin(); });
    EXPECT_LT(hx::time::time_ms() - begun, SFTP_ServerServiceImpl::cExitWaitMs / 2);
    // A watcher that overran its stop grace was killed, and the kernel ends its child a moment
    // later: on a loaded machine the port may still take a connection right after the shutdown.
    EXPECT_TRUE(hx::test::eventually([&] { return !hx::test::portAccepts(port); }, 30000));
    EXPECT_EQ(read<std::string>([&] { return sftp->fingerPrint(); }), "");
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
