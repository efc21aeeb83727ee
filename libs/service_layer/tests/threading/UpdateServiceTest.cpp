// The update service on a thread of its own: requests run one at a time in arrival order, each
// callback comes later from the service's queue (never inside the request), a cancel while idle
// stops only the next job, progress before and after the jobs, and an installation from the
// stand-in's repository through the network link's SOCKS5 port (none without a link).
#include "../UpdateTestSupport.h"

#include "hx_test/Workers.h"
#include "io/Path.h"
#include "rpc/NetworkLink.h"
#include "service/ServiceRepository.h"
#include "update/UpdateService.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using service::UpdateService;
using service::UpdateServiceImpl;
using vorna::VersionInfo;

vorna::VersionRange const cAny { VersionInfo("*"), VersionInfo("*") };

class Link : public service::middleware::NetworkLink {
public:
    explicit Link(sl::Url socks)
        : mSocks(std::move(socks))
    {
    }
    bool isConnected() const override { return true; }
    sl::Url localSocks5_IP() const override { return mSocks; }

private:
    sl::Url mSocks;
};

// What the callbacks reported, in order, from the service's thread.
struct Reports {
    struct Report {
        int request;
        hx::ErrorID error;
        UpdateService::EntryPoints entries;
        bool duringRequest;
    };
    std::mutex lock;
    std::vector<Report> list;
    std::atomic<bool> requesting { false };

    UpdateService::Result callback(int request)
    {
        return [this, request](hx::ErrorID error, UpdateService::EntryPoints const& entries) {
            std::lock_guard hold(lock);
            list.push_back({ request, error, entries, requesting.load() });
        };
    }
    bool reached(size_t count)
    {
        return hx::test::eventually(
            [&] {
                std::lock_guard hold(lock);
                return list.size() >= count;
            },
            90000);
    }
};

class UpdateServiceTest : public update_test::WithSettings {
protected:
    void SetUp() override
    {
        WithSettings::SetUp();
        mSavedRoots
            = { hx::io::Path::mCommonApplicationStorageDirectory, hx::io::Path::mLocalApplicationStorageDirectory };
        hx::io::Path::mCommonApplicationStorageDirectory = mRoot.dir();
        hx::io::Path::mLocalApplicationStorageDirectory = mRoot.dir();
    }
    void TearDown() override
    {
        hx::test::runOn(mWorker, [this] {
            mService = nullptr;
            mRepository.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mSavedRoots.first;
        hx::io::Path::mLocalApplicationStorageDirectory = mSavedRoots.second;
        WithSettings::TearDown();
    }

    // The service made by its repository on the worker, with the link (when given) as its tunnel.
    void makeService(SmartPtr<service::middleware::NetworkLink> const& link)
    {
        hx::test::runOn(mWorker, [this, link] {
            mRepository = std::make_unique<service::ServiceRepository>();
            mRepository->registerType<UpdateServiceImpl>(
                [link](service::Service* made) { UpdateServiceImpl::configure(made, link); });
            mService = mRepository->instance<UpdateService>();
        });
        ASSERT_TRUE(mService);
    }

    std::string localDescription(std::string const& name, std::string const& text)
    {
        hx::test::writeFile(mFiles.path() / name, text);
        return "file://localhost/" + (mFiles.path() / name).string();
    }

    hx::test::TempDir mRoot;
    hx::test::TempDir mFiles;
    std::pair<std::string, std::string> mSavedRoots;
    hx::test::Worker mWorker { "update service" };
    std::unique_ptr<service::ServiceRepository> mRepository;
    SmartPtr<UpdateService> mService;
    Reports mReports;
};

TEST_F(UpdateServiceTest, RequestsRunOneAtATimeInArrivalOrder)
{
    makeService(nullptr);
    std::string const empty = localDescription("empty.xml", "<updateinfo><packages/></updateinfo>");
    std::pair<bool, float> before { true, 1.0f };
    hx::test::runOn(mWorker, [&] {
        before = mService->estimateProgress();
        mReports.requesting = true;
        mService->updateApps(vorna::guestSetup, cAny, sl::Url(empty), mReports.callback(0));
        mService->findApps(vorna::guestSetup, cAny, sl::Url(empty), mReports.callback(1));
        mService->updateApps(vorna::guestSetup, cAny, sl::Url(empty + ".gone"), mReports.callback(2));
        mService->findApps(vorna::guestSetup, cAny, sl::Url(empty), mReports.callback(3));
        mReports.requesting = false;
    });
    EXPECT_EQ(before, std::make_pair(false, 0.0f)) << "no download yet";
    ASSERT_TRUE(mReports.reached(4));
    std::lock_guard hold(mReports.lock);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mReports.list[i].request, int(i));
        EXPECT_FALSE(mReports.list[i].duringRequest) << i;
        EXPECT_EQ(mReports.list[i].error != hx::NoError, i == 2) << i << ": only the missing description fails";
        EXPECT_TRUE(mReports.list[i].entries.empty()) << i;
    }
    std::pair<bool, float> after;
    hx::test::runOn(mWorker, [&] { after = mService->estimateProgress(); });
    EXPECT_EQ(after, std::make_pair(true, 0.0f));
}

TEST_F(UpdateServiceTest, CancelWhileIdleStopsOnlyTheNextJob)
{
    makeService(nullptr);
    std::string const empty = localDescription("empty.xml", "<updateinfo><packages/></updateinfo>");
    hx::test::runOn(mWorker, [&] {
        mService->cancelUpdates();
        mService->updateApps(vorna::guestSetup, cAny, sl::Url(empty), mReports.callback(0));
        mService->updateApps(vorna::guestSetup, cAny, sl::Url(empty), mReports.callback(1));
    });
    ASSERT_TRUE(mReports.reached(2));
    std::lock_guard hold(mReports.lock);
    EXPECT_EQ(mReports.list[0].error, hx::hx_UserCanceldAction);
    EXPECT_EQ(mReports.list[1].error, hx::NoError);
}

// Through the link's SOCKS5 port the stand-in's archive installs; without a link the proxy is
// empty, which the transfer refuses.
TEST_F(UpdateServiceTest, InstallsThroughTheLinksSocks5Port)
{
    update_test::Repository repository;
    ASSERT_TRUE(repository.ready()) << repository.startOutput();
    update_test::appArchive(repository, "app.zip", "2.1.0.5");
    repository.put("d.xml",
        update_test::description(repository.url(""),
            update_test::package("app", "app.zip", update_test::checksOf(repository.folder() / "app.zip"))));
    sl::Url const url(repository.url("d.xml"));

    makeService(nullptr);
    hx::test::runOn(mWorker, [&] { mService->updateApps(vorna::guestSetup, cAny, url, mReports.callback(0)); });
    ASSERT_TRUE(mReports.reached(1));
    {
        std::lock_guard hold(mReports.lock);
        EXPECT_EQ(mReports.list[0].error, hx::sl_SshNetworkNotRunning);
    }

    hx::test::runOn(mWorker, [this] {
        mService = nullptr;
        mRepository.reset();
    });
    makeService(new Link(repository.proxy()));
    hx::test::runOn(mWorker, [&] { mService->updateApps(vorna::guestSetup, cAny, url, mReports.callback(1)); });
    ASSERT_TRUE(mReports.reached(2));
    std::lock_guard hold(mReports.lock);
    EXPECT_EQ(mReports.list[1].error, hx::NoError);
    ASSERT_EQ(mReports.list[1].entries.size(), 1u);
    service::IUpdateComponent::EntryPoint const& entry = mReports.list[1].entries.front();
    EXPECT_EQ(entry.mPath, mRoot.dir() + "tavolux Software AG/vorna/app/2.1.0.5/app.sh");
    EXPECT_EQ(entry.mVersion.asString(), "2.1.0.5");
    EXPECT_EQ(entry.mStartParameters, "--go");
    EXPECT_EQ(service::formatPath(entry.mPath, entry.mVersion),
        "'" + entry.mPath + "', (ver: 2.1.0.5, len: " + std::to_string(std::filesystem::file_size(entry.mPath)) + ")");
}

TEST(UpdateServiceDiagnostics, FormatPath)
{
    EXPECT_EQ(service::formatPath(""), "not found");
    EXPECT_EQ(service::formatPath("", VersionInfo("1")), "not found");
    EXPECT_EQ(service::formatPath("/a b"), "'/a b'");
}

} // namespace
