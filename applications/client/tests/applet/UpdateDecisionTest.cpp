// The update decision on the way out of the customer module, over the real update service and the
// stand-in's update repository: it starts only the first update the updater holds, and an archive
// that does not match its description never becomes one. The execute service records the start
// instead of running it.
#include "applet/ClientDecisions.h"

#include "threading/UpdateModel.h"

#include "domainmodel/computer/PeriodicUpdater.h"
#include "events/AppEvent.h"
#include "process/ExecuteServiceImpl.h"

#include "hx_test/Eventually.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using application::dm::PeriodicUpdater;

// Records every plain start: "<folder of the program>/<program> <parameters>".
class StartRecorder : public ::service::ExecuteServiceImpl {
public:
    void run(std::string const& executable, std::string const& commandLine, hx::threading::APPLICATION_CREATION_FLAGS,
        OnResult const&) override
    {
        std::filesystem::path const program(executable);
        std::lock_guard hold(mutex);
        starts.push_back(program.parent_path().parent_path().filename().string() + "/" + program.filename().string()
            + " " + commandLine);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard hold(mutex);
        return starts;
    }

private:
    std::mutex mutex;
    std::vector<std::string> starts;
};

class UpdateDecisionTest : public application::test::UpdateModel {
protected:
    void registerExecuteService() override
    {
        mStarts = new StartRecorder();
        mServices->registerType(::service::ExecuteService::cServiceName, mStarts);
    }
    void shutDown() override
    {
        if (mUpdater)
            mUpdater->onShutdownBegin();
        mUpdater = nullptr;
        mStarts = nullptr;
    }

    // A package named `name` whose archive holds app.sh; `checksFrom` names the archive whose
    // SHA-256 and length its description gives.
    std::string packageOf(std::string const& name, std::string const& checksFrom)
    {
        update_test::makeZip(
            mRepository.folder(), name + ".zip", { { "app.sh", "#!/bin/sh\n# " + name + "\n" } }, "2.1.0.5");
        return update_test::package(name, name + ".zip", checksOf(checksFrom));
    }
    // The updater after one search of the published description; the search's answer.
    std::optional<hx::ErrorID> searched()
    {
        auto answer = std::make_shared<std::optional<hx::ErrorID>>();
        run([&] {
            mFacade->localRepo()->creator().registerType<PeriodicUpdater>();
            mUpdater = mFacade->createLocal_w_Name<PeriodicUpdater>("PeriodicUpdater_decision",
                vorna::VersionRange { vorna::VersionInfo("*"), vorna::VersionInfo("*") },
                vorna::COMPONENT_ROLE(vorna::guestSetup));
            mUpdater->searchNow([answer](hx::ErrorID error) { *answer = error; });
        });
        return hx::test::awaitAnswer(answer, [&](auto const& action) { run(action); });
    }
    // The decision on the model thread: the ids it posted there.
    std::vector<int> decide()
    {
        std::vector<int> posted;
        run([&] {
            installFirstUpdate(
                mUpdater, [&](application::AppEventPtr const& event) { posted.push_back(int(event->type())); });
        });
        return posted;
    }
    size_t held()
    {
        size_t count = 0;
        run([&] { count = mUpdater->getUpdates().size(); });
        return count;
    }

    SmartPtr<StartRecorder> mStarts;
    SmartPtr<PeriodicUpdater> mUpdater;
};

TEST_F(UpdateDecisionTest, OnlyTheFirstOfSeveralUpdatesIsStarted)
{
    std::string const first = packageOf("first", "first");
    std::string const second = packageOf("second", "second");
    publish(first + second);
    ASSERT_EQ(searched(), std::optional<hx::ErrorID>(hx::NoError));
    ASSERT_EQ(held(), 2u);
    EXPECT_EQ(decide(), (std::vector<int> { application::DONE_EVENT }));
    EXPECT_EQ(mStarts->taken(), (std::vector<std::string> { "first/app.sh --go" }));
}

TEST_F(UpdateDecisionTest, AnArchiveThatDoesNotMatchItsDescriptionIsNeverStarted)
{
    packageOf("other", "other");
    publish(packageOf("tampered", "other"));
    std::optional<hx::ErrorID> const answer = searched();
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(*answer, hx::NoError);
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(decide(), (std::vector<int> { application::DONE_EVENT }));
    EXPECT_TRUE(mStarts->taken().empty());
}

} // namespace
