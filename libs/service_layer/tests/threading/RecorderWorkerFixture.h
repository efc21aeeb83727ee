// The base of the movie file's tests: the serialization library up and the recorder's disk thread
// held for each test, both let go at its end.
#pragma once

#include "Serialization.h"
#include "recording/RecorderWorkerThread.h"

#include <gtest/gtest.h>

namespace recorder_worker_test {

using RecorderWorker = sl::WorkerThread<service::recording::RecorderRMI_WorkerThread_Type>;

class RecorderWorkerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sl::InitializeSerialization();
        mWorker = RecorderWorker::getSingleton();
        ASSERT_TRUE(mWorker);
    }
    void TearDown() override
    {
        mWorker = SmartPtr<hx::threading::ThreadObj>();
        sl::ReleaseSerialization();
    }

    SmartPtr<hx::threading::ThreadObj> mWorker;
};

} // namespace recorder_worker_test
