// Remote calls between two RPC servers joined over a loopback TCP channel, beside a raw TCP
// exchange of frames of the same sizes on the same kind of socket pair, in the same run:
// ("Ping" is the keep-alive that dispatch answers without a call, so the methods are named otherwise)
// - the round trip of an empty call answered by the peer (call, dispatch, answer on the reply
//   channel, dispatch), beside a raw ping-pong of the two frame sizes;
// - one-way calls per second, beside raw frames of the call's size written one after the other;
// - replicated property changes per second from a home to its subscribed client replica, beside
//   raw frames of the change's size written one after the other.
#include "LoopbackChannel.h"
#include "Reflection.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Echo : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Echo, sl::IExternizable)

public:
    void Call() { remoteInvoke(sl::AddressLabel(), &Echo::OnReply); }
    void OnReply() { arrived(); }
    void Count() { arrived(); }

    void arrived()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mArrived;
        mChanged.notify_all();
    }
    void waitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mArrived >= count; });
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mArrived = 0;
};

void Echo::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_METHOD(type, Echo, Call, sl::ALL_CHANNELS);
    SL_METHOD(type, Echo, OnReply, sl::REPLY_CHANNEL);
    SL_METHOD(type, Echo, Count, sl::ALL_CHANNELS);
}

// A replicated value: the home sets it and tells its subscribers, the client replica counts the
// changes that reach it. Both travel as "Tally".
class TallyRMI : public sl::IExternizable {
    SL_REMOTE_REFLECTION(TallyRMI, sl::IExternizable)

public:
    void change(int value)
    {
        mValue = value;
        remoteInvoke(sl::AddressLabel(), &TallyRMI::Set, value);
    }
    void Set(int value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValue = value;
        ++mArrived;
        mChanged.notify_all();
    }
    void waitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mArrived >= count; });
    }
    bool waitSynchronized()
    {
        for (int i = 0; i < 5000 && !(mSubscribtionState.load() & SYNCHRONIZED); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return mSubscribtionState.load() & SYNCHRONIZED;
    }

    int mValue = 0;
    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mArrived = 0;
};

class TallyClient : public TallyRMI {
    SL_REMOTE_REFLECTION(TallyClient, TallyRMI)
};

void TallyRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    SL_PROPERTY(type, TallyRMI, mValue);
    SL_METHOD(type, TallyRMI, Set, sl::ALL_SUBSCRIBERS);
}

void TallyClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
}

// Two connected loopback sockets.
std::pair<int, int> socketPair()
{
    uint16_t port = 0;
    int listener = rpc_test::listenOnLoopback(port);
    int client = rpc_test::connectToLoopback(port);
    int server = rpc_test::acceptWithin(listener, 5000);
    ::close(listener);
    return { client, server };
}

struct Pair {
    Pair()
        : mCaller("caller", false, false)
        , mAnswerer("answerer", false, false)
        , mMine(new Echo())
        , mTheirs(new Echo())
    {
        auto [a, b] = socketPair();
        mCallerChannel = SmartPtr<rpc_test::LoopbackChannel>(new rpc_test::LoopbackChannel(a));
        mAnswererChannel = SmartPtr<rpc_test::LoopbackChannel>(new rpc_test::LoopbackChannel(b));
        sl::SourceSinkConnector::connect(*mCaller.get(), *mCallerChannel);
        sl::SourceSinkConnector::connect(*mAnswerer.get(), *mAnswererChannel);
        // Read only once joined: the registration each side sends at once must not be dropped.
        mCallerChannel->start();
        mAnswererChannel->start();
        mMine->setUrpPath("echo");
        mTheirs->setUrpPath("echo");
        mCaller->assignObject(mMine.get());
        mAnswerer->assignObject(mTheirs.get());
        // The servers tick on the layer timer, whose thread must end before the statics it uses go.
        static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
        (void)released;
    }
    ~Pair()
    {
        mCaller.Destroy();
        mAnswerer.Destroy();
    }
    sl::RPC_Server::Holder mCaller;
    sl::RPC_Server::Holder mAnswerer;
    SmartPtr<rpc_test::LoopbackChannel> mCallerChannel;
    SmartPtr<rpc_test::LoopbackChannel> mAnswererChannel;
    SmartPtr<Echo> mMine;
    SmartPtr<Echo> mTheirs;
};

bool exactly(int socket, char* data, size_t size, bool write)
{
    while (size > 0) {
        ssize_t n = write ? ::send(socket, data, size, MSG_NOSIGNAL) : ::recv(socket, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The bytes a call and its answer take on the channel: both parts and the two lengths.
std::pair<size_t, size_t> frameSizes()
{
    static std::pair<size_t, size_t> const sizes = [] {
        Pair pair;
        pair.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Call);
        pair.mMine->waitFor(1);
        return std::make_pair(
            size_t(pair.mCaller->mStatistics.mBytesSent) + 8, size_t(pair.mAnswerer->mStatistics.mBytesSent) + 8);
    }();
    return sizes;
}

void RpcRoundTrip(benchmark::State& state)
{
    Pair pair;
    uint64_t expected = 0;
    for (auto _ : state) {
        pair.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Call);
        pair.mMine->waitFor(++expected);
    }
    state.counters["call_frame_bytes"] = double(frameSizes().first);
    state.counters["answer_frame_bytes"] = double(frameSizes().second);
}
BENCHMARK(RpcRoundTrip)->UseRealTime();

void RawPingPong(benchmark::State& state)
{
    auto [call, answer] = frameSizes();
    auto [a, b] = socketPair();
    std::thread peer([call = call, answer = answer, b = b] {
        std::vector<char> in(call);
        std::vector<char> out(answer, 'y');
        while (exactly(b, in.data(), call, false) && exactly(b, out.data(), answer, true)) { }
    });
    std::vector<char> out(call, 'x');
    std::vector<char> in(answer);
    for (auto _ : state) {
        exactly(a, out.data(), call, true);
        exactly(a, in.data(), answer, false);
    }
    ::shutdown(a, SHUT_WR);
    peer.join();
    ::close(a);
    ::close(b);
    state.counters["call_frame_bytes"] = double(call);
    state.counters["answer_frame_bytes"] = double(answer);
}
BENCHMARK(RawPingPong)->UseRealTime();

void RpcOneWayCalls(benchmark::State& state)
{
    Pair pair;
    uint64_t const batch = 1000;
    uint64_t sent = 0;
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch; ++i)
            pair.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Count);
        sent += batch;
        pair.mTheirs->waitFor(sent);
    }
    state.SetItemsProcessed(int64_t(sent));
}
BENCHMARK(RpcOneWayCalls)->UseRealTime();

// Raw frames of one size, written one after the other, counted as they are read.
void rawOneWay(benchmark::State& state, size_t frame)
{
    uint64_t const batch = 1000;
    auto [a, b] = socketPair();
    std::atomic<uint64_t> got { 0 };
    std::thread reader([&got, frame, b = b] {
        std::vector<char> in(frame);
        while (exactly(b, in.data(), frame, false))
            got.fetch_add(1);
    });
    std::vector<char> out(frame, 'x');
    uint64_t sent = 0;
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch; ++i)
            exactly(a, out.data(), frame, true);
        sent += batch;
        while (got.load() < sent)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(int64_t(sent));
    ::shutdown(a, SHUT_WR);
    reader.join();
    ::close(a);
    ::close(b);
}

void RawOneWayFrames(benchmark::State& state)
{
    rawOneWay(state, frameSizes().first);
}
BENCHMARK(RawOneWayFrames)->UseRealTime();

// A home ("caller" side) and a client replica subscribed to it over the loopback channel.
struct Replica : Pair {
    Replica()
        : mHome(new TallyRMI())
        , mClient(new TallyClient())
    {
        mHome->setUrpPath("tally");
        mClient->setUrpPath("tally");
        mCaller->assignObject(mHome.get());
        mAnswerer->assignObject(mClient.get());
        mClient->subscribe(mAnswererChannel->connectorId(), sl::LifeCycleCfg());
        mClient->waitSynchronized();
    }
    SmartPtr<TallyRMI> mHome;
    SmartPtr<TallyClient> mClient;
};

// The bytes one change takes on the channel: both parts and the two lengths.
size_t changeFrameSize()
{
    static size_t const size = [] {
        Replica replica;
        uint64_t const before = replica.mCaller->mStatistics.mBytesSent;
        replica.mHome->change(1);
        replica.mClient->waitFor(1);
        return size_t(replica.mCaller->mStatistics.mBytesSent - before) + 8;
    }();
    return size;
}

void ReplicatedChanges(benchmark::State& state)
{
    Replica replica;
    uint64_t const batch = 1000;
    uint64_t sent = 0;
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch; ++i)
            replica.mHome->change(int(++sent));
        replica.mClient->waitFor(sent);
    }
    state.SetItemsProcessed(int64_t(sent));
    state.counters["change_frame_bytes"] = double(changeFrameSize());
    state.counters["in_sync"] = replica.mClient->mValue == int(sent) ? 1 : 0;
}
BENCHMARK(ReplicatedChanges)->UseRealTime();

void RawChangeFrames(benchmark::State& state)
{
    rawOneWay(state, changeFrameSize());
    state.counters["change_frame_bytes"] = double(changeFrameSize());
}
BENCHMARK(RawChangeFrames)->UseRealTime();

} // namespace
