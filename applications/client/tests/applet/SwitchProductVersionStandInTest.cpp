// The hand-over of a session ID of another product generation against the local stand-in's update
// repository, through the real update, execute and generation-switch services: a generation
// installed from the repository is started with the session ID; a repository without it leaves the
// ID for the next start and opens the download page.
#include "BrowserStandIn.h"
#include "StateHarness.h"

#include "applet/SwitchProductVersionState.h"

#include "TrayModel.h"
#include "presentation/SettingsModel.h"
#include "threading/UpdateModel.h"

#include "ApplicationLibrary.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"
#include "process/ExecuteServiceImpl.h"
#include "time/LayerTimer.h"
#include "update/UpdateService.h"

#include <QSettings>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace application;
using client::test::BrowserStandIn;
using client::test::ProbeState;
using client::test::StateHarness;
namespace fs = std::filesystem;

// The serialization library (downloads, pool) and the timer thread run for the test and end with
// it; the all-users store of trusted repositories is a folder of the test's own.
struct StandInLibraries {
    StandInLibraries()
    {
        sl::InitializeSerialization();
        QSettings::setPath(
            QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(system.path().string()));
    }
    ~StandInLibraries()
    {
        sl::transport::DownloadManager::clearCache();
        sl::ReleaseSerialization();
        hx::time::LayerTimer::releaseSingleton();
    }
    hx::test::TempDir system;
};

class SwitchProductVersionStandInTest : public StandInLibraries,
                                        public client::test::WithApplication,
                                        public application::test::SettingsModelTest {
protected:
    SwitchProductVersionStandInTest()
        : SettingsModelTest(vorna::guest)
    {
        application::InitializeApplication();
        mOldLocal = hx::io::Path::mLocalApplicationStorageDirectory;
        hx::io::Path::mLocalApplicationStorageDirectory = (mTemp.path() / "local").string() + "/";
        SmartPtr<::service::middleware::NetworkLink> const link(new application::test::SocksLink(mRepository.proxy()));
        serviceRepository().registerType<::service::UpdateServiceImpl>(
            [link](::service::Service* made) { ::service::UpdateServiceImpl::configure(made, link); });
        serviceRepository().registerType<::service::ExecuteServiceImpl>();
        repository().localRepo()->creator().registerType<dm::SwitchProductGeneration>();
        settings->setGlobalUpdateAdress(dm::Url(sl::Url(mRepository.url("updates.xml"))));
        settings->setDefaultConnectId("");

        state = SwitchProductVersionState::createAndAddTo(
            harness.machine(), repository(), [] { return std::shared_ptr<MainView>(); });
        harness.enteredBy<SWITCH_PRODUCT_GENERATION>(*state);
        leaveDecision = harness.leavesOn<CLOSE_VIEW_EVENT>(*state, "decideToLeaveApplication");
        startScreen = harness.leavesOn<CANCEL_EVENT>(*state, "AdHoc_StartScreenState");
        harness.start();
    }
    ~SwitchProductVersionStandInTest() override
    {
        harness.machine().stop();
        settle();
        if (SmartPtr<dm::SwitchProductGeneration> const generation
            = repository().instance<dm::SwitchProductGeneration>())
            generation->onShutdownBegin();
        hx::io::Path::mLocalApplicationStorageDirectory = mOldLocal;
    }

    // "<name>.zip" on the repository with an executable prog.sh of that version, which writes its
    // arguments, one a line, to `record` and then runs `then` (a shell line, may be empty).
    void archive(
        std::string const& name, std::string const& version, fs::path const& record, std::string const& then = "")
    {
        hx::test::TempDir staging;
        fs::path const program = staging.path() / "prog.sh";
        hx::test::writeFile(program,
            "#!/bin/sh\n#version=" + version + "\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp'\nmv '"
                + record.string() + ".tmp' '" + record.string() + "'\n" + then + "\n");
        fs::permissions(program, fs::perms(0755));
        fs::path const zip = mRepository.folder() / (name + ".zip");
        ASSERT_EQ(
            hx::test::runTool({ "zip", "-q", "-X", zip.string(), "prog.sh" }, { .folder = staging.path() }).status, 0);
        ASSERT_EQ(hx::test::runTool({ "zip", "-q", "-z", zip.string() }, { .input = version + "\n" }).status, 0);
    }
    void publish(std::string const& packages)
    {
        mRepository.put("updates.xml", update_test::description(mRepository.url(""), packages));
        sl::transport::DownloadManager::clearCache();
    }
    // Installs the customer modules the repository offers, as an earlier setup would have; the
    // installed programs.
    std::vector<std::string> installCustomerModules()
    {
        std::optional<hx::ErrorID> done;
        std::vector<std::string> programs;
        serviceRepository().instance<::service::UpdateService>()->updateApps(vorna::guest,
            { vorna::VersionInfo("*"), vorna::VersionInfo("*") }, sl::Url(mRepository.url("updates.xml")),
            [&](hx::ErrorID error, ::service::UpdateService::EntryPoints const& entries) {
                for (auto const& entry : entries)
                    programs.push_back(entry.mPath);
                done = error;
            });
        hx::test::eventually(
            [&] {
                settle();
                return done.has_value();
            },
            60000);
        EXPECT_EQ(done, std::optional<hx::ErrorID>(hx::NoError));
        return programs;
    }
    bool leftWithin(int ms)
    {
        return hx::test::eventually(
            [this] {
                harness.settle();
                return !harness.in(*state);
            },
            ms);
    }
    static std::string idOf(unsigned major)
    {
        return dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("16234815", major);
    }

    update_test::Repository mRepository;
    std::string mOldLocal;
    BrowserStandIn browser;
    StateHarness harness;
    SwitchProductVersionState* state = nullptr;
    ProbeState* leaveDecision = nullptr;
    ProbeState* startScreen = nullptr;
};

TEST_F(SwitchProductVersionStandInTest, TheInstalledGenerationStartsWithTheSessionId)
{
    ASSERT_TRUE(mRepository.ready()) << mRepository.startOutput();
    fs::path const record = mTemp.path() / "seven";
    archive("seven", "7.0.0.3", record);
    publish(application::test::rolePackage(
        "seven", "guest", "7.0", "--join", update_test::checksOf(mRepository.folder() / "seven.zip")));
    ASSERT_EQ(installCustomerModules().size(), 1u);

    std::string const id = idOf(7);
    harness.post(AppEvent<SWITCH_PRODUCT_GENERATION, dm::SessionNameIdentity>::create(dm::SessionNameIdentity(id)));
    ASSERT_TRUE(leftWithin(60000));
    EXPECT_TRUE(harness.in(*leaveDecision));
    ASSERT_TRUE(hx::test::eventually([&] { return fs::exists(record); }, 20000));
    std::string const arguments = hx::test::readFile(record);
    EXPECT_NE(arguments.find("--join\n--SessionId\n" + id + "\n"), std::string::npos) << arguments;
    EXPECT_TRUE(browser.opened.empty());
}

// The repository offers the generation only as a setup: the setup, downloaded and checked by the
// update service and run, puts the program where an installation puts it (learnt from a real
// installation, then taken away), and the switch follows.
TEST_F(SwitchProductVersionStandInTest, AGenerationOfferedOnlyAsASetupIsInstalledAndThenStarted)
{
    ASSERT_TRUE(mRepository.ready()) << mRepository.startOutput();
    fs::path const record = mTemp.path() / "seven";
    archive("seven", "7.0.0.3", record);
    std::string const program = application::test::rolePackage(
        "seven", "guest", "7.0", "--join", update_test::checksOf(mRepository.folder() / "seven.zip"));
    publish(program);
    std::vector<std::string> const installed = installCustomerModules();
    ASSERT_EQ(installed.size(), 1u);
    fs::path const place = installed.front();
    fs::path const staged = mTemp.path() / "staged-prog.sh";
    fs::rename(place, staged);

    archive("sevensetup", "7.0.0.4", mTemp.path() / "setup-ran",
        "mkdir -p '" + place.parent_path().string() + "' && cp '" + staged.string() + "' '" + place.string() + "'");
    publish(program
        + application::test::rolePackage(
            "sevensetup", "guestSetup", "7.0", "", update_test::checksOf(mRepository.folder() / "sevensetup.zip")));

    std::string const id = idOf(7);
    harness.post(AppEvent<SWITCH_PRODUCT_GENERATION, dm::SessionNameIdentity>::create(dm::SessionNameIdentity(id)));
    ASSERT_TRUE(leftWithin(90000));
    EXPECT_TRUE(harness.in(*leaveDecision));
    EXPECT_TRUE(fs::exists(mTemp.path() / "setup-ran"));
    ASSERT_TRUE(hx::test::eventually([&] { return fs::exists(record); }, 20000));
    std::string const arguments = hx::test::readFile(record);
    EXPECT_NE(arguments.find("--SessionId\n" + id + "\n"), std::string::npos) << arguments;
    EXPECT_TRUE(browser.opened.empty());
}

TEST_F(SwitchProductVersionStandInTest, ARepositoryWithoutTheGenerationLeavesTheIdAndOpensTheDownloadPage)
{
    ASSERT_TRUE(mRepository.ready()) << mRepository.startOutput();
    publish("");
    std::string const id = idOf(7);
    harness.post(AppEvent<SWITCH_PRODUCT_GENERATION, dm::SessionNameIdentity>::create(dm::SessionNameIdentity(id)));
    ASSERT_TRUE(leftWithin(60000));
    EXPECT_TRUE(harness.in(*startScreen));
    EXPECT_EQ(settings->getDefaultConnectId(), id);
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(QUrlQuery(browser.opened.front()).queryItemValue(QStringLiteral("version")), QStringLiteral("7"));
}

} // namespace
