// Included by one test file of a binary that makes relaying window managers where no thread object
// runs: their passes run on the relay thread, which is ended when the tests are through, before the
// statics go. Registered once per binary, however many files include this.
#pragma once

#include "applicationsharing/WindowRelayThread.h"

#include <gtest/gtest.h>

namespace relay_tree_test {

class RelayThreadRelease : public ::testing::Environment {
public:
    void TearDown() override { service::WindowRelayThread::releaseSingleton(); }
};

inline ::testing::Environment* const gRelayThreadRelease = ::testing::AddGlobalTestEnvironment(new RelayThreadRelease);

} // namespace relay_tree_test
