// References for the remote calls of RemoteCallBench, built from Boost.Asio and zlib alone (none of
// the product's layers), each doing per message what the transport's rules demand of the stacks:
// - RawPingPongAsio: the raw ping-pong's frames (the call's and the answer's sizes), each peer's
//   socket served by an io_context on a thread of its own with TCP_NODELAY set, one receive of up
//   to 16384 bytes always outstanding and started again at once after each completion (the TCP
//   layer's receiving rule), and the answer sent from the receive's completion at once on the
//   non-blocking socket, the rest (if the socket takes only part) as an asynchronous write, as the
//   TCP layer sends what is written while received bytes are handled. Chains of 100 round trips
//   made from the completions, as RpcChainedRoundTrip* are.
// - RawPingPongAsioCompressed: the same exchange in the compressed framing's packages: each
//   message's XML part (the servers' own bytes) deflated with one persistent stream per side
//   (level 7, window bits 14, memory level 7, a sync flush per part, carried uncompressed at 35
//   bytes or fewer), a 9-byte body header and a 6-byte package header; the receiver inflates it
//   with its persistent stream and acknowledges the package (an 18-byte package with the
//   receiver's clock), the acknowledgement leaving in the same send ahead of the answer.
// - RawPingPongAsioHandedOver and RawPingPongAsioCompressedHandedOver: the same two exchanges one
//   round trip at a time, with RawPingPongHandedOver's two hand-overs: the waiting caller posts each
//   call to the thread that owns its socket, and that thread's completion of the answer wakes it
//   (with packages, the answer's acknowledgement then leaves alone: no next call follows it).
// - RawOneWayFramesAsio and RawOneWayPackagesCompressed: the call's frames (or compressed packages)
//   written one after the other from the benchmark's thread with blocking sends, received by such
//   an Asio peer, which for packages inflates each and sends its acknowledgement, read on the
//   sending side by a thread of its own.
// - FanOutPackagesCompressed: a home's recorded changes delivered to 1, 10 and 100 replicas as
//   compressed packages in memory, a deflate stream per channel at the home and an inflate stream
//   per replica, each acknowledged: what ReplicatedFanOutOverStack/compressed must do per delivery.
#include "RemoteCallFrames.h"

#include <benchmark/benchmark.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using remote_call_bench::callAndAnswer;
using remote_call_bench::countCpuPerRoundTrip;
using remote_call_bench::exactly;
using remote_call_bench::frameSize;
using remote_call_bench::MessageParts;
using remote_call_bench::processCpuSeconds;
using remote_call_bench::processMinorFaults;
using remote_call_bench::recordedChanges;
using remote_call_bench::socketPair;
using Bytes = std::vector<unsigned char>;

// One end of a connection served by an io_context on a thread of its own. The handler is given
// the bytes received and not yet consumed; it takes whole frames from their front and appends
// what to send to the output, which leaves when it returns.
class AsioPeer {
public:
    using Handler = std::function<void(Bytes& received, Bytes& output)>;

    AsioPeer(int socket, Handler handler)
        : mSocket(mContext)
        , mWork(mContext.get_executor())
        , mHandler(std::move(handler))
    {
        mSocket.assign(boost::asio::ip::tcp::v4(), socket);
        mSocket.set_option(boost::asio::ip::tcp::no_delay(true));
        mSocket.non_blocking(true);
        receive();
        mThread = std::thread([this] { mContext.run(); });
    }
    ~AsioPeer()
    {
        boost::asio::post(mContext, [this] {
            boost::system::error_code ignored;
            mSocket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            mSocket.close(ignored);
        });
        mWork.reset();
        mThread.join();
    }
    AsioPeer(AsioPeer const&) = delete;
    AsioPeer& operator=(AsioPeer const&) = delete;

    // Runs `make` on the peer's thread and sends what it appended.
    void post(std::function<void(Bytes& output)> make)
    {
        boost::asio::post(mContext, [this, make = std::move(make)] {
            make(mOutput);
            sendAtOnce();
        });
    }

private:
    void receive()
    {
        mSocket.async_receive(
            boost::asio::buffer(mReadBuffer), [this](boost::system::error_code const& error, size_t bytes) {
                if (error)
                    return;
                mReceived.insert(mReceived.end(), mReadBuffer.data(), mReadBuffer.data() + bytes);
                mHandler(mReceived, mOutput);
                sendAtOnce();
                receive();
            });
    }
    void sendAtOnce()
    {
        if (mWriting || mOutput.empty())
            return;
        boost::system::error_code error;
        size_t sent = mSocket.send(boost::asio::buffer(mOutput), 0, error);
        if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
            error.clear();
            sent = 0;
        }
        if (error)
            return;
        mOutput.erase(mOutput.begin(), mOutput.begin() + std::ptrdiff_t(sent));
        if (mOutput.empty())
            return;
        mWriting = true;
        mSending.swap(mOutput);
        boost::asio::async_write(
            mSocket, boost::asio::buffer(mSending), [this](boost::system::error_code const& error, size_t) {
                mWriting = false;
                mSending.clear();
                if (!error)
                    sendAtOnce();
            });
    }

    boost::asio::io_context mContext;
    boost::asio::ip::tcp::socket mSocket;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
    Handler mHandler;
    std::array<unsigned char, 16384> mReadBuffer {};
    Bytes mReceived;
    Bytes mOutput;
    Bytes mSending;
    bool mWriting = false;
    std::thread mThread;
};

// Counts finished chains for a waiting benchmark thread.
class Chains {
public:
    void finished()
    {
        {
            std::lock_guard lock(mMutex);
            ++mFinished;
        }
        mChanged.notify_all();
    }
    // False when a peer failed and the chain stopped: no row waits for ever.
    bool waitFor(uint64_t count)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mFinished >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mFinished = 0;
};

constexpr uint64_t cChain = 100;
// A waiting caller's chain: one call handed over, its answer handed back.
constexpr uint64_t cHandedOver = 1;

// Round trips in chains of `chain`: the benchmark's thread hands each chain's first call to the
// caller's thread and waits until that thread's completion of the chain's last answer wakes it; the
// calls between leave from the answers' completions (the handler given to `caller` counts down
// `chainLeft` and reports to `chains`).
void runChains(benchmark::State& state, AsioPeer& caller, std::atomic<uint64_t>& chainLeft, Chains& chains,
    uint64_t chain, std::function<void(Bytes& output)> const& firstCall)
{
    double const cpuBefore = processCpuSeconds();
    uint64_t started = 0;
    for (auto _ : state) {
        chainLeft.store(chain - 1, std::memory_order_relaxed);
        caller.post(firstCall);
        if (!chains.waitFor(++started)) {
            state.SkipWithError("a chain stopped: a peer's socket failed");
            break;
        }
    }
    double const roundTrips = double(state.iterations() * chain);
    countCpuPerRoundTrip(state, cpuBefore, state.iterations() * chain);
    state.counters["per_round_trip"]
        = benchmark::Counter(roundTrips, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void pingPongAsio(benchmark::State& state, uint64_t chain)
{
    size_t const call = frameSize(callAndAnswer().first);
    size_t const answer = frameSize(callAndAnswer().second);
    auto [a, b] = socketPair();
    Chains chains;
    std::atomic<uint64_t> chainLeft { 0 };
    AsioPeer answerer(b, [call, answer](Bytes& received, Bytes& output) {
        while (received.size() >= call) {
            received.erase(received.begin(), received.begin() + std::ptrdiff_t(call));
            output.insert(output.end(), answer, 'y');
        }
    });
    AsioPeer caller(a, [&chains, &chainLeft, call, answer](Bytes& received, Bytes& output) {
        while (received.size() >= answer) {
            received.erase(received.begin(), received.begin() + std::ptrdiff_t(answer));
            if (chainLeft.load(std::memory_order_relaxed) > 0) {
                chainLeft.fetch_sub(1, std::memory_order_relaxed);
                output.insert(output.end(), call, 'x');
            } else {
                chains.finished();
            }
        }
    });
    runChains(
        state, caller, chainLeft, chains, chain, [call](Bytes& output) { output.insert(output.end(), call, 'x'); });
    state.counters["call_frame_bytes"] = double(call);
    state.counters["answer_frame_bytes"] = double(answer);
}

void RawPingPongAsio(benchmark::State& state)
{
    pingPongAsio(state, cChain);
}
BENCHMARK(RawPingPongAsio)->UseRealTime();

void RawPingPongAsioHandedOver(benchmark::State& state)
{
    pingPongAsio(state, cHandedOver);
}
BENCHMARK(RawPingPongAsioHandedOver)->UseRealTime();

// The compressed framing's packages, built and read with zlib directly.
namespace packages {

constexpr unsigned char cFinalSlice = 5;
constexpr unsigned char cAcknowledge = 6;
constexpr size_t cHeader = 6;
constexpr size_t cAcknowledgePayload = 12;
constexpr size_t cSlice = 2048;
constexpr size_t cCompressedAbove = 35;

void putLittleEndian(Bytes& out, uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint64_t littleEndian(unsigned char const* in, unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = width; i-- > 0;)
        value = value << 8 | in[i];
    return value;
}

void putHeader(Bytes& out, unsigned char command, size_t length, uint16_t id)
{
    out.insert(out.end(),
        { 1, command, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length),
            static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id) });
}

// One side's end of a compressed connection: its deflate and inflate streams and its package ids.
class Side {
public:
    Side()
    {
        if (deflateInit2(&mDeflate, 7, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY) != Z_OK
            || inflateInit2(&mInflate, 14) != Z_OK)
            std::abort();
    }
    ~Side()
    {
        deflateEnd(&mDeflate);
        inflateEnd(&mInflate);
    }
    Side(Side const&) = delete;
    Side& operator=(Side const&) = delete;

    // Appends the message as one final slice (the servers' calls and answers fit one).
    void putMessage(Bytes& out, MessageParts const& message)
    {
        mBody.clear();
        putLittleEndian(mBody, message.mXml.size(), 4);
        size_t const lengthAt = mBody.size();
        putLittleEndian(mBody, message.mXml.size(), 4);
        mBody.push_back(0);
        if (message.mXml.size() > cCompressedAbove) {
            // A message of one slice deflates into far less than a slice's room.
            mDeflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.mXml.data()));
            mDeflate.avail_in = uInt(message.mXml.size());
            mDeflate.next_out = mDeflated.data();
            mDeflate.avail_out = uInt(mDeflated.size());
            if (deflate(&mDeflate, Z_SYNC_FLUSH) != Z_OK || mDeflate.avail_in != 0 || mDeflate.avail_out == 0)
                std::abort();
            size_t const carried = mDeflated.size() - mDeflate.avail_out;
            mBody.insert(mBody.end(), mDeflated.data(), mDeflated.data() + carried);
            for (unsigned i = 0; i < 4; ++i)
                mBody[lengthAt + i] = static_cast<unsigned char>(carried >> (8 * i));
        } else {
            mBody.insert(mBody.end(), message.mXml.begin(), message.mXml.end());
        }
        mBody.insert(mBody.end(), message.mBinary.begin(), message.mBinary.end());
        if (mBody.size() > cSlice)
            std::abort();
        putHeader(out, cFinalSlice, mBody.size(), mNextId++);
        out.insert(out.end(), mBody.begin(), mBody.end());
    }

    // Takes whole packages from the front of `received`: each message is inflated and counted,
    // acknowledged into `out` first; acknowledgements are read. Returns the messages taken.
    size_t take(Bytes& received, Bytes& out)
    {
        size_t messages = 0;
        size_t at = 0;
        while (received.size() - at >= cHeader) {
            unsigned char const* package = received.data() + at;
            size_t const length = size_t(package[2]) << 8 | package[3];
            if (package[0] != 1 || received.size() - at < cHeader + length)
                break;
            uint16_t const id = uint16_t(package[4] << 8 | package[5]);
            unsigned char const* payload = package + cHeader;
            if (package[1] == cFinalSlice) {
                acknowledge(out, id);
                readMessage(payload, length);
                ++messages;
            } else if (package[1] == cAcknowledge && length == cAcknowledgePayload) {
                // Taken apart as flow control takes it; an acknowledgement uses no package id here.
                mAcknowledged = uint16_t(littleEndian(payload, 2));
                mPeerClock = int64_t(littleEndian(payload + 2, 8)) * 1000 + int64_t(littleEndian(payload + 10, 2));
            } else {
                std::abort();
            }
            at += cHeader + length;
        }
        received.erase(received.begin(), received.begin() + std::ptrdiff_t(at));
        return messages;
    }

private:
    void acknowledge(Bytes& out, uint16_t id)
    {
        auto const now
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
        putHeader(out, cAcknowledge, cAcknowledgePayload, mNextId++);
        putLittleEndian(out, id, 2);
        putLittleEndian(out, uint64_t(now / 1000), 8);
        putLittleEndian(out, uint64_t(now % 1000), 2);
    }
    void readMessage(unsigned char const* body, size_t length)
    {
        size_t const uncompressed = littleEndian(body, 4);
        size_t const carried = littleEndian(body + 4, 4);
        if (9 + carried > length)
            std::abort();
        mXml.resize(uncompressed);
        if (uncompressed > cCompressedAbove) {
            mInflate.next_in = const_cast<Bytef*>(body + 9);
            mInflate.avail_in = uInt(carried);
            mInflate.next_out = reinterpret_cast<Bytef*>(mXml.data());
            mInflate.avail_out = uInt(uncompressed);
            if (inflate(&mInflate, Z_SYNC_FLUSH) != Z_OK || mInflate.avail_out != 0 || mInflate.avail_in != 0)
                std::abort();
        } else {
            std::copy(body + 9, body + 9 + carried, mXml.begin());
        }
        mBinary.assign(body + 9 + carried, body + length);
    }

    z_stream mDeflate {};
    z_stream mInflate {};
    uint16_t mNextId = 0;
    Bytes mBody;
    std::array<unsigned char, 2 * cSlice> mDeflated {};
    std::string mXml;
    Bytes mBinary;
    uint16_t mAcknowledged = 0;
    int64_t mPeerClock = 0;
};

} // namespace packages

void pingPongAsioCompressed(benchmark::State& state, uint64_t chain)
{
    MessageParts const& call = callAndAnswer().first;
    MessageParts const& answer = callAndAnswer().second;
    auto [a, b] = socketPair();
    Chains chains;
    std::atomic<uint64_t> chainLeft { 0 };
    packages::Side answering;
    packages::Side calling;
    AsioPeer answerer(b, [&answering, &answer](Bytes& received, Bytes& output) {
        for (size_t calls = answering.take(received, output); calls > 0; --calls)
            answering.putMessage(output, answer);
    });
    AsioPeer caller(a, [&calling, &chains, &chainLeft, &call](Bytes& received, Bytes& output) {
        for (size_t answers = calling.take(received, output); answers > 0; --answers) {
            if (chainLeft.load(std::memory_order_relaxed) > 0) {
                chainLeft.fetch_sub(1, std::memory_order_relaxed);
                calling.putMessage(output, call);
            } else {
                chains.finished();
            }
        }
    });
    runChains(state, caller, chainLeft, chains, chain,
        [&calling, &call](Bytes& output) { calling.putMessage(output, call); });
    state.counters["call_xml_bytes"] = double(call.mXml.size());
    state.counters["answer_xml_bytes"] = double(answer.mXml.size());
}

void RawPingPongAsioCompressed(benchmark::State& state)
{
    pingPongAsioCompressed(state, cChain);
}
BENCHMARK(RawPingPongAsioCompressed)->UseRealTime();

void RawPingPongAsioCompressedHandedOver(benchmark::State& state)
{
    pingPongAsioCompressed(state, cHandedOver);
}
BENCHMARK(RawPingPongAsioCompressedHandedOver)->UseRealTime();

// Messages written one after the other by the benchmark's thread, each made by `put`, received by
// an Asio peer whose `take` counts the messages it took whole.
void oneWayIntoAsio(benchmark::State& state, std::function<void(Bytes&)> const& put,
    std::function<size_t(Bytes& received, Bytes& output)> const& take, std::function<void(int)> const& readBack)
{
    uint64_t const batch = 1000;
    auto [a, b] = socketPair();
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t got = 0;
    std::optional<AsioPeer> receiver;
    receiver.emplace(b, [&](Bytes& received, Bytes& output) {
        if (size_t const taken = take(received, output)) {
            {
                std::lock_guard lock(mutex);
                got += taken;
            }
            changed.notify_all();
        }
    });
    std::thread reader([&readBack, a = a] { readBack(a); });
    Bytes out;
    uint64_t sent = 0;
    bool failed = false;
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch && !failed; ++i) {
            out.clear();
            put(out);
            failed = !exactly(a, reinterpret_cast<char*>(out.data()), out.size(), true);
        }
        sent += batch;
        std::unique_lock lock(mutex);
        if (failed || !changed.wait_for(lock, std::chrono::seconds(10), [&] { return got >= sent; })) {
            state.SkipWithError("the receiving peer's socket failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(sent));
    receiver.reset();
    reader.join();
    ::close(a);
}

void RawOneWayFramesAsio(benchmark::State& state)
{
    size_t const frame = frameSize(callAndAnswer().first);
    oneWayIntoAsio(
        state, [frame](Bytes& out) { out.insert(out.end(), frame, 'x'); },
        [frame](Bytes& received, Bytes&) {
            size_t const frames = received.size() / frame;
            received.erase(received.begin(), received.begin() + std::ptrdiff_t(frames * frame));
            return frames;
        },
        [](int socket) {
            char end = 0;
            exactly(socket, &end, 1, false);
        });
}
BENCHMARK(RawOneWayFramesAsio)->UseRealTime();

void RawOneWayPackagesCompressed(benchmark::State& state)
{
    MessageParts const& call = callAndAnswer().first;
    packages::Side sending;
    packages::Side receiving;
    oneWayIntoAsio(
        state, [&](Bytes& out) { sending.putMessage(out, call); },
        [&](Bytes& received, Bytes& output) { return receiving.take(received, output); },
        [](int socket) {
            // The acknowledgements: read and their fields taken apart, as the sending side must.
            packages::Side acknowledgements;
            std::array<unsigned char, 16384> buffer {};
            Bytes received;
            Bytes none;
            for (;;) {
                ssize_t const n = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                received.insert(received.end(), buffer.data(), buffer.data() + n);
                acknowledgements.take(received, none);
            }
        });
}
BENCHMARK(RawOneWayPackagesCompressed)->UseRealTime();

// One home's changes delivered to `count` replicas with only what the compressed framing demands
// per delivery: each channel's package deflated with that channel's own stream, inflated by the
// replica's own stream, acknowledged, and the acknowledgement read back; all in memory, on one
// thread. Counted as ReplicatedFanOutOverStack counts: 100 changes per iteration, CPU per delivery.
void FanOutPackagesCompressed(benchmark::State& state)
{
    std::vector<MessageParts> const& changes = recordedChanges();
    size_t const count = size_t(state.range(0));
    std::vector<std::unique_ptr<packages::Side>> homes;
    std::vector<std::unique_ptr<packages::Side>> replicas;
    for (size_t i = 0; i < count; ++i) {
        homes.push_back(std::make_unique<packages::Side>());
        replicas.push_back(std::make_unique<packages::Side>());
    }
    uint64_t const batch = 100;
    uint64_t sent = 0;
    uint64_t delivered = 0;
    Bytes package;
    Bytes acknowledgement;
    Bytes none;
    double const cpuBefore = processCpuSeconds();
    uint64_t const faultsBefore = processMinorFaults();
    for (auto _ : state) {
        for (uint64_t i = 0; i < batch; ++i) {
            MessageParts const& change = changes[sent++ % changes.size()];
            for (size_t channel = 0; channel < count; ++channel) {
                homes[channel]->putMessage(package, change);
                delivered += replicas[channel]->take(package, acknowledgement);
                homes[channel]->take(acknowledgement, none);
            }
        }
    }
    double const deliveries = double(sent) * double(count);
    if (double(delivered) != deliveries || !package.empty() || !acknowledgement.empty())
        state.SkipWithError("a package was not taken whole");
    state.SetItemsProcessed(int64_t(deliveries));
    state.counters["per_delivery"]
        = benchmark::Counter(deliveries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu_us_per_delivery"] = (processCpuSeconds() - cpuBefore) * 1e6 / deliveries;
    state.counters["faults_per_delivery"] = double(processMinorFaults() - faultsBefore) / deliveries;
    state.counters["change_xml_bytes"] = double(changes.front().mXml.size());
}
BENCHMARK(FanOutPackagesCompressed)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

} // namespace
