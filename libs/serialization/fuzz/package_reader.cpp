// Feeds whatever a peer might send to the framing adapter's reader: the first byte picks the
// channel (compressing or not, version 0 or 1) and where the bytes are split into two readable
// events. Oracles: every message passed on has a bounded XML part, the channel closes at most once,
// and nothing is passed on after it closed.
#include "hx_test/ConnectorProbe.h"
#include "hx_test/MemoryTransportLayer.h"

#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using Adapter = sl::SourceSink2TransportLayerAdapter;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    bool const compress = (data[0] & 1) != 0;
    auto const version = (data[0] & 2) != 0 ? sl::framing::Version1 : sl::framing::Version0;
    std::string const input(reinterpret_cast<char const*>(data) + 1, size - 1);
    size_t const split = (data[0] >> 2) % (input.size() + 1);

    SmartPtr<Adapter> adapter(compress ? Adapter::create_wCompression(sl::ConnectorBehaviour(4), 7, version)
                                       : Adapter::create_woCompression(sl::ConnectorBehaviour(4), version));
    SmartPtr<hx::test::MemoryTransportLayer> bottom(new hx::test::MemoryTransportLayer());
    adapter->append(bottom);
    SmartPtr<hx::test::ConnectorProbe> probe(new hx::test::ConnectorProbe(sl::ConnectorBehaviour(1)));
    sl::SourceSinkConnector::connect(*probe, *adapter);
    adapter->accept(nullptr, nullptr);
    bottom->pump();

    bottom->deliver(input.substr(0, split));
    bottom->deliver(input.substr(split));
    bottom->pump();
    for (auto const& message : probe->messages())
        if (message->mXmlPart.size() > sl::framing::cMaxXmlBytes)
            std::abort();
    if (bottom->closeReasons().size() > 1)
        std::abort();
    if (bottom->state() == sl::CLOSED) {
        size_t const passedOn = probe->messages().size();
        // Straight to the adapter, past the closed bottom layer: it must read nothing more itself.
        bottom->mIncoming.push_back("\0\0\0\x09\0\0\0\0\0\0\0\0\0", 13);
        adapter->onReadable();
        if (probe->messages().size() != passedOn)
            std::abort();
    }
    probe = nullptr;
    adapter = nullptr;
    return 0;
}
