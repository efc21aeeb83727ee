// sl::NameResolution: the object "NameResolution" of every RPC server. It names the server (its
// network address: the server name followed by "/"), makes the fresh object names of the process,
// and tells the sender of a command that could not be delivered (no object, no type, or the
// method failed) with the remote method "OnMissingDestinationResponse" on the channel the command
// came from. Created and registered by its RPC server; no working thread of its own: its methods
// run on the thread that dispatches the command. The name generator has its own lock; the root
// path is read and changed under the object lock.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "presentation/IExternizableDecl.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sl {

class NameResolution : public IExternizable {
    SL_REMOTE_REFLECTION(NameResolution, IExternizable)

public:
    static std::string const cObjectName;
    static std::string const cDefaultName;

    NameResolution();
    NameResolution(bool isRoot, std::string const& name, bool isLeafNode);
    ~NameResolution() override;

    std::string const& getNetworkAddress() const { return mNetworkAddress; }
    bool isRoot() const { return mIsRoot; }

    // The names from this server to its nearest root, each ending in "/"; "" while none is known.
    std::string getRootRpcServerNetworkAddress() const;
    // Takes a new path toward the nearest root; raises mUpdateRootServerEvent once when it changes.
    void setDefaultRootPath(std::string const& rootPath);

    // The computer's host name with every byte outside [0-9A-Za-z] turned into '_', then "_" and
    // the process id in hexadecimal; made once.
    static std::string const& getHostName();
    static std::string createHostName(std::string const& host, unsigned long pid);
    // prefix, process id and a per-prefix counter: "s1f4_0", "s1f4_1", ...
    static std::string getNewObjName(char const* prefix);

    // Missing destinations (NameResolutionMissing.cpp). Failures of the inbound dispatch, answered
    // with "OnMissingDestinationResponse" to the channel the command came from: a missing object
    // only for a "...Request" (sl_UnknownObject), a missing static type or method always
    // (sl_UnknownType), a failed invocation always (its error).
    void HandleMissingObject(std::string const& objectPath, std::string const& methodName);
    void HandleMissingType(std::string const& path, std::string const& methodName);
    void HandleMethodInvokeError(std::string const& objectPath, std::string const& methodName, hx::ErrorID error);
    // The answer to a call of ours that found no object there (sl_UnknownObject): the calling
    // object gives up the subscription the call belonged to, on its working thread. A home drops
    // the answering channel as a subscriber (the call went to subscribers or a reply channel) only
    // when that channel is one of its subscribers or its reply channel; a root replica ends its
    // subscription (the call went to its home) only when the answer came from its home channel.
    // Other known codes change nothing; unknown ones are logged.
    void OnMissingDestinationResponse(
        std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error);

    // Neighbour timing: how far a peer's clock is from ours and how long a request takes to come
    // back, measured per channel (NameResolutionTiming.cpp).
    // Sends "timingRequest" with the current time stamp; the channel's measurement starts at 0.
    void requestTiming(int channel);
    // At the peer: the list with its own time stamp added goes back as "onTimingResponse".
    void timingRequest(std::vector<std::string> const& times);
    // Records offset and ping of the answering channel; a list of fewer than two time stamps,
    // or an answer on a channel not being measured, changes nothing.
    void onTimingResponse(std::vector<std::string> const& times);
    static int64_t msFromISO8601(std::string const& text);
    // This server's clock minus the peer's, in ms; 0 for a channel not measured.
    int getNeighborTimeOffsetMs(int channel) const;
    int getNeighborPingMs(int channel) const;
    // A channel that goes takes its measurement with it.
    void onRemovedSinkConnector(int channel) override;

    // Raised with this object whenever the default root path changes.
    hx::delegate::signal1<NameResolution const*> mUpdateRootServerEvent;

private:
    void answer(
        std::string const& objectPath, std::string const& typePath, std::string const& methodName, hx::ErrorID error);

    std::string mBaseName;
    std::string mNetworkAddress;
    bool mIsRoot = false;
    bool mIsLeafNode = false;
    std::string mDefaultRootPath;

    struct NeighbourTiming {
        int32_t mTimeOffsetMs = 0;
        int32_t mPingMs = 0;
    };
    // Channels a measurement was started on, under the object lock.
    std::map<int, NeighbourTiming> mNeighbourTimings;
};

} // namespace sl
