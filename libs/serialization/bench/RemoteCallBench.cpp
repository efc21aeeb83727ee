// Remote calls between two RPC servers joined over a loopback TCP channel (the tests' length-prefixed
// one, and the product's channel with either stack its factory builds), beside a raw TCP exchange
// of frames of the call's sizes on the same kind of socket pair, in the same run:
// ("Ping" is the keep-alive that dispatch answers without a call, so the methods are named otherwise)
// - the round trip of an empty call answered by the peer (call, dispatch, answer on the reply
//   channel, dispatch), made by a thread that waits for each answer or chained from the answers'
//   dispatch, beside a raw ping-pong of the two frame sizes, made directly or handed to and from a
//   thread that owns the socket;
// - one-way calls per second, beside raw frames of the call's size written one after the other;
// - replicated property changes per second from a home to its subscribed client replica, beside
//   raw frames of the change's size written one after the other;
// - the same changes from one home to 1, 10 and 100 replicas, each in an RPC server of its own on a
//   channel of its own (the tests' loopback channel, or either product stack), counted per
//   delivery (a change reaching one replica).
// References that add to the raw exchange what the transport's rules demand per message (an
// asynchronous receive always outstanding, the compressed framing) are in RemoteCallReferences.cpp.
#include "LoopbackChannel.h"
#include "Reflection.h"
#include "RemoteCallFrames.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include "hx_test/Workers.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using remote_call_bench::callAndAnswer;
using remote_call_bench::countCpuPerRoundTrip;
using remote_call_bench::exactly;
using remote_call_bench::processCpuSeconds;
using remote_call_bench::processMinorFaults;
using remote_call_bench::socketPair;

class Echo : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Echo, sl::IExternizable)

public:
    void Call() { remoteInvoke(sl::AddressLabel(), &Echo::OnReply); }
    void OnReply()
    {
        // A chain calls again from the answer's dispatch, on the thread that dispatched it.
        if (mChainLeft.load(std::memory_order_relaxed) > 0) {
            mChainLeft.fetch_sub(1, std::memory_order_relaxed);
            remoteInvoke(sl::AddressLabel(), &Echo::Call);
            return;
        }
        arrived();
    }
    void Count() { arrived(); }

    // Told after the lock is let go: a waiter woken under it would only block again on the
    // mutex, a hand-over between threads that the raw references do not pay.
    void arrived()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mArrived;
        }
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
    // Calls still to make before the chain counts as arrived.
    std::atomic<uint64_t> mChainLeft { 0 };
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

// The two RPC servers and the echo object each serves; how they are joined is up to the caller.
struct Servers {
    Servers()
        : mCaller("caller", false, false)
        , mAnswerer("answerer", false, false)
        , mMine(new Echo())
        , mTheirs(new Echo())
    {
        // The servers tick on the layer timer, whose thread must end before the statics it uses go.
        static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
        (void)released;
    }
    ~Servers()
    {
        mCaller.Destroy();
        mAnswerer.Destroy();
    }
    // Once joined: the echo objects register with their servers.
    void assignObjects()
    {
        mMine->setUrpPath("echo");
        mTheirs->setUrpPath("echo");
        mCaller->assignObject(mMine.get());
        mAnswerer->assignObject(mTheirs.get());
    }
    sl::RPC_Server::Holder mCaller;
    sl::RPC_Server::Holder mAnswerer;
    SmartPtr<Echo> mMine;
    SmartPtr<Echo> mTheirs;
};

// Joined over the tests' loopback channel: a length-prefixed frame per package, no framing layers.
struct Pair : Servers {
    Pair()
    {
        auto [a, b] = socketPair();
        mCallerChannel = SmartPtr<rpc_test::LoopbackChannel>(new rpc_test::LoopbackChannel(a));
        mAnswererChannel = SmartPtr<rpc_test::LoopbackChannel>(new rpc_test::LoopbackChannel(b));
        sl::SourceSinkConnector::connect(*mCaller.get(), *mCallerChannel);
        sl::SourceSinkConnector::connect(*mAnswerer.get(), *mAnswererChannel);
        // Read only once joined: the registration each side sends at once must not be dropped.
        mCallerChannel->start();
        mAnswererChannel->start();
        assignObjects();
    }
    SmartPtr<rpc_test::LoopbackChannel> mCallerChannel;
    SmartPtr<rpc_test::LoopbackChannel> mAnswererChannel;
};

// Joined over the channel the product's factory builds with one of its stacks, each side's factory
// on a transport thread of its own, as in two processes.
struct StackPair : Servers {
    using Factory = sl::SourceSinkChannelFactory;

    explicit StackPair(Factory::StackBuilder const& stack)
        : mListenerThread(new hx::test::Worker("answerer transport"))
        , mConnectorThread(new hx::test::Worker("caller transport"))
    {
        // A port the system just handed out and took back: the factory reports the address it
        // was given, not the one bound.
        uint16_t port = 0;
        ::close(rpc_test::listenOnLoopback(port));
        std::atomic<bool> listening { false };
        hx::test::runOn(*mListenerThread, [&] {
            mListener = new Factory();
            mListener->listen(
                sl::Url::createFromServerAndPort("127.0.0.1", port), stack,
                [this](Factory::Channel const& channel) { join(*mAnswerer.get(), channel, mAnswererChannel); },
                [&listening](sl::Url const&) { listening = true; }, [](hx::ErrorID) { std::abort(); });
        });
        while (!listening.load())
            std::this_thread::yield();
        hx::test::runOn(*mConnectorThread, [&] {
            mConnector = new Factory();
            mConnector->connect(
                sl::Url::createFromServerAndPort("127.0.0.1", port), stack,
                [this](Factory::Channel const& channel) { join(*mCaller.get(), channel, mCallerChannel); },
                [](hx::ErrorID) { std::abort(); });
        });
        {
            std::unique_lock lock(mMutex);
            mJoined.wait(lock, [this] { return mCallerChannel && mAnswererChannel; });
        }
        assignObjects();
    }
    ~StackPair()
    {
        for (Factory::Channel const& channel : { mCallerChannel, mAnswererChannel }) {
            channel->close(hx::sl_DisconnectByUser);
            while (!channel->isClosed())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mCallerChannel = nullptr;
        mAnswererChannel = nullptr;
        hx::test::runOn(*mConnectorThread, [this] { mConnector = nullptr; });
        hx::test::runOn(*mListenerThread, [this] { mListener = nullptr; });
    }
    // On the transport thread, before the channel delivers anything.
    void join(sl::RPC_Server& server, Factory::Channel const& channel, Factory::Channel& kept)
    {
        sl::SourceSinkConnector::connect(server, *channel);
        std::lock_guard lock(mMutex);
        kept = channel;
        mJoined.notify_all();
    }

    SmartPtr<hx::test::Worker> mListenerThread;
    SmartPtr<hx::test::Worker> mConnectorThread;
    SmartPtr<Factory> mListener;
    SmartPtr<Factory> mConnector;
    std::mutex mMutex;
    std::condition_variable mJoined;
    Factory::Channel mCallerChannel;
    Factory::Channel mAnswererChannel;
};

// The bytes a call and its answer take on the loopback channel, from the recorded call and answer
// (the traffic of joining set aside).
std::pair<size_t, size_t> frameSizes()
{
    return { remote_call_bench::frameSize(callAndAnswer().first),
        remote_call_bench::frameSize(callAndAnswer().second) };
}

void roundTrips(benchmark::State& state, Servers& servers)
{
    double const cpuBefore = processCpuSeconds();
    uint64_t expected = 0;
    for (auto _ : state) {
        servers.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Call);
        servers.mMine->waitFor(++expected);
    }
    countCpuPerRoundTrip(state, cpuBefore, expected);
}

void RpcRoundTrip(benchmark::State& state)
{
    Pair pair;
    roundTrips(state, pair);
    state.counters["call_frame_bytes"] = double(frameSizes().first);
    state.counters["answer_frame_bytes"] = double(frameSizes().second);
}
BENCHMARK(RpcRoundTrip)->UseRealTime();

void RpcRoundTripOverStack(benchmark::State& state, sl::SourceSinkChannelFactory::StackBuilder const& stack)
{
    StackPair pair(stack);
    roundTrips(state, pair);
}
BENCHMARK_CAPTURE(RpcRoundTripOverStack, compressed, sl::SourceSinkChannelFactory::createTcpIpStack)->UseRealTime();
BENCHMARK_CAPTURE(RpcRoundTripOverStack, plain, sl::SourceSinkChannelFactory::createTcpIpStackwoCompression)
    ->UseRealTime();

// The same round trips made by a caller on the thread that dispatches the answers (the channel's
// reading thread, or the stack's transport thread): each next call leaves from the last answer's
// dispatch, so no call is handed to that thread and no answer to a waiting one. Timed per chain
// of 100; `per_round_trip` is the time of one.
void chainedRoundTrips(benchmark::State& state, Servers& servers)
{
    uint64_t const chain = 100;
    double const cpuBefore = processCpuSeconds();
    uint64_t expected = 0;
    for (auto _ : state) {
        servers.mMine->mChainLeft.store(chain - 1, std::memory_order_relaxed);
        servers.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Call);
        servers.mMine->waitFor(++expected);
    }
    countCpuPerRoundTrip(state, cpuBefore, expected * chain);
    state.counters["per_round_trip"] = benchmark::Counter(
        double(state.iterations() * chain), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RpcChainedRoundTrip(benchmark::State& state)
{
    Pair pair;
    chainedRoundTrips(state, pair);
}
BENCHMARK(RpcChainedRoundTrip)->UseRealTime();

void RpcChainedRoundTripOverStack(benchmark::State& state, sl::SourceSinkChannelFactory::StackBuilder const& stack)
{
    StackPair pair(stack);
    chainedRoundTrips(state, pair);
}
BENCHMARK_CAPTURE(RpcChainedRoundTripOverStack, compressed, sl::SourceSinkChannelFactory::createTcpIpStack)
    ->UseRealTime();
BENCHMARK_CAPTURE(RpcChainedRoundTripOverStack, plain, sl::SourceSinkChannelFactory::createTcpIpStackwoCompression)
    ->UseRealTime();

// The raw peer: answers every call frame read from `socket` with an answer frame, until the
// caller ends its stream.
std::thread rawAnswerer(int socket, size_t call, size_t answer)
{
    return std::thread([socket, call, answer] {
        std::vector<char> in(call);
        std::vector<char> out(answer, 'y');
        while (exactly(socket, in.data(), call, false) && exactly(socket, out.data(), answer, true)) { }
    });
}

void RawPingPong(benchmark::State& state)
{
    auto [call, answer] = frameSizes();
    auto [a, b] = socketPair();
    std::thread peer = rawAnswerer(b, call, answer);
    std::vector<char> out(call, 'x');
    std::vector<char> in(answer);
    double const cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        exactly(a, out.data(), call, true);
        exactly(a, in.data(), answer, false);
    }
    countCpuPerRoundTrip(state, cpuBefore, state.iterations());
    ::shutdown(a, SHUT_WR);
    peer.join();
    ::close(a);
    ::close(b);
    state.counters["call_frame_bytes"] = double(call);
    state.counters["answer_frame_bytes"] = double(answer);
}
BENCHMARK(RawPingPong)->UseRealTime();

// The raw ping-pong with the caller's two hand-overs that a waiting caller of the stacks makes: the
// caller hands each call to a thread that owns the socket, which sends it, reads the answer and
// wakes the caller (four thread wake-ups per round trip, where RawPingPong makes two).
void RawPingPongHandedOver(benchmark::State& state)
{
    auto [call, answer] = frameSizes();
    auto [a, b] = socketPair();
    std::thread peer = rawAnswerer(b, call, answer);
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t asked = 0;
    uint64_t answered = 0;
    std::thread owner([&, call = call, answer = answer, a = a] {
        std::vector<char> out(call, 'x');
        std::vector<char> in(answer);
        for (uint64_t done = 0;; ++done) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return asked > done; });
                if (asked == UINT64_MAX)
                    return;
            }
            exactly(a, out.data(), call, true);
            exactly(a, in.data(), answer, false);
            {
                std::lock_guard lock(mutex);
                ++answered;
            }
            changed.notify_all();
        }
    });
    double const cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            ++asked;
        }
        changed.notify_all();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answered == asked; });
    }
    countCpuPerRoundTrip(state, cpuBefore, state.iterations());
    {
        std::lock_guard lock(mutex);
        asked = UINT64_MAX;
    }
    changed.notify_all();
    owner.join();
    ::shutdown(a, SHUT_WR);
    peer.join();
    ::close(a);
    ::close(b);
}
BENCHMARK(RawPingPongHandedOver)->UseRealTime();

void oneWayCalls(benchmark::State& state, Servers& servers)
{
    uint64_t const batch = 1000;
    uint64_t sent = 0;
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch; ++i)
            servers.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Count);
        sent += batch;
        servers.mTheirs->waitFor(sent);
    }
    state.SetItemsProcessed(int64_t(sent));
}

void RpcOneWayCalls(benchmark::State& state)
{
    Pair pair;
    oneWayCalls(state, pair);
}
BENCHMARK(RpcOneWayCalls)->UseRealTime();

void RpcOneWayCallsOverStack(benchmark::State& state, sl::SourceSinkChannelFactory::StackBuilder const& stack)
{
    StackPair pair(stack);
    oneWayCalls(state, pair);
}
BENCHMARK_CAPTURE(RpcOneWayCallsOverStack, compressed, sl::SourceSinkChannelFactory::createTcpIpStack)->UseRealTime();
BENCHMARK_CAPTURE(RpcOneWayCallsOverStack, plain, sl::SourceSinkChannelFactory::createTcpIpStackwoCompression)
    ->UseRealTime();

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

// One home and `count` client replicas, each replica in an RPC server of its own, as separate
// processes would be; how each replica's server is joined to the home's is up to the caller.
struct FanOut {
    struct Subscriber {
        std::unique_ptr<sl::RPC_Server::Holder> mServer;
        SmartPtr<TallyClient> mClient;
    };

    explicit FanOut(int count)
        : mHomeServer("home", false, false)
        , mHome(new TallyRMI())
        , mSubscribers(size_t(count))
    {
        static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
        (void)released;
        mHome->setUrpPath("tally");
        mHomeServer->assignObject(mHome.get());
        for (size_t i = 0; i < mSubscribers.size(); ++i) {
            mSubscribers[i].mServer
                = std::make_unique<sl::RPC_Server::Holder>("replica" + std::to_string(i), false, false);
            mSubscribers[i].mClient = new TallyClient();
            mSubscribers[i].mClient->setUrpPath("tally");
            (*mSubscribers[i].mServer)->assignObject(mSubscribers[i].mClient.get());
        }
    }
    ~FanOut()
    {
        for (Subscriber& subscriber : mSubscribers) {
            subscriber.mClient = nullptr;
            subscriber.mServer->Destroy();
        }
        mHome = nullptr;
        mHomeServer.Destroy();
    }
    // Once every replica's server is joined: `channels` names, per replica, the channel its
    // server has toward the home.
    void subscribe(std::vector<int> const& channels)
    {
        for (size_t i = 0; i < mSubscribers.size(); ++i)
            mSubscribers[i].mClient->subscribe(channels[i], sl::LifeCycleCfg());
        for (Subscriber& subscriber : mSubscribers)
            subscriber.mClient->waitSynchronized();
    }
    bool inSync() const
    {
        for (Subscriber const& subscriber : mSubscribers)
            if (subscriber.mClient->mValue != mHome->mValue)
                return false;
        return true;
    }

    sl::RPC_Server::Holder mHomeServer;
    SmartPtr<TallyRMI> mHome;
    std::vector<Subscriber> mSubscribers;
};

// Each replica joined over a loopback channel of its own.
struct LoopbackFanOut : FanOut {
    explicit LoopbackFanOut(int count)
        : FanOut(count)
    {
        std::vector<int> channels;
        for (Subscriber& subscriber : mSubscribers) {
            mLinks.push_back(rpc_test::joinOverLoopback(*mHomeServer.get(), *subscriber.mServer->get()));
            channels.push_back(mLinks.back().second->connectorId());
        }
        subscribe(channels);
    }
    std::vector<rpc_test::LoopbackLink> mLinks;
};

// The product's arrangement: the home listens, its factory accepting every replica's connection on
// its one transport thread; each replica connects through a factory of its own on a transport
// thread of its own.
struct StackFanOut : FanOut {
    using Factory = sl::SourceSinkChannelFactory;
    struct Side {
        SmartPtr<hx::test::Worker> mThread;
        SmartPtr<Factory> mFactory;
        Factory::Channel mChannel;
    };

    StackFanOut(int count, Factory::StackBuilder const& stack)
        : FanOut(count)
        , mReplicaSides(size_t(count))
    {
        uint16_t port = 0;
        ::close(rpc_test::listenOnLoopback(port));
        sl::Url const address = sl::Url::createFromServerAndPort("127.0.0.1", port);
        std::atomic<bool> listening { false };
        mHomeSide.mThread = new hx::test::Worker("home transport");
        hx::test::runOn(*mHomeSide.mThread, [&] {
            mHomeSide.mFactory = new Factory();
            mHomeSide.mFactory->listen(
                address, stack,
                [this](Factory::Channel const& channel) {
                    sl::SourceSinkConnector::connect(*mHomeServer.get(), *channel);
                    std::lock_guard lock(mMutex);
                    mHomeChannels.push_back(channel);
                    mJoined.notify_all();
                },
                [&listening](sl::Url const&) { listening = true; }, [](hx::ErrorID) { std::abort(); });
        });
        while (!listening.load())
            std::this_thread::yield();
        auto const deadline = std::chrono::steady_clock::now() + cJoinLimit;
        for (size_t i = 0; i < mReplicaSides.size(); ++i) {
            {
                std::unique_lock lock(mMutex);
                bool const room = mJoined.wait_until(
                    lock, deadline, [this, i] { return i < mHomeChannels.size() + cConnectsInFlight; });
                if (!room)
                    reportMissing();
            }
            Side& side = mReplicaSides[i];
            side.mThread = new hx::test::Worker("replica transport");
            hx::test::runOn(*side.mThread, [&, i] {
                side.mFactory = new Factory();
                side.mFactory->connect(
                    address, stack,
                    [this, i](Factory::Channel const& channel) {
                        sl::SourceSinkConnector::connect(*mSubscribers[i].mServer->get(), *channel);
                        std::lock_guard lock(mMutex);
                        mReplicaSides[i].mChannel = channel;
                        mJoined.notify_all();
                    },
                    [](hx::ErrorID) { std::abort(); });
            });
        }
        std::vector<int> channels;
        {
            std::unique_lock lock(mMutex);
            bool const joined = mJoined.wait_until(lock, deadline, [this] {
                for (Side const& side : mReplicaSides)
                    if (!side.mChannel)
                        return false;
                return mHomeChannels.size() == mReplicaSides.size();
            });
            if (!joined)
                reportMissing();
            for (Side const& side : mReplicaSides)
                channels.push_back(side.mChannel->connectorId());
        }
        subscribe(channels);
    }
    // A set-up that hangs tells which side never reported its channel, and ends the run.
    [[noreturn]] void reportMissing() const
    {
        std::string missing;
        for (size_t i = 0; i < mReplicaSides.size(); ++i)
            if (!mReplicaSides[i].mChannel)
                missing += " " + std::to_string(i);
        std::fprintf(stderr, "fan-out set-up: channels missing after %lld s: the home accepted %zu of %zu;%s%s\n",
            static_cast<long long>(cJoinLimit.count()), mHomeChannels.size(), mReplicaSides.size(),
            missing.empty() ? " every replica connected" : " replicas not connected:", missing.c_str());
        std::abort();
    }
    ~StackFanOut()
    {
        for (Side& side : mReplicaSides)
            close(side.mChannel);
        for (Factory::Channel& channel : mHomeChannels)
            close(channel);
        for (Side& side : mReplicaSides)
            hx::test::runOn(*side.mThread, [&side] { side.mFactory = nullptr; });
        hx::test::runOn(*mHomeSide.mThread, [this] { mHomeSide.mFactory = nullptr; });
    }
    static void close(Factory::Channel& channel)
    {
        channel->close(hx::sl_DisconnectByUser);
        while (!channel->isClosed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        channel = nullptr;
    }

    static constexpr std::chrono::seconds cJoinLimit { 60 };
    // The home listens with a backlog of 5. More connects in flight overflow its queue, and the
    // kernel then drops connections whose connecting side has already seen its connect succeed.
    static constexpr size_t cConnectsInFlight = 4;
    std::mutex mMutex;
    std::condition_variable mJoined;
    Side mHomeSide;
    std::vector<Factory::Channel> mHomeChannels;
    std::vector<Side> mReplicaSides;
};

// Changes in batches of 100, each batch waited for at every replica; counted per delivery.
void fanOutChanges(benchmark::State& state, FanOut& fanOut)
{
    uint64_t const batch = 100;
    uint64_t sent = 0;
    double const cpuBefore = processCpuSeconds();
    uint64_t const faultsBefore = processMinorFaults();
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch; ++i)
            fanOut.mHome->change(int(++sent));
        for (FanOut::Subscriber& subscriber : fanOut.mSubscribers)
            subscriber.mClient->waitFor(sent);
    }
    double const deliveries = double(sent) * double(fanOut.mSubscribers.size());
    state.SetItemsProcessed(int64_t(deliveries));
    state.counters["per_delivery"]
        = benchmark::Counter(deliveries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Every thread's time, home and replicas: on a busy machine the wall time per delivery is mostly
    // waiting to be scheduled, and this is the work itself.
    state.counters["cpu_us_per_delivery"] = (processCpuSeconds() - cpuBefore) * 1e6 / deliveries;
    state.counters["faults_per_delivery"] = double(processMinorFaults() - faultsBefore) / deliveries;
    state.counters["in_sync"] = fanOut.inSync() ? 1 : 0;
}

void ReplicatedFanOut(benchmark::State& state)
{
    LoopbackFanOut fanOut(int(state.range(0)));
    fanOutChanges(state, fanOut);
}
BENCHMARK(ReplicatedFanOut)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

void ReplicatedFanOutOverStack(benchmark::State& state, sl::SourceSinkChannelFactory::StackBuilder const& stack)
{
    StackFanOut fanOut(int(state.range(0)), stack);
    fanOutChanges(state, fanOut);
}
BENCHMARK_CAPTURE(ReplicatedFanOutOverStack, compressed, sl::SourceSinkChannelFactory::createTcpIpStack)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseRealTime();
BENCHMARK_CAPTURE(ReplicatedFanOutOverStack, plain, sl::SourceSinkChannelFactory::createTcpIpStackwoCompression)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseRealTime();

void RawChangeFrames(benchmark::State& state)
{
    rawOneWay(state, changeFrameSize());
    state.counters["change_frame_bytes"] = double(changeFrameSize());
}
BENCHMARK(RawChangeFrames)->UseRealTime();

} // namespace

namespace remote_call_bench {

std::pair<int, int> socketPair()
{
    uint16_t port = 0;
    int listener = rpc_test::listenOnLoopback(port);
    int client = rpc_test::connectToLoopback(port);
    int server = rpc_test::acceptWithin(listener, 5000);
    ::close(listener);
    return { client, server };
}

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

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

uint64_t processMinorFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_minflt);
}

namespace {

// The servers joined through a relay that passes each loopback-channel frame on and keeps what
// passed each way.
struct RelayedPair : Servers {
    RelayedPair()
    {
        auto [caller, callerRelay] = socketPair();
        auto [answererRelay, answerer] = socketPair();
        mRelaySockets = { callerRelay, answererRelay };
        mCallerChannel = SmartPtr<rpc_test::LoopbackChannel>(new rpc_test::LoopbackChannel(caller));
        mAnswererChannel = SmartPtr<rpc_test::LoopbackChannel>(new rpc_test::LoopbackChannel(answerer));
        sl::SourceSinkConnector::connect(*mCaller.get(), *mCallerChannel);
        sl::SourceSinkConnector::connect(*mAnswerer.get(), *mAnswererChannel);
        mRelays[0] = std::thread([this] { relay(mRelaySockets.first, mRelaySockets.second, mCalls); });
        mRelays[1] = std::thread([this] { relay(mRelaySockets.second, mRelaySockets.first, mAnswers); });
        mCallerChannel->start();
        mAnswererChannel->start();
        assignObjects();
    }
    ~RelayedPair()
    {
        ::shutdown(mRelaySockets.first, SHUT_RDWR);
        ::shutdown(mRelaySockets.second, SHUT_RDWR);
        for (std::thread& relay : mRelays)
            relay.join();
        ::close(mRelaySockets.first);
        ::close(mRelaySockets.second);
    }
    void relay(int from, int to, std::vector<MessageParts>& passed)
    {
        for (;;) {
            uint32_t lengths[2];
            if (!exactly(from, reinterpret_cast<char*>(lengths), sizeof lengths, false))
                return;
            uint32_t const xml = ntohl(lengths[0]);
            uint32_t const binary = ntohl(lengths[1]);
            if (xml > rpc_test::LoopbackChannel::cMaxPart || binary > rpc_test::LoopbackChannel::cMaxPart)
                return;
            MessageParts parts { std::string(xml, '\0'), std::string(binary, '\0') };
            if (!exactly(from, parts.mXml.data(), xml, false) || !exactly(from, parts.mBinary.data(), binary, false))
                return;
            {
                std::lock_guard lock(mMutex);
                passed.push_back(parts);
            }
            mPassed.notify_all();
            if (!exactly(to, reinterpret_cast<char*>(lengths), sizeof lengths, true)
                || !exactly(to, parts.mXml.data(), xml, true) || !exactly(to, parts.mBinary.data(), binary, true))
                return;
        }
    }

    SmartPtr<rpc_test::LoopbackChannel> mCallerChannel;
    SmartPtr<rpc_test::LoopbackChannel> mAnswererChannel;
    std::pair<int, int> mRelaySockets;
    std::thread mRelays[2];
    std::mutex mMutex;
    std::condition_variable mPassed;
    std::vector<MessageParts> mCalls;
    std::vector<MessageParts> mAnswers;
};

} // namespace

std::pair<MessageParts, MessageParts> const& callAndAnswer()
{
    static std::pair<MessageParts, MessageParts> const parts = [] {
        RelayedPair pair;
        pair.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Call);
        pair.mMine->waitFor(1);
        // On a loaded machine the last answers of joining (to the peer's registration and timing
        // requests) may still pass beside the second call; the next call is then recorded instead.
        uint64_t const cLastCall = 6;
        for (uint64_t call = 2; call <= cLastCall; ++call) {
            std::unique_lock lock(pair.mMutex);
            pair.mCalls.clear();
            pair.mAnswers.clear();
            lock.unlock();
            pair.mMine->remoteInvoke(sl::AddressLabel(), &Echo::Call);
            pair.mMine->waitFor(call);
            lock.lock();
            pair.mPassed.wait(lock, [&pair] { return !pair.mCalls.empty() && !pair.mAnswers.empty(); });
            if (pair.mCalls.size() == 1 && pair.mAnswers.size() == 1)
                return std::make_pair(pair.mCalls.front(), pair.mAnswers.front());
            std::fprintf(stderr, "call %llu passed %zu messages one way and %zu back, not one each:\n",
                static_cast<unsigned long long>(call), pair.mCalls.size(), pair.mAnswers.size());
            for (std::vector<MessageParts> const* passed : { &pair.mCalls, &pair.mAnswers })
                for (MessageParts const& message : *passed)
                    std::fprintf(stderr, "  %.200s\n", message.mXml.c_str());
        }
        std::abort();
    }();
    return parts;
}

std::vector<MessageParts> const& recordedChanges()
{
    static std::vector<MessageParts> const changes = [] {
        RelayedPair pair;
        SmartPtr<TallyRMI> home(new TallyRMI());
        SmartPtr<TallyClient> client(new TallyClient());
        home->setUrpPath("tally");
        client->setUrpPath("tally");
        pair.mCaller->assignObject(home.get());
        pair.mAnswerer->assignObject(client.get());
        client->subscribe(pair.mAnswererChannel->connectorId(), sl::LifeCycleCfg());
        if (!client->waitSynchronized())
            std::abort();
        // Joining's last messages may still pass beside the first changes: only a run that passed
        // nothing else is taken.
        int const cChanges = 200;
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::unique_lock lock(pair.mMutex);
            pair.mCalls.clear();
            lock.unlock();
            int const first = attempt * cChanges;
            for (int value = first + 1; value <= first + cChanges; ++value)
                home->change(value);
            client->waitFor(uint64_t(first + cChanges));
            lock.lock();
            bool const passed = pair.mPassed.wait_for(
                lock, std::chrono::seconds(30), [&pair] { return pair.mCalls.size() >= size_t(cChanges); });
            if (passed && pair.mCalls.size() == size_t(cChanges))
                return pair.mCalls;
            std::fprintf(stderr, "%d changes passed %zu messages\n", cChanges, pair.mCalls.size());
            if (!passed)
                break;
        }
        std::abort();
    }();
    return changes;
}

} // namespace remote_call_bench
