// The configurator's registration against a fake server connection: a lookup that the server
// never answers ends in sl_TimeOut at its limit, an entry of another type under the public number
// in sl_WrongType; and the result line in both of its forms.
#include "FakeRpcService.h"

#include "hx_test/Workers.h"

#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "network/KeyValueService.h"
#include "rpc/ArgCoding.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace {

using application::controller::AsRemoteHostConfigurator;
using application::controller::RegistrationLimits;
using application::dm::CompanyAccountNameIdentity;
using application::test::FakeRpcService;

// A connected facade over a fake RPC service, on a worker as on the main thread.
struct ConfiguratorRegistrationTest : testing::Test {
    ConfiguratorRegistrationTest()
    {
        on([&] {
            rpc = new FakeRpcService("homeA");
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(FakeRpcService::cServiceName, rpc);
            services->registerType<service::KeyValueService>();
            facade.reset(application::service::DO_Repository::createConnected_Repository(services.get()));
            auto& creator = facade->serverDO_Repo()->creator();
            creator.registerType<application::dm::CompanyAccountName>();
            creator.registerType<application::dm::CompanyAccount>();
            creator.registerType<application::dm::AssignedComputers>();
        });
    }
    ~ConfiguratorRegistrationTest() override
    {
        on([&] {
            facade.reset();
            services.reset();
            rpc = nullptr;
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // The registration, with `whileWaiting` queued first so that it runs inside the first wait.
    hx::ErrorID registerAt(
        std::string const& number, RegistrationLimits const& limits, std::function<void()> const& whileWaiting = {})
    {
        hx::ErrorID result = hx::NoError;
        on([&] {
            if (whileWaiting)
                hx::threading::post2current(
                    SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(whileWaiting)));
            result = AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(
                CompanyAccountNameIdentity(number), facade.get(), services.get(), limits);
        });
        return result;
    }
    // Answers the pending subscription of `key` with an entry of `type`; on the worker.
    void answer(std::string const& key, std::string const& type)
    {
        service::KeyValueService::Map const entry { { "$type", type }, { "$version", "1.0" } };
        for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
            if (call.params == "[\"" + key + "\"]")
                call.onResult(service::middleware::encodeArgs(entry));
    }

    hx::test::Worker worker { "configurator" };
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> facade;
};

TEST_F(ConfiguratorRegistrationTest, ALookupThatNeverAnswersEndsInTimeOutAtItsLimit)
{
    RegistrationLimits limits;
    limits.lookupMs = 300;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(registerAt("123456789", limits), hx::sl_TimeOut);
    auto const took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(10));
    on([&] {
        ASSERT_EQ(rpc->callsTo("kvs::subscribe").size(), 1u) << "asked once, and no further step";
        EXPECT_EQ(rpc->callsTo("kvs::subscribe")[0].params, "[\"CompanyAccountName~123456789\"]");
    });
}

TEST_F(ConfiguratorRegistrationTest, AnEntryOfAnotherTypeUnderTheNumberIsTheWrongType)
{
    RegistrationLimits limits;
    limits.lookupMs = 30000;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(registerAt("123456789", limits, [this] { answer("CompanyAccountName~123456789", "AssignedComputers"); }),
        hx::sl_WrongType);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the answer ended the wait";
}

TEST(ConfiguratorResultLine, NamesTheAccountAndTheComputerOrTheError)
{
    CompanyAccountNameIdentity const account("123456789");
    EXPECT_EQ(AsRemoteHostConfigurator::resultLine(hx::NoError, account, "Computer~host-1"),
        "added 'Computer~host-1' sucessfully to the remote hosts of 'CompanyAccountName~123456789'");
    EXPECT_EQ(AsRemoteHostConfigurator::resultLine(hx::sl_TimeOut, account, "Computer~host-1"),
        "failed to add this computer to the remote hosts of 'CompanyAccountName~123456789' due to: sl_TimeOut");
    EXPECT_EQ(AsRemoteHostConfigurator::resultLine(hx::vorna_InvalidParameter, CompanyAccountNameIdentity(), ""),
        "failed to add this computer to the remote hosts of '' due to: vorna_InvalidParameter");
}

} // namespace
