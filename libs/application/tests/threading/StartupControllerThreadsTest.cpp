// The start-up controller with a template that reports from another thread: the results of the
// initialisation and run steps still reach the controller, and the next step, on the main thread;
// the exit step's report from there ends stop's wait.
#include "../StartupFakes.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

using application::controller::ApplicationStartupController;
using application::test::ScriptedTemplate;

TEST(StartupControllerThreads, ReportsFromAWorkerArriveOnTheMainThread)
{
    hx::test::Worker worker;
    std::vector<std::string> events;
    SmartPtr<ScriptedTemplate> steps(new ScriptedTemplate());
    steps->events = &events;
    steps->init = hx::hx_CouldNotStartService;
    steps->exit = hx::ErrorID(7);
    // Every report is made on the worker.
    steps->report = [&worker](hx::ErrorID result, application::controller::OnResult const& done) {
        worker.post(hx::test::task([result, done] { done(result); }));
    };
    SmartPtr<application::controller::StartupModel> model = application::test::modelWith(steps);
    std::vector<pthread_t> resultThreads;

    ApplicationStartupController controller(application::test::recordingLibraries(events));
    controller.start(model, [&](hx::ErrorID result) {
        events.push_back("result " + std::to_string(int(result)));
        resultThreads.push_back(pthread_self());
    });
    ASSERT_TRUE(application::test::runMainQueueUntil([&] { return resultThreads.size() == 1; }));
    EXPECT_EQ(controller.stop(hx::hx_Quit), hx::ErrorID(7));

    std::vector<std::string> const expected = { "start first", "start second", "start third", "preInit 0", "init 0",
        "run 100505", "result 0", "exit 100542", "release third", "release second", "release first" };
    EXPECT_EQ(events, expected);
    pthread_t const main = pthread_self();
    for (auto const& [step, thread] : steps->threads)
        EXPECT_TRUE(pthread_equal(thread, main)) << step;
    ASSERT_EQ(resultThreads.size(), 1u);
    EXPECT_TRUE(pthread_equal(resultThreads.front(), main));
    model->mStartupTemplate = nullptr;
}

} // namespace
