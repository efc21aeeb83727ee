// Runs the handshakes on whatever bytes a peer answers: the session-token check on both sides and
// the SOCKS5 client with and without a login, over an in-memory bottom layer, the bytes arriving in
// two readable events. Oracles: a handshake never takes more bytes than arrived, and ends in a state
// a handshake may be in.
#include "hx_test/MemoryTransportLayer.h"

#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void run(SmartPtr<sl::HandshakeLayerBase> const& layer, bool accepting, std::string const& input, size_t split)
{
    SmartPtr<hx::test::MemoryTransportLayer> bottom(new hx::test::MemoryTransportLayer());
    layer->append(bottom);
    if (accepting)
        layer->accept(nullptr, nullptr);
    else
        layer->connect(nullptr, nullptr);
    bottom->pump();
    uint64_t given = 0;
    for (std::string const& piece : { input.substr(0, split), input.substr(split) }) {
        bottom->mIncoming.push_back(piece.data(), static_cast<uint32_t>(piece.size()));
        given += piece.size();
        layer->onReadable();
        bottom->pump();
        if (bottom->mIncoming.size() > given)
            std::abort();
    }
    sl::State state = layer->state();
    if (state != sl::CLOSED && state != sl::CONNECTED && state != sl::ACCEPTING && state != sl::CONNECTING)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const input(reinterpret_cast<char const*>(data) + 1, size - 1);
    size_t split = data[0] % (input.size() + 1);
    run(sl::SessionTokenCheckLayer::create("token"), true, input, split);
    run(sl::SessionTokenCheckLayer::create("token"), false, input, split);
    run(sl::Socks5ClientLayer::create({ "10.0.0.1", 5000 }, "", ""), false, input, split);
    run(sl::Socks5ClientLayer::create({ "10.0.0.1", 5000 }, "user", "pw"), false, input, split);
    run(sl::Socks5ClientLayer::create({ "example.org", 5000 }, "", ""), false, input, split);
    return 0;
}
