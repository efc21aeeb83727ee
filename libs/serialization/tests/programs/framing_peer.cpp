// The far side of the framing exchange test: connects to a port on 127.0.0.1 with the stack the
// test names ("compressed": version 1 with level-7 compression; "plain": version 0 without), sends
// its sequence of messages, checks the test's, then sends "<done/>" and waits until the test closes
// the channel (a side that closed first could drop what it still had to send).
// Prints what it found; exits 0 when everything arrived as sent, 1 otherwise, 2 on bad arguments.
// Usage: framing_peer PORT compressed|plain COUNT SEND_SEED RECEIVE_SEED
#include "FramingExchange.h"

#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

// Runs `body` on the thread object and waits until it has run.
void runOn(hx::threading::ThreadObj& thread, std::function<void()> body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    thread.post(new hx::delegate::FunctorBox<std::function<void()>>([body, done] {
        body();
        done->set_value();
    }));
    ran.wait();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    unsigned const port = static_cast<unsigned>(std::stoul(argv[1]));
    bool const compressed = std::string(argv[2]) == "compressed";
    auto const count = static_cast<uint32_t>(std::stoul(argv[3]));
    uint64_t const sendSeed = std::stoull(argv[4]);
    uint64_t const receiveSeed = std::stoull(argv[5]);

    SmartPtr<hx::threading::ThreadObj> owner(new hx::threading::ThreadObj("framing peer", false, true));
    owner->Start();
    SmartPtr<sl::SourceSinkChannelFactory> factory;
    SmartPtr<hx::test::ExchangeVerifier> verifier(new hx::test::ExchangeVerifier(receiveSeed, count));
    std::mutex mutex;
    sl::SourceSinkChannelFactory::Channel channel;
    std::atomic<int> failed { 0 };
    runOn(*owner, [&] {
        factory = new sl::SourceSinkChannelFactory();
        factory->connect(
            sl::Url::createFromServerAndPort("127.0.0.1", port),
            compressed ? sl::SourceSinkChannelFactory::createTcpIpStack
                       : sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
            [&](sl::SourceSinkChannelFactory::Channel const& opened) {
                {
                    std::lock_guard lock(mutex);
                    channel = opened;
                }
                sl::SourceSinkConnector::connect(*verifier, *opened);
                verifier->sendAll(sendSeed, count);
            },
            [&](hx::ErrorID error) { failed = error; });
    });

    auto closedByTest = [&] {
        std::lock_guard lock(mutex);
        return channel && channel->isClosed();
    };
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    bool sentDone = false;
    while (std::chrono::steady_clock::now() < deadline && failed == 0 && verifier->error().empty() && !closedByTest()) {
        if (!sentDone && verifier->received() == count) {
            verifier->sendDone();
            sentDone = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool const ok = failed == 0 && verifier->error().empty() && verifier->received() == count;
    std::printf("received %u of %u, connect error %d, %s\n", verifier->received(), count, int(failed),
        verifier->error().c_str());

    sl::SourceSinkChannelFactory::Channel held;
    {
        std::lock_guard lock(mutex);
        held = channel;
        channel = nullptr;
    }
    if (held) {
        held->close(hx::sl_DisconnectByUser);
        for (int i = 0; i < 2000 && !held->isClosed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    held = nullptr;
    verifier = nullptr;
    runOn(*owner, [&] { factory = nullptr; });
    owner->FinishThread();
    return ok ? 0 : 1;
}
