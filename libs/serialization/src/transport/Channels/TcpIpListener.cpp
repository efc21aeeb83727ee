#include "transport/Channels/TcpIpListener.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "presentation/LogText.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "transport/Channels/PrivateSocket.h"

#include <boost/asio/post.hpp>

#include <cstdlib>

namespace sl {

using boost::asio::ip::tcp;

struct TcpIpListener::Core {
    explicit Core(boost::asio::io_context& service)
        : mService(service)
    {
    }
    boost::asio::io_context& mService;
    // Replaced by every listen attempt; used by the accept completions on the I/O thread.
    std::shared_ptr<tcp::acceptor> mAcceptor;
    std::atomic<State> mState { NotListening };
};

namespace {

// Queues a call on the calling thread's own queue.
void postHere(std::function<void()> const& call)
{
    hx::threading::post(new hx::delegate::FunctorBox<std::function<void()>>(call));
}

void closeAcceptor(std::shared_ptr<tcp::acceptor> const& acceptor)
{
    boost::system::error_code ignored;
    acceptor->close(ignored);
}

} // namespace

TcpIpListener::TcpIpListener(boost::asio::io_context& service)
    : mCore(std::make_shared<Core>(service))
{
}

TcpIpListener::~TcpIpListener()
{
    disconnect_all();
    if (std::shared_ptr<tcp::acceptor> acceptor = mAcceptor) {
        // The acceptor is used on the I/O thread: close it there, unless that loop has ended.
        if (mCore->mService.stopped()) {
            closeAcceptor(acceptor);
        } else {
            boost::asio::post(mCore->mService, [acceptor] { closeAcceptor(acceptor); });
        }
    }
}

void TcpIpListener::listen(Url const& local, SocketCallback const& onAccepted, ListeningCallback const& onListening,
    ErrorCallback const& onError)
{
    checkThread("TcpIpListener::listen");
    boost::system::error_code error;
    boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(local.server(), error);
    auto acceptor = std::make_shared<tcp::acceptor>(mCore->mService);
    if (!error) {
        openPrivately(*acceptor, tcp::v4(), error);
    }
    if (!error) {
        acceptor->set_option(tcp::acceptor::reuse_address(false), error);
    }
    if (error) {
        // No other port would help: the caller hears it, as a connect to such an address does.
        HX_LOG(LogError) << "cannot listen at " << lineForLog(local.server()) << ":" << local.getPortAsInt()
                         << ", error " << error.category().name() << ":" << error.value() << std::endl;
        mBusyRetries = 0;
        postHere([onError] { onError(hx::sl_ConnectionRefused); });
        return;
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(local.getPortAsInt()));
    acceptor->bind(endpoint, error);
    if (!error) {
        // A burst of connections beyond the queue would lose their first handshakes and wait for
        // the retries, seconds, and with them any caller among them.
        acceptor->listen(boost::asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        if (++mBusyRetries > cMaxBusyRetries) {
            mBusyRetries = 0;
            postHere([onError] { onError(hx::sl_AddrInUse); });
            return;
        }
        Url next = pickAnotherPortByRandom(local);
        hx::threading::post(hx::delegate::bind_w_args(
            this, &TcpIpListener::retry, next, onAccepted, onListening, onError, nullptr, nullptr));
        return;
    }
    mBusyRetries = 0;
    mAcceptor = acceptor;
    std::shared_ptr<Core> core = mCore;
    // The acceptor is handed to the I/O thread together with the first accept.
    boost::asio::post(mCore->mService, [core, acceptor, onAccepted, onError] {
        core->mAcceptor = acceptor;
        awaitNextClient(core, onAccepted, onError);
    });
    setState(Listening);
    postHere([onListening, local] { onListening(local); });
}

void TcpIpListener::retry(Url address, SocketCallback onAccepted, ListeningCallback onListening, ErrorCallback onError)
{
    listen(address, onAccepted, onListening, onError);
}

void TcpIpListener::awaitNextClient(
    std::shared_ptr<Core> const& core, SocketCallback const& onAccepted, ErrorCallback const& onError)
{
    std::shared_ptr<tcp::acceptor> acceptor = core->mAcceptor;
    acceptPrivately(
        *acceptor, [core, acceptor, onAccepted, onError](boost::system::error_code error, tcp::socket socket) {
            onAccept(core, error, std::move(socket), onAccepted, onError);
        });
}

void TcpIpListener::onAccept(std::shared_ptr<Core> const& core, boost::system::error_code const& error,
    tcp::socket socket, SocketCallback const& onAccepted, ErrorCallback const& onError)
{
    if (error) {
        core->mState = NotListening;
        postHere([onError] { onError(hx::sl_ConnectionClosed); });
        return;
    }
    auto* accepted = new tcp::socket(std::move(socket));
    postHere([onAccepted, accepted] { onAccepted(accepted); });
    awaitNextClient(core, onAccepted, onError);
}

void TcpIpListener::close()
{
    if (state() != Listening) {
        return;
    }
    std::shared_ptr<Core> core = mCore;
    boost::asio::post(mCore->mService, [core] {
        if (core->mAcceptor) {
            closeAcceptor(core->mAcceptor);
        }
    });
}

TcpIpListener::State TcpIpListener::state() const
{
    return mCore->mState;
}

void TcpIpListener::setState(State state)
{
    mCore->mState = state;
}

Url TcpIpListener::pickAnotherPortByRandom(Url const& address)
{
    Url next = address;
    next.setPort(static_cast<unsigned>(std::rand() % 64511 + 1024));
    return next;
}

Url TcpIpListener::incrementPort(Url const& address)
{
    Url next = address;
    next.setPort(static_cast<unsigned>(address.getPortAsInt() + 1));
    return next;
}

void TcpIpListener::checkThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mOwner), mOwner, entry);
}

tcp::socket* TcpIpListener::createSocket()
{
    return new tcp::socket(mCore->mService);
}

} // namespace sl
