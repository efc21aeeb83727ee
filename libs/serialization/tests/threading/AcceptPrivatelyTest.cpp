// Accepting close-on-exec: each accepted socket is kept from children from the start, a wake-up
// without a connection waits again without holding the thread, and errors arrive as Asio's.
#include "transport/Channels/PrivateSocket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// A blocking client connected to `at`, and the address it connected from.
int connectTo(tcp::endpoint const& at, std::set<tcp::endpoint>* from = nullptr)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, at.data(), at.size()), 0) << at;
    tcp::endpoint local;
    socklen_t length = socklen_t(local.capacity());
    ::getsockname(fd, local.data(), &length);
    if (from)
        from->insert(local);
    return fd;
}

// Runs `io` for a moment on another thread. A handler that blocks it fails the test and is set
// free by one more connection.
void runAMoment(boost::asio::io_context& io, tcp::endpoint const& at, std::vector<int>& clients)
{
    io.restart();
    auto done = std::async(std::launch::async, [&io] {
        // Kept running with nothing to do, too: the reactor then sees readiness no operation waits for.
        auto const work = boost::asio::make_work_guard(io);
        io.run_for(std::chrono::milliseconds(100));
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "an accept holds the I/O thread";
        clients.push_back(connectTo(at));
    }
    done.wait();
}

struct Case {
    std::string name;
    bool listens;
    int waitingBefore; // connections made before the accepts start
    int accepts; // accepts outstanding at once
    int arrivingAfter; // connections made once they wait
    bool closeAfter; // the acceptor closed while what is left waits
    std::vector<error_code> outcomes; // in completion order; success is an empty code
};

} // namespace

TEST(AcceptPrivately, EachOutcomeAsAsioReportsItAndEverySocketKeptFromChildren)
{
    error_code const ok;
    std::vector<Case> const cases = {
        { "a connection arriving while it waits", true, 0, 1, 1, false, { ok } },
        // Each taken by its own accept, though nothing arrives once they wait.
        { "connections waiting before the accepts", true, 2, 2, 0, false, { ok, ok } },
        { "a wake-up with nothing left to accept", true, 0, 2, 1, true, { ok, boost::asio::error::operation_aborted } },
        { "the acceptor closed while it waits", true, 0, 1, 0, true, { boost::asio::error::operation_aborted } },
        { "an acceptor that does not listen", false, 0, 1, 0, false, { boost::asio::error::invalid_argument } },
    };
    for (Case const& each : cases) {
        SCOPED_TRACE(each.name);
        boost::asio::io_context io;
        tcp::acceptor acceptor(io);
        error_code error;
        sl::openPrivately(acceptor, tcp::v4(), error);
        ASSERT_FALSE(error) << error.message();
        acceptor.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0), error);
        ASSERT_FALSE(error) << error.message();
        if (each.listens)
            acceptor.listen(8, error);
        ASSERT_FALSE(error) << error.message();
        tcp::endpoint const at = acceptor.local_endpoint();

        std::set<tcp::endpoint> peers;
        std::vector<int> clients;
        for (int client = 0; client < each.waitingBefore; ++client)
            clients.push_back(connectTo(at, &peers));
        // The loop runs while they wait and no accept does.
        runAMoment(io, at, clients);
        std::vector<error_code> outcomes;
        std::vector<tcp::socket> accepted;
        for (int accept = 0; accept < each.accepts; ++accept)
            sl::acceptPrivately(acceptor, [&](error_code const& result, tcp::socket socket) {
                outcomes.push_back(result);
                EXPECT_EQ(socket.is_open(), !result) << result.message();
                if (socket.is_open()) {
                    EXPECT_NE(::fcntl(socket.native_handle(), F_GETFD) & FD_CLOEXEC, 0);
                    EXPECT_EQ(peers.count(socket.remote_endpoint()), 1u) << socket.remote_endpoint();
                    accepted.push_back(std::move(socket));
                }
            });
        runAMoment(io, at, clients);
        for (int client = 0; client < each.arrivingAfter; ++client)
            clients.push_back(connectTo(at, &peers));
        runAMoment(io, at, clients);
        if (each.closeAfter) {
            acceptor.close();
            runAMoment(io, at, clients);
        }
        EXPECT_EQ(outcomes, each.outcomes);
        for (int client : clients)
            ::close(client);
    }
}
