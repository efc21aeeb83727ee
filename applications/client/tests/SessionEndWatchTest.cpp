// SIGTERM as the end of the login session: the main loop's session-end signal is raised on the main
// thread and the loop ends with hx_Quit, which the program's exit rule turns into 0; a child
// between fork and exec ends as it would without the watch; afterwards SIGTERM has its default
// reaction again.
#include "SessionEndWatch.h"

#include "delegate/CallBack.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct SessionEndRecorder : hx::delegate::CallBack {
    ~SessionEndRecorder() override { disconnect_all(); }
    void onSessionEnd()
    {
        ++raised;
        onMainThread = std::this_thread::get_id() == mainThread;
    }
    std::thread::id const mainThread = std::this_thread::get_id();
    int raised = 0;
    bool onMainThread = false;
};

void (*termReaction())(int)
{
    struct sigaction current { };
    ::sigaction(SIGTERM, nullptr, &current);
    return current.sa_handler;
}

class SessionEndWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(hx::MessageLoop::instance(), nullptr);
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
        mLoop->sessionEndSignal().connect(&mRecorder, &SessionEndRecorder::onSessionEnd);
    }
    void TearDown() override
    {
        mLoop->sessionEndSignal().disconnect(&mRecorder);
        mLoop->EndForAssignedThread();
        delete mLoop;
    }
    // Runs the main loop as main does, for at most 20 s.
    hx::ErrorID runLoop()
    {
        QTimer::singleShot(20000, [] { hx::MessageLoop::getSingleton()->Stop(hx::sl_TimeOut); });
        return mLoop->Start();
    }

    int mArgc = 1;
    char mProgram[16] = "client_tests";
    char* mArgv[2] = { mProgram, nullptr };
    QCoreApplication mApplication { mArgc, mArgv };
    hx::MessageLoop* mLoop = nullptr;
    SessionEndRecorder mRecorder;
};

TEST_F(SessionEndWatchTest, SigtermRaisesTheSessionEndAndEndsTheLoopWithQuit)
{
    {
        SessionEndWatch const watch;
        ASSERT_TRUE(watch.isWatching());
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_EQ(runLoop(), hx::hx_Quit);
        EXPECT_EQ(mRecorder.raised, 1);
        EXPECT_TRUE(mRecorder.onMainThread);
        EXPECT_EQ(termReaction(), SIG_DFL) << "a second SIGTERM ends the program at once";
    }
    EXPECT_EQ(termReaction(), SIG_DFL);
}

TEST_F(SessionEndWatchTest, AChildBeforeItsExecEndsOnSigtermAndThisProcessGoesOn)
{
    SessionEndWatch const watch;
    ASSERT_TRUE(watch.isWatching());
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            ::pause();
    }
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    QTimer::singleShot(300, [] { hx::MessageLoop::getSingleton()->Stop(hx::NoError); });
    EXPECT_EQ(mLoop->Start(), hx::NoError);
    EXPECT_EQ(mRecorder.raised, 0);
    EXPECT_NE(termReaction(), SIG_DFL) << "this process still watches";
}

} // namespace
