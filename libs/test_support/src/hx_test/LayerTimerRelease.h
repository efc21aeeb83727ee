// Included by one test file of a binary whose code runs on the process's layer timer (RPC servers,
// endpoints): the timer's thread is ended when the tests are through, before the statics it uses
// go. The environment is registered once per binary, however many files include this.
#pragma once

#include "time/LayerTimer.h"

#include <gtest/gtest.h>

namespace hx::test {

class LayerTimerRelease : public ::testing::Environment {
public:
    void TearDown() override { hx::time::LayerTimer::releaseSingleton(); }
};

inline ::testing::Environment* const gLayerTimerRelease = ::testing::AddGlobalTestEnvironment(new LayerTimerRelease);

} // namespace hx::test
