// Throughput of a framed, compressed channel (version 1, level 7, the stack the factory builds)
// between two factories over loopback TCP in this process, beside raw loopback TCP carrying the
// same bytes and beside zlib alone deflating the same XML parts at the same settings (level 7,
// window bits 14, memory level 7, a sync flush per part, one stream). Each run moves the same set
// of messages: XML of screen-update shape, 16 KiB each, with a 2 KiB binary part.
#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int cMessages = 64;
constexpr size_t cXmlBytes = 16 * 1024;
constexpr size_t cBinaryBytes = 2 * 1024;

struct Sample {
    std::string xml;
    std::string binary;
};

// Built once, on the first call, from a fixed seed, so the benchmarks move identical bytes and
// their rates can be compared.
std::vector<Sample> const& samples()
{
    static std::vector<Sample> const made = [] {
        std::mt19937 rng(7);
        std::vector<Sample> all;
        for (int m = 0; m < cMessages; ++m) {
            Sample sample;
            while (sample.xml.size() < cXmlBytes)
                sample.xml += "<tile x=\"" + std::to_string(rng() % 120) + "\" y=\"" + std::to_string(rng() % 80)
                    + "\" crc=\"" + std::to_string(rng()) + "\"/>";
            // The loop overshoots by part of a tile. Trimming to exactly 16 KiB may cut the last
            // element short, but keeps sampleBytes exact.
            sample.xml.resize(cXmlBytes);
            // Random bytes leave a compressor almost nothing to gain, unlike the repetitive XML.
            for (size_t i = 0; i < cBinaryBytes; ++i)
                sample.binary += static_cast<char>(rng() & 0xFF);
            all.push_back(std::move(sample));
        }
        return all;
    }();
    return made;
}

// Payload of one iteration before framing or compression: 64 * (16384 + 2048) = 1179648 bytes.
int64_t sampleBytes()
{
    return int64_t(cMessages) * int64_t(cXmlBytes + cBinaryBytes);
}

// Runs body on the given thread and blocks until it has finished, which is why bodies may capture
// the caller's locals by reference. Calling it from that same thread would wait forever.
void runOn(hx::threading::ThreadObj& thread, std::function<void()> body)
{
    // Shared because std::function needs a copyable callable and a promise can only be moved. The
    // functor's copy also keeps the promise alive while set_value finishes, even if the waiter has
    // already returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    thread.post(new hx::delegate::FunctorBox<std::function<void()>>([body, done] {
        body();
        done->set_value();
    }));
    ran.wait();
}

// Sends messages into a channel, and counts those that come out of one.
class Endpoint : public sl::SourceSinkConnector {
public:
    Endpoint()
        : SourceSinkConnector({ sl::ConnectorBehaviour(1), "bench", {} })
    {
    }
    // Shuts down here, while the mutex and condition variable still exist; members are destroyed
    // only after this body.
    ~Endpoint() override { shutDownConnector(); }
    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    void onAddedConnector(int) override { }
    void onRemovedConnector(int, std::string const&) override { }
    void onWriteEvent(Message&) override
    {
        // The count is shared between the delivering thread and the one blocked in waitFor. The
        // content of a message is not looked at.
        std::lock_guard lock(mMutex);
        ++mReceived;
        mArrived.notify_all();
    }
    void waitFor(int count)
    {
        std::unique_lock lock(mMutex);
        mArrived.wait(lock, [&] { return mReceived >= count; });
        // Subtracts instead of resetting, so early arrivals count for the next wait: with 70
        // received, waiting for 64 leaves 6.
        mReceived -= count;
    }
    void sendSamples()
    {
        for (Sample const& sample : samples()) {
            Message message(new sl::SerialScatterGather());
            message->mXmlPart.write(sample.xml);
            message->write(sample.binary);
            message->mPriorityLevel = sl::PRIORITY_LEVEL_5;
            getWriteEvent()(sl::AddressLabel(-1), message, gEmptyEvent);
        }
    }

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    int mReceived = 0;
};

// The factories are created, used and released on the owner thread, while the benchmark thread
// sends and waits. Promises carry the port and both channels back to it.
void FramedCompressedChannel(benchmark::State& state)
{
    using Factory = sl::SourceSinkChannelFactory;
    SmartPtr<hx::threading::ThreadObj> owner(new hx::threading::ThreadObj("bench owner", false, true));
    owner->Start();
    SmartPtr<Factory> server;
    SmartPtr<Factory> client;
    SmartPtr<Endpoint> sender(new Endpoint());
    SmartPtr<Endpoint> receiver(new Endpoint());
    std::promise<Factory::Channel> accepted;
    std::promise<Factory::Channel> connected;
    std::promise<int> listening;
    runOn(*owner, [&] {
        server = new Factory();
        client = new Factory();
        // The port depends on the process id, which makes a clash between simultaneous runs less
        // likely: pid 12345 gives 47000 + 2345 = 49345.
        server->listen(
            sl::Url::createFromServerAndPort("127.0.0.1", 47000 + unsigned(getpid() % 5000)), Factory::createTcpIpStack,
            [&](Factory::Channel const& channel) {
                // Joined before the promise is set, so the receiver is already attached when the
                // benchmark thread gets the channel.
                sl::SourceSinkConnector::connect(*receiver, *channel);
                accepted.set_value(channel);
            },
            [&](sl::Url const& at) { listening.set_value(at.getPortAsInt()); }, nullptr);
    });
    // Waits until the server reports its address; connecting earlier could find nobody listening.
    int const port = listening.get_future().get();
    runOn(*owner, [&] {
        client->connect(
            sl::Url::createFromServerAndPort("127.0.0.1", unsigned(port)), Factory::createTcpIpStack,
            [&](Factory::Channel const& channel) {
                sl::SourceSinkConnector::connect(*sender, *channel);
                connected.set_value(channel);
            },
            [&](hx::ErrorID) { connected.set_value(nullptr); });
    });
    // Both ends must be up before the first send, since the two callbacks can come in either
    // order.
    Factory::Channel serverChannel = accepted.get_future().get();
    Factory::Channel clientChannel = connected.get_future().get();
    for (auto _ : state) {
        sender->sendSamples();
        // Waiting for the whole set puts delivery inside the timed iteration, not just the handing
        // over of messages.
        receiver->waitFor(cMessages);
    }
    state.SetBytesProcessed(state.iterations() * sampleBytes());
    // Each channel is closed and polled until it reports closed before its reference is dropped.
    // Endpoints and factories are released only afterwards.
    for (Factory::Channel* channel : { &clientChannel, &serverChannel }) {
        (*channel)->close(hx::sl_DisconnectByUser);
        while (!(*channel)->isClosed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *channel = nullptr;
    }
    sender = nullptr;
    receiver = nullptr;
    // The factories go on the thread that made them, so this has to come before that thread is
    // finished.
    runOn(*owner, [&] {
        client = nullptr;
        server = nullptr;
    });
    owner->FinishThread();
}
// Wall time is used because much of the work runs on other threads, which the benchmark thread's
// own CPU time would miss.
BENCHMARK(FramedCompressedChannel)->UseRealTime();

void RawLoopbackTcp(benchmark::State& state)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero, so the system picks a free one; getsockname reads it back for the
    // connect below.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 1);
    int writer = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection into the listen queue, so one thread can connect first
    // and accept afterwards.
    connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int reader = accept(listener, nullptr, nullptr);
    std::atomic<int64_t> received { 0 };
    std::thread drain([reader, &received] {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            ssize_t got = recv(reader, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                return;
            received += got;
        }
    });
    int64_t expected = 0;
    for (auto _ : state) {
        for (Sample const& sample : samples()) {
            for (std::string const* part : { &sample.xml, &sample.binary }) {
                size_t sent = 0;
                // send may take only part of the data, so the loop continues from the offset
                // reached.
                while (sent < part->size())
                    sent += size_t(send(writer, part->data() + sent, part->size() - sent, 0));
            }
        }
        // Both totals run on across iterations and are never reset: after three, expected is
        // 3538944.
        expected += sampleBytes();
        while (received < expected)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * sampleBytes());
    // Ends the stream so that the drain thread's recv returns 0 and the join can finish. The
    // reader socket is closed only after that, when no thread uses it.
    shutdown(writer, SHUT_RDWR);
    close(writer);
    drain.join();
    close(reader);
    close(listener);
}
BENCHMARK(RawLoopbackTcp)->UseRealTime();

void ZlibAloneSameSettings(benchmark::State& state)
{
    z_stream stream {};
    // One stream serves all parts and iterations, so later parts can refer back to earlier ones.
    // Window bits 14 reach back 16 KiB, about one XML part.
    deflateInit2(&stream, 7, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(cXmlBytes * 2);
    for (auto _ : state) {
        for (Sample const& sample : samples()) {
            // zlib's input pointer may be declared non-const, but deflate only reads through it.
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.xml.data()));
            stream.avail_in = static_cast<uInt>(sample.xml.size());
            // A completely filled output buffer means more may be pending, so deflate is called
            // again until space is left over. The output is overwritten each time, as only the
            // compression is timed.
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                deflate(&stream, Z_SYNC_FLUSH);
            } while (stream.avail_out == 0);
            benchmark::DoNotOptimize(out.data());
        }
    }
    deflateEnd(&stream);
    state.SetBytesProcessed(state.iterations() * sampleBytes());
}
BENCHMARK(ZlibAloneSameSettings)->UseRealTime();

} // namespace
