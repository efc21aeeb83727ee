#include "network/AuthService.h"
#include "network/KeyValueService.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

using namespace service;
using service::middleware::OnFailure;
using service::middleware::OnResult;

namespace {

// Server calls that record what the clients send; the test plays the replies.
class RecordingServerCalls : public ServerCalls {
public:
    struct Call {
        std::string kind, method, params;
        OnResult onResult;
        OnFailure onFailure;
    };
    void rpc2server(std::string const& method, std::string const& params, OnResult const& onResult,
        OnFailure const& onFailure) override
    {
        calls.push_back({ "rpc", method, params, onResult, onFailure });
    }
    void res2server(std::string const& method, std::string const& params, OnResult const& onResult,
        OnFailure const& onFailure) override
    {
        calls.push_back({ "res", method, params, onResult, onFailure });
    }
    bool isConnected() const override { return true; }
    std::string home() const override { return "me"; }
    std::vector<Call> calls;
};

struct Fixture : ::testing::Test {
    Fixture()
    {
        hx::test::runOn(thread, [&] {
            server = new RecordingServerCalls();
            auth = new AuthService(server.get());
            services = std::make_unique<ServiceRepository>();
            services->registerType("RpcService", server.get());
            services->registerType<KeyValueService>();
            store = services->instance<KeyValueService>();
        });
    }
    ~Fixture() override
    {
        hx::test::runOn(thread, [&] {
            auth = nullptr;
            store = nullptr;
            services.reset();
            server = nullptr;
        });
    }
    void run(std::function<void()> const& body) { hx::test::runOn(thread, body); }
    OnFailure failure()
    {
        return [this](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(error)); };
    }

    hx::test::Worker thread { "clients" };
    std::unique_ptr<ServiceRepository> services;
    SmartPtr<RecordingServerCalls> server;
    SmartPtr<AuthService> auth;
    SmartPtr<KeyValueService> store;
    std::vector<std::string> outcomes;
};

std::string const cSupporter = R"(["1.0","a@x","A","",["supporter"]])";
std::string const cCompany = R"(["1.0","c@x","Co",[]])";

} // namespace

TEST_F(Fixture, KeyValueCallsSendTheirParamsInOrder)
{
    KeyValueService::Map const map { { "b", "2" }, { "a", "1" } };
    run([&] {
        store->combine("k", map, nullptr, nullptr);
        store->combine_and_expire("k", {}, 30, nullptr, nullptr);
        store->combine_w_lockCode("k", "c", map, nullptr, nullptr);
        store->combine_and_rm_w_lockCode("k", "c", map, { "x" }, nullptr, nullptr);
        store->combine_and_rm_after_logoff("k", "c", {}, {}, nullptr, nullptr);
        store->get("k", nullptr, nullptr);
        store->remove({ "k", "l" }, nullptr, nullptr);
        store->subscribe("k", nullptr, nullptr);
        store->subscribe_w_lockCode("k", "c", nullptr, nullptr);
        store->unsubscribe("k", nullptr, nullptr);
        store->expire({}, 5, nullptr, nullptr);
    });
    std::vector<std::string> sent;
    for (auto const& call : server->calls)
        sent.push_back(call.kind + " " + call.method + " " + call.params);
    EXPECT_EQ(sent,
        (std::vector<std::string> {
            R"(rpc kvs::combine ["k",[["a","1"],["b","2"]]])",
            R"(rpc kvs::combine_and_expire ["k",[],30])",
            R"(rpc kvs::combine_and_rm_w_lockCode ["k","c",[["a","1"],["b","2"]],[]])",
            R"(rpc kvs::combine_and_rm_w_lockCode ["k","c",[["a","1"],["b","2"]],["x"]])",
            R"(rpc kvs::combine_and_rm_after_logoff ["k","c",[],[]])",
            R"(rpc kvs::get ["k"])",
            R"(rpc kvs::remove [["k","l"]])",
            R"(res kvs::subscribe ["k"])",
            R"(res kvs::subscribe_w_lockCode ["k","c"])",
            R"(rpc kvs::unsubscribe ["k"])",
            R"(rpc kvs::expire [[],5])",
        }));
    EXPECT_EQ(store->home(), "me");
}

// A value that does not read fails a one-shot call and is dropped from a subscription.
TEST_F(Fixture, KeyValueRepliesAreDecodedOrAnsweredWithAnError)
{
    auto show = [this](KeyValueService::Map const& map) {
        std::string text = "value";
        for (auto const& [key, value] : map)
            text += " " + key + "=" + value;
        outcomes.push_back(text);
    };
    run([&] {
        store->combine(
            "k", {}, [this] { outcomes.push_back("done"); }, failure());
        store->get("k", show, failure());
        store->get("k", show, failure());
        store->subscribe("k", show, failure());
        auto& calls = server->calls;
        calls[0].onResult("[\"anything\",{}]");
        calls[1].onResult(R"([[["a","1"],["b","2"]],"more"])");
        calls[2].onResult(R"(["not a map"])");
        for (char const* notification : { R"([[["a","1"]]])", R"([5])", R"([[["a","2"]]])" })
            calls[3].onResult(notification);
    });
    EXPECT_EQ(
        outcomes, (std::vector<std::string> { "done", "value a=1 b=2", "error 100002", "value a=1", "value a=2" }));
}

// The store finds its server calls under "RpcService" and passes on their change notification.
TEST_F(Fixture, KeyValueServiceFollowsTheRegistrysRpcService)
{
    struct Counter : hx::delegate::CallBack {
        void count() { ++changes; }
        std::atomic<int> changes { 0 };
    } counter;
    run([&] {
        store->changeSignal().connect(&counter, &Counter::count);
        server->notifyChange();
    });
    EXPECT_TRUE(hx::test::eventually([&] { return counter.changes == 1; }));
    run([&] {
        EXPECT_TRUE(store->isWorking());
        counter.disconnect_all();
    });
}

// Without "RpcService" nothing is sent, and every call fails afterwards, never inside the call.
TEST(KeyValueServiceAlone, FailsEveryCallWithoutRpcService)
{
    hx::test::Worker thread { "alone" };
    std::vector<std::string> outcomes;
    hx::test::runOn(thread, [&] {
        auto services = std::make_unique<ServiceRepository>();
        services->registerType<KeyValueService>();
        SmartPtr<KeyValueService> store = services->instance<KeyValueService>();
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->isWorking());
        EXPECT_EQ(store->home(), "");
        auto failed = [&outcomes](std::string const& tag) {
            return [&outcomes, tag](hx::ErrorID error) { outcomes.push_back(tag + " " + std::to_string(error)); };
        };
        store->combine("k", {}, nullptr, failed("combine"));
        store->subscribe("k", nullptr, failed("subscribe"));
        store->get("k", nullptr, failed("get"));
        outcomes.push_back("returned");
    });
    hx::test::runOn(thread, [] {});
    EXPECT_EQ(outcomes, (std::vector<std::string> { "returned", "combine 100209", "subscribe 100209", "get 100209" }));
}

TEST_F(Fixture, LoginSendsTwoStringsAndDecodesItsFourValues)
{
    run([&] {
        auto onLogin = [this](std::string const& company, SmartPtr<CompanyProperties> const& properties,
                           SmartPtr<SupporterDescriptionValue> const& supporter) {
            outcomes.push_back("login " + company + " " + properties->mName + " " + supporter->mEmail);
        };
        auth->loginViaUserCredentials("a@x", "", onLogin, failure());
        auth->loginViaUserCredentials("a@x", "pw", onLogin, failure());
        auth->loginViaUserCredentials("a@x", "pw", onLogin, failure());
        auth->logoff([this] { outcomes.push_back("logged off"); }, failure());
        auth->bindEndpoint("me", "code", nullptr, failure());
        auth->identifyCompany("c@x", nullptr, failure());
        auto& calls = server->calls;
        calls[0].onResult(R"(["id","",)" + cSupporter + "," + cCompany + R"(,"fifth"])");
        calls[1].onResult(R"(["id","",)" + cSupporter + "]");
        calls[2].onResult(R"(["id","","no supporter",)" + cCompany + "]");
        calls[3].onResult("[1]");
        calls[5].onResult("[" + cCompany + "]");
    });
    std::vector<std::string> sent;
    for (auto const& call : server->calls)
        sent.push_back(call.method + " " + call.params);
    EXPECT_EQ(sent,
        (std::vector<std::string> { R"(auth::loginViaUserCredentials ["a@x",""])",
            R"(auth::loginViaUserCredentials ["a@x","pw"])", R"(auth::loginViaUserCredentials ["a@x","pw"])",
            "auth::logoff []", R"(auth::bindEndpoint ["me","code"])", R"(auth::identify ["c@x"])" }));
    // A reply on the service's own thread reaches the login callback at once.
    EXPECT_EQ(outcomes, (std::vector<std::string> { "login id Co a@x", "error 100002", "error 100002", "logged off" }));
}

TEST_F(Fixture, AfterShutdownNoLoginAndNoChangeIsPassedOn)
{
    int changes = 0;
    struct Listener : hx::delegate::CallBack {
        int* count;
        void changed() { ++*count; }
    } listener;
    listener.count = &changes;
    run([&] {
        auth->onCreationDone();
        store->onCreationDone();
        auth->changeSignal().connect(&listener, &Listener::changed);
        store->changeSignal().connect(&listener, &Listener::changed);
        server->notifyChange();
    });
    // The server's change, then each client's own: posted one after the other.
    EXPECT_TRUE(hx::test::eventually([&] {
        run([] {});
        return changes == 2;
    }));
    run([&] {
        auth->loginViaUserCredentials(
            "a@x", "pw", [this](auto const&...) { outcomes.push_back("login"); }, failure());
        auth->onShutdownBegin();
        store->onShutdownBegin();
        server->calls[0].onResult(R"(["id","",)" + cSupporter + "," + cCompany + "]");
        server->notifyChange();
    });
    // The server's change, then each client's own: posted one after the other.
    EXPECT_TRUE(hx::test::eventually([&] {
        run([] {});
        return changes == 2;
    }));
    EXPECT_TRUE(outcomes.empty());
    listener.disconnect_all();
}
