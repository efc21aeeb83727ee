#include "Serialization.h"
#include "presentation/Serial.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadObj.h"
#include "transport/HTTPRequest.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(SerializationLifetime, OnlyTheFirstStartAndTheLastReleaseWork)
{
    ASSERT_FALSE(sl::IsSerializationInitialized());
    EXPECT_EQ(sl::ReleaseSerialization(), hx::hx_LibIsNotInitialized);
    EXPECT_EQ(sl::globalConnectionSettingsManager(), nullptr);

    EXPECT_EQ(sl::InitializeSerialization(), hx::NoError);
    sl::ConnectionSettingsManager* manager = sl::globalConnectionSettingsManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(sl::Serial::ShiftPriorityLevel(sl::PRIORITY_LEVEL_1, 1), sl::PRIORITY_LEVEL_5);
    EXPECT_EQ(sl::InitializeSerialization(), hx::NoError);
    EXPECT_EQ(sl::globalConnectionSettingsManager(), manager);

    EXPECT_EQ(sl::ReleaseSerialization(), hx::hx_LibIsNotInitialized);
    EXPECT_TRUE(sl::IsSerializationInitialized());
    EXPECT_EQ(sl::globalConnectionSettingsManager(), manager);
    EXPECT_FALSE(sl::HTTPRequest::cancelAllRequestsIsRequested.load());

    EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
    EXPECT_FALSE(sl::IsSerializationInitialized());
    EXPECT_EQ(sl::globalConnectionSettingsManager(), nullptr);
    EXPECT_TRUE(sl::HTTPRequest::cancelAllRequestsIsRequested.load());
    EXPECT_EQ(sl::ReleaseSerialization(), hx::hx_LibIsNotInitialized);
}

std::vector<std::pair<LAYER_LIFETIME, bool>> gHeard;

void listen(LAYER_LIFETIME phase)
{
    // Whether the settings manager still exists when the phase is announced.
    gHeard.emplace_back(phase, sl::globalConnectionSettingsManager() != nullptr);
}

TEST(SerializationLifetime, ListenersHearTheReleaseBeginAndEnd)
{
    gHeard.clear();
    sl::getSerializationLifetimeEvent()->connect(&listen);
    sl::InitializeSerialization();
    EXPECT_TRUE(gHeard.empty());
    sl::SerializationContext::GetSerializationContext()->mChannels.push_back(3);
    EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
    sl::getSerializationLifetimeEvent()->disconnect(&listen);
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0], std::make_pair(LAYER_RELEASE_BEGINS, true));
    EXPECT_EQ(gHeard[1], std::make_pair(LAYER_RELEASE_FINISHED, false));
    // The contexts went with the release: this thread starts with a fresh one.
    EXPECT_EQ(sl::SerializationContext::PeekCurrentChannel(), -2);
}

std::atomic<int> gSlowCalls { 0 };

void slowListener(LAYER_LIFETIME)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gSlowCalls.fetch_add(1);
}

TEST(SerializationLifetime, TheReleaseWaitsForListenersOnOtherThreads)
{
    SmartPtr<hx::threading::ThreadObj> worker(new hx::threading::ThreadObj("lifetime listener", true, true));
    gSlowCalls = 0;
    sl::getSerializationLifetimeEvent()->connect(&slowListener, worker->getInfo());
    sl::InitializeSerialization();
    EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
    EXPECT_EQ(gSlowCalls.load(), 2);
    sl::getSerializationLifetimeEvent()->disconnect(&slowListener);
    worker->FinishThread();
}

} // namespace
