// The tunnel's relay on its own: a Unix socket server in the test stands where ssh listens.
#include "transport/private/unix/OwnUserRelay.h"
#include "peer_owner/PeerOwner.h"

#include "hx_test/Eventually.h"
#include "hx_test/InheritedSockets.h"
#include "hx_test/MustRun.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using sl::OwnUserRelay;

namespace {

// Listens on a Unix socket; each connection is either read to its end of file and then answered
// with what came, reversed, and closed (echo), or held open unread (hold).
class RelayTarget {
public:
    enum Mode { Echo, Hold };

    RelayTarget(std::string path, Mode mode)
        : mPath(std::move(path))
        , mMode(mode)
    {
        mListener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, mPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << mPath;
        EXPECT_EQ(::listen(mListener, 8), 0);
        mThread = std::thread([this] { serve(); });
    }
    ~RelayTarget()
    {
        mStop = true;
        mThread.join();
        for (int held : mHeld)
            ::close(held);
        ::close(mListener);
    }
    int accepted() const { return mAccepted; }

private:
    void serve()
    {
        while (!mStop) {
            pollfd waiting { mListener, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            int const connection = ::accept(mListener, nullptr, nullptr);
            if (connection < 0)
                continue;
            ++mAccepted;
            if (mMode == Hold) {
                mHeld.push_back(connection);
                continue;
            }
            // Read with a look at mStop between chunks: a peer that never half-closes (a check
            // that let the wrong user through) must fail the test, not hang it.
            std::string got;
            char chunk[65536];
            for (ssize_t count = 1; count > 0 && !mStop;) {
                pollfd readable { connection, POLLIN, 0 };
                if (::poll(&readable, 1, 50) != 1)
                    continue;
                if ((count = ::read(connection, chunk, sizeof chunk)) > 0)
                    got.append(chunk, size_t(count));
            }
            std::string const answer(got.rbegin(), got.rend());
            for (size_t at = 0; at < answer.size();) {
                ssize_t const count = ::write(connection, answer.data() + at, answer.size() - at);
                if (count <= 0)
                    break;
                at += size_t(count);
            }
            ::close(connection);
        }
    }

    std::string mPath;
    Mode mMode;
    int mListener = -1;
    std::atomic<bool> mStop { false };
    std::atomic<int> mAccepted { 0 };
    std::vector<int> mHeld;
    std::thread mThread;
};

int relayTestConnect(int port)
{
    int const connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
    EXPECT_EQ(::connect(connection, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    return connection;
}

// Sends `payload`, half-closes, and reads to the end of file: what the other side answered.
std::string relayTestExchange(int port, std::string const& payload)
{
    int const connection = relayTestConnect(port);
    std::string got;
    // The reader runs beside the writer: neither side of the relay may need the other to finish.
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t count; (count = ::read(connection, chunk, sizeof chunk)) > 0;)
            got.append(chunk, size_t(count));
    });
    for (size_t at = 0; at < payload.size();) {
        ssize_t const count = ::write(connection, payload.data() + at, payload.size() - at);
        if (count <= 0)
            break;
        at += size_t(count);
    }
    ::shutdown(connection, SHUT_WR);
    reader.join();
    ::close(connection);
    return got;
}

struct OwnUserRelayTest : ::testing::Test {
    hx::test::TempDir folder;
    std::string socketPath = (folder.path() / "target").string();
    int port = hx::test::freePort();
};

} // namespace

TEST_F(OwnUserRelayTest, PassesBytesBothWaysAndTheHalfClose)
{
    RelayTarget target(socketPath, RelayTarget::Echo);
    OwnUserRelay relay;
    ASSERT_EQ(relay.listen(port, OwnUserRelay::Kind::Local, socketPath), hx::NoError);
    std::string large(5 * 1024 * 1024 + 7, '\0');
    for (size_t at = 0; at < large.size(); ++at)
        large[at] = char(at * 131 % 251);
    // The answer comes only after the target saw our end of file, so each answer shows the half-close.
    for (std::string const& payload : { std::string("x"), std::string("ab"), large }) {
        std::string const answer = relayTestExchange(port, payload);
        EXPECT_EQ(answer.size(), payload.size());
        EXPECT_TRUE(answer == std::string(payload.rbegin(), payload.rend())) << "for " << payload.size() << " bytes";
    }
    EXPECT_EQ(target.accepted(), 3);
}

TEST_F(OwnUserRelayTest, AnAcceptedSocketIsCloseOnExecFromTheMomentItExists)
{
    RelayTarget target(socketPath, RelayTarget::Echo);
    OwnUserRelay relay;
    ASSERT_EQ(relay.listen(port, OwnUserRelay::Kind::Local, socketPath), hx::NoError);
    int const clients = 10;
    {
        // The own-user check runs before anything else sees the connection: the watch has time.
        hx::test::InheritableAcceptWatch watch(port);
        for (int client = 0; client < clients; ++client)
            EXPECT_EQ(relayTestExchange(port, "ab"), "ba");
        EXPECT_EQ(watch.seen(), 0) << "between the accept and the relay's own-user check";
    }
    EXPECT_EQ(target.accepted(), clients);
}

TEST_F(OwnUserRelayTest, ASlowReceiverStopsTheSender)
{
    RelayTarget target(socketPath, RelayTarget::Hold);
    OwnUserRelay relay;
    ASSERT_EQ(relay.listen(port, OwnUserRelay::Kind::Local, socketPath), hx::NoError);
    int const connection = relayTestConnect(port);
    ASSERT_TRUE(hx::test::eventually([&] { return target.accepted() == 1; }));
    ::fcntl(connection, F_SETFL, O_NONBLOCK);
    std::string const chunk(65536, 'z');
    size_t written = 0;
    size_t const offered = 96u * 1024 * 1024;
    while (written < offered) {
        ssize_t const count = ::write(connection, chunk.data(), chunk.size());
        if (count > 0) {
            written += size_t(count);
            continue;
        }
        // Full: the relay must not empty it into a buffer of its own while the target reads nothing.
        pollfd waiting { connection, POLLOUT, 0 };
        if (::poll(&waiting, 1, 1000) != 1)
            break;
    }
    ::close(connection);
    // The kernel's socket buffers on both sides, and one chunk of the relay.
    EXPECT_LT(written, 32u * 1024 * 1024) << "the relay took all that was offered";
}

TEST_F(OwnUserRelayTest, AnotherUsersConnectionIsClosedWhileOursPasses)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to connect as another user");
    RelayTarget target(socketPath, RelayTarget::Echo);
    OwnUserRelay relay;
    ASSERT_EQ(relay.listen(port, OwnUserRelay::Kind::Local, socketPath), hx::NoError);
    hx::test::ToolRun how;
    how.deadline = std::chrono::milliseconds(10000);
    hx::test::ToolResult const other = hx::test::runTool(
        { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "bash", "-c",
            "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) + " && printf abc >&3 && cat <&3" },
        how);
    EXPECT_FALSE(other.timedOut) << "closed at once";
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(target.accepted(), 0) << "nothing of it reached the forwarding";
    EXPECT_EQ(relayTestExchange(port, "abc"), "cba");
    EXPECT_EQ(target.accepted(), 1);
}

TEST_F(OwnUserRelayTest, GoesWithItsConnectionsAndFreesThePort)
{
    RelayTarget target(socketPath, RelayTarget::Hold);
    int connection = -1;
    {
        OwnUserRelay relay;
        ASSERT_EQ(relay.listen(port, OwnUserRelay::Kind::Local, socketPath), hx::NoError);
        EXPECT_EQ(OwnUserRelay().listen(port, OwnUserRelay::Kind::Local, socketPath), hx::sl_AddrInUse);
        connection = relayTestConnect(port);
        ASSERT_TRUE(hx::test::eventually([&] { return target.accepted() == 1; }));
    }
    EXPECT_FALSE(hx::test::portAccepts(port));
    char byte = 0;
    EXPECT_EQ(::read(connection, &byte, 1), 0) << "the relayed connection ended with the relay";
    ::close(connection);
}

// The owner the relay's check asks of the kernel for one connection is the one the whole socket
// table (/proc/net/tcp) lists for the peer's socket: ours for our own, nobody's for nobody's. A
// lookup with the two ends swapped would find the accepted socket, ours, for both.
TEST_F(OwnUserRelayTest, ThePeersOwnerIsTheOneTheSocketTableLists)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to connect as another user");
    struct Case {
        char const* name;
        std::vector<std::string> setpriv;
        uint32_t owner;
    };
    Case const cases[] = {
        { "our own", {}, uint32_t(::geteuid()) },
        { "nobody's", { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" }, 65534 },
    };
    boost::asio::io_context service;
    boost::asio::ip::tcp::acceptor acceptor(
        service, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    int const listening = acceptor.local_endpoint().port();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> command = c.setpriv;
        command.insert(command.end(),
            { "bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listening) + " && sleep 20" });
        hx::test::Peer peer(command);
        pollfd waiting { acceptor.native_handle(), POLLIN, 0 };
        ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the peer did not connect";
        boost::asio::ip::tcp::socket accepted = acceptor.accept();
        bool asked = false;
        std::optional<uint32_t> const owner
            = sl::kernelSocketOwner(accepted.remote_endpoint(), accepted.local_endpoint(), &asked);
        EXPECT_TRUE(asked);
        EXPECT_EQ(owner, std::optional<uint32_t>(c.owner));
        std::ifstream file("/proc/net/tcp");
        std::stringstream table;
        table << file.rdbuf();
        EXPECT_EQ(owner, sl::socketOwnerIn(table.str(), accepted.remote_endpoint(), accepted.local_endpoint()));
    }
}
