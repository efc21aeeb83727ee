// The periodic updater over the real settings store, whose all-users file another process changes,
// and over the real execute service, whose elevated start reaches a recording pkexec; the packages
// come from the stand-in's update repository.
#include "ScriptedNetwork.h"
#include "UpdateModel.h"

#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"

#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "threading/Process.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::PeriodicUpdater;
namespace fs = std::filesystem;

// This platform's OS abstraction, except that the user may become administrator.
class AdminMemberOs : public service::OS_AbstractionServiceImpl {
public:
    bool isAdminGroupMember() const override { return true; }
};

class PeriodicUpdaterStoreTest : public application::test::UpdateModel {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(mConfig.dir()));
        UpdateModel::SetUp();
    }
    void makeSettings() override
    {
        mNetwork = new application::test::ScriptedNetwork();
        mServices->registerType(service::NetworkConnectionService::cServiceName, mNetwork.get());
        mServices->registerType(
            service::OS_AbstractionService::cServiceName, SmartPtr<AdminMemberOs>(new AdminMemberOs()));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<application::dm::Configuration_w_Qt>();
        creator.registerType<PeriodicUpdater>();
        mFacade->instance<application::dm::Configuration>()->setGlobalUpdateAdress(updatesAddress());
    }
    void shutDown() override
    {
        if (mUpdater)
            mUpdater->onShutdownBegin();
        mUpdater = nullptr;
        mNetwork = nullptr;
    }

    // The all-users file of the machine's folder, as the settings store keeps it.
    fs::path allUsersFile() const { return mRoot.path() / "Tavolux" / "vorna.ini"; }
    // Another process writes the all-users file.
    void setAllUsers(std::string const& key, std::string const& value)
    {
        ASSERT_EQ(hx::test::runTool({ "crudini", "--set", allUsersFile().string(), "General", key, value }).status, 0);
    }

    void make()
    {
        run([this] {
            mUpdater = mFacade->createLocal_w_Name<PeriodicUpdater>("PeriodicUpdater_store",
                vorna::VersionRange { vorna::VersionInfo("*"), vorna::VersionInfo("*") },
                vorna::COMPONENT_ROLE(vorna::guestSetup));
        });
    }
    void publishPrograms(std::vector<std::string> const& names)
    {
        std::string packages;
        for (std::string const& name : names) {
            archive(name, "2.1.0.5", mRecords.path() / name);
            packages += application::test::rolePackage(name, "guestSetup", "2.1", "--go", checksOf(name));
        }
        publish(packages);
    }
    std::vector<std::string> updates()
    {
        std::vector<std::string> names;
        run([&] {
            for (auto const& entry : mUpdater->getUpdates())
                names.push_back(fs::path(entry.mPath).parent_path().parent_path().filename().string());
        });
        return names;
    }

    hx::test::TempDir mConfig;
    SmartPtr<application::test::ScriptedNetwork> mNetwork;
    SmartPtr<PeriodicUpdater> mUpdater;
};

// "searchForUpdatePeriodSeconds" changed by another process in the all-users file is seen by the
// next poll through the real store, and the following tick searches.
TEST_F(PeriodicUpdaterStoreTest, APeriodChangedByAnotherProcessStartsASearch)
{
    publishPrograms({ "app" });
    make();
    ASSERT_TRUE(hx::test::eventually([&] { return updates() == std::vector<std::string> { "app" }; }, 60000));
    ASSERT_TRUE(fs::exists(allUsersFile()));

    publishPrograms({ "app", "tool" });
    // Over a poll and several ticks nothing the updater watches changed.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    EXPECT_EQ(updates(), std::vector<std::string> { "app" });

    setAllUsers("searchForUpdatePeriodSeconds", "86401");
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return updates() == std::vector<std::string> { "app", "tool" };
        },
        4000 + 1000 + 30000));
    unsigned period = 0;
    run([&] { period = mFacade->instance<application::dm::Configuration>()->getUpdateCheckPeriod(); });
    EXPECT_EQ(period, 86401u);
}

// With administrator rights possible, the entry is submitted to pkexec from an argument vector: an
// extra text that begins with a blank is an argument of its own, one that does not is joined to the
// last start parameter.
TEST_F(PeriodicUpdaterStoreTest, InstallAsAdminIfPossibleSubmitsTheArgumentVector)
{
    publishPrograms({ "app" });
    make();
    ASSERT_TRUE(hx::test::eventually([&] { return updates() == std::vector<std::string> { "app" }; }, 60000));
    PeriodicUpdater::EntryPoint entry;
    run([&] { entry = mUpdater->getUpdates().front(); });

    struct Row {
        char const* extra;
        std::vector<std::string> arguments;
    };
    std::vector<Row> const rows {
        { " /S", { "--go", "/S" } },
        { "x", { "--gox" } },
    };
    for (Row const& row : rows) {
        pkexec.forget();
        application::test::StartAnswers answers;
        run([&] { mUpdater->installUpdatesAsAdminIfPossible(entry, row.extra, answers.callback()); });
        auto const answer = answers.first();
        ASSERT_TRUE(answer) << row.extra;
        EXPECT_EQ(answer->first, hx::NoError) << row.extra;
        std::vector<std::vector<std::string>> const calls = pkexec.calls();
        ASSERT_EQ(calls.size(), 1u) << row.extra;
        std::vector<std::string> expected { "pkexec", "systemd-run", "--unit=" + hx::threading::plistLabel, "--collect",
            "--quiet", "--", entry.mPath };
        expected.insert(expected.end(), row.arguments.begin(), row.arguments.end());
        EXPECT_EQ(calls[0], expected) << row.extra;
    }
    EXPECT_FALSE(fs::exists(mRecords.path() / "app")) << "nothing ran as ourselves";
}

} // namespace
