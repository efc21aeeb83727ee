// Remote classes of the RPC tests: a box with one value, and a calculator whose methods answer on
// the channel that asked, record the thread they ran on, and send nested calls.
#pragma once

#include "Reflection.h"
#include "presentation/IExternizableDecl.h"

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace test_classes {

class Calc;

class Box : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Box, sl::IExternizable)

public:
    Box() = default;
    explicit Box(std::string const& path)
        : sl::IExternizable(path)
    {
    }
    // With a sender, writing the box first sends a Report of the nested box, then that many
    // answers, to the nest destination: calls begun while another call is being written.
    void serialize(sl::Message& message) const override;

    int mValue = 0;
    Calc* mNestSender = nullptr;
    int mNestCount = 0;
    SmartPtr<Box> mNestBox;
    int32_t mNestDestination = -2;
};

class Calc : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Calc, sl::IExternizable)

public:
    static constexpr int cReportMarker = -1;
    static constexpr int cWrongThread = -2;

    Calc() = default;
    explicit Calc(std::string const& path)
        : sl::IExternizable(path)
    {
    }
    Calc(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }

    // Answers twice the value; cWrongThread when it ran elsewhere than its working thread.
    void Ask(int value);
    void OnAnswer(int value);
    void Fast(int value);
    void Take(SmartPtr<Box> box);
    void Report(SmartPtr<Box> box);
    void Hidden();
    void Notify(int value);
    // Answers with a Report whose box sends `count` answers while it is written.
    void Burst(int count);
    // Sends Take with a box of that name and value.
    void SendBox(std::string name, int value);

    std::vector<int> answers() const;
    std::vector<pthread_t> threads() const;

    mutable std::mutex mMutex;
    std::vector<int> mAnswers;
    std::vector<pthread_t> mThreads;
    int mTaken = 0;
};

// Whether the channel is in that row of the object's subscription matrix (under its lock).
bool inMatrixRow(sl::IExternizable const& object, int channel, int row);

// Subscription states of a replica that subscribed itself.
constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
constexpr uint32_t cSubscribing = sl::IExternizable::ROOT | sl::IExternizable::SUBSCRIBING;
constexpr uint32_t cUnsubscribed = sl::IExternizable::ROOT | sl::IExternizable::UNSUBSCRIBED;

// A replicated counter, wire name "Counter": the home (CounterRMI) changes its value and tells its
// subscribers; a relay (CounterProxy) takes a change and passes it on to its own subscribers; an
// end user (CounterClient) only takes it. mUpstream, when set, stands in for the route the name
// resolution would find: the channel a replica subscribes over when it is not given one.
class CounterRMI : public sl::IExternizable {
    SL_REMOTE_REFLECTION(CounterRMI, sl::IExternizable)

public:
    CounterRMI() = default;
    CounterRMI(std::string const& path, hx::threading::ThreadObj* thread)
        : sl::IExternizable(path, thread)
    {
    }

    // On the home: a new value, sent to every synchronized subscriber.
    void change(int value);
    void SetValue(int value);
    int value() const;
    // Every value SetValue took, in order.
    std::vector<int> seen() const;
    void Copy(sl::IExternizable const&) override { ++mCopies; }
    int callSubscribeRequestOverRpcServer(sl::LifeCycleCfg const& settings) override;
    void onObjectHomeDisconnected(hx::ErrorID reason) override { mLastReason = reason; }

    int mValue = 0;
    std::vector<int> mSeen;
    std::atomic<int> mCopies { 0 };
    std::atomic<int> mUpstream { -2 };
    std::atomic<hx::ErrorID> mLastReason { hx::NoError };
};

class CounterProxy : public CounterRMI {
    SL_REMOTE_REFLECTION(CounterProxy, CounterRMI)

public:
    CounterProxy() = default;
    CounterProxy(std::string const& path, hx::threading::ThreadObj* thread)
        : CounterRMI(path, thread)
    {
    }
};

class CounterClient : public CounterRMI {
    SL_REMOTE_REFLECTION(CounterClient, CounterRMI)

public:
    CounterClient() = default;
    CounterClient(std::string const& path, hx::threading::ThreadObj* thread)
        : CounterRMI(path, thread)
    {
    }
};

} // namespace test_classes
