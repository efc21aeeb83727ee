// Helpers of the endpoint tests: a network link whose state the test sets (FakeNetworkLink.h), a channel
// factory that connects straight to a port (for scripted peers), the server calls of the clients over an endpoint, a
// recorder of callback outcomes readable from any thread, and a client: an endpoint on a thread of its own that reaches
// the local stand-in through an ssh SOCKS5 forward.
#pragma once

#include "hx_test/DevServer.h"
#include "hx_test/FakeNetworkLink.h"
#include "hx_test/TransportPeers.h"
#include "hx_test/Workers.h"

#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/ServerCalls.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

using namespace service::middleware;

// Opens plain TCP JSON channels to a fixed port.
class DirectFactory : public JSON_ChannelFactory {
public:
    explicit DirectFactory(int port)
        : mChannels(new sl::JSON_EndpointFactory())
        , mPort(port)
    {
    }
    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override
    {
        ++mAttempts;
        mChannels->connect(loopback(mPort), &sl::JSON_EndpointFactory::createTcpIpStack, onConnected, onFailed);
    }
    uint32_t connectAttempts() const override { return mAttempts; }
    // Lives as long as this factory; its transport thread runs every channel's socket work.
    sl::JSON_EndpointFactory* channels() const { return mChannels.get(); }

private:
    SmartPtr<sl::JSON_EndpointFactory> mChannels;
    int mPort;
    uint32_t mAttempts = 0;
};

// What the RPC service does for the clients: calls to the home "server" through one endpoint.
class EndpointServerCalls : public service::ServerCalls {
public:
    explicit EndpointServerCalls(SmartPtr<RpcEndpoint> endpoint)
        : mEndpoint(std::move(endpoint))
    {
    }
    void rpc2server(std::string const& method, std::string const& params, OnResult const& onResult,
        OnFailure const& onFailure) override
    {
        mEndpoint->rpc(Addr("server", method), params, onResult, onFailure);
    }
    void res2server(std::string const& method, std::string const& params, OnResult const& onResult,
        OnFailure const& onFailure) override
    {
        mEndpoint->res(Addr("server", method), params, onResult, onFailure);
    }
    bool isConnected() const override { return mEndpoint->isConnected(); }
    std::string home() const override { return mEndpoint->home(); }

private:
    SmartPtr<RpcEndpoint> mEndpoint;
};

// Outcomes of calls, in the order they came, for any thread to read.
class Outcomes {
public:
    OnResult result(std::string const& tag)
    {
        return [this, tag](std::string const& text) { add(tag + " result " + text); };
    }
    OnFailure failure(std::string const& tag)
    {
        return [this, tag](hx::ErrorID error) { add(tag + " error " + std::to_string(int(error))); };
    }
    void add(std::string const& line)
    {
        std::lock_guard lock(mMutex);
        mLines.push_back(line);
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mMutex);
        return mLines;
    }
    size_t count()
    {
        std::lock_guard lock(mMutex);
        return mLines.size();
    }
    bool reach(size_t n, int ms = 30000)
    {
        return eventually([&] { return count() >= n; }, ms);
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

// An endpoint on a thread of its own with a network link that the test switches.
class Client {
public:
    Client(sl::Url const& socks, std::function<JSON_ChannelFactory*(SmartPtr<NetworkLink> const&)> const& makeFactory,
        uint32_t timeOutMs = 15000)
    {
        runOn(mThread, [&] {
            mLink = new FakeNetworkLink(socks);
            std::unique_ptr<JSON_ChannelFactory> factory(makeFactory(mLink));
            mEndpoint = new RpcEndpointOverTransportLayer(mLink, factory, timeOutMs);
            mEndpoint->sessionChangeEvent().connect(&Client::noteChange);
        });
    }
    ~Client()
    {
        runOn(mThread, [&] {
            mServices.clear();
            mEndpoint = nullptr;
            mLink = nullptr;
        });
    }
    Client(Client const&) = delete;
    Client& operator=(Client const&) = delete;

    void run(std::function<void()> const& body) { runOn(mThread, body); }
    void setNetwork(bool connected)
    {
        run([&] { mLink->set(connected); });
    }
    bool connected()
    {
        bool answer = false;
        run([&] { answer = mEndpoint->isConnected(); });
        return answer;
    }
    bool connect()
    {
        setNetwork(true);
        return eventually([&] { return connected(); });
    }
    // Binds the endpoint's name at the server (the RPC service's part in the program).
    bool bind(std::string const& name)
    {
        Outcomes bound;
        run([&] {
            mEndpoint->home(name);
            mEndpoint->rpc(Addr("server", "auth::bindEndpoint"), "[\"" + name + "\",\"code-" + name + "\"]",
                bound.result("bind"), bound.failure("bind"));
        });
        return bound.reach(1) && bound.lines()[0] == "bind result []";
    }
    // On the client's thread.
    SmartPtr<EndpointServerCalls> serverCalls() { return new EndpointServerCalls(mEndpoint.get()); }
    // Keeps an object until the end, released on the client's thread.
    void keep(SmartPtr<hx::smart_ptr::Obj> const& service) { mServices.push_back(service); }

    static void noteChange() { ++gSessionChanges; }
    static inline std::atomic<int> gSessionChanges { 0 };

    Worker mThread { "rpc client" };
    SmartPtr<FakeNetworkLink> mLink;
    SmartPtr<RpcEndpointOverTransportLayer> mEndpoint;
    std::vector<SmartPtr<hx::smart_ptr::Obj>> mServices;
};

// The stand-in with an ssh dynamic forward to its gateway: the SOCKS5 port the program uses.
class GatewaySocks {
public:
    // `extra` environment settings apply to the stand-in's start (DevServer).
    explicit GatewaySocks(std::vector<std::pair<std::string, std::string>> const& extra = {})
        : mServer(extra)
    {
        EXPECT_TRUE(mServer.started()) << mServer.startOutput();
        mPort = freePort();
        forward();
    }
    // Starts the forward on mPort again, after the gateway came back.
    void forward()
    {
        std::map<std::string, std::string>& env = mServer.settings;
        mSsh.reset();
        mSsh
            = std::make_unique<Peer>(std::vector<std::string> { "ssh", "-N", "-D", "127.0.0.1:" + std::to_string(mPort),
                "-i", env["DEVSERVER_SSH_KEY"], "-p", env["DEVSERVER_SSH_PORT"], "-o", "BatchMode=yes", "-o",
                "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + env["DEVSERVER_KNOWN_HOSTS"], "-o",
                "ExitOnForwardFailure=yes", env["DEVSERVER_SSH_USER"] + "@" + env["DEVSERVER_HOST"] });
        EXPECT_TRUE(eventually([this] { return portAccepts(mPort); }, 20000));
    }
    sl::Url socks() const { return loopback(mPort); }
    // The JSON-RPC server as the gateway sees it.
    sl::Url rpcTarget() { return sl::Url(mServer.settings["DEVSERVER_RPC"]); }
    std::function<JSON_ChannelFactory*(SmartPtr<NetworkLink> const&)> factory()
    {
        sl::Url target = rpcTarget();
        return [target](SmartPtr<NetworkLink> const& link) { return new ConnectionOverSocks5Factory(target, link); };
    }

    DevServer mServer;
    int mPort = 0;
    std::unique_ptr<Peer> mSsh;
};

} // namespace hx::test
