// testpeer::PeerModel: the peer's own domain model, built as the client builds its own (DM_Builder:
// the service registry and a connected facade with every domain-object type) on a thread of its
// own, its RPC service on an endpoint that reaches the server's JSON-RPC port through a SOCKS5
// forward of the gateway. With it the peer owns domain objects and calls other processes' objects
// as the supporter's program does, by its own home at the server.
//
// start, stop and run: main thread; run hands its body to the model's thread and waits for it. The
// facade, the services and the kept objects: the model's thread only.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "hx_test/Workers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace service {
class ServiceRepository;
class RpcService;
namespace middleware {
class RpcEndpoint;
}
} // namespace service

namespace application::dm {
class DM_Builder;
class DomainObject;
class Supporter;
} // namespace application::dm

namespace application::service {
class DO_Repository;
}

namespace hx::test {
class FakeNetworkLink;
}

namespace testpeer {

// The key under which supporter-publish keeps its supporter among the kept objects.
inline constexpr char cPublishedSupporterKey[] = "session supporter";

class PeerModel;
// The supporter supporter-publish kept; null when none was published. Model thread only.
SmartPtr<application::dm::Supporter> publishedSupporter(PeerModel& model);

class PeerModel {
public:
    PeerModel();
    PeerModel(PeerModel const&) = delete;
    PeerModel& operator=(PeerModel const&) = delete;
    ~PeerModel();

    // Builds the model and waits (cHandlerBound) until its RPC service is connected and bears a
    // home: that home, or the error that stopped it (sl_WrongState when it runs already). The
    // server's port `rpcAddress` ("host:port") is reached through the SOCKS5 port `socksPort` at
    // 127.0.0.1.
    std::pair<hx::ErrorID, std::string> start(uint16_t socksPort, std::string const& rpcAddress);
    // The kept objects go first, then the facade and the registry; nothing when not started.
    void stop();
    bool started() const { return bool(mBuilder); }
    void run(std::function<void()> const& body);

    application::service::DO_Repository& facade() const;
    ::service::ServiceRepository& services() const;
    SmartPtr<::service::RpcService> rpc() const;
    // The objects the commands hold, by the names they gave them.
    std::map<std::string, SmartPtr<application::dm::DomainObject>>& objects() { return mObjects; }

private:
    hx::test::Worker mThread { "peer model" };
    std::unique_ptr<application::dm::DM_Builder> mBuilder;
    // The gateway's SOCKS5 forward that the test keeps open: up from the start on.
    SmartPtr<hx::test::FakeNetworkLink> mForward;
    SmartPtr<::service::middleware::RpcEndpoint> mEndpoint;
    std::map<std::string, SmartPtr<application::dm::DomainObject>> mObjects;
};

} // namespace testpeer
