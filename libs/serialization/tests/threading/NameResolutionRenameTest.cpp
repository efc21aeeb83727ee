// The name resolution takes a new network address (a peer refused the old one) on one thread while
// another thread handles a peer's answer about a missing destination, which reads that address.
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Makes `channel` the channel of the message being handled on this thread, for a scope.
class RenameTestChannel {
public:
    explicit RenameTestChannel(int channel)
    {
        sl::SerializationContext::GetSerializationContext()->mChannels.push_back(channel);
    }
    RenameTestChannel(RenameTestChannel const&) = delete;
    RenameTestChannel& operator=(RenameTestChannel const&) = delete;
    ~RenameTestChannel() { sl::SerializationContext::GetSerializationContext()->mChannels.pop_back(); }
};

} // namespace

TEST(NameResolutionRename, AMissingDestinationIsReadWhileAPeerRefusesOurName)
{
    sl::RPC_Server::Holder server("renamed", false, false);
    SmartPtr<sl::NameResolution> names = server->getNameResolution();
    // Relaxed: the two threads must not order each other's work through these, only take turns,
    // so that every rename follows an answer that read the address.
    std::atomic<unsigned> answers { 0 };
    std::atomic<bool> renamed { false };

    std::thread refuser([&] {
        RenameTestChannel channel(1);
        for (unsigned i = 0; i < sl::NameResolution::cMaxRenames; ++i) {
            unsigned const seen = answers.load(std::memory_order_relaxed);
            while (answers.load(std::memory_order_relaxed) == seen)
                std::this_thread::yield();
            names->OnRegistrationResponse(names->getNetworkAddress(), hx::sl_RpcServerNameAlreadyInUse);
        }
        renamed.store(true, std::memory_order_relaxed);
    });
    std::thread answerer([&] {
        RenameTestChannel channel(2);
        do {
            names->OnMissingDestinationResponse("renamed/ghost", std::string(), "PokeRequest", hx::sl_UnknownObject);
            answers.fetch_add(1, std::memory_order_relaxed);
        } while (!renamed.load(std::memory_order_relaxed));
    });
    refuser.join();
    answerer.join();

    EXPECT_EQ(names->getNetworkAddress().rfind("renamed_", 0), 0u) << names->getNetworkAddress();
    EXPECT_GT(answers.load(), sl::NameResolution::cMaxRenames);
}
