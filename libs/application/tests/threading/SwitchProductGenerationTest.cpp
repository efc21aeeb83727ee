// The switch to another product generation over the real update service, which installs the
// packages of a description from the stand-in's update repository, and the real execute service,
// which starts the programs found; each program records the arguments it was started with.
#include "UpdateModel.h"

#include "domainmodel/computer/SwitchProductGeneration.h"

#include "threading/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using application::dm::SwitchProductGeneration;
namespace fs = std::filesystem;

class SwitchProductGenerationTest : public application::test::UpdateModel {
protected:
    void SetUp() override
    {
        UpdateModel::SetUp();
        run([this] {
            mFacade->localRepo()->creator().registerType<SwitchProductGeneration>();
            mSwitch = mFacade->instance<SwitchProductGeneration>();
        });
    }
    void shutDown() override
    {
        if (mSwitch)
            mSwitch->onShutdownBegin();
        mSwitch = nullptr;
    }

    // Installs the packages of the role as a setup would, so that searchNow finds them.
    void install(vorna::COMPONENT_ROLE role, vorna::VersionRange const& range)
    {
        auto done = std::make_shared<std::optional<hx::ErrorID>>();
        run([&] {
            mServices->instance<service::UpdateService>()->updateApps(role, range,
                sl::Url(mRepository.url("updates.xml")),
                [done](hx::ErrorID error, service::UpdateService::EntryPoints const&) { *done = error; });
        });
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                bool answered = false;
                run([&] { answered = done->has_value(); });
                return answered;
            },
            60000));
    }
    // The answer of searchNow or updateNow, once it came.
    std::optional<hx::ErrorID> answerOf(std::function<void(SwitchProductGeneration::OnSearchResult const&)> const& ask)
    {
        auto answer = std::make_shared<std::optional<hx::ErrorID>>();
        run([&] { ask([answer](hx::ErrorID error) { *answer = error; }); });
        return hx::test::awaitAnswer(answer, [&](auto const& action) { run(action); });
    }
    std::optional<hx::ErrorID> search(SwitchProductGeneration::MajorVersion major)
    {
        return answerOf([&](auto const& done) { mSwitch->searchNow(major, done); });
    }

    SmartPtr<SwitchProductGeneration> mSwitch;
};

vorna::VersionRange const cAllVersions { vorna::VersionInfo("*"), vorna::VersionInfo("*") };

// switchTo starts the program of that major version with "--SessionId" and the ID last; an ID that
// is not eight digits, or a major version nobody answers for, starts nothing and is answered after
// the call.
TEST_F(SwitchProductGenerationTest, SwitchStartsTheFoundProgramWithTheSessionIdLast)
{
    fs::path const record = mRecords.path() / "seven";
    archive("seven", "7.0.0.3", record);
    publish(application::test::rolePackage("seven", "guest", "7.0", "--join", checksOf("seven")));
    install(vorna::guest, cAllVersions);
    ASSERT_EQ(search(7), hx::NoError);
    SwitchProductGeneration::EntryPoint entry;
    run([&] { entry = mSwitch->get(7); });
    EXPECT_EQ(entry.mVersion.part(0), 7);
    EXPECT_EQ(fs::path(entry.mPath).filename(), "prog.sh");

    struct Row {
        char const* what;
        SwitchProductGeneration::MajorVersion major;
        std::string id;
        hx::ErrorID expected;
    };
    std::vector<Row> const rows {
        { "seven digits", 7, "1234567", hx::hx_WrongName },
        { "a blank", 7, "1234 678", hx::hx_WrongName },
        { "an option", 7, "--x 1234", hx::hx_WrongName },
        { "an unknown major version", 9, "12345678", hx::hx_FileDoesNotExists },
    };
    for (Row const& row : rows) {
        application::test::StartAnswers answers;
        hx::ErrorID returned = hx::NoError;
        size_t answeredInside = 0;
        run([&] {
            returned = mSwitch->switchTo(row.major, row.id, answers.callback());
            answeredInside = answers.count();
        });
        EXPECT_EQ(returned, row.expected) << row.what;
        EXPECT_EQ(answeredInside, 0u) << row.what;
        auto const answer = answers.first();
        ASSERT_TRUE(answer) << row.what;
        EXPECT_EQ(*answer, std::make_pair(row.expected, int64_t(0))) << row.what;
    }
    EXPECT_FALSE(fs::exists(record)) << "nothing was started";

    application::test::StartAnswers answers;
    hx::ErrorID returned = hx::hx_NotInitialized;
    run([&] { returned = mSwitch->switchTo(7, "01234567", answers.callback()); });
    EXPECT_EQ(returned, hx::NoError);
    auto const answer = answers.first();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, hx::NoError);
    EXPECT_GT(answer->second, 0);
    // The version folder comes first (the execute service's rule), then the start parameters.
    EXPECT_EQ(recorded(record), (std::vector<std::string> { "7.0.0.3", "--join", "--SessionId", "01234567" }));
}

// Major version 12 falls back to an application of major version 1, also for setups; 1 never
// falls back to 12, and the first of several matches answers.
TEST_F(SwitchProductGenerationTest, TwelveFallsBackToOneAndTheFirstMatchAnswers)
{
    archive("one", "1.0.0.1", mRecords.path() / "one");
    archive("twelve", "12.0.0.1", mRecords.path() / "twelve");
    publish(application::test::rolePackage("one", "guest", "1.0", "", checksOf("one"))
        + application::test::rolePackage("twelve", "guest", "12.0", "", checksOf("twelve")));
    install(vorna::guest, cAllVersions);

    ASSERT_EQ(search(1), hx::NoError);
    run([&] {
        EXPECT_TRUE(mSwitch->has(1));
        EXPECT_TRUE(mSwitch->has(12)) << "12 falls back to 1";
        EXPECT_EQ(mSwitch->get(12).mVersion.part(0), 1);
        EXPECT_TRUE(mSwitch->hasSetup(12)) << "a setup of 12 falls back to the application of 1";
        EXPECT_EQ(mSwitch->getSetup(12).mPath, mSwitch->get(1).mPath);
        EXPECT_FALSE(mSwitch->hasSetup(1));
        EXPECT_FALSE(mSwitch->has(2));
        EXPECT_TRUE(mSwitch->get(2).mPath.empty());
        EXPECT_EQ(mSwitch->get(2).mVersion.part(0), -1);
    });
    ASSERT_EQ(search(12), hx::NoError);
    ASSERT_EQ(search(1), hx::NoError);
    run([&] {
        EXPECT_EQ(mSwitch->get(12).mVersion.part(0), 12) << "an own entry before the fallback";
        EXPECT_EQ(mSwitch->get(1).mVersion.part(0), 1);
    });

    // A fresh switch that found only major version 12 knows no 1.
    SmartPtr<SwitchProductGeneration> other;
    run([&] { other = mFacade->createLocal_w_Name<SwitchProductGeneration>("SwitchProductGeneration_other"); });
    auto const answer = answerOf([&](auto const& done) { other->searchNow(12, done); });
    ASSERT_EQ(answer, hx::NoError);
    run([&] {
        EXPECT_TRUE(other->has(12));
        EXPECT_FALSE(other->has(1));
        other->onShutdownBegin();
        other = nullptr;
    });
}

// updateNow fetches the setups of a major version and reports 100 at the end; performSetup runs a
// setup and answers once it ended, or with 100507 once the wait limit passed. A setup whose archive
// differs from its description is not installed and nothing runs.
TEST_F(SwitchProductGenerationTest, SetupsAreFetchedRunAndAwaited)
{
    fs::path const quick = mRecords.path() / "quick";
    fs::path const slow = mRecords.path() / "slow";
    fs::path const changed = mRecords.path() / "changed";
    archive("quick", "4.0.0.1", quick);
    archive("slow", "5.0.0.1", slow, "sleep 20");
    archive("changed", "6.0.0.1", changed);
    std::string const changedChecks = checksOf("changed");
    archive("changed", "6.0.0.2", changed);
    publish(application::test::rolePackage("quick", "guestSetup", "4.0", "--setup", checksOf("quick"))
        + application::test::rolePackage("slow", "guestSetup", "5.0", "", checksOf("slow"))
        + application::test::rolePackage("changed", "guestSetup", "6.0", "", changedChecks));

    auto progress = std::make_shared<std::vector<float>>();
    auto const fetched = answerOf([&](auto const& done) {
        mSwitch->updateNow(
            4, [progress](float percent) { progress->push_back(percent); }, done);
    });
    ASSERT_EQ(fetched, hx::NoError);
    run([&] {
        ASSERT_FALSE(progress->empty());
        EXPECT_EQ(progress->back(), 100.0f);
        EXPECT_TRUE(mSwitch->hasSetup(4));
        EXPECT_FALSE(mSwitch->has(4)) << "a setup is no application";
    });
    ASSERT_EQ(answerOf([&](auto const& done) { mSwitch->updateNow(5, {}, done); }), hx::NoError);
    auto const changedFetch = answerOf([&](auto const& done) { mSwitch->updateNow(6, {}, done); });
    ASSERT_TRUE(changedFetch);
    EXPECT_NE(*changedFetch, hx::NoError);

    application::test::StartAnswers ended;
    run([&] { EXPECT_EQ(mSwitch->performSetup(4, ended.callback()), hx::NoError); });
    auto const quickEnd = ended.first();
    ASSERT_TRUE(quickEnd);
    EXPECT_EQ(quickEnd->first, hx::NoError);
    EXPECT_GT(quickEnd->second, 0);
    EXPECT_EQ(recorded(quick), (std::vector<std::string> { "4.0.0.1", "--setup" }));

    application::test::StartAnswers timedOut;
    run([&] {
        mSwitch->setSetupWaitLimit(500);
        EXPECT_EQ(mSwitch->performSetup(5, timedOut.callback()), hx::NoError);
    });
    auto const slowEnd = timedOut.first();
    ASSERT_TRUE(slowEnd);
    EXPECT_EQ(slowEnd->first, hx::threading::cStartFailed);
    EXPECT_GT(slowEnd->second, 0);
    EXPECT_FALSE(hx::test::processGone(slowEnd->second)) << "the setup is left running";
    ::kill(pid_t(slowEnd->second), SIGKILL);

    application::test::StartAnswers refused;
    hx::ErrorID returned = hx::NoError;
    run([&] {
        EXPECT_FALSE(mSwitch->hasSetup(6));
        returned = mSwitch->performSetup(6, refused.callback());
    });
    EXPECT_EQ(returned, hx::hx_FileDoesNotExists);
    auto const refusal = refused.first();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, std::make_pair(hx::hx_FileDoesNotExists, int64_t(0)));
    EXPECT_FALSE(fs::exists(changed)) << "a changed archive runs nothing";
}

} // namespace
