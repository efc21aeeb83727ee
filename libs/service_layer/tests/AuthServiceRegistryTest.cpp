// The authentication service as the registry makes it: it sends through whatever the registry
// keeps as "RpcService", and without one it fails every call later, never inside the call.
#include "network/AuthService.h"
#include "service/ServiceRepository.h"

#include "hx_test/RecordingServerCalls.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using service::AuthService;
using service::ServiceRepository;

struct Counter : hx::delegate::CallBack {
    ~Counter() override { disconnect_all(); }
    void count() { ++changes; }
    int changes = 0;
};

} // namespace

TEST(AuthServiceInRegistry, SendsThroughTheRegistrysRpcServiceAndFollowsItsChanges)
{
    hx::test::Worker thread { "registry" };
    SmartPtr<hx::test::RecordingServerCalls> server;
    std::unique_ptr<ServiceRepository> services;
    SmartPtr<AuthService> auth;
    Counter counter;
    hx::test::runOn(thread, [&] {
        server = new hx::test::RecordingServerCalls();
        services = std::make_unique<ServiceRepository>();
        services->registerType("RpcService", server.get());
        services->registerType<AuthService>();
        auth = services->instance<AuthService>();
        ASSERT_TRUE(auth);
        EXPECT_EQ(auth->getRpcService().get(), server.get());
        EXPECT_TRUE(auth->isWorking());
        auth->changeSignal().connect(&counter, &Counter::count);
        auth->loginViaUserCredentials("a@x", "pw", nullptr, nullptr);
        auth->logoff(nullptr, nullptr);
        EXPECT_EQ(server->sent(),
            (std::vector<std::string> { R"(auth::loginViaUserCredentials ["a@x","pw"])", "auth::logoff []" }));
    });
    // The change that onCreationDone raised may post its delivery on: let both rounds pass first.
    hx::test::runOn(thread, [] {});
    hx::test::runOn(thread, [] {});
    hx::test::runOn(thread, [&] {
        counter.changes = 0;
        server->setConnected(false);
        EXPECT_FALSE(auth->isWorking());
    });
    hx::test::runOn(thread, [] {});
    hx::test::runOn(thread, [&] {
        EXPECT_EQ(counter.changes, 1);
        counter.disconnect_all();
        auth = nullptr;
        services.reset();
        server = nullptr;
    });
}

TEST(AuthServiceInRegistry, FailsEveryCallWithoutRpcService)
{
    hx::test::Worker thread { "alone" };
    std::vector<std::string> outcomes;
    hx::test::runOn(thread, [&] {
        auto services = std::make_unique<ServiceRepository>();
        services->registerType<AuthService>();
        SmartPtr<AuthService> auth = services->instance<AuthService>();
        ASSERT_TRUE(auth);
        EXPECT_FALSE(auth->isWorking());
        auto failed = [&outcomes](std::string const& tag) {
            return [&outcomes, tag](hx::ErrorID error) { outcomes.push_back(tag + " " + std::to_string(error)); };
        };
        auth->loginViaUserCredentials("a@x", "pw", nullptr, failed("login"));
        auth->logoff(nullptr, failed("logoff"));
        auth->identifyCompany("c", nullptr, failed("identify"));
        auth->bindEndpoint("n", "c", nullptr, failed("bind"));
        auth->logoff(nullptr, nullptr);
        outcomes.push_back("returned");
    });
    hx::test::runOn(thread, [] {});
    EXPECT_EQ(outcomes,
        (std::vector<std::string> { "returned", "login 100209", "logoff 100209", "identify 100209", "bind 100209" }));
}
