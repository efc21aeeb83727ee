// sl::UrpHub: lets one RPC server serve any number of network channels at once. Each channel
// handed to add is joined with the server (each one's messages reach the other), kept alive by
// the hub while joined, and parted and dropped when it reports that its connection closed
// (mClosedSignal) or when the hub exits, which closes every channel with hx_Quit first.
// Bound to the thread that creates it (the endpoint's thread); the map has no lock. The creator
// keeps the RPC server alive until after exit. It never waits for the joining to finish: that runs
// on the work threads of the server and of each channel.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <map>

namespace sl {

class RPC_Server;
class SourceSinkConnector;

class UrpHub : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    explicit UrpHub(RPC_Server& server);
    UrpHub(UrpHub const&) = delete;
    UrpHub& operator=(UrpHub const&) = delete;
    virtual ~UrpHub();

    void init(RPC_Server& server);
    void init(SourceSinkConnector& connector);
    void add(SmartPtr<SourceSinkConnector> const& channel);
    // Also the slot of every joined channel's mClosedSignal.
    void remove(SourceSinkConnector* channel);
    void closeAndRemoveAll(hx::ErrorID error);
    void exit();

    size_t size() const { return mChannels.size(); }

private:
    RPC_Server* mRpcServer = nullptr;
    SourceSinkConnector* mHubConnector = nullptr;
    std::map<SourceSinkConnector*, SmartPtr<SourceSinkConnector>> mChannels;
};

} // namespace sl
