// service::PortRedirectionService: makes a service listening on a loopback port of this computer
// reachable from the server side of the gateway tunnel. A requester hands in the local URL of its
// service and gets back the server URL under which the forwarded port is reached at the server.
// Requesters watch the change notification and ask for their forwarding while isWorking() is true.
//
// Lives in the service repository under "PortRedirectionService"; bound to the thread that made
// it. Every operation runs there; answers are posted there, never given inside the call.
#pragma once

#include "ErrorID.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <functional>

namespace service {

class PortRedirectionService : public Service {
public:
    static constexpr char const* cServiceName = "PortRedirectionService";

    using OnForwarded = std::function<void(sl::Url const&)>;
    using OnFailure = std::function<void(hx::ErrorID)>;

    ~PortRedirectionService() override;

    // Passed on to the network-connection service unchanged.
    virtual void addLocalPortForwarding(sl::Url const& url, OnForwarded const& onSuccess, OnFailure const& onFailure)
        = 0;
    // onSuccess(server URL) once, or onFailure(error); after a success onFailure may still come once,
    // when the forwarding is lost or the service shuts down. Empty callbacks are skipped.
    virtual void addRemotePortForwarding(
        sl::Url const& localUrl, OnForwarded const& onSuccess, OnFailure const& onFailure)
        = 0;
    // Both services connected and the server's address known.
    virtual bool isWorking() const = 0;
};

} // namespace service
