// Fuzz target of the endpoint's receive path: whatever bytes the peer sends on a connected channel
// (replies, calls, errors, garbage), no call is lost or answered twice. Each input opens a channel
// over a layer that plays the peer, sends three one-shot calls and one subscription, hands the
// bytes in as received, then takes the network away: by then every one-shot call has had exactly
// one outcome and the subscription exactly one failure, last, and nothing is left pending. The
// channel's closure is awaited before the endpoint ends, so nothing of an input outlives it.
#include "hx_test/FuzzWorker.h"

#include "rpc/RpcEndpointOverTransportLayer.h"
#include "transport/Channels/TransportLayer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace service::middleware;

namespace {

// The bottom of the channel: hands out what the test feeds and takes whatever is written.
class PeerLayer : public sl::TransportLayer {
public:
    void connect(sl::SuccessCallback const& success, sl::FailureCallback const&) override { post2worker(success); }
    void close(hx::ErrorID reason) override
    {
        if (!mOpen)
            return;
        mOpen = false;
        SmartPtr<PeerLayer> self(this);
        post2worker([self, reason] {
            self->TransportLayer::onClose(reason);
            self->mCloseReported = true;
        });
    }
    hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override
    {
        out->write(mPending);
        mPending.clear();
        return hx::NoError;
    }
    void write(hx::mem::MemoryAtomList const&, sl::FailureCallback const& written) override
    {
        if (written)
            post2worker([written] { written(hx::NoError); });
    }
    sl::State state() const override { return mOpen ? sl::CONNECTED : sl::CLOSED; }
    bool closeReported() const { return mCloseReported; }
    void feed(std::string const& bytes)
    {
        mPending += bytes;
        TransportLayer::onReadable();
    }

private:
    std::string mPending;
    bool mOpen = true;
    bool mCloseReported = false;
};

class PeerFactory : public JSON_ChannelFactory {
public:
    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override
    {
        SmartPtr<sl::JSON2TransportLayerAdapter> adapter(sl::JSON2TransportLayerAdapter::create());
        mPeer = new PeerLayer();
        adapter->append(mPeer.get());
        adapter->connect([adapter, onConnected] { onConnected(adapter); }, onFailed);
    }
    uint32_t connectAttempts() const override { return 1; }
    SmartPtr<PeerLayer> mPeer;
};

class Link : public NetworkLink {
public:
    bool isConnected() const override { return mConnected; }
    sl::Url localSocks5_IP() const override { return {}; }
    bool mConnected = false;
};

struct Counts {
    int results = 0;
    int failures = 0;
    bool resultAfterFailure = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::test::Worker& thread = hx::test::fuzzWorker("rpc receive");
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    SmartPtr<Link> link;
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
    PeerFactory* factory = nullptr;
    Counts counts[4];
    hx::test::runOn(thread, [&] {
        link = new Link();
        std::unique_ptr<JSON_ChannelFactory> owned(factory = new PeerFactory());
        endpoint = new RpcEndpointOverTransportLayer(link, owned, 60000);
        link->mConnected = true;
        link->notifyChange();
    });
    bool connected = false;
    for (int i = 0; i < 1000 && !connected; ++i)
        hx::test::runOn(thread, [&] { connected = endpoint->isConnected(); });
    hx::test::fuzzRequire(connected);
    hx::test::runOn(thread, [&] {
        for (int i = 0; i < 4; ++i) {
            Counts* count = &counts[i];
            OnResult onResult = [count](std::string const&) {
                count->resultAfterFailure |= count->failures > 0;
                ++count->results;
            };
            OnFailure onFailure = [count](hx::ErrorID) { ++count->failures; };
            if (i == 2)
                endpoint->res(Addr("server", "kvs::subscribe"), "[\"k\"]", onResult, onFailure);
            else
                endpoint->rpc(Addr("server", "x::y"), "[]", onResult, onFailure);
        }
        factory->mPeer->feed(bytes);
    });
    hx::test::runOn(thread, [&] {
        link->mConnected = false;
        link->notifyChange();
    });
    // Once the closure has reported, the endpoint's end releases everything of this input at once:
    // memory that outlived the input would have every input checked for leaks.
    bool closed = false;
    for (int i = 0; i < 1000 && !closed; ++i)
        hx::test::runOn(thread, [&] { closed = factory->mPeer->closeReported(); });
    hx::test::fuzzRequire(closed);
    hx::test::runOn(thread, [&] {
        hx::test::fuzzRequire(endpoint->pendingCalls() == 0);
        for (int i = 0; i < 4; ++i) {
            if (i == 2)
                hx::test::fuzzRequire(counts[i].failures == 1 && !counts[i].resultAfterFailure);
            else
                hx::test::fuzzRequire(counts[i].results + counts[i].failures == 1);
        }
        endpoint = nullptr;
    });
    hx::test::runOn(thread, [&] { link = nullptr; });
    return 0;
}
