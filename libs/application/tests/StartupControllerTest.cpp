// The start-up controller with scripted templates: which step follows which report, what reaches
// main's callback, the bounded waits of stop and the order in which the libraries come and go.
#include "StartupFakes.h"

#include "manager.h"
#include "time/Time.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::controller::ApplicationStartupController;
using application::test::ScriptedTemplate;
using Events = std::vector<std::string>;

char gControllerProgram[] = "startup_controller_test";
char* gControllerArgv[] = { gControllerProgram, nullptr };

// One controller run on the test's thread, which the controller makes the main thread.
struct StartupChain : testing::Test {
    Events events;
    SmartPtr<ScriptedTemplate> steps { new ScriptedTemplate() };
    SmartPtr<application::controller::StartupModel> model;
    std::vector<hx::ErrorID> results;
    uint64_t now = 0;
    ApplicationStartupController::Clock clock;

    StartupChain()
    {
        hx::SaveArgcArgv(1, gControllerArgv);
        steps->events = &events;
        model = application::test::modelWith(steps);
    }
    ~StartupChain() override
    {
        // The template holds the model that holds it.
        model->mStartupTemplate = nullptr;
        hx::SaveArgcArgv(0, nullptr);
    }

    std::unique_ptr<ApplicationStartupController> start()
    {
        auto controller
            = std::make_unique<ApplicationStartupController>(application::test::recordingLibraries(events), clock);
        controller->start(model, [this](hx::ErrorID result) {
            events.push_back("result " + std::to_string(int(result)));
            results.push_back(result);
        });
        return controller;
    }
    // Runs the main thread's queue until the chain has reached `event`.
    bool reached(std::string const& event)
    {
        return application::test::runMainQueueUntil(
            [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
};

TEST_F(StartupChain, PassesEachReportOnAsTheNextStepWaits)
{
    struct Case {
        char const* what;
        std::optional<hx::ErrorID> preInit, init, run;
        char const* last; // the event that ends the chain's start
        Events expected;
    } const cases[] = {
        { "a failed first step ends the chain", hx::ErrorID(7), hx::NoError, hx::NoError, "result 7",
            { "start first", "start second", "start third", "preInit 0", "result 7" } },
        { "a cancel in the second step stops at once and still runs", hx::NoError, hx::hx_UserCanceldAction,
            hx::hx_Quit, "result 100542",
            { "start first", "start second", "start third", "preInit 0", "init 0", "result 100540", "run 100540",
                "result 100542" } },
        { "another error of the second step goes to the run step only", hx::NoError, hx::hx_CouldNotStartService,
            hx::hx_CouldNotStartService, "result 100505",
            { "start first", "start second", "start third", "preInit 0", "init 0", "run 100505", "result 100505" } },
        { "a good start hands on even the run step's 0", hx::NoError, hx::NoError, hx::NoError, "result 0",
            { "start first", "start second", "start third", "preInit 0", "init 0", "run 0", "result 0" } },
    };
    for (Case const& c : cases) {
        events.clear();
        results.clear();
        steps->preInit = c.preInit;
        steps->init = c.init;
        steps->run = c.run;
        steps->exit = hx::ErrorID(9);
        auto controller = start();
        ASSERT_TRUE(reached(c.last)) << c.what;
        // Nothing further is on its way.
        hx::threading::runTasksUntil([] { return false; }, 50);
        EXPECT_EQ(events, c.expected) << c.what;

        events.clear();
        EXPECT_EQ(controller->stop(hx::hx_Quit), hx::ErrorID(9)) << c.what;
        EXPECT_EQ(events, (Events { "exit 100542", "release third", "release second", "release first" })) << c.what;
        EXPECT_FALSE(hx::IsManagerInitialized()) << c.what;
    }
}

TEST_F(StartupChain, NoReportFromTheFirstStepIsDeliveredInsideTheCall)
{
    auto controller = start();
    EXPECT_EQ(events, (Events { "start first", "start second", "start third", "preInit 0" }));
    ASSERT_TRUE(reached("result 0"));
    controller->stop(hx::NoError);
}

TEST_F(StartupChain, ExitThatNeverReportsEndsAfterTheBoundedWait)
{
    steps->exit.reset();
    // Every reading of the clock moves it on by a fifth of the limit.
    clock = [this] { return now += ApplicationStartupController::cWaitLimitMs / 5; };
    auto controller = start();
    ASSERT_TRUE(reached("result 0"));
    events.clear();
    uint64_t const began = hx::time::time_ms();
    EXPECT_EQ(controller->stop(hx::hx_CouldNotStartService), hx::hx_CouldNotStartService);
    EXPECT_LT(hx::time::time_ms() - began, 5000u);
    EXPECT_GE(now, ApplicationStartupController::cWaitLimitMs);
    EXPECT_EQ(events, (Events { "exit 100505", "release third", "release second", "release first" }));
    EXPECT_FALSE(hx::IsManagerInitialized());
}

TEST_F(StartupChain, ExitThatReportsEndsTheWaitWithItsResult)
{
    steps->exit = hx::ErrorID(7);
    clock = [this] { return now; };
    auto controller = start();
    ASSERT_TRUE(reached("result 0"));
    EXPECT_EQ(controller->stop(hx::hx_Quit), hx::ErrorID(7));
}

TEST_F(StartupChain, ModelWithoutTemplateEndsTheStartWithAnError)
{
    model->mStartupTemplate = nullptr;
    auto controller = start();
    EXPECT_EQ(results, (std::vector<hx::ErrorID> { hx::hx_NotSupportedFeature }));
    events.clear();
    EXPECT_EQ(controller->stop(hx::hx_NotSupportedFeature), hx::hx_NotSupportedFeature);
    EXPECT_EQ(events, (Events { "release third", "release second", "release first" }));
}

TEST(StartupResult, StoresWhereItIsTold)
{
    hx::ErrorID target = hx::NoError;
    bool done = false;
    application::controller::onResult(hx::ErrorID(7), &target, &done);
    EXPECT_EQ(target, hx::ErrorID(7));
    EXPECT_TRUE(done);
    application::controller::onResult(hx::ErrorID(8), nullptr, nullptr);
    EXPECT_EQ(target, hx::ErrorID(7));
}

} // namespace

namespace {

// The program's own libraries in the order they start; the shared UI elements' and the application
// library's resources come and go with their entries.
TEST(ProgramLibraries, StartInOrderAndTheResourceLibrariesCarryTheirResources)
{
    auto const libraries = application::controller::programLibraries();
    std::vector<std::string> names;
    for (auto const& library : libraries)
        names.emplace_back(library.name);
    EXPECT_EQ(
        names, (std::vector<std::string> { "serialization", "service layer", "shared UI elements", "application" }));
    struct Case {
        size_t entry;
        char const* resource;
    } const cases[] = {
        { 2, ":/fonts/Interstate-Light2.ttf" },
        { 3, ":/shared/faces.ico" },
        { 3, ":/Stysheet-Files/QCheckBox.qss" },
    };
    for (Case const& c : cases) {
        auto const& library = libraries[c.entry];
        ASSERT_EQ(library.release(), hx::NoError) << library.name;
        EXPECT_FALSE(QFile::exists(c.resource)) << c.resource;
        ASSERT_EQ(library.initialize(), hx::NoError) << library.name;
        EXPECT_TRUE(QFile::exists(c.resource)) << c.resource;
    }
}

} // namespace
