// sl::AddressLabel: the destination of one remote call, as far as a message being written reads
// it: the target's object path, the method name, the static-call flag, the address modifier and
// the called method's transport properties. Channel resolution belongs to the RPC server.
// A label is used by one thread at a time.
#pragma once

#include "delegate/SmartPtr.h"
#include "presentation/TransportProperties.h"

#include <cstdint>
#include <string>

namespace sl {

class AddressLabel {
public:
    AddressLabel() = default;
    AddressLabel(std::string path, std::string method, bool staticCall)
        : mPath(std::move(path))
        , mMethod(std::move(method))
        , mStaticCall(staticCall)
    {
    }

    int32_t mModifier = 8;
    SmartPtr<TransportProperties> mTransportProperties;
    std::string mPath;
    std::string mMethod;
    bool mStaticCall = false;
};

} // namespace sl
