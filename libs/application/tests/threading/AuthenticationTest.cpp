// The login object over the program's own stack against the local stand-in: an endpoint over the
// gateway's SOCKS5 forward, the RPC service that binds its name, the registry's authentication
// service, and the domain model on the endpoint's thread, as on the main thread in the program.
#include "ChangeCounter.h"
#include "domainmodel/authentication/AuthenticationImpl.h"

#include "hx_test/LayerTimerRelease.h"
#include "hx_test/ServiceTestPeers.h"
#include "hx_test/TestSupport.h"

#include "network/AuthService.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::Authentication;
using application::dm::AuthenticationImpl;
using application::dm::DateTime;
using application::test::ChangeCounter;

std::string const cLogin = "supporter@devserver.test";

struct LoginTest : testing::Test {
    LoginTest()
    {
        client.run([&] {
            services.repository->registerType<service::AuthService>();
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.repository.get()));
            facade->localRepo()->creator().registerType<AuthenticationImpl>();
        });
        std::string const accounts = hx::test::readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"]);
        password = hx::test::runTool({ "jq", "-r", ".accounts[0].password" }, { .input = accounts }).out;
        if (!password.empty())
            password.pop_back();
    }
    ~LoginTest() override
    {
        client.run([&] {
            counter.reset();
            auth = nullptr;
            facade.reset();
        });
    }
    bool connect()
    {
        return client.connect() && hx::test::eventually([&] { return services.connected(); });
    }
    // The object as the program asks for it, with a counter connected once its first notification ran.
    void make()
    {
        client.run([&] {
            auth = facade->instance<Authentication>();
            counter = std::make_unique<ChangeCounter>();
            auth->changeSignal().connect(counter.get(), &ChangeCounter::onChange, counter->getThreadObj()->getInfo());
        });
        settle();
        client.run([&] { counter->changes = 0; });
    }
    void settle()
    {
        client.run([] {});
        client.run([] {});
    }
    Authentication::Callback result(std::string const& tag)
    {
        return [this, tag](hx::ErrorID error) { outcomes.add(tag + " " + std::to_string(int(error))); };
    }
    // Runs the request and waits for its callback; the notifications it posted have run on return.
    std::string answered(std::function<void()> const& request)
    {
        size_t const before = outcomes.count();
        client.run(request);
        if (!outcomes.reach(before + 1))
            return "no answer";
        settle();
        return outcomes.lines()[before];
    }
    int takeChanges()
    {
        int changes = 0;
        client.run([&] { std::swap(changes, counter->changes); });
        return changes;
    }
    DateTime serverTime()
    {
        DateTime now;
        client.run([&] { now = DateTime(services.rpc->currentServerTime()); });
        return now;
    }

    // First made, last gone: the clients' pending calls end into it when they go.
    hx::test::Outcomes outcomes;
    hx::test::GatewaySocks gateway;
    hx::test::Client client { gateway.socks(), gateway.factory() };
    hx::test::ServicesOnClient services { client };
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<Authentication> auth;
    std::unique_ptr<ChangeCounter> counter;
    std::string password;
};

} // namespace

TEST_F(LoginTest, LogsInOffAndFailsWithTheStandInsAccount)
{
    ASSERT_FALSE(password.empty());
    ASSERT_TRUE(connect());
    make();
    SmartPtr<service::CompanyProperties> empty;
    client.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_EQ(std::string(auth->companyIdentity()), "");
        empty = auth->companyProperties();
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->mName, "");
        EXPECT_TRUE(empty->mSupporters.empty());
        EXPECT_FALSE(auth->supporterConfig());
        EXPECT_TRUE(auth->lastLogon() == DateTime());
        EXPECT_EQ(auth->lastError(), hx::NoError);
        EXPECT_TRUE(auth->isWorking());
    });

    DateTime const before = serverTime();
    EXPECT_EQ(answered([&] { auth->login_wAccount(cLogin, password, result("login")); }), "login 0");
    DateTime const after = serverTime();
    EXPECT_EQ(takeChanges(), 1) << "one notification for the whole answer";
    SmartPtr<service::SupporterDescriptionValue> supporter;
    DateTime logon;
    client.run([&] {
        EXPECT_TRUE(auth->isLoggedIn());
        EXPECT_EQ(std::string(auth->companyIdentity()), "CompanyAccount~company-1");
        EXPECT_NE(auth->companyProperties().get(), empty.get());
        EXPECT_EQ(auth->companyProperties()->mName, "Test Company");
        EXPECT_EQ(auth->companyProperties()->mVersion, "1.0");
        supporter = auth->supporterConfig();
        ASSERT_TRUE(supporter);
        EXPECT_EQ(supporter->mEmail, cLogin);
        logon = auth->lastLogon();
        EXPECT_FALSE(logon < before);
        EXPECT_FALSE(after < logon);
        EXPECT_EQ(auth->lastError(), hx::NoError);
    });

    // The stand-in's error comes through unchanged; the description and logon time stay.
    EXPECT_EQ(answered([&] { auth->login_wAccount(cLogin, "wrong", result("wrong")); }), "wrong 100235");
    EXPECT_EQ(takeChanges(), 1);
    client.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_EQ(std::string(auth->companyIdentity()), "");
        EXPECT_EQ(auth->companyProperties()->mName, "");
        EXPECT_EQ(auth->supporterConfig().get(), supporter.get());
        EXPECT_TRUE(auth->lastLogon() == logon);
        EXPECT_EQ(auth->lastError(), hx::sl_WrongCredentials);
    });

    // A logoff while logged out is still sent, and the stand-in answers it; the new record is a change.
    EXPECT_EQ(answered([&] { auth->logoff(result("logoff")); }), "logoff 0");
    EXPECT_EQ(takeChanges(), 1);
    client.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_EQ(auth->lastError(), hx::NoError);
    });
}

TEST_F(LoginTest, LogoffWhileDisconnectedFailsAndLogsOut)
{
    ASSERT_TRUE(connect());
    make();
    EXPECT_EQ(answered([&] { auth->login_wAccount(cLogin, password, result("login")); }), "login 0");
    client.setNetwork(false);
    ASSERT_TRUE(hx::test::eventually([&] { return !services.connected(); }));
    client.run([&] { EXPECT_FALSE(auth->isWorking()); });
    takeChanges();
    EXPECT_EQ(answered([&] { auth->logoff(result("logoff")); }), "logoff 100209");
    EXPECT_GE(takeChanges(), 1);
    client.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_EQ(std::string(auth->companyIdentity()), "");
        EXPECT_EQ(auth->lastError(), hx::sl_NotConnectedToServer);
    });
    // An empty callback: the failure still logs out, nothing is called.
    client.run([&] { auth->login_wAccount(cLogin, password, nullptr); });
    settle();
    client.run([&] { EXPECT_EQ(auth->lastError(), hx::sl_NotConnectedToServer); });
    EXPECT_EQ(outcomes.count(), 2u);
}

// The object's answer is cut by its shutdown; a call of the service itself, sent after it, shows
// when the stand-in has answered both.
TEST_F(LoginTest, AnAnswerAfterShutdownCallsNothing)
{
    ASSERT_TRUE(connect());
    make();
    client.run([&] {
        auth->login_wAccount(cLogin, password, result("cut"));
        auth->onShutdownBegin();
        SmartPtr<service::AuthService> const service = services.repository->instance<service::AuthService>();
        service->loginViaUserCredentials(
            cLogin, password,
            [this](std::string const& company, SmartPtr<service::CompanyProperties> const&,
                SmartPtr<service::SupporterDescriptionValue> const&) { outcomes.add("direct " + company); },
            [this](hx::ErrorID error) { outcomes.add("direct error " + std::to_string(int(error))); });
    });
    ASSERT_TRUE(outcomes.reach(1));
    settle();
    EXPECT_EQ(outcomes.lines(), std::vector<std::string> { "direct company-1" });
    EXPECT_EQ(takeChanges(), 0);
    client.run([&] {
        EXPECT_FALSE(auth->isLoggedIn());
        EXPECT_EQ(std::string(auth->companyIdentity()), "");
    });
}

// Two requests sent at once: each answer is applied as it comes, so the state is the last one's.
TEST_F(LoginTest, TwoLoginsInARowEndInTheLastAnswersState)
{
    ASSERT_TRUE(connect());
    make();
    struct Case {
        bool firstRight;
        bool secondRight;
        std::vector<std::string> answers;
        bool loggedIn;
        std::string identity;
    };
    std::vector<Case> const cases {
        { true, false, { "right 0", "wrong 100235" }, false, "" },
        { false, true, { "wrong 100235", "right 0" }, true, "CompanyAccount~company-1" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.answers.back());
        size_t const before = outcomes.count();
        auto send = [&](bool right) {
            auth->login_wAccount(cLogin, right ? password : "wrong", result(right ? "right" : "wrong"));
        };
        client.run([&] {
            send(c.firstRight);
            send(c.secondRight);
        });
        ASSERT_TRUE(outcomes.reach(before + 2));
        settle();
        std::vector<std::string> const lines = outcomes.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()), c.answers);
        client.run([&] {
            EXPECT_EQ(auth->isLoggedIn(), c.loggedIn);
            EXPECT_EQ(std::string(auth->companyIdentity()), c.identity);
        });
    }
}
