// sl::AddressLabel: the destination of one remote call, as far as a message being written reads
// it: the target's object path, the method name, the static-call flag, the address modifier and
// the called method's transport properties, and which channels a connector hands the message to
// (a single destination, an excluded channel, a filter on the connectors' behaviour bits). Channel
// resolution belongs to the RPC server. A label is used by one thread at a time.
#pragma once

#include "delegate/SmartPtr.h"
#include "presentation/TransportProperties.h"

#include <cstdint>
#include <string>

namespace sl {

// Kind bits of a source-sink connector (1 RPC server, 4 network channel, 8 recording stream). As a
// filter, a connector passes when it has no bit outside the filter.
using ConnectorBehaviour = uint32_t;
constexpr ConnectorBehaviour cAllConnectors = 0xFFFFFFFFu;

class AddressLabel {
public:
    AddressLabel() = default;
    // One channel; -1 names every channel.
    explicit AddressLabel(int32_t destination)
        : mDestination(destination)
    {
    }
    AddressLabel(std::string path, std::string method, bool staticCall)
        : mPath(std::move(path))
        , mMethod(std::move(method))
        , mStaticCall(staticCall)
    {
    }

    void filterChannels(ConnectorBehaviour filter) { mConnectorFilter = filter; }
    // Whether a connector hands the message to this channel (it applies mConnectorFilter too).
    bool IsDestination(int32_t channel) const
    {
        if (mDestination == -1) {
            return true;
        }
        return channel != mExcludedChannel && channel == mDestination;
    }

    int32_t mModifier = 8;
    SmartPtr<TransportProperties> mTransportProperties;
    std::string mPath;
    std::string mMethod;
    bool mStaticCall = false;
    int32_t mDestination = -2;
    int32_t mExcludedChannel = -2;
    ConnectorBehaviour mConnectorFilter = cAllConnectors;
};

} // namespace sl
