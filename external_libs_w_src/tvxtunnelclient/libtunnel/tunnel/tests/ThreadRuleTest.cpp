// Every entry whose header names the event loop thread ends the process, naming the entry, when it
// is called from another thread while the loop runs (debug builds; NDEBUG compiles the checks out).
#include "LoopThread.h"
#include "Peers.h"

#include "tunnel/ConnectionForwarder.h"
#include "tunnel/HttpContext.h"
#include "tunnel/TcpBackend.h"
#include "tunnel/TcpServer.h"
#include "tunnel/TvxTunnelPostBackend.h"
#include "tunnel/TvxTunnelPostSocket.h"

#include "hx_test/Eventually.h"
#include "hx_test/ThreadRuleCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tx {
namespace {

#ifndef NDEBUG

using namespace tx::test;

// The objects of one client, made on its running loop's thread; the test's thread is the intruder.
struct Client {
    Client()
    {
        loop.start();
        loop.call([this] {
            http = std::make_unique<HttpContext>(loop.context);
            backend = std::make_unique<TvxTunnelPostBackend>(loop.context, *http);
            socket = std::make_shared<TvxTunnelPostSocket>(*backend, 1);
            tcp = std::make_unique<TcpBackend>(loop.context, "127.0.0.1", 1);
            forwarder = std::make_unique<ConnectionForwarder>(loop.context);
            forwarder->setBackend(tcp.get());
            server = std::make_unique<TcpServer>(loop.context);
        });
    }

    LoopThread loop;
    std::unique_ptr<HttpContext> http;
    std::unique_ptr<TvxTunnelPostBackend> backend;
    std::shared_ptr<TvxTunnelPostSocket> socket;
    std::unique_ptr<TcpBackend> tcp;
    std::unique_ptr<ConnectionForwarder> forwarder;
    std::unique_ptr<TcpServer> server;
};

// A row's break: makes a client, then calls it from the test's thread.
std::function<void()> onClient(std::function<void(Client&)> call)
{
    return [call = std::move(call)] {
        Client client;
        call(client);
    };
}

std::string calledOffTheLoop(char const* entry)
{
    return std::string("Thread rule broken: ") + entry + " called off the event loop thread";
}

std::vector<hx::test::ThreadRuleCase> const cCases = {
    { "Context::postTimed", onClient([](Client& c) { c.loop.context.postTimed([] {}, 1); }) },
    { "Context::registerCallableBase", onClient([](Client& c) { CallableBase stray(c.loop.context); }) },
    { "HttpContext::request",
        onClient([](Client& c) { c.http->request(HttpContext::Request("http://127.0.0.1:1/"), [](auto const&) {}); }) },
    { "ConnectionForwarder::add", onClient([](Client& c) { c.forwarder->add(nullptr); }) },
    { "ConnectionForwarder::shutdown", onClient([](Client& c) { c.forwarder->shutdown(); }) },
    { "TcpServer::acceptNext", onClient([](Client& c) { c.server->acceptNext(); }) },
    { "TcpBackend::connect", onClient([](Client& c) { c.tcp->connect([](auto const&, auto const&) {}); }) },
    { "TvxTunnelPostBackend::connect",
        onClient([](Client& c) { c.backend->connect([](auto const&, auto const&) {}); }) },
    { "TvxTunnelPostSocket::read", onClient([](Client& c) { c.socket->read(1, [](auto const&, auto const&) {}); }) },
    { "TvxTunnelPostSocket::write",
        onClient([](Client& c) { c.socket->write(std::make_shared<ByteArray>("x"), [](auto const&, size_t) {}); }) },
    { "TvxTunnelPostSocket::writeEof", onClient([](Client& c) { c.socket->writeEof(); }) },
    { "TvxTunnelPostSocket::close", onClient([](Client& c) { c.socket->close(nullptr); }) },
};

HX_THREAD_RULE_TESTS(
    LoopThreadRule, AnEntryCalledOffTheRunningLoopEndsTheProcessNamingTheEntry, cCases, calledOffTheLoop);

TEST(ThreadRule, StoppingARunningApplicationFromElsewhereMustBePosted)
{
    hx::test::expectRuleBreakEnds(
        [] {
            RunningApp app({ "--dest", "127.0.0.1:1", "--backend", "Tcp" });
            // Listening comes just before the loop runs: wait until it runs on the app's thread.
            if (app.start() && hx::test::eventually([&] { return !app.app.context().onLoopThread(); }, 10000))
                app.app.stop(TunnelClientApp::ExitDisconnectByUser);
        },
        calledOffTheLoop("TunnelClientApp::stop"));
}

// Before and after a run the owner's own thread sets up and tears down.
TEST(ThreadRule, NoLoopRunningBindsNoThread)
{
    Context context;
    EXPECT_TRUE(context.onLoopThread());
    context.post([&] { EXPECT_TRUE(context.onLoopThread()); });
    context.run();
    std::thread([&] { EXPECT_TRUE(context.onLoopThread()); }).join();
}

#endif

} // namespace
} // namespace tx
