// service::middleware::ChannelFactoryRetirement: where an RPC endpoint's channel factory waits, once
// its endpoint has gone, for the channels the endpoint closed to report their end. Released, the
// factory joins its transport thread, and a closure may need the very thread the endpoint went on
// (channels made there, or the transport thread itself when the owner thread ended first): so
// neither the endpoint's end nor a channel's report may release it. One long-lived thread of the
// process keeps every such factory until its closures have all reported or its limit has passed,
// then hands it to its owner thread to release it there, or releases it itself when there is no
// owner or that thread has ended. No thread is started per factory. When the process exits, the
// factories still kept are waited for the same way and released by the exiting thread, before the
// statics go that their transport threads use.
//
// ClosingChannels counts the closures of one endpoint; its reports come on the channels' transport
// threads. Thread rule: any thread, for both.
#pragma once

#include "rpc/JSON_ChannelFactory.h"

#include "threading/Thread.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace service::middleware {

// Channels an endpoint closed whose stacks have not reported their end yet.
class ClosingChannels {
public:
    void opened();
    // The last one wakes the retirement of the endpoint's factory.
    void ended();
    bool none() const;

private:
    mutable std::mutex mLock;
    int mCount = 0; // under mLock
};

class ChannelFactoryRetirement {
public:
    // Takes the factory. Returns at once; `owner` (may be empty) gets the release once `closing`
    // counts none or `limit` has passed.
    static void retire(std::shared_ptr<ClosingChannels> closing, std::unique_ptr<JSON_ChannelFactory> factory,
        SmartPtr<hx::threading::ThreadInfo> owner, std::chrono::milliseconds limit);
    // Factories retired and not yet handed on or released; for tests.
    static size_t waiting();
};

} // namespace service::middleware
