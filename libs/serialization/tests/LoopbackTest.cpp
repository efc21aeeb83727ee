// Two processes, each with an RPC server, joined over a loopback TCP channel through a hub: the
// test binary starts itself again as the peer ("RemotePeer.DISABLED_Serve").
#include "LoopbackChannel.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"
#include "transport/UrpHub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using rpc_test::LoopbackChannel;
using rpc_test::waitRunningTasks;
using rpc_test::Worker;
using sl::AddressLabel;
using sl::RPC_Server;
using test_classes::Box;
using test_classes::Calc;

namespace {

constexpr int cErrorSeen = -555;

// Tells the peer, with an answer of cErrorSeen, that a command of its did not reach its object.
struct ErrorForwarder : hx::delegate::CallBack {
    explicit ErrorForwarder(Calc* calc)
        : mCalc(calc)
    {
    }
    ~ErrorForwarder() override { disconnect_all(); }
    void invoked(sl::IExternizable*, std::string method)
    {
        if (method == "OnMissingDestinationResponse")
            mCalc->remoteInvoke(AddressLabel(), &Calc::OnAnswer, cErrorSeen);
    }
    Calc* mCalc;
};

} // namespace

TEST(RemotePeer, DISABLED_Serve)
{
    char const* port = std::getenv("HX_RPC_PEER_PORT");
    ASSERT_NE(port, nullptr);
    hx::threading::ThreadObj self("rpc peer", false, true);
    self.AssignCurrentForeignThread();
    {
        Worker worker("peer calc");
        RPC_Server::Holder server("answerer", false, false);
        SmartPtr<Calc> calc(new Calc("calc", worker.get()));
        ASSERT_TRUE(server->assignObject(calc.get()));
        ErrorForwarder forwarder(calc.get());
        server->getNameResolution()->mInvokedEvent.connect(&forwarder, &ErrorForwarder::invoked);
        int socket = rpc_test::connectToLoopback(uint16_t(std::atoi(port)));
        ASSERT_GE(socket, 0);
        SmartPtr<LoopbackChannel> channel(new LoopbackChannel(socket));
        sl::UrpHub hub(*server.get());
        hub.add(channel);
        channel->start();
        EXPECT_TRUE(waitRunningTasks([&] { return hub.size() == 0; }, 60000));
        hub.exit();
        server.Destroy();
    }
    self.EndForAssignedThread();
}

TEST(RemoteObjectsOverLoopback, CallsAnswersOrderAndRefusals)
{
    uint16_t port = 0;
    int listener = rpc_test::listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    hx::test::ToolResult peer;
    std::thread running;
    {
        running = std::thread([&peer, port] {
            hx::test::ToolRun how;
            how.deadline = std::chrono::milliseconds(90000);
            peer = hx::test::runTool(
                hx::test::disabledTestCommand("RemotePeer", "Serve", { "HX_RPC_PEER_PORT=" + std::to_string(port) }),
                how);
        });
        int socket = rpc_test::acceptWithin(listener, 20000);
        ::close(listener);
        ASSERT_GE(socket, 0);

        hx::threading::ThreadObj testThread("loopback test", false, true);
        testThread.AssignCurrentForeignThread();
        {
            RPC_Server::Holder server("caller", false, false);
            SmartPtr<Calc> calc(new Calc());
            calc->setUrpPath("calc");
            ASSERT_TRUE(server->assignObject(calc.get()));
            SmartPtr<Box> secret(new Box());
            secret->setUrpPath("secret");
            secret->mValue = 1;
            ASSERT_TRUE(server->assignObject(secret.get()));
            SmartPtr<LoopbackChannel> channel(new LoopbackChannel(socket));
            sl::UrpHub hub(*server.get());
            hub.add(channel);
            channel->start();
            EXPECT_EQ(hub.size(), 1u);

            // A call that runs on the peer object's working thread, answered on the reply channel.
            calc->remoteInvoke(AddressLabel(), &Calc::Ask, 21);
            ASSERT_TRUE(waitRunningTasks([&] { return calc->answers().size() == 1; }, 20000));
            EXPECT_EQ(calc->answers()[0], 42);

            // Nested sends leave outermost first.
            calc->remoteInvoke(AddressLabel(), &Calc::Burst, 3);
            ASSERT_TRUE(waitRunningTasks([&] { return calc->answers().size() == 5; }, 20000));
            EXPECT_EQ(calc->answers(), (std::vector<int> { 42, Calc::cReportMarker, 1, 2, 3 }));

            // The peer sends an object under the name of ours: nothing changes and it is told.
            calc->remoteInvoke(AddressLabel(), &Calc::SendBox, std::string("secret"), 99);
            ASSERT_TRUE(waitRunningTasks([&] { return calc->answers().size() == 6; }, 20000));
            EXPECT_EQ(calc->answers().back(), cErrorSeen);
            EXPECT_EQ(secret->mValue, 1);
            EXPECT_EQ(calc->mTaken, 0);

            hub.exit();
            EXPECT_EQ(hub.size(), 0u);
            server.Destroy();
        }
        testThread.EndForAssignedThread();
    }
    running.join();
    EXPECT_EQ(peer.status, 0) << peer.out;
    EXPECT_FALSE(peer.timedOut);
}

TEST(RemoteObjectsOverLoopback, AnObjectWithoutWorkingThreadAnswersOnTheReadingThread)
{
    RPC_Server::Holder caller("caller", false, false);
    RPC_Server::Holder answerer("answerer", false, false);
    rpc_test::LoopbackLink link = rpc_test::joinOverLoopback(*caller.get(), *answerer.get());
    ASSERT_TRUE(link.first);
    SmartPtr<Calc> asking(new Calc());
    SmartPtr<Calc> answering(new Calc());
    asking->setUrpPath("calc");
    answering->setUrpPath("calc");
    caller->assignObject(asking.get());
    answerer->assignObject(answering.get());
    asking->remoteInvoke(AddressLabel(), &Calc::Ask, 4);
    EXPECT_TRUE(waitRunningTasks([&] { return asking->answers().size() == 1; }, 10000))
        << caller->mStatistics.mMessagesSent << " " << answerer->mStatistics.mExecutedCommands << " "
        << answerer->mStatistics.mFailedCommands << " " << answerer->mStatistics.mMessagesSent;
    EXPECT_EQ(asking->answers(), (std::vector<int> { 8 }));
}
