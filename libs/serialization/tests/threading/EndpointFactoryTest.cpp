/*
 * Drives the TCP transport endpoints over loopback: the factory's transport thread, the connector
 * and the listener. Accepted and connected sockets reach the callbacks as raw pointers that the
 * receiver must delete, either in the callback or in a task posted to the transport thread before
 * the factory is released. Factories that listen are created, used and released on an OwnerThread;
 * there the listener reports that it is listening or refused, while the notice of its stop comes
 * on the transport thread. Results are gathered under a mutex, in atomics or in an Outcome and
 * waited for, and a short sleep then gives an unwanted second callback time to show.
 */
#include "hx_test/TransportPeers.h"

#include "transport/Channels/TcpIpConnector.h"
#include "transport/Channels/TcpIpListener.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <thread>

using hx::test::eventually;
using hx::test::Outcome;
using hx::test::OwnerThread;
using sl::TcpIpListener;
using sl::TransportEndpointFactoryBase;
using sl::Url;
using Socket = boost::asio::ip::tcp::socket;

namespace {

// Wraps a callable in the reference-counted delegate that post2AsioContext takes. The body runs
// later on another thread, so whatever it captures by reference has to live until then.
SmartPtr<hx::delegate::Foo_w_ArgsBase> task(std::function<void()> body)
{
    return new hx::delegate::FunctorBox<std::function<void()>>(std::move(body));
}

// A plain listening socket whose accept queue is full: further connects get no answer at all.
struct SilentListener {
    SilentListener()
    {
        mFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Even with a backlog of 0 the kernel still queues a connection or so, which is why the
        // loop below fills the queue instead of counting on the number.
        listen(mFd, 0);
        // The address was bound with port 0, so the kernel chose the port; getsockname reads it
        // back, and the clients below connect to that address.
        socklen_t length = sizeof address;
        getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        for (int i = 0; i < 16; ++i) {
            int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            mClients.push_back(client);
            // The connect does not block, and poll waits for its end: a writable socket was
            // answered and takes a place in the queue, while 0 after 300 ms means no answer, so
            // the queue is full.
            pollfd wait { client, POLLOUT, 0 };
            if (poll(&wait, 1, 300) == 0) {
                mFull = true;
                break;
            }
        }
    }
    ~SilentListener()
    {
        for (int client : mClients)
            ::close(client);
        ::close(mFd);
    }
    int mFd = -1;
    int mPort = 0;
    // Stays false when all 16 clients were answered. The constructor does not report that, so a
    // test has to check it before relying on the silence.
    bool mFull = false;
    // Kept open for the life of the listener, including the last client, whose connect is still
    // pending.
    std::vector<int> mClients;
};

// A factory with a connector, listening on a free loopback port; it keeps every socket it accepts
// (`seeing` sees each first, on the transport thread) and frees them, and `connected`, when it goes.
struct AcceptingFactory {
    explicit AcceptingFactory(std::function<void(Socket*)> seeing = nullptr)
    {
        owner.run([&] { factory = new TransportEndpointFactoryBase(); });
        owner.run([&] {
            factory->createTcpIpListener();
            // Made along with the listener, so that a test can connect from the same factory
            // without a further step on the owner thread.
            factory->tryCreateTcpIpConnector();
            factory->listen(
                hx::test::loopback(port),
                [this, seeing](Socket* socket) {
                    if (seeing)
                        seeing(socket);
                    // The accept callback runs on the transport thread while the test counts from
                    // its own, so both take the lock.
                    std::lock_guard guard(lock);
                    accepted.push_back(socket);
                },
                [this](Url const&) { listening.succeed(); }, [this](hx::ErrorID error) { stopped.fail(error); });
        });
    }
    // The order matters: the listener is stopped and its end notice awaited, so that no new socket
    // comes in; then the sockets are deleted on the transport thread, which also ran the accept
    // callback; the factory goes last, because a socket must not outlive the io_context it belongs
    // to.
    ~AcceptingFactory()
    {
        owner.run([&] { factory->stopListen(); });
        EXPECT_TRUE(stopped.decided());
        factory->post2AsioContext(task([this] {
            for (Socket* socket : connected)
                delete socket;
            for (Socket* socket : accepted)
                delete socket;
        }));
        owner.run([&] { factory = nullptr; });
    }
    size_t acceptedCount()
    {
        std::lock_guard guard(lock);
        return accepted.size();
    }

    // Declared before the factory, so it is destroyed after it; the destructor has by then
    // released the factory on this thread.
    OwnerThread owner;
    SmartPtr<TransportEndpointFactoryBase> factory;
    // Initialised before the constructor body runs, which already listens on it.
    int const port = hx::test::freePort();
    std::mutex lock;
    std::vector<Socket*> accepted;
    // Filled by a test's own connect callback; pushing a socket here hands over its ownership.
    std::vector<Socket*> connected;
    Outcome listening;
    Outcome stopped;
};

} // namespace

TEST(EndpointFactory, PostedTasksRunOnTheTransportThreadInPostingOrder)
{
    SmartPtr<TransportEndpointFactoryBase> factory(new TransportEndpointFactoryBase());
    std::mutex lock;
    std::vector<int> order;
    // Turns false for good at the first task that runs elsewhere. Each task updates it before
    // pushing its index, so with 20 entries in the vector all 20 checks are in.
    std::atomic<bool> inside { true };
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(factory->post2AsioContext(task([&, i] {
            inside = inside && factory->withinAsioThread();
            std::lock_guard guard(lock);
            order.push_back(i);
        })));
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return order.size() == 20;
    }));
    EXPECT_TRUE(inside);
    // The counter-check from the test thread: without it, a withinAsioThread that returned true
    // everywhere would pass.
    EXPECT_FALSE(factory->withinAsioThread());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(EndpointFactory, AHandlerThatThrowsCostsOnlyItself)
{
    SmartPtr<TransportEndpointFactoryBase> factory(new TransportEndpointFactoryBase());
    // An exception from a handler leaves io_context::run. The task posted after it can only run if
    // the transport thread catches that and goes back to running the context.
    boost::asio::post(factory->ioService(),
        [] { boost::throw_exception(boost::system::system_error(boost::asio::error::invalid_argument)); });
    std::atomic<bool> ran { false };
    factory->post2AsioContext(task([&] { ran = true; }));
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(EndpointFactory, AnIdleFactoryIsDestroyedPromptly)
{
    // The last reference is dropped inside the lambda, so the time limit covers the end of a
    // transport thread that has no work to wake it.
    hx::test::returnsWithin(5000, "destroying an idle factory", [] {
        SmartPtr<TransportEndpointFactoryBase> factory(new TransportEndpointFactoryBase());
        factory = nullptr;
    });
}

// Every way a connect can fail ends in exactly one sl_ConnectionRefused, never in on-connected.
TEST(TcpIpConnector, EveryFailedTargetReportsConnectionRefused)
{
    struct Case {
        char const* name;
        Url target;
    };
    int closedPort = hx::test::freePort();
    // 70000 does not fit the 16 bits of a port: cut down it would be 70000 - 65536 = 4464, a valid
    // but different port.
    Case const cases[] = {
        { "nothing listens", hx::test::loopback(closedPort) },
        { "a host name", Url::createFromServerAndPort("localhost", closedPort) },
        { "an IPv6 address", Url::createFromServerAndPort("::1", closedPort) },
        { "port zero", hx::test::loopback(0) },
        { "port out of range", hx::test::loopback(70000) },
    };
    SmartPtr<TransportEndpointFactoryBase> factory(new TransportEndpointFactoryBase());
    factory->tryCreateTcpIpConnector();
    // One connector serves all cases in turn, so a failed target must leave it fit for the next.
    // The outcome is new each time, since the counts are exact.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        factory->connector()->connect(
            c.target,
            [&](Socket* socket) {
                delete socket;
                outcome.succeed();
            },
            [&](hx::ErrorID error) { outcome.fail(error); });
        ASSERT_TRUE(outcome.decided());
        hx::test::sleepMs(20);
        EXPECT_EQ(outcome.successes(), 0);
        EXPECT_EQ(outcome.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
    }
}

TEST(TcpIpConnector, ASilentTargetTimesOutWithoutHoldingTheTransportThread)
{
    SilentListener silent;
    ASSERT_TRUE(silent.mFull) << "could not fill the accept queue";
    SmartPtr<TransportEndpointFactoryBase> factory(new TransportEndpointFactoryBase());
    // A connector of its own, to set a timeout of 1500 ms, but on the factory's io_context. It is
    // declared after the factory and therefore destroyed before it.
    sl::TcpIpConnector connector(factory->ioService(), std::chrono::milliseconds(1500));
    Outcome outcome;
    auto started = std::chrono::steady_clock::now();
    connector.connect(
        hx::test::loopback(silent.mPort),
        [&](Socket* socket) {
            delete socket;
            outcome.succeed();
        },
        [&](hx::ErrorID error) { outcome.fail(error); });
    // While the connect waits, the transport thread still serves other work.
    std::atomic<bool> served { false };
    // After 200 ms the connect is pending. The task then has up to 500 ms, so it is served by
    // about 700 ms, well before the timeout at 1500 ms; the empty error list confirms that the
    // connect was still waiting.
    hx::test::sleepMs(200);
    factory->post2AsioContext(task([&] { served = true; }));
    EXPECT_TRUE(eventually([&] { return served.load(); }, 500));
    EXPECT_TRUE(outcome.errors().empty());
    ASSERT_TRUE(outcome.decided());
    // The lower bound tells a timeout from a refusal at once; 100 ms are left as tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
    EXPECT_EQ(outcome.successes(), 0);
    EXPECT_EQ(outcome.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
}

TEST(TcpIpListener, AcceptsEveryClientOnItsOwnSocketAndStopsWithConnectionClosed)
{
    OwnerThread owner;
    SmartPtr<TransportEndpointFactoryBase> factory;
    owner.run([&] { factory = new TransportEndpointFactoryBase(); });
    int port = hx::test::freePort();
    std::mutex lock;
    std::vector<Socket*> accepted;
    std::vector<Url> listening;
    std::atomic<bool> listenReturned { false };
    std::atomic<bool> listeningAfterReturn { false };
    Outcome stopped;
    std::atomic<bool> stoppedOnTransport { false };
    owner.run([&] {
        factory->createTcpIpListener();
        factory->listen(
            hx::test::loopback(port),
            [&](Socket* socket) {
                std::lock_guard guard(lock);
                accepted.push_back(socket);
            },
            [&](Url const& address) {
                // True only if the notice came as a later task on the owner thread. A call from
                // inside listen would find listenReturned still false, as it is set after listen
                // has returned.
                listeningAfterReturn = listenReturned.load() && owner.getSystemId() == pthread_self();
                std::lock_guard guard(lock);
                listening.push_back(address);
            },
            [&](hx::ErrorID error) {
                stoppedOnTransport = factory->withinAsioThread();
                stopped.fail(error);
            });
        listenReturned = true;
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return listening.size() == 1;
    }));
    EXPECT_TRUE(listeningAfterReturn);
    EXPECT_EQ(listening[0].getPortAsInt(), port);
    EXPECT_TRUE(hx::test::portAccepts(port));
    EXPECT_TRUE(hx::test::portAccepts(port));
    // The two probes above only connected; each must still yield a socket of its own, and the
    // accepts may lag behind them.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return accepted.size() == 2;
    }));
    EXPECT_NE(accepted[0], accepted[1]);
    EXPECT_EQ(factory->listener()->state(), TcpIpListener::Listening);

    owner.run([&] { factory->stopListen(); });
    ASSERT_TRUE(stopped.decided());
    EXPECT_EQ(stopped.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionClosed });
    EXPECT_TRUE(stoppedOnTransport);
    // stopListen leaves the listener object with this factory, so its state can still be asked
    // for.
    EXPECT_EQ(factory->listener()->state(), TcpIpListener::NotListening);
    // A second close does nothing.
    owner.run([&] { factory->stopListen(); });
    hx::test::sleepMs(50);
    EXPECT_EQ(stopped.errors().size(), 1u);

    // The sockets are deleted on the transport thread, in a task posted before the factory is
    // released.
    factory->post2AsioContext(task([&] {
        for (Socket* socket : accepted)
            delete socket;
    }));
    owner.run([&] { factory = nullptr; });
}

TEST(TcpIpListener, NoSocketOfTheListenerOrTheConnectorReachesAChildProcess)
{
    AcceptingFactory side;
    ASSERT_TRUE(side.listening.decided());
    Outcome connecting;
    side.factory->connector()->connect(
        hx::test::loopback(side.port),
        [&](Socket* socket) {
            // Hands the socket to the fixture, which deletes it together with the accepted ones.
            side.connected.push_back(socket);
            connecting.succeed();
        },
        [&](hx::ErrorID error) { connecting.fail(error); });
    ASSERT_TRUE(connecting.decided());
    ASSERT_EQ(connecting.successes(), 1);
    // The accepted end has to exist before the check, or its descriptor would not be among those
    // examined.
    ASSERT_TRUE(eventually([&] { return side.acceptedCount() == 1; }));
    // The listener, the accepted end and the connected end.
    EXPECT_EQ(hx::test::socketsChildrenInherit(), std::vector<int> {});
}

TEST(TcpIpListener, AnAcceptedSocketIsCloseOnExecFromTheMomentItExists)
{
    // Declared before the fixture, because the accept callback refers to it until the fixture's
    // destructor has stopped the listener.
    std::atomic<int> openForChildren { 0 };
    AcceptingFactory side([&](Socket* socket) {
        // This looks at the flag when the callback gets the socket. The watch below covers the
        // time before that, when a flag set only after the accept would leave a gap for a child
        // process.
        if ((::fcntl(socket->native_handle(), F_GETFD) & FD_CLOEXEC) == 0)
            ++openForChildren;
    });
    ASSERT_TRUE(side.listening.decided());
    size_t const clients = 60;
    hx::test::InheritableAcceptWatch watch(side.port);
    // One at a time: a burst overflows the listener's short queue and waits out SYN retries.
    for (size_t client = 0; client < clients; ++client) {
        ASSERT_TRUE(hx::test::portAccepts(side.port));
        // Waits for each accept in step, so the count goes 1, 2 and so on up to 60, and the queue
        // never holds more than the one probe.
        ASSERT_TRUE(eventually([&] { return side.acceptedCount() == client + 1; }));
    }
    EXPECT_EQ(watch.seen(), 0) << "between the accept and its owner";
    EXPECT_EQ(openForChildren, 0);
}

TEST(TcpIpListener, ABusyPortMovesToARandomPort)
{
    OwnerThread owner;
    SmartPtr<TransportEndpointFactoryBase> factory;
    SmartPtr<TransportEndpointFactoryBase> other;
    int port = hx::test::freePort();
    std::mutex lock;
    std::vector<Url> listening;
    auto ignore = [](Socket* socket) { delete socket; };
    // Both listen in the same owner task, and the order counts: other has to hold the port by the
    // time factory asks for it.
    owner.run([&] {
        factory = new TransportEndpointFactoryBase();
        other = new TransportEndpointFactoryBase();
        other->createTcpIpListener();
        other->listen(
            hx::test::loopback(port), ignore, [](Url const&) {}, [](hx::ErrorID) {});
        factory->createTcpIpListener();
        factory->listen(
            hx::test::loopback(port), ignore,
            [&](Url const& address) {
                std::lock_guard guard(lock);
                listening.push_back(address);
            },
            [](hx::ErrorID) {});
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return listening.size() == 1;
    }));
    // The reported address is the one really in use, so a caller learns the new port from it: not
    // the busy one, and within 1024 to 65534.
    EXPECT_EQ(listening[0].server(), "127.0.0.1");
    EXPECT_NE(listening[0].getPortAsInt(), port);
    EXPECT_GE(listening[0].getPortAsInt(), 1024);
    EXPECT_LE(listening[0].getPortAsInt(), 65534);
    EXPECT_TRUE(hx::test::portAccepts(listening[0].getPortAsInt()));
    // Only the port moved.
    Url movedBack = listening[0];
    movedBack.setPort(static_cast<unsigned>(port));
    EXPECT_TRUE(movedBack.equals(hx::test::loopback(port)));
    owner.run([&] {
        factory = nullptr;
        other = nullptr;
    });
}

// No port of an address that is not this machine's can be bound: the retries end with an error.
TEST(TcpIpListener, AnAddressThatCannotBeBoundEndsWithAnError)
{
    OwnerThread owner;
    SmartPtr<TransportEndpointFactoryBase> factory;
    std::atomic<int> errors { 0 };
    std::atomic<hx::ErrorID> reported { hx::ErrorID(0) };
    std::atomic<bool> listened { false };
    owner.run([&] {
        factory = new TransportEndpointFactoryBase();
        factory->createTcpIpListener();
        factory->listen(
            Url::createFromServerAndPort("192.0.2.1", 4000), [](Socket* socket) { delete socket; },
            [&](Url const&) { listened = true; },
            [&](hx::ErrorID error) {
                // Stored before the counter goes up, so whoever sees the counter above 0 also
                // reads this error.
                reported = error;
                ++errors;
            });
    });
    ASSERT_TRUE(eventually([&] { return errors.load() > 0; }));
    EXPECT_EQ(reported.load(), hx::sl_AddrInUse);
    EXPECT_FALSE(listened.load());
    // Several ports are tried, but the caller must hear of the failure once; a further report
    // would show within these 100 ms.
    hx::test::sleepMs(100);
    EXPECT_EQ(errors.load(), 1);
    owner.run([&] { factory = nullptr; });
}

// A server the listener cannot listen at is answered like the connector answers it, through
// on-error on the caller's thread after listen returned; nothing is thrown.
TEST(TcpIpListener, AHostNameIsRefusedToTheCaller)
{
    for (char const* server : { "localhost", "::1", "" }) {
        SCOPED_TRACE(server);
        OwnerThread owner;
        SmartPtr<TransportEndpointFactoryBase> factory;
        std::atomic<bool> listenReturned { false };
        std::atomic<bool> errorAfterReturn { false };
        std::atomic<bool> listened { false };
        Outcome outcome;
        owner.run([&] {
            factory = new TransportEndpointFactoryBase();
            factory->createTcpIpListener();
            EXPECT_NO_THROW(factory->listen(
                Url::createFromServerAndPort(server, hx::test::freePort()), [](Socket* socket) { delete socket; },
                [&](Url const&) { listened = true; },
                [&](hx::ErrorID error) {
                    // The same test as for the listening notice: the error has to come on the
                    // owner thread in a later task, not from within listen.
                    errorAfterReturn = listenReturned.load() && owner.getSystemId() == pthread_self();
                    outcome.fail(error);
                }));
            listenReturned = true;
        });
        ASSERT_TRUE(outcome.decided());
        EXPECT_EQ(outcome.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
        EXPECT_TRUE(errorAfterReturn.load());
        // The listener still exists after the refusal and is back in, or never left, its idle
        // state; it is read on the owner thread like every other use of the factory here.
        owner.run([&] { EXPECT_EQ(factory->listener()->state(), TcpIpListener::NotListening); });
        hx::test::sleepMs(50);
        EXPECT_EQ(outcome.errors().size(), 1u);
        EXPECT_FALSE(listened.load());
        owner.run([&] { factory = nullptr; });
    }
}

// The I/O thread takes the new acceptor while the owner may already be destroying the listener.
TEST(TcpIpListener, ReleasedRightAfterListenWhileTheIoThreadTakesTheAcceptor)
{
    boost::asio::io_context service;
    // Keeps run() from returning while no handler is pending, as can happen between two rounds.
    auto work = boost::asio::make_work_guard(service);
    std::thread io([&] { service.run(); });
    OwnerThread owner;
    for (int round = 0; round < 50; ++round) {
        owner.run([&] {
            // Owned by the task alone, so it is destroyed as soon as listen has returned, perhaps
            // before the I/O thread has touched the acceptor. Port 0 lets the kernel choose, so
            // the 50 rounds do not collide, and the callbacks capture nothing that could be gone.
            auto listener = std::make_unique<TcpIpListener>(service);
            listener->listen(
                hx::test::loopback(0), [](Socket* socket) { delete socket; }, [](Url const&) {}, [](hx::ErrorID) {});
        });
    }
    // Every listener's closing has run on the I/O thread once this one has.
    std::atomic<bool> drained { false };
    // A single thread runs the context, so this handler comes after those already posted by the
    // rounds.
    boost::asio::post(service, [&] { drained = true; });
    EXPECT_TRUE(eventually([&] { return drained.load(); }));
    work.reset();
    service.stop();
    // The thread must be joined before it and the io_context are destroyed: a std::thread that is
    // still joinable ends the program in its destructor.
    io.join();
}
