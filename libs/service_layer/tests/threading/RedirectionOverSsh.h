// The port redirection service over the real ssh tunnel to the local stand-in, for the tests of the
// redirection and of the services that ask it for forwardings: the fixture (the stand-in, the
// tunnel's port lock, a runtime folder, the program folder) and the chain on one owner thread
// (network-connection service over the ssh tunnel, the RPC service over an endpoint through its
// SOCKS5 port, the redirection service).
#pragma once

#include "../../../serialization/tests/threading/SSHGateway.h"
#include "NetworkServiceFixture.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/TunnelNetwork.h"

#include "Serialization.h"
#include "io/Path.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "network/NetworkServiceLink.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "redirection/PortRedirectionServiceImpl.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcServiceImpl.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

// An error as the service layer's log lines name it.
inline std::string errorName(hx::ErrorID error)
{
    std::ostringstream text;
    text << error;
    return text.str();
}

struct RedirectionOverSshFixture : testing::Test {
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // `alive`: the stand-in's answer to the alive check (its default when empty); `more`: further
    // start settings of the stand-in.
    explicit RedirectionOverSshFixture(std::string const& alive = "", Settings more = {})
        : gateway { DevServer(withAlive(alive, std::move(more))) }
    {
    }
    static Settings withAlive(std::string const& alive, Settings settings)
    {
        if (!alive.empty())
            settings.emplace_back("DEVSERVER_ALIVE", alive);
        return settings;
    }

    // The stand-in takes free ports: it starts before the lock of the tunnel's fixed ones.
    Gateway gateway;
    CrossProcessLock ports { "ssh-tunnel-ports" };
    TempDir runtime;
    ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;

    void SetUp() override
    {
        hx::time::LayerTimer::get();
        sl::InitializeSerialization();
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    }
    void TearDown() override
    {
        sl::ReleaseSerialization();
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = savedDirectory;
    }
};

// The chain's repository on its owner thread. `registerMore` enters further services (on the
// owner) before the redirection service is made; `keyFile` replaces the gateway's client key.
struct RedirectionChain {
    using Network = service::NetworkConnectionService_w_ServerOverloadProtection;

    explicit RedirectionChain(Gateway const& gateway,
        std::function<void(service::ServiceRepository&)> const& registerMore = {}, std::string const& keyFile = "")
        : net([key = keyFile.empty() ? gateway.keyFile() : keyFile] { return std::make_unique<TunnelNetwork>(key); })
    {
        net.run([&] {
            net.service->setServerCheckUrl(gateway.aliveUrl());
            SmartPtr<service::middleware::NetworkLink> link(new service::middleware::NetworkServiceLink(net.service));
            std::unique_ptr<service::middleware::JSON_ChannelFactory> factory(
                new service::middleware::ConnectionOverSocks5Factory(sl::Url(gateway.server["RPC"]), link));
            endpoint = new service::middleware::RpcEndpointOverTransportLayer(link, factory, 15000);
            net.repository->registerType<service::OS_AbstractionServiceImpl>();
            SmartPtr<service::middleware::RpcEndpoint> const attached(endpoint.get());
            net.repository->registerType<service::RpcServiceImpl>([attached](service::Service* made) {
                service::RpcServiceImpl::configure(made, attached, service::RpcServiceImpl::cDefaultTimeOutMs);
            });
            net.repository->registerType<service::PortRedirectionServiceImpl>();
            if (registerMore)
                registerMore(*net.repository);
            redirection = net.repository->instance<service::PortRedirectionServiceImpl>();
        });
    }

    // Connects the gateway and waits (bounded) until the redirection service works.
    bool connect(Gateway const& gateway, int ms = 60000)
    {
        net.run([&] {
            net.service->connect(gateway.address(), service::ProxySettings(), connected.success("connect"),
                connected.failure("connect"));
        });
        return eventually(
            [&] {
                bool working = false;
                net.run([&] { working = redirection->isWorking(); });
                return working;
            },
            ms);
    }

    // Shuts the services down on the owner; the network service goes first and ends the tunnel.
    void shutdown()
    {
        net.run([&] {
            redirection = nullptr;
            endpoint->onShutdownBegin();
            endpoint = nullptr;
            net.repository->shutdownServices();
        });
    }

    NetworkServiceOnOwner<Network> net;
    Answers connected { net.ownerId() };
    SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
};

} // namespace hx::test
