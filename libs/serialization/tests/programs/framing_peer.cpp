// The far side of the framing exchange test: connects to a port on 127.0.0.1 with the stack the
// test names ("compressed": version 1 with level-7 compression; "plain": version 0 without), sends
// its sequence of messages, checks the test's, then sends "<done/>" and waits until the test closes
// the channel (a side that closed first could drop what it still had to send).
// Prints what it found; exits 0 when everything arrived as sent, 1 otherwise, 2 on bad arguments.
// Usage: framing_peer PORT compressed|plain COUNT SEND_SEED RECEIVE_SEED
#include "FramingExchange.h"

#include "hx_test/Workers.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    unsigned const port = static_cast<unsigned>(std::stoul(argv[1]));
    bool const compressed = std::string(argv[2]) == "compressed";
    auto const count = static_cast<uint32_t>(std::stoul(argv[3]));
    uint64_t const sendSeed = std::stoull(argv[4]);
    uint64_t const receiveSeed = std::stoull(argv[5]);

    SmartPtr<hx::test::Worker> owner(new hx::test::Worker("framing peer"));
    SmartPtr<sl::SourceSinkChannelFactory> factory;
    SmartPtr<hx::test::ExchangeVerifier> verifier(new hx::test::ExchangeVerifier(receiveSeed, count));
    std::mutex mutex;
    sl::SourceSinkChannelFactory::Channel channel;
    std::atomic<int> failed { 0 };
    hx::test::runOn(*owner, [&] {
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
    hx::test::runOn(*owner, [&] { factory = nullptr; });
    return ok ? 0 : 1;
}
