/*
 * Raises the service's log event on one worker thread while a listener is connected from another,
 * and checks that delivery happens on the listener's thread and that an event raised before
 * connecting is not kept for later.
 */
#include "domainmodel/LogEventService.h"

#include "hx_test/Workers.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LogEventServiceTest, EventsReachListenersOnTheirThreadAndAreDroppedWithoutOne)
{
    struct Listener : hx::delegate::CallBack {
        void onEvent(application::dm::LogEvent const& event)
        {
            thread = hx::threading::ThreadObj::currentThreadObj();
            // Appends instead of assigning, so a late "lost" would show up beside "a.txt" and fail
            // the comparison.
            tokens.insert(tokens.end(), event.tokens.begin(), event.tokens.end());
        }
        hx::threading::ThreadObj* thread = nullptr;
        std::vector<std::string> tokens;
    };
    hx::test::Worker model { "domain model" };
    hx::test::Worker view { "view" };
    SmartPtr<application::dm::LogEventService> const service(new application::dm::LogEventService());
    Listener listener;
    hx::test::runOn(model, [&] {
        service->mLogEvent({ application::dm::LOG_FILE_TRANSFER_UPLOAD_START, { "lost" } });
    });
    hx::test::runOn(
        view, [&] { service->mLogEvent.connect(&listener, &Listener::onEvent, hx::threading::currentThreadInfo()); });
    hx::test::runOn(model, [&] {
        service->mLogEvent({ application::dm::LOG_FILE_TRANSFER_UPLOAD_START, { "a.txt" } });
    });
    // The empty task queues behind the delivery posted to the view, so once it returns the
    // listener's fields can be read here.
    hx::test::runOn(view, [] {});
    EXPECT_EQ(listener.thread, &view);
    EXPECT_EQ(listener.tokens, std::vector<std::string> { "a.txt" });
    // Disconnects on the thread that receives the events, before the listener goes out of scope.
    hx::test::runOn(view, [&] { listener.disconnect_all(); });
}

} // namespace
