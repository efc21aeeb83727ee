// The hand-over of a later start over the real local IPC: which running instance it picks, what
// it sends, and that it gives up in bounded time when nobody listens or nobody answers.
#include "RunningInstanceStandIn.h"

#include "applet/RunningInstanceLink.h"

#include "process/IPC_ClientService.h"
#include "service/ServiceRepository.h"

#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using client::test::RunningInstanceStandIn;
using Privileges = ::service::ProcessRightToLifeObserver::PrivilegeSet;

char const* const cLinkInstance = "client-link-test";

TEST(HandOverTarget, TheRemoteHostWinsOverTheCustomerModuleAndNothingElseIsATarget)
{
    struct Case {
        Privileges running;
        tavolux::PrivilegeOfProcess target;
    };
    Case const cases[] = {
        { {}, tavolux::UNDEFINED_PRIVILEGE_MODE },
        { { tavolux::STARTED_BY_USER_AS_INTERACTIVE }, tavolux::STARTED_BY_USER_AS_INTERACTIVE },
        { { tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE }, tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE },
        { { tavolux::STARTED_BY_USER_AS_INTERACTIVE, tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE },
            tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE },
        { { tavolux::STARTED_AS_SERVICE, tavolux::STARTED_BY_SERVICE_AS_NON_INTERACTIVE,
              tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE },
            tavolux::UNDEFINED_PRIVILEGE_MODE },
    };
    for (Case const& c : cases)
        EXPECT_EQ(handOverTarget(c.running), c.target) << c.running.size();
}

// A later start's IPC client on a thread of its own, with the lock folders and the published
// addresses in the test's folders.
class HandOverTest : public ::testing::Test {
protected:
    ~HandOverTest() override
    {
        hx::test::runOn(mThread, [&] {
            mServices->shutdownServices();
            mClient = nullptr;
            mServices.reset();
        });
    }
    // The hand-over as the later start runs it, and how long it took.
    std::pair<HandOverOutcome, std::chrono::milliseconds> handOver(
        tavolux::PrivilegeOfProcess target, std::string const& connectId)
    {
        HandOverOutcome outcome;
        auto const began = std::chrono::steady_clock::now();
        hx::test::runOn(mThread, [&] { outcome = handOverToRunningInstance(*mClient, target, connectId); });
        return { outcome,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began) };
    }

    hx::test::TempDir mFolder;
    hx::test::ScopedEnv mConfigHome { "XDG_CONFIG_HOME", mFolder.path().c_str() };
    hx::test::TempDir mLocks { "/tmp" };
    hx::test::ScopedEnv mRunEnv { "HX_RUNTIME_DIR", mLocks.path().c_str() };
    hx::test::TempDir mUserRuntime;
    hx::test::ScopedEnv mUserRuntimeEnv { "XDG_RUNTIME_DIR", mUserRuntime.path().c_str() };
    hx::test::Worker mThread { "later-start" };
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<::service::IPC_ClientService> mClient;

    void SetUp() override
    {
        hx::test::runOn(mThread, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ClientService>();
            mClient = mServices->instance<::service::IPC_ClientService>();
        });
    }
};

TEST_F(HandOverTest, SendsTheConnectIdThenTheRestoreAndWaitsForBothAnswers)
{
    RunningInstanceStandIn running(cLinkInstance, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_TRUE(running.listening);
    auto const [outcome, took] = handOver(tavolux::STARTED_BY_USER_AS_INTERACTIVE, "S12345678");
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.answers, 2);
    EXPECT_EQ(running.calls(), (std::vector<std::string> { "enterConnectID S12345678", "restoreUI" }));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST_F(HandOverTest, GivesUpOnAnInstanceThatDoesNotAnswer)
{
    RunningInstanceStandIn silent(cLinkInstance, tavolux::STARTED_BY_USER_AS_INTERACTIVE, false);
    ASSERT_TRUE(silent.listening);
    auto const [outcome, took] = handOver(tavolux::STARTED_BY_USER_AS_INTERACTIVE, "12345678");
    EXPECT_TRUE(outcome.connected);
    EXPECT_EQ(outcome.answers, 0);
    EXPECT_TRUE(hx::test::eventually([&] { return silent.calls().size() == 2; }));
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

TEST_F(HandOverTest, SendsNothingWhenNoInstanceListens)
{
    auto const [outcome, took] = handOver(tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE, "12345678");
    EXPECT_FALSE(outcome.connected);
    EXPECT_EQ(outcome.answers, 0);
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

} // namespace
