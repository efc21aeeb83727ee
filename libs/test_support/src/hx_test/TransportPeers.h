// Helpers of the transport tests: a started thread object to own factories, the check that an
// object's entries belong to its owner thread, and a top layer that records what reaches the top
// of a stack, connecting to and running on a factory's transport thread; outside programs and free
// ports come from hx_test/Peers.h, the sockets a child would get from hx_test/InheritedSockets.h.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/InheritedSockets.h"
#include "hx_test/Peers.h"
#include "hx_test/ThreadRuleCases.h"

#include "delegate/Task.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/TransportLayer.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

// A started thread object with a queue; finished at the end of its scope.
class OwnerThread : public threading::ThreadObj {
public:
    OwnerThread()
        : ThreadObj("transport test owner", false, true)
    {
        Start();
    }
    ~OwnerThread() override { FinishThread(); }

    // Runs `body` on this thread and waits (bounded) until it has run.
    void run(std::function<void()> body)
    {
        SmartPtr<threading::CountableEvent> done(new threading::CountableEvent(1));
        post(new delegate::FunctorBox<std::function<void()>>(std::move(body), nullptr, done));
        ASSERT_EQ(threading::WaitForObject(done, 30000), threading::EVENT(1)) << "owner thread did not run the task";
    }
};

// One row of a thread-rule table: `breakRule` makes its object on the owner thread (owner.run) and
// then calls the entry from the test's thread, which must end the process with the thread-rule
// message that names the entry. Debug builds only (the check is compiled out otherwise). Each row
// is a test of its own (TEST_P over the table, named by entryTestName): every death test starts the
// binary again, seconds under the sanitizers.
struct RuleBreak {
    char const* entry;
    std::function<void(OwnerThread& owner)> breakRule;
};
inline void expectRuleBreakEndsTheProcess(RuleBreak const& row)
{
    expectRuleBreakEnds(
        [&] {
            OwnerThread owner;
            row.breakRule(owner);
        },
        std::string("Thread rule broken: ") + row.entry + " called on thread .* but it belongs to thread");
}
// The same for a T made by its default constructor on the owner thread.
template <class T> struct EntryCall {
    char const* entry;
    std::function<void(T&)> call;
};
template <class T> void expectEntryOwnedByItsThread(EntryCall<T> const& entryCall)
{
    expectRuleBreakEndsTheProcess({ entryCall.entry, [&](OwnerThread& owner) {
                                       std::unique_ptr<T> object;
                                       owner.run([&] { object = std::make_unique<T>(); });
                                       entryCall.call(*object);
                                   } });
}
// The entry's letters and digits, as a test name.
template <class T> std::string entryTestName(testing::TestParamInfo<EntryCall<T>> const& info)
{
    return testNameOf(info.param.entry);
}
inline std::string ruleBreakTestName(testing::TestParamInfo<RuleBreak> const& info)
{
    return testNameOf(info.param.entry);
}

// The URL of a port on 127.0.0.1.
inline sl::Url loopback(int port)
{
    return sl::Url::createFromServerAndPort("127.0.0.1", static_cast<unsigned>(port));
}

// The top of a test stack: records the bytes that reach it and the closure, for any thread to read.
class RecordingTop : public sl::TransportLayer {
public:
    void onReadable() override
    {
        hx::mem::MemoryAtomList bytes;
        mLower->readAll(&bytes);
        std::string text(bytes.size(), '\0');
        bytes.pop_front(text.data(), bytes.size());
        std::lock_guard lock(mMutex);
        mBytes += text;
    }
    void onClose(hx::ErrorID reason) override
    {
        std::lock_guard lock(mMutex);
        mCloseReasons.push_back(reason);
    }
    std::string bytes()
    {
        std::lock_guard lock(mMutex);
        return mBytes;
    }
    std::vector<hx::ErrorID> closeReasons()
    {
        std::lock_guard lock(mMutex);
        return mCloseReasons;
    }

private:
    std::mutex mMutex;
    std::string mBytes;
    std::vector<hx::ErrorID> mCloseReasons;
};

// The outcome of an opening, filled on the transport thread and read by the test.
struct Outcome {
    void succeed()
    {
        std::lock_guard lock(mMutex);
        ++mSuccesses;
    }
    void fail(hx::ErrorID error)
    {
        std::lock_guard lock(mMutex);
        mErrors.push_back(error);
    }
    int successes()
    {
        std::lock_guard lock(mMutex);
        return mSuccesses;
    }
    std::vector<hx::ErrorID> errors()
    {
        std::lock_guard lock(mMutex);
        return mErrors;
    }
    bool decided()
    {
        return eventually([this] { return successes() + static_cast<int>(errors().size()) > 0; });
    }

    std::mutex mMutex;
    int mSuccesses = 0;
    std::vector<hx::ErrorID> mErrors;
};

} // namespace hx::test

#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <future>

namespace hx::test {

// Connects to a loopback port, retrying while the peer program is still starting (bounded), and
// runs `onSocket` with the connected socket on the transport thread. False when it never connected.
inline bool connectWhenReady(sl::TransportEndpointFactoryBase& factory, int port,
    std::function<void(boost::asio::ip::tcp::socket*)> const& onSocket, int ms = 10000)
{
    factory.tryCreateTcpIpConnector();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        auto connected = std::make_shared<std::promise<bool>>();
        std::future<bool> result = connected->get_future();
        factory.connector()->connect(
            loopback(port),
            [connected, onSocket](boost::asio::ip::tcp::socket* socket) {
                onSocket(socket);
                connected->set_value(true);
            },
            [connected](hx::ErrorID) { connected->set_value(false); });
        if (result.wait_for(std::chrono::seconds(15)) == std::future_status::ready && result.get())
            return true;
        sleepMs(50);
    }
    return false;
}

// Runs `body` on the factory's transport thread and waits (bounded) until it has run.
inline void runOnTransport(sl::TransportEndpointFactoryBase& factory, std::function<void()> body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    factory.post2AsioContext(new delegate::FunctorBox<std::function<void()>>([body, done] {
        body();
        done->set_value();
    }));
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "transport thread did not run the task";
}

} // namespace hx::test
