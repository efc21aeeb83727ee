#include "LoopbackChannel.h"

#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace rpc_test {

namespace {

// Reads what the socket has, up to a buffer's worth, and hands it out in the sizes asked: a
// package's lengths and parts mostly come in one receive.
class BufferedReader {
public:
    explicit BufferedReader(int socket)
        : mSocket(socket)
        , mBuffer(64 * 1024)
    {
    }
    bool readAll(void* data, size_t size)
    {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            if (mBegin == mEnd && !refill())
                return false;
            size_t const part = std::min(size, mEnd - mBegin);
            std::memcpy(bytes, mBuffer.data() + mBegin, part);
            mBegin += part;
            bytes += part;
            size -= part;
        }
        return true;
    }

private:
    bool refill()
    {
        ssize_t const n = ::recv(mSocket, mBuffer.data(), mBuffer.size(), 0);
        if (n <= 0)
            return false;
        mBegin = 0;
        mEnd = size_t(n);
        return true;
    }

    int mSocket;
    std::vector<char> mBuffer;
    size_t mBegin = 0;
    size_t mEnd = 0;
};

bool writeAll(int socket, void const* data, size_t size)
{
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
        ssize_t n = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

std::string bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::string text;
    list.peek(text);
    return text;
}

} // namespace

LoopbackChannel::LoopbackChannel(int socket)
    : sl::SourceSinkConnector({ sl::ConnectorBehaviour(4), "LoopbackChannel", {} })
    , mSocket(socket)
{
    int one = 1;
    ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LoopbackChannel::~LoopbackChannel()
{
    shutDownConnector();
    ::shutdown(mSocket, SHUT_RDWR);
    if (mReader.joinable()) {
        if (mReader.get_id() == std::this_thread::get_id())
            mReader.detach();
        else
            mReader.join();
    }
    ::close(mSocket);
}

void LoopbackChannel::start()
{
    mReader = std::thread([this] { read(); });
}

void LoopbackChannel::close(hx::ErrorID error)
{
    // The reader, which ends on the shut-down socket, reports the reason.
    mCloseReason = error;
    ::shutdown(mSocket, SHUT_RDWR);
}

void LoopbackChannel::onWriteEvent(SmartPtr<sl::SerialScatterGather>& package)
{
    std::string const xml = bytesOf(package->mXmlPart);
    std::string const binary = bytesOf(*package);
    uint32_t const lengths[2] = { htonl(uint32_t(xml.size())), htonl(uint32_t(binary.size())) };
    // One send per package, as a framing layer sends it.
    std::string bytes(reinterpret_cast<char const*>(lengths), sizeof lengths);
    bytes += xml;
    bytes += binary;
    std::lock_guard<std::mutex> lock(mWriteMutex);
    if (!writeAll(mSocket, bytes.data(), bytes.size()))
        ::shutdown(mSocket, SHUT_RDWR);
}

void LoopbackChannel::read()
{
    BufferedReader in(mSocket);
    std::vector<char> xml;
    std::vector<char> binary;
    for (;;) {
        uint32_t lengths[2];
        if (!in.readAll(lengths, sizeof lengths))
            break;
        uint32_t xmlSize = ntohl(lengths[0]);
        uint32_t binarySize = ntohl(lengths[1]);
        if (xmlSize > cMaxPart || binarySize > cMaxPart) {
            mCloseReason = hx::sl_DataContentError;
            break;
        }
        xml.resize(xmlSize);
        binary.resize(binarySize);
        if (!in.readAll(xml.data(), xmlSize) || !in.readAll(binary.data(), binarySize))
            break;
        SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
        package->mXmlPart.push_back(xml.data(), xmlSize);
        package->push_back(binary.data(), binarySize);
        package->mSourceChannel = connectorId();
        getWriteEvent()(sl::AddressLabel(-1), package, gEmptyEvent);
    }
    mConnected = false;
    hx::ErrorID const reason = mCloseReason.load();
    mCloseError = reason == hx::NoError ? hx::sl_ConnectionClosed : reason;
    mClosedSignal(this);
}

SocketPairChannels joinOverSocketPair(sl::SourceSinkConnector& first, sl::SourceSinkConnector& second)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
        return {};
    SocketPairChannels pair { SmartPtr<LoopbackChannel>(new LoopbackChannel(sockets[0])),
        SmartPtr<LoopbackChannel>(new LoopbackChannel(sockets[1])) };
    sl::SourceSinkConnector::connect(first, *pair.mFirst);
    sl::SourceSinkConnector::connect(second, *pair.mSecond);
    pair.mFirst->start();
    pair.mSecond->start();
    return pair;
}

bool waitRunningTasks(std::function<bool()> const& condition, unsigned ms)
{
    uint64_t deadline = hx::time::time_ms() + ms;
    while (!condition()) {
        if (hx::time::time_ms() > deadline)
            return false;
        hx::threading::SleepEx(2);
    }
    return true;
}

int listenOnLoopback(uint16_t& port)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

int acceptWithin(int listener, int ms)
{
    pollfd waiting { listener, POLLIN, 0 };
    if (::poll(&waiting, 1, ms) != 1)
        return -1;
    return ::accept(listener, nullptr, nullptr);
}

int connectToLoopback(uint16_t port)
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

LoopbackLink joinOverLoopback(sl::SourceSinkConnector& first, sl::SourceSinkConnector& second)
{
    uint16_t port = 0;
    int listener = listenOnLoopback(port);
    if (listener < 0)
        return {};
    int a = connectToLoopback(port);
    int b = acceptWithin(listener, 5000);
    ::close(listener);
    if (a < 0 || b < 0) {
        if (a >= 0)
            ::close(a);
        if (b >= 0)
            ::close(b);
        return {};
    }
    LoopbackLink link { SmartPtr<LoopbackChannel>(new LoopbackChannel(a)),
        SmartPtr<LoopbackChannel>(new LoopbackChannel(b)) };
    // Joined before reading starts: what arrives first must find its server.
    sl::SourceSinkConnector::connect(first, *link.first);
    sl::SourceSinkConnector::connect(second, *link.second);
    link.first->start();
    link.second->start();
    return link;
}

} // namespace rpc_test
