// The client services that make the concrete remote-access endpoints, each registered under its
// interface's name: "UrpClientService" (object protocol), "VncClientService" (VNC viewer) and
// "RdpClientService" (RDP, which the facade never asks for). An endpoint is made with the service's
// repository and bound to the calling thread, the service's own; the service keeps it only weakly.
#pragma once

#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "service/Service.h"

#include <memory>

namespace service {

class UrpClientService : public Service {
public:
    static constexpr char const* cServiceName = "UrpClientService";
    virtual std::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

class VncClientService : public Service {
public:
    static constexpr char const* cServiceName = "VncClientService";
    virtual std::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

class RdpClientService : public Service {
public:
    static constexpr char const* cServiceName = "RdpClientService";
    virtual std::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

} // namespace service
