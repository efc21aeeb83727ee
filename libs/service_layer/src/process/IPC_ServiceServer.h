// service::IPC_ServiceServer: the root service's local IPC server. It listens on the Unix socket at
// serviceSocketPath() (see ServiceSocket.h), which every local user can reach, and knows each
// connection's caller by the user id the kernel gives (SO_PEERCRED), not by anything the caller
// says. Each connection gets a JSON-RPC endpoint of its own that offers exactly the calls
// registered here, each handed the caller's user id; any other name is answered sl_UnknownMethod.
// Which user may do what is the registered call's matter. Any local user may connect, so at most
// cMaxConnections connections are held; one beyond is closed at once, logged.
//
// Made by the service repository as "IPC_ServiceServer" in the service process (root); bound to
// the thread that made it, where registration, the accepted connections and every call run. Calls
// registered after a connection came in are offered to later connections only.
#pragma once

#include "rpc/RpcEndpointOverTransportLayer.h"
#include "service/Service.h"

#include "transport/Channels/UnixSocketEndpointFactory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace service {

class IPC_ServiceServer : public Service {
public:
    static constexpr char const* cServiceName = "IPC_ServiceServer";
    static constexpr size_t cMaxConnections = 32;

    IPC_ServiceServer() = default;
    ~IPC_ServiceServer() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    // V: the decoded values' types. `handler` is called as (uid, values..., onResult, onFailure).
    // `carriesSecret`: a password among the values; a call that does not decode is logged without
    // its text.
    template <class... V, class F> void registerCall(std::string const& name, F handler, bool carriesSecret = false)
    {
        mCalls.push_back([name, handler, carriesSecret](middleware::RpcReceiver& receiver, uint32_t uid) {
            receiver.registerReceiver<V...>(
                name,
                [handler, uid](std::string const&, V const&... values, middleware::OnResult const& onResult,
                    middleware::OnFailure const& onFailure) { handler(uid, values..., onResult, onFailure); },
                carriesSecret);
        });
    }

    // Installs the registered calls, for a caller of user `uid`, in the receiver of its connection.
    void offerCalls(middleware::RpcReceiver& receiver, uint32_t uid) const;

    bool isListening() const { return mListening; }
    size_t connectionCount() const { return mConnections.size(); }

private:
    struct Connection {
        SmartPtr<middleware::RpcEndpointOverTransportLayer> mEndpoint;
        bool mWasConnected = false;
    };

    void onAccepted(SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid);
    void onConnectionChanged();

    SmartPtr<sl::UnixSocketEndpointFactory> mFactory;
    bool mListening = false;
    std::vector<std::function<void(middleware::RpcReceiver&, uint32_t)>> mCalls;
    std::map<middleware::RpcEndpoint*, Connection> mConnections;
    // Accepted connections queued after this server went find it expired.
    std::shared_ptr<IPC_ServiceServer*> mSelf = std::make_shared<IPC_ServiceServer*>(this);
};

} // namespace service
