#include "transport/Channels/UnixSocketEndpointFactory.h"

#include "FullLog.h"
#include "transport/Channels/PrivateSocket.h"
#include "transport/Channels/UnixSocketLayer.h"

#include <boost/asio/post.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace sl {

using Socket = boost::asio::local::stream_protocol::socket;

struct UnixSocketEndpointFactory::Acceptor {
    explicit Acceptor(boost::asio::io_context& service)
        : mAcceptor(service)
    {
    }
    boost::asio::local::stream_protocol::acceptor mAcceptor;
};

namespace {

// Builds and opens the stack over `socket`; `opened` gets the adapter once it is open.
void openStack(std::unique_ptr<Socket> socket, bool accepting, UnixSocketEndpointFactory::Opened const& opened,
    FailureCallback const& onFailure)
{
    std::optional<uint32_t> const uid = UnixSocketEndpointFactory::peerUid(socket->native_handle());
    if (!uid) {
        if (onFailure)
            onFailure(hx::sl_ConnectionRefused);
        return;
    }
    SmartPtr<JSON2TransportLayerAdapter> adapter = JSON2TransportLayerAdapter::create();
    adapter->append(new UnixSocketLayer(std::move(socket)));
    auto ready = [adapter, opened, peer = *uid] { opened(adapter, peer); };
    if (accepting)
        adapter->accept(ready, nullptr);
    else
        adapter->connect(ready, onFailure);
}

} // namespace

void UnixSocketEndpointFactory::acceptNext(std::shared_ptr<Acceptor> const& acceptor, Opened const& onAccepted)
{
    acceptPrivately(acceptor->mAcceptor, [acceptor, onAccepted](boost::system::error_code const& error, Socket socket) {
        if (error == boost::asio::error::operation_aborted || !acceptor->mAcceptor.is_open())
            return;
        if (!error) {
            openStack(std::make_unique<Socket>(std::move(socket)), true, onAccepted, nullptr);
        }
        acceptNext(acceptor, onAccepted);
    });
}

UnixSocketEndpointFactory::~UnixSocketEndpointFactory()
{
    stopListening();
}

void UnixSocketEndpointFactory::stopListening()
{
    if (!mAcceptor)
        return;
    // The acceptor belongs to the transport thread: closed there, before the loop stops.
    std::promise<void> closed;
    std::shared_ptr<Acceptor> acceptor = mAcceptor;
    boost::asio::post(ioService(), [acceptor, &closed] {
        boost::system::error_code ignored;
        acceptor->mAcceptor.close(ignored);
        closed.set_value();
    });
    closed.get_future().wait();
    mAcceptor.reset();
    ::unlink(mPath.c_str());
}

void UnixSocketEndpointFactory::connect(
    std::string const& path, Opened const& onReady, FailureCallback const& onFailure)
{
    checkThread("UnixSocketEndpointFactory::connect");
    boost::asio::io_context& service = ioService();
    boost::asio::post(service, [&service, path, onReady, onFailure] {
        auto socket = std::make_unique<Socket>(service);
        Socket& target = *socket;
        boost::system::error_code opened;
        openPrivately(target, boost::asio::local::stream_protocol(), opened);
        if (opened) {
            onFailure(hx::sl_ConnectionRefused);
            return;
        }
        target.async_connect(boost::asio::local::stream_protocol::endpoint(path),
            [socket = std::move(socket), onReady, onFailure](boost::system::error_code const& error) mutable {
                if (error) {
                    onFailure(hx::sl_ConnectionRefused);
                    return;
                }
                openStack(std::move(socket), false, onReady, onFailure);
            });
    });
}

hx::ErrorID UnixSocketEndpointFactory::listen(std::string const& path, Opened const& onAccepted)
{
    checkThread("UnixSocketEndpointFactory::listen");
    struct stat existing { };
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || ::unlink(path.c_str()) != 0) {
            HX_LOG(LogError) << "local IPC: '" << path << "' is taken and no socket" << std::endl;
            return hx::hx_AccessDenied;
        }
    }
    auto acceptor = std::make_shared<Acceptor>(ioService());
    boost::system::error_code error;
    openPrivately(acceptor->mAcceptor, boost::asio::local::stream_protocol(), error);
    if (!error)
        acceptor->mAcceptor.bind(boost::asio::local::stream_protocol::endpoint(path), error);
    if (!error)
        acceptor->mAcceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error || ::chmod(path.c_str(), 0666) != 0) {
        HX_LOG(LogError) << "local IPC: could not listen at '" << path << "': " << error.message() << std::endl;
        return hx::hx_AccessDenied;
    }
    mAcceptor = acceptor;
    mPath = path;
    boost::asio::post(ioService(), [acceptor, onAccepted] { acceptNext(acceptor, onAccepted); });
    return hx::NoError;
}

std::optional<uint32_t> UnixSocketEndpointFactory::peerUid(int fd)
{
    struct ucred credentials { };
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return uint32_t(credentials.uid);
}

} // namespace sl
