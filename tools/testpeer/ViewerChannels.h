// testpeer::ViewerChannels: object channels of viewers beside the peer's one channel. It listens at
// a local address, uncompressed and without a token as a direct local connection is, and joins
// every channel it accepts to one UrpHub of the peer's RPC server, so that any number of viewers
// reach what the peer serves (a desktop of desktop-serve) as "urp://<host>:<port>/<path>". A
// viewer's channel that closes leaves the hub; the peer goes on. The destructor closes the rest
// through the hub and releases the factory on its owner thread.
//
// listen and the destructor: main thread. join: transport thread.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "hx_test/Workers.h"
#include "presentation/RPC_Server.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace testpeer {

class ViewerChannels {
public:
    explicit ViewerChannels(sl::RPC_Server& server);
    ViewerChannels(ViewerChannels const&) = delete;
    ViewerChannels& operator=(ViewerChannels const&) = delete;
    ~ViewerChannels();

    // The port listened at on `host` (a free one), or the error that stopped it; once only
    // (sl_WrongState after).
    std::pair<hx::ErrorID, int> listen(std::string const& host);

private:
    using Factory = sl::SourceSinkChannelFactory;
    void join(Factory::Channel const& channel);

    sl::RPC_Server& mServer;
    hx::test::Worker mOwner;
    SmartPtr<Factory> mFactory;
    // Transport thread only.
    std::unique_ptr<sl::UrpHub> mHub;
    std::mutex mMutex;
    bool mListening = false;
};

} // namespace testpeer
