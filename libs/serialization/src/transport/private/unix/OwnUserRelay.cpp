#include "transport/private/unix/OwnUserRelay.h"

#include "FullLog.h"
#include "peer_owner/PeerOwner.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/PrivateSocket.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <ostream>
#include <vector>

namespace sl {

namespace {

using boost::asio::ip::tcp;
using Unix = boost::asio::local::stream_protocol;
using boost::system::error_code;

// ssh's control socket protocol (OpenSSH's PROTOCOL.mux): a hello each way, then one stdio
// forwarding per connection, whose two ends travel as descriptors.
constexpr uint32_t cMuxHello = 0x00000001;
constexpr uint32_t cMuxVersion = 4;
constexpr uint32_t cMuxNewStdioForward = 0x10000008;
constexpr uint32_t cMuxSessionOpened = 0x80000006;
// More than any answer to a hello or a forwarding request.
constexpr uint32_t cMuxLongestPacket = 64 * 1024;

constexpr uint8_t cSocksVersion = 0x05;
constexpr uint8_t cSocksNoAuthentication = 0x00;
constexpr uint8_t cSocksNoAcceptableMethod = 0xFF;
constexpr uint8_t cSocksConnect = 0x01;
constexpr uint8_t cSocksIpv4 = 0x01;
constexpr uint8_t cSocksDomain = 0x03;
constexpr uint8_t cSocksIpv6 = 0x04;
constexpr uint8_t cSocksSucceeded = 0x00;
constexpr uint8_t cSocksGeneralFailure = 0x01;
constexpr uint8_t cSocksRefused = 0x05;
constexpr uint8_t cSocksCommandNotSupported = 0x07;
constexpr uint8_t cSocksAddressNotSupported = 0x08;

struct RelayPair;

// The SOCKS5 clients of one forwarding that have not sent their whole request yet, oldest first.
struct SocksHandshakes {
    std::list<std::weak_ptr<RelayPair>> waiting;
};

// One accepted connection joined to ssh. A local forwarding's peer is one Unix socket (toServer,
// both ways); a dynamic one's is the two socket pairs handed to the master, with the control
// connection that asked for them. Every handler holds the pair; it goes with the last one, after
// close has aborted what was outstanding.
struct RelayPair : std::enable_shared_from_this<RelayPair> {
    struct Direction {
        std::array<char, OwnUserRelay::cBufferSize> buffer;
        bool ended = false;
    };

    RelayPair(tcp::socket accepted, boost::asio::io_context& service, int listenPort)
        : client(std::move(accepted))
        , toServer(service)
        , fromServer(service)
        , control(service)
        , handshakeTimer(service)
        , openTimer(service)
        , port(listenPort)
    {
    }

    // The client has sent its whole SOCKS5 request, or is gone: its place and its timer go.
    void endHandshake()
    {
        if (!handshakes)
            return;
        handshakes->waiting.erase(place);
        handshakes.reset();
        handshakeTimer.cancel();
    }

    void close()
    {
        endHandshake();
        openTimer.cancel();
        error_code ignored;
        client.close(ignored);
        toServer.close(ignored);
        fromServer.close(ignored);
        control.close(ignored);
    }

    tcp::socket client;
    Unix::socket toServer;
    Unix::socket fromServer;
    Unix::socket control;
    boost::asio::steady_timer handshakeTimer;
    // Runs from the whole request until ssh has opened the target or given up.
    boost::asio::steady_timer openTimer;
    // The client has its one SOCKS5 reply; what comes later from ssh is not told to it.
    bool answered = false;
    // Set while the client holds a place among its forwarding's handshakes.
    std::shared_ptr<SocksHandshakes> handshakes;
    std::list<std::weak_ptr<RelayPair>>::iterator place;
    int port;
    Direction up;
    Direction down;
    // The SOCKS exchange and the control packets.
    std::vector<uint8_t> scratch;
};

template <class From, class To>
void relayPairPump(std::shared_ptr<RelayPair> const& pair, From& from, To& to, RelayPair::Direction& direction)
{
    from.async_read_some(
        boost::asio::buffer(direction.buffer), [pair, &from, &to, &direction](error_code const& error, size_t count) {
            if (error == boost::asio::error::eof) {
                direction.ended = true;
                error_code ignored;
                to.shutdown(boost::asio::socket_base::shutdown_send, ignored);
                if (pair->up.ended && pair->down.ended)
                    pair->close();
                return;
            }
            if (error) {
                pair->close();
                return;
            }
            boost::asio::async_write(to, boost::asio::buffer(direction.buffer.data(), count),
                [pair, &from, &to, &direction](error_code const& written, size_t) {
                    if (written) {
                        pair->close();
                        return;
                    }
                    relayPairPump(pair, from, to, direction);
                });
        });
}

void relayJoinUnix(std::shared_ptr<RelayPair> const& pair, std::string const& socketPath)
{
    error_code opened;
    openPrivately(pair->toServer, Unix(), opened);
    pair->toServer.async_connect(Unix::endpoint(socketPath), [pair, opened](error_code const& connected) {
        error_code const error = opened ? opened : connected;
        if (error) {
            HX_LOG(LogError) << "tunnel forwarding " << pair->port << ": its ssh socket does not answer ("
                             << error.message() << "), " << hx::sl_ConnectionRefused << std::endl;
            pair->close();
            return;
        }
        relayPairPump(pair, pair->client, pair->toServer, pair->up);
        relayPairPump(pair, pair->toServer, pair->client, pair->down);
    });
}

void putMuxWord(std::vector<uint8_t>* packet, uint32_t word)
{
    size_t const at = packet->size();
    packet->resize(at + 4);
    for (size_t byte = 0; byte < 4; ++byte)
        (*packet)[at + byte] = uint8_t(word >> (24 - 8 * byte));
}

void putMuxString(std::vector<uint8_t>* packet, std::string const& text)
{
    putMuxWord(packet, uint32_t(text.size()));
    size_t const at = packet->size();
    packet->resize(at + text.size());
    std::copy(text.begin(), text.end(), packet->begin() + std::ptrdiff_t(at));
}

uint32_t muxWordAt(std::vector<uint8_t> const& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The body with its length in front.
std::vector<uint8_t> muxPacket(std::vector<uint8_t> const& body)
{
    std::vector<uint8_t> packet;
    packet.reserve(4 + body.size());
    putMuxWord(&packet, uint32_t(body.size()));
    packet.resize(4 + body.size());
    std::copy(body.begin(), body.end(), packet.begin() + 4);
    return packet;
}

// A connected pair of Unix sockets, close-on-exec (connect_pair's are not).
void relayPrivatePair(Unix::socket& one, Unix::socket& other, error_code& error)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error.assign(errno, boost::asio::error::get_system_category());
        return;
    }
    one.assign(Unix(), ends[0], error);
    if (error) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    other.assign(Unix(), ends[1], error);
    if (error)
        ::close(ends[1]);
}

// One descriptor with one byte, as ssh's receiving side takes it.
bool muxSendDescriptor(int control, int descriptor)
{
    char byte = 0;
    iovec vector { &byte, 1 };
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    return ::sendmsg(control, &message, MSG_NOSIGNAL) == 1;
}

void socksAnswer(std::shared_ptr<RelayPair> const& pair, uint8_t reply, std::function<void()> const& then)
{
    if (pair->answered)
        return;
    pair->answered = true;
    pair->openTimer.cancel();
    // The bound address is not known here; clients of a forwarding do not use it.
    auto answer = std::make_shared<std::array<uint8_t, 10>>(
        std::array<uint8_t, 10> { cSocksVersion, reply, 0x00, cSocksIpv4, 0, 0, 0, 0, 0, 0 });
    boost::asio::async_write(
        pair->client, boost::asio::buffer(*answer), [pair, answer, reply, then](error_code const& error, size_t) {
            if (error || reply != cSocksSucceeded) {
                pair->close();
                return;
            }
            then();
        });
}

// Reads one control packet into the pair's scratch, then calls done with its type (0 on failure).
void muxReadPacket(std::shared_ptr<RelayPair> const& pair, std::function<void(uint32_t)> const& done)
{
    pair->scratch.assign(4, 0);
    boost::asio::async_read(
        pair->control, boost::asio::buffer(pair->scratch), [pair, done](error_code const& error, size_t) {
            uint32_t const length = error ? 0 : muxWordAt(pair->scratch, 0);
            if (length < 4 || length > cMuxLongestPacket) {
                done(0);
                return;
            }
            pair->scratch.assign(length, 0);
            boost::asio::async_read(pair->control, boost::asio::buffer(pair->scratch),
                [pair, done](error_code const& read, size_t) { done(read ? 0 : muxWordAt(pair->scratch, 0)); });
        });
}

void muxOpened(std::shared_ptr<RelayPair> const& pair, std::string const& host, uint16_t port, uint32_t type)
{
    if (pair->answered)
        return;
    if (type != cMuxSessionOpened) {
        HX_LOG(LogWarning) << "tunnel forwarding " << pair->port << ": the gateway did not open " << host << ":" << port
                           << ", " << hx::sl_ConnectionRefused << std::endl;
        socksAnswer(pair, cSocksRefused, nullptr);
        return;
    }
    socksAnswer(pair, cSocksSucceeded, [pair] {
        relayPairPump(pair, pair->client, pair->toServer, pair->up);
        relayPairPump(pair, pair->fromServer, pair->client, pair->down);
    });
}

void muxForward(std::shared_ptr<RelayPair> const& pair, std::string const& host, uint16_t port)
{
    std::vector<uint8_t> body;
    putMuxWord(&body, cMuxNewStdioForward);
    putMuxWord(&body, 1);
    putMuxString(&body, "");
    putMuxString(&body, host);
    putMuxWord(&body, port);
    auto packet = std::make_shared<std::vector<uint8_t>>(muxPacket(body));
    boost::asio::async_write(
        pair->control, boost::asio::buffer(*packet), [pair, packet, host, port](error_code const& error, size_t) {
            if (pair->answered)
                return;
            // ssh reads from the first descriptor and writes to the second; each has a pair of its own,
            // so that either end of file reaches the other side alone.
            Unix::socket sshReads(pair->control.get_executor());
            Unix::socket sshWrites(pair->control.get_executor());
            error_code paired;
            if (!error)
                relayPrivatePair(pair->toServer, sshReads, paired);
            if (!error && !paired)
                relayPrivatePair(pair->fromServer, sshWrites, paired);
            if (error || paired || !muxSendDescriptor(pair->control.native_handle(), sshReads.native_handle())
                || !muxSendDescriptor(pair->control.native_handle(), sshWrites.native_handle())) {
                HX_LOG(LogError) << "tunnel forwarding " << pair->port << ": cannot hand a connection to ssh, "
                                 << hx::hx_UnknownOsNetworkError << std::endl;
                socksAnswer(pair, cSocksGeneralFailure, nullptr);
                return;
            }
            muxReadPacket(pair, [pair, host, port](uint32_t type) { muxOpened(pair, host, port, type); });
        });
}

void muxConnect(
    std::shared_ptr<RelayPair> const& pair, std::string const& controlPath, std::string const& host, uint16_t port)
{
    error_code opened;
    openPrivately(pair->control, Unix(), opened);
    pair->control.async_connect(Unix::endpoint(controlPath), [pair, host, port, opened](error_code const& connected) {
        error_code const error = opened ? opened : connected;
        if (pair->answered)
            return;
        if (error) {
            HX_LOG(LogError) << "tunnel forwarding " << pair->port << ": the ssh master does not answer ("
                             << error.message() << "), " << hx::sl_ConnectionRefused << std::endl;
            socksAnswer(pair, cSocksGeneralFailure, nullptr);
            return;
        }
        std::vector<uint8_t> body;
        putMuxWord(&body, cMuxHello);
        putMuxWord(&body, cMuxVersion);
        auto hello = std::make_shared<std::vector<uint8_t>>(muxPacket(body));
        boost::asio::async_write(
            pair->control, boost::asio::buffer(*hello), [pair, hello, host, port](error_code const& written, size_t) {
                if (written) {
                    socksAnswer(pair, cSocksGeneralFailure, nullptr);
                    return;
                }
                muxReadPacket(pair, [pair, host, port](uint32_t type) {
                    if (type != cMuxHello) {
                        socksAnswer(pair, cSocksGeneralFailure, nullptr);
                        return;
                    }
                    muxForward(pair, host, port);
                });
            });
    });
}

// The request's address: the scratch holds its type byte first, then the address and the port.
void socksTarget(std::shared_ptr<RelayPair> const& pair, std::string const& controlPath)
{
    std::vector<uint8_t> const& bytes = pair->scratch;
    size_t const portAt = bytes.size() - 2;
    uint16_t const port = uint16_t(bytes[portAt] << 8 | bytes[portAt + 1]);
    std::string host;
    if (bytes[0] == cSocksIpv4) {
        boost::asio::ip::address_v4::bytes_type address;
        std::copy(bytes.begin() + 1, bytes.begin() + 5, address.begin());
        host = boost::asio::ip::address_v4(address).to_string();
    } else if (bytes[0] == cSocksIpv6) {
        boost::asio::ip::address_v6::bytes_type address;
        std::copy(bytes.begin() + 1, bytes.begin() + 17, address.begin());
        host = boost::asio::ip::address_v6(address).to_string();
    } else {
        host.assign(bytes.begin() + 2, bytes.begin() + 2 + bytes[1]);
    }
    pair->openTimer.expires_after(std::chrono::milliseconds(OwnUserRelay::cSocksOpenMs));
    pair->openTimer.async_wait([pair, host, port](error_code const& waited) {
        if (waited || pair->answered)
            return;
        HX_LOG(LogWarning) << "tunnel forwarding " << pair->port << ": the gateway did not open " << host << ":" << port
                           << " within " << OwnUserRelay::cSocksOpenMs << " ms, " << hx::sl_TimeOut << std::endl;
        socksAnswer(pair, cSocksGeneralFailure, nullptr);
    });
    muxConnect(pair, controlPath, host, port);
}

void socksRequest(std::shared_ptr<RelayPair> const& pair, std::string const& controlPath)
{
    // Version, command, reserved, address type and, for a name, its length.
    pair->scratch.assign(5, 0);
    boost::asio::async_read(
        pair->client, boost::asio::buffer(pair->scratch), [pair, controlPath](error_code const& error, size_t) {
            if (error) {
                pair->close();
                return;
            }
            std::vector<uint8_t> const head = pair->scratch;
            if (head[0] != cSocksVersion || head[1] != cSocksConnect) {
                socksAnswer(pair, cSocksCommandNotSupported, nullptr);
                return;
            }
            size_t rest = 0;
            if (head[3] == cSocksIpv4)
                rest = 4 - 1 + 2;
            else if (head[3] == cSocksIpv6)
                rest = 16 - 1 + 2;
            else if (head[3] == cSocksDomain && head[4] > 0)
                rest = size_t(head[4]) + 2;
            if (rest == 0) {
                socksAnswer(pair, cSocksAddressNotSupported, nullptr);
                return;
            }
            pair->scratch.assign(head.begin() + 3, head.end());
            pair->scratch.resize(2 + rest);
            boost::asio::async_read(pair->client, boost::asio::buffer(pair->scratch.data() + 2, rest),
                [pair, controlPath](error_code const& read, size_t) {
                    if (read) {
                        pair->close();
                        return;
                    }
                    pair->endHandshake();
                    socksTarget(pair, controlPath);
                });
        });
}

void socksGreeting(std::shared_ptr<RelayPair> const& pair, std::string const& controlPath)
{
    pair->scratch.assign(2, 0);
    boost::asio::async_read(
        pair->client, boost::asio::buffer(pair->scratch), [pair, controlPath](error_code const& error, size_t) {
            if (error || pair->scratch[0] != cSocksVersion || pair->scratch[1] == 0) {
                pair->close();
                return;
            }
            pair->scratch.assign(pair->scratch[1], 0);
            boost::asio::async_read(
                pair->client, boost::asio::buffer(pair->scratch), [pair, controlPath](error_code const& read, size_t) {
                    if (read) {
                        pair->close();
                        return;
                    }
                    bool const plain = std::find(pair->scratch.begin(), pair->scratch.end(), cSocksNoAuthentication)
                        != pair->scratch.end();
                    auto choice = std::make_shared<std::array<uint8_t, 2>>(std::array<uint8_t, 2> {
                        cSocksVersion, plain ? cSocksNoAuthentication : cSocksNoAcceptableMethod });
                    boost::asio::async_write(pair->client, boost::asio::buffer(*choice),
                        [pair, choice, plain, controlPath](error_code const& written, size_t) {
                            if (written || !plain) {
                                pair->close();
                                return;
                            }
                            socksRequest(pair, controlPath);
                        });
                });
        });
}

// Gives the client its place and its time for the greeting and the request, then reads them.
void socksHandshake(
    std::shared_ptr<RelayPair> const& pair, std::shared_ptr<SocksHandshakes> const& handshakes, std::string const& path)
{
    if (handshakes->waiting.size() >= OwnUserRelay::cSocksHandshakes) {
        // Refusing the newcomer would let a few silent clients keep every other one out: the
        // oldest of them makes room instead.
        if (std::shared_ptr<RelayPair> oldest = handshakes->waiting.front().lock()) {
            HX_LOG(LogWarning) << "tunnel forwarding " << pair->port << ": " << OwnUserRelay::cSocksHandshakes
                               << " SOCKS clients wait to be read, the oldest is closed, " << hx::sl_ConnectionClosed
                               << std::endl;
            oldest->close();
        } else {
            handshakes->waiting.pop_front();
        }
    }
    pair->handshakes = handshakes;
    pair->place = handshakes->waiting.insert(handshakes->waiting.end(), pair);
    pair->handshakeTimer.expires_after(std::chrono::milliseconds(OwnUserRelay::cSocksHandshakeMs));
    pair->handshakeTimer.async_wait([pair](error_code const& waited) {
        if (waited || !pair->handshakes)
            return;
        HX_LOG(LogWarning) << "tunnel forwarding " << pair->port << ": a SOCKS client sent no whole request within "
                           << OwnUserRelay::cSocksHandshakeMs << " ms, " << hx::sl_TimeOut << std::endl;
        pair->close();
    });
    socksGreeting(pair, path);
}

void relayJoin(tcp::socket accepted, int port, OwnUserRelay::Kind kind, std::string const& path,
    std::shared_ptr<SocksHandshakes> const& handshakes, boost::asio::io_context& service)
{
    if (!peerIsOwnUser(accepted)) {
        HX_LOG(LogWarning) << "tunnel forwarding " << port << ": refused a connection of another user, "
                           << hx::hx_AccessDenied << std::endl;
        error_code ignored;
        accepted.close(ignored);
        return;
    }
    // As ssh's own forwarded sockets: a small answer goes at once, not after the peer's delayed ACK.
    error_code ignored;
    accepted.set_option(tcp::no_delay(true), ignored);
    auto pair = std::make_shared<RelayPair>(std::move(accepted), service, port);
    if (kind == OwnUserRelay::Kind::Socks)
        socksHandshake(pair, handshakes, path);
    else
        relayJoinUnix(pair, path);
}

void relayAccept(std::shared_ptr<tcp::acceptor> const& acceptor, int port, OwnUserRelay::Kind kind,
    std::string const& path, std::shared_ptr<SocksHandshakes> const& handshakes)
{
    auto& service = static_cast<boost::asio::io_context&>(acceptor->get_executor().context());
    acceptPrivately(
        *acceptor, [acceptor, port, kind, path, handshakes, &service](error_code const& error, tcp::socket accepted) {
            if (error == boost::asio::error::operation_aborted || !acceptor->is_open())
                return;
            if (!error) {
                relayJoin(std::move(accepted), port, kind, path, handshakes, service);
                relayAccept(acceptor, port, kind, path, handshakes);
                return;
            }
            HX_LOG(LogError) << "tunnel forwarding " << port << ": accept failed (" << error.message() << "), "
                             << hx::sl_ConnectionClosed << std::endl;
            auto pause = std::make_shared<boost::asio::steady_timer>(
                service, std::chrono::milliseconds(OwnUserRelay::cAcceptRetryMs));
            pause->async_wait([pause, acceptor, port, kind, path, handshakes](error_code const& waited) {
                if (!waited)
                    relayAccept(acceptor, port, kind, path, handshakes);
            });
        });
}

} // namespace

OwnUserRelay::OwnUserRelay()
    : mWork(mService.get_executor())
{
    boost::asio::io_context* service = &mService;
    mThread
        = new hx::threading::ThreadObj("SSH_TunnelRelay", std::function<void()>([service] { service->run(); }), false);
}

OwnUserRelay::~OwnUserRelay()
{
    checkThread("OwnUserRelay::~OwnUserRelay");
    // Once the loop has ended, the sockets are closed here, where nothing else uses them any more.
    mService.stop();
    mThread->FinishThread();
    mThread = nullptr;
    for (auto& [port, acceptor] : mListeners) {
        error_code ignored;
        acceptor->close(ignored);
    }
    mListeners.clear();
}

hx::ErrorID OwnUserRelay::listen(int port, Kind kind, std::string const& path)
{
    checkThread("OwnUserRelay::listen");
    auto acceptor = std::make_shared<tcp::acceptor>(mService);
    error_code error;
    tcp::endpoint const endpoint(boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    openPrivately(*acceptor, tcp::v4(), error);
    // As ssh's own listeners: a port whose earlier connections linger in TIME_WAIT is free.
    if (!error)
        acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor->bind(endpoint, error);
    if (!error)
        acceptor->listen(boost::asio::socket_base::max_listen_connections, error);
    if (error) {
        HX_LOG(LogError) << "tunnel forwarding " << port << ": cannot listen (" << error.message() << "), "
                         << hx::sl_AddrInUse << std::endl;
        return hx::sl_AddrInUse;
    }
    mListeners[port] = acceptor;
    boost::asio::post(mService,
        [acceptor, port, kind, path] { relayAccept(acceptor, port, kind, path, std::make_shared<SocksHandshakes>()); });
    return hx::NoError;
}

void OwnUserRelay::checkThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mOwner), mOwner, entry);
}

void OwnUserRelay::close(int port)
{
    checkThread("OwnUserRelay::close");
    auto found = mListeners.find(port);
    if (found == mListeners.end())
        return;
    std::shared_ptr<tcp::acceptor> acceptor = found->second;
    mListeners.erase(found);
    boost::asio::post(mService, [acceptor] {
        error_code ignored;
        acceptor->close(ignored);
    });
}

} // namespace sl
