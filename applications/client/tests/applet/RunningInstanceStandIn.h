// Another instance of the client in this login session, as a later start finds it: it holds the
// instance lock of its start privilege under the test's instance name and offers the two remote
// methods on a real IPC server of that privilege, on a thread of its own. It writes down what it
// is called with ("enterConnectID <id>", "restoreUI") and answers with the empty message, or, when
// told to stay silent, keeps the answers back.
//
// The lock folders and the settings store that publishes the server's address are the test's.
#pragma once

#include "applet/RunningInstanceLink.h"

#include "process/IPC_ServerService.h"
#include "process/InstanceLockFiles.h"
#include "process/ProcessRightToLifeObserver.h"
#include "rpc/RpcReceiver.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "threading/LogonSession.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace client::test {

// Runs `body` on `thread` and waits for it; a caller that is a thread object (the main thread's
// loop) keeps running its own tasks meanwhile, which the IPC of the body may need.
inline void runServing(hx::threading::ThreadObj& thread, std::function<void()> body)
{
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
    thread.post(hx::test::task(std::move(body), done));
    hx::threading::WaitForObjectEx(done, hx::threading::cInfinite);
}

class RunningInstanceStandIn {
public:
    RunningInstanceStandIn(std::string const& name, tavolux::PrivilegeOfProcess privilege, bool answers = true)
        : mLock(::service::holdInstanceLock(::service::specificSessionMutexName(
            hx::threading::translateSession(hx::threading::CurrentSessionId), name, privilege)))
        , mAnswers(answers)
    {
        runServing(mThread, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ServerService>();
            mServer = mServices->instance<::service::IPC_ServerService>();
            auto& receiver = mServer->endpoint()->rcv();
            receiver.registerReceiver<std::string>(cEnterConnectIdMethod,
                [this](std::string const&, std::string const& id, RemoteAnswer const& onResult, RemoteFailure const&) {
                    called("enterConnectID " + id, onResult);
                });
            receiver.registerReceiver<>(
                cRestoreUiMethod, [this](std::string const&, RemoteAnswer const& onResult, RemoteFailure const&) {
                    called("restoreUI", onResult);
                });
            mServer->listen(privilege);
        });
        listening = hx::test::eventually([&] {
            bool bound = false;
            runServing(mThread, [&] { bound = !mServer->listeningAddress().port().empty(); });
            return bound;
        });
    }
    ~RunningInstanceStandIn()
    {
        runServing(mThread, [&] {
            // The answers kept back hold their channel: released while its factory still runs.
            {
                std::lock_guard hold(mMutex);
                mKeptBack.clear();
            }
            mServices->shutdownServices();
            mServer = nullptr;
            mServices.reset();
        });
        if (mLock >= 0)
            ::close(mLock);
    }
    RunningInstanceStandIn(RunningInstanceStandIn const&) = delete;
    RunningInstanceStandIn& operator=(RunningInstanceStandIn const&) = delete;

    std::vector<std::string> calls()
    {
        std::lock_guard hold(mMutex);
        return mCalls;
    }
    bool holdsLock() const { return mLock >= 0; }

    bool listening = false;

private:
    void called(std::string const& what, RemoteAnswer const& onResult)
    {
        {
            std::lock_guard hold(mMutex);
            mCalls.push_back(what);
            if (!mAnswers)
                mKeptBack.push_back(onResult);
        }
        if (mAnswers)
            onResult(emptyRemoteAnswer());
    }

    int mLock;
    bool mAnswers;
    hx::test::Worker mThread { "running-instance" };
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<::service::IPC_ServerService> mServer;
    std::mutex mMutex;
    std::vector<std::string> mCalls;
    std::vector<RemoteAnswer> mKeptBack;
};

} // namespace client::test
