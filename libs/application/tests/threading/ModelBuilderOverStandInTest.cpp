// The connected model's RPC service as the builder registers it, at the local stand-in: its first
// request makes the network-connection service and an endpoint to the server's JSON-RPC port
// through the gateway tunnel, which binds this process's name at the stand-in. The stand-in serves
// that port at the program's own address, so one such test runs at a time per network.
#include "../../../service_layer/tests/threading/RedirectionOverSsh.h"

#include "domainmodel/factories/DM_Builder.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/TunnelNetwork.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::dm::DM_Builder;
using Network = service::NetworkConnectionService_w_ServerOverloadProtection;

// Taken before the stand-in starts on the server's port.
struct HoldsTheServersRpcPort {
    hx::test::CrossProcessLock serverPort { "stand-in-rpc-8123" };
};

struct ModelBuilderOverStandIn : HoldsTheServersRpcPort, hx::test::RedirectionOverSshFixture {
    ModelBuilderOverStandIn()
        : RedirectionOverSshFixture("", { { "DEVSERVER_RPC_PORT", "8123" } })
    {
    }
};

// Lines of the stand-in's log that end in `tail`.
int linesEndingIn(std::string const& log, std::string const& tail)
{
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    return count;
}

} // namespace

TEST_F(ModelBuilderOverStandIn, TheFirstRpcRequestMakesTheTunnelsEndpointThatBindsAtTheServer)
{
    ASSERT_EQ(gateway.server["RPC"], "127.0.0.1:8123");
    hx::test::Worker owner { "model owner" };
    std::unique_ptr<DM_Builder> builder;
    SmartPtr<service::RpcServiceImpl> rpc;
    SmartPtr<Network> network;
    hx::test::Answers connected { owner.getInfo()->getSystemId() };
    std::string expectedHome;
    hx::test::runOn(owner, [&] {
        builder = std::make_unique<DM_Builder>();
        builder->build(nullptr, tavolux::UNDEFINED_PRIVILEGE_MODE);
        service::ServiceRepository& services = *builder->mServiceRepository;
        // The gateway connection goes straight to the stand-in's gateway with its client key.
        std::string const key = gateway.keyFile();
        std::string const alive = gateway.aliveUrl();
        services.registerType<Network>([key, alive](service::Service* made) {
            auto* net = static_cast<Network*>(made);
            net->setNetworkFactory([key] { return std::make_unique<hx::test::TunnelNetwork>(key); });
            net->setServerCheckUrl(alive);
        });
        EXPECT_TRUE(services.instanceNames().empty());

        rpc = hx::smart_ptr::dynamic_pointer_cast<service::RpcServiceImpl>(services.instance("RpcService"));
        ASSERT_TRUE(rpc);
        // The service and the endpoint it was given both give up on a call after 15 s.
        EXPECT_EQ(rpc->timeOutMs(), 15000u);
        auto const endpoint
            = hx::smart_ptr::dynamic_pointer_cast<service::middleware::RpcEndpointOverTransportLayer>(rpc->endpoint());
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(endpoint->timeOutMs(), 15000u);
        EXPECT_EQ(services.instanceNames(),
            (std::vector<std::string> { "NetworkConnectionService", "OS_AbstractionService", "RpcService" }));
        network = hx::smart_ptr::dynamic_pointer_cast<Network>(services.instance("NetworkConnectionService"));
        ASSERT_TRUE(network);
        auto const os = services.instance<service::OS_AbstractionService>();
        std::ostringstream home;
        home << os->hostName() << ".$" << std::hex << os->currentProcessId();
        expectedHome = home.str();
        network->connect(
            gateway.address(), service::ProxySettings(), connected.success("connect"), connected.failure("connect"));
    });
    ASSERT_TRUE(rpc);

    bool const bound = hx::test::eventually(
        [&] {
            bool done = false;
            hx::test::runOn(owner, [&] { done = rpc->isConnected() && !rpc->home().empty(); });
            return done;
        },
        60000);
    EXPECT_EQ(connected.lines(), std::vector<std::string> { "connect ok" });
    ASSERT_TRUE(bound) << gateway.server.log();
    hx::test::runOn(owner, [&] { EXPECT_EQ(rpc->home(), expectedHome); });
    EXPECT_EQ(linesEndingIn(gateway.server.log(), " bound " + expectedHome), 1) << gateway.server.log();

    hx::test::runOn(owner, [&] {
        rpc = nullptr;
        network = nullptr;
        builder->demolish({});
        builder.reset();
    });
}
