// sl::UnixSocketEndpointFactory: JSON channels over Unix stream sockets, for the local IPC with the
// root service. It connects to a socket path or listens on one and, on every connection, builds the
// stack of the JSON adapter over a UnixSocketLayer, opens it and hands the adapter over together
// with the user id of the process on the other end, as the kernel gives it (SO_PEERCRED): the
// server knows who calls, the client who answers. Nothing is refused here; the callers decide.
//
// The listening socket is made reachable by every local user (0666): which calls a user may make
// is the server's matter. A socket file left at the path by an earlier run is replaced; anything
// else there fails the listen.
//
// Failures: a connection that cannot be made reaches onFailure (sl_ConnectionRefused) on the
// transport thread; a stack that fails on the accepting side is reported to nobody.
//
// Thread rule: construction, listen and connect on the owner thread (a thread object; checked in
// debug builds), stopListening and destruction on any thread but the transport thread; the stacks'
// opening, onReady and onAccepted on the transport thread, which owns every stack.
#pragma once

#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sl {

class UnixSocketEndpointFactory : public TransportEndpointFactoryBase {
public:
    using Opened = std::function<void(SmartPtr<JSON2TransportLayerAdapter> const&, uint32_t peerUid)>;

    UnixSocketEndpointFactory() = default;
    ~UnixSocketEndpointFactory() override;

    void connect(std::string const& path, Opened const& onReady, FailureCallback const& onFailure);
    // Listens until stopListening or the factory goes; hx_AccessDenied when the path cannot be taken.
    hx::ErrorID listen(std::string const& path, Opened const& onAccepted);
    // Takes no more connections and removes the socket file; the open ones stay.
    void stopListening();

    // The user id of the process at the other end of the connected Unix socket `fd`.
    static std::optional<uint32_t> peerUid(int fd);

private:
    struct Acceptor;
    static void acceptNext(std::shared_ptr<Acceptor> const& acceptor, Opened const& onAccepted);

    std::shared_ptr<Acceptor> mAcceptor;
    std::string mPath;
};

} // namespace sl
