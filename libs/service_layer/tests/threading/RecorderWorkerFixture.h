// The base of the movie file's tests: the serialization library up and the recorder's disk thread
// held for each test, both let go at its end.
#pragma once

#include "Serialization.h"
#include "recording/flash/RecorderWorkerThread.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Bytes that deflate does not shrink.
inline std::string noise(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return bytes;
}

// Runs `run` in a child process, for a test that changes what the whole process shares; `run`
// answers its failure, empty when there is none, and the child prints it.
template <class Run> void expectPassesInChild(Run const& run)
{
    EXPECT_EXIT(
        {
            std::string const failure = run();
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace recorder_worker_test
