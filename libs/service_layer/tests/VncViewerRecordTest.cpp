// The VNC viewer's connection against a server the test plays on loopback: a program started the
// way Qt starts one (the help button's browser) does not get it, already while the handshake waits
// for the server's greeting, nor once the viewer is open.
#include "remoteAccess/vnc/VncViewerRecord.h"

#include "hx_test/Eventually.h"
#include "hx_test/InheritedSockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A server on a free loopback port that accepts one viewer and, on request, answers its handshake
// without authentication for a 4x4 frame buffer. Its own sockets close on exec.
class HandshakeServer {
public:
    HandshakeServer()
        : mListener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(mListener, 1) == 0
            && ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~HandshakeServer() { stop(); }
    HandshakeServer(HandshakeServer const&) = delete;
    HandshakeServer& operator=(HandshakeServer const&) = delete;

    int port() const { return mPort; }
    // Waits (bounded) for the viewer's connection.
    bool accept()
    {
        pollfd waiting { mListener, POLLIN, 0 };
        if (::poll(&waiting, 1, 20000) != 1)
            return false;
        mViewer = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        timeval const limit { 10, 0 };
        return mViewer >= 0 && ::setsockopt(mViewer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
    }
    // Version, the security type None and its result, and the server's init after the viewer's.
    bool greet()
    {
        std::string const serverInit { 0, 4, 0, 4, 32, 24, 0, 1, 0, char(255), 0, char(255), 0, char(255), 16, 8, 0, 0,
            0, 0, 0, 0, 0, 4, 'f', 'a', 'k', 'e' };
        return send("RFB 003.008\n") && receive(12) && send({ 1, 1 }) && receive(1) && send({ 0, 0, 0, 0 })
            && receive(1) && send(serverInit);
    }
    // Ends the viewer's connection too, so that a handshake waiting for the server fails.
    void stop()
    {
        if (mViewer >= 0)
            ::close(mViewer);
        if (mListener >= 0)
            ::close(mListener);
        mViewer = mListener = -1;
    }

private:
    bool send(std::string const& bytes) const
    {
        return ::send(mViewer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool receive(size_t count) const
    {
        std::string bytes(count, '\0');
        return ::recv(mViewer, bytes.data(), count, MSG_WAITALL) == ssize_t(count);
    }

    int mListener;
    int mViewer = -1;
    int mPort = 0;
};

TEST(VncViewerRecord, NoProgramThatQtStartsGetsTheConnectionFromTheHandshakeOn)
{
    HandshakeServer server;
    ASSERT_GT(server.port(), 0);
    service::VncViewerRecord record({});
    std::future<bool> opened
        = std::async(std::launch::async, [&] { return record.open("127.0.0.1:" + std::to_string(server.port()), ""); });
    bool const accepted = server.accept();
    EXPECT_TRUE(accepted);
    // The viewer now waits for the greeting; its descriptor turns private within moments.
    bool const privateBeforeTheHandshake = accepted
        && hx::test::eventually(
            [&] {
                std::vector<int> const connection = hx::test::socketsConnectedTo(server.port());
                return connection.size() == 1 && hx::test::socketsAQtChildHolds(connection).empty();
            },
            5000);
    EXPECT_TRUE(privateBeforeTheHandshake) << "a child started during the handshake gets the connection";
    bool const greeted = accepted && server.greet();
    EXPECT_TRUE(greeted);
    if (!greeted)
        server.stop();
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(opened.get());

    std::vector<int> const connection = hx::test::socketsConnectedTo(server.port());
    EXPECT_EQ(connection.size(), 1u);
    EXPECT_EQ(hx::test::socketsAQtChildHolds(connection), std::vector<int> {});
    record.close();
    EXPECT_EQ(hx::test::socketsConnectedTo(server.port()), std::vector<int> {});
}

} // namespace
