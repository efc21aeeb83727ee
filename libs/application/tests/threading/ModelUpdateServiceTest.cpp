// The update service of the model the builder makes: it reaches the stand-in's update repository
// through the SOCKS5 port of the network-connection service it finds, as the program reaches it
// through the gateway connection's tunnel, and without one it downloads nothing.
#include "ScriptedNetwork.h"
#include "UpdateModel.h"

#include "domainmodel/factories/DM_Builder.h"
#include "hx_test/Workers.h"
#include "update/UpdateService.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Named apart from the other tests' helpers, which a unity batch puts beside these.
namespace model_update_service_test {
namespace {

// A network connection whose SOCKS5 port the test names.
class SocksNetwork : public application::test::ScriptedNetwork {
public:
    sl::Url localSocks5_IP() const override { return socks; }
    sl::Url socks;
};

struct ModelUpdateServiceTest : update_test::WithSettings {
    void SetUp() override
    {
        WithSettings::SetUp();
        ASSERT_TRUE(repository.ready()) << repository.startOutput();
        savedRoot = hx::io::Path::mCommonApplicationStorageDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = root.dir();
        hx::io::Path::mLocalApplicationStorageDirectory = root.dir();
        update_test::appArchive(repository, "app.zip", "2.1.0.5");
        repository.put("updates.xml",
            update_test::description(repository.url(""),
                update_test::package("app", "app.zip", update_test::checksOf(repository.folder() / "app.zip"))));
        hx::test::runOn(worker, [&] {
            builder = std::make_unique<application::dm::DM_Builder>();
            builder->build(nullptr, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
        });
    }
    void TearDown() override
    {
        hx::test::runOn(worker, [&] {
            if (builder)
                builder->demolish({});
            builder.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = savedRoot;
        hx::io::Path::mLocalApplicationStorageDirectory = savedLocalRoot;
        WithSettings::TearDown();
    }
    // The error of one update of the guest's setup from the repository, and how many entry points
    // it found; none when no answer came.
    std::optional<std::pair<hx::ErrorID, size_t>> update(sl::Url const& socks)
    {
        auto answer = std::make_shared<std::optional<std::pair<hx::ErrorID, size_t>>>();
        auto lock = std::make_shared<std::mutex>();
        hx::test::runOn(worker, [&] {
            SmartPtr<SocksNetwork> const network(new SocksNetwork());
            network->socks = socks;
            builder->mServiceRepository->registerType(service::NetworkConnectionService::cServiceName, network.get());
            builder->mServiceRepository->instance<service::UpdateService>()->updateApps(vorna::guestSetup,
                vorna::VersionRange { vorna::VersionInfo("*"), vorna::VersionInfo("*") },
                sl::Url(repository.url("updates.xml")),
                [answer, lock](hx::ErrorID error, service::UpdateService::EntryPoints const& found) {
                    std::lock_guard hold(*lock);
                    *answer = std::make_pair(error, found.size());
                });
        });
        std::optional<std::pair<hx::ErrorID, size_t>> result;
        hx::test::eventually(
            [&] {
                std::lock_guard hold(*lock);
                result = *answer;
                return result.has_value();
            },
            60000);
        return result;
    }

    update_test::Repository repository;
    hx::test::TempDir root;
    std::string savedRoot;
    std::string savedLocalRoot = hx::io::Path::mLocalApplicationStorageDirectory;
    hx::test::Worker worker { "model" };
    std::unique_ptr<application::dm::DM_Builder> builder;
};

TEST_F(ModelUpdateServiceTest, TheUpdateComesThroughTheNetworkConnectionsSocksPort)
{
    EXPECT_EQ(update(repository.proxy()), std::make_optional(std::make_pair(hx::NoError, size_t(1))));
}

TEST_F(ModelUpdateServiceTest, WithoutATunnelNothingIsDownloaded)
{
    EXPECT_EQ(update(sl::Url()), std::make_optional(std::make_pair(hx::sl_SshNetworkNotRunning, size_t(0))));
}

} // namespace
} // namespace model_update_service_test
