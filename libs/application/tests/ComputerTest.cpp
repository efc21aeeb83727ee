#include "FakeRpcService.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/computer/Computer.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using application::dm::Computer;
using application::dm::ConsoleUser;
using application::dm::LoggedOnUser;
using application::dm::ServerDO;
using application::dm::TemporaryUserDescription;
using application::dm::UAC_Level_State;
using application::dm::UserIdentity;
using application::test::FakeRpcService;
using hx::threading::LOGON_SESSION_ID;
using nlohmann::json;

// A user as the computer sees it; the test sets what it answers.
template <class Kind> class FixedUser : public Kind {
public:
    FixedUser(std::string identity, std::string logon, UAC_Level_State state = application::dm::Levelable_by_Myself,
        LOGON_SESSION_ID session = hx::threading::SessionId1)
        : mIdentity(std::move(identity))
        , mLogon(std::move(logon))
        , mState(state)
        , mSession(session)
    {
    }
    UserIdentity userIdentity() const override { return UserIdentity(mIdentity); }
    LOGON_SESSION_ID windowsSessionId() const override { return mSession; }
    UAC_Level_State levelableState() const override { return mState; }
    application::dm::WindowsSessionResourceIdentity resourceIdentity() const override
    {
        return application::dm::WindowsSessionResourceIdentity(std::string("WindowsSessionResource~").append(mLogon));
    }
    std::string logonName() const override { return mLogon; }
    // Signed on only; never published.
    void serialize(sl::Message&) const override { }

    std::string mIdentity;
    std::string mLogon;
    UAC_Level_State mState;
    LOGON_SESSION_ID mSession;
};
using TestLoggedOnUser = FixedUser<LoggedOnUser>;

class TestConsoleUser : public FixedUser<ConsoleUser> {
public:
    using FixedUser::FixedUser;
    std::string logonName() const override { return ConsoleUser::logonName(); }
};

// A stored description of the given fields, in the form of `version`, as another program writes it.
std::string descriptionText(std::string const& version, std::string const& user, std::string const& type, int state = 0,
    int session = 1, std::string const& role = "guest")
{
    json inner = json::array({ version, user, "WindowsSessionResource~x", state, session });
    inner.push_back(type);
    inner.push_back("logon-" + user);
    inner.push_back(role);
    inner.push_back(4242);
    inner.push_back("2023-11-14T22:13:20:250Z");
    return json::array({ inner }).dump();
}

// The computer "Computer~mac" of a process whose role is the remote host; the RPC service tells a
// fixed server time. Made and used on a worker, as on the domain model's thread.
struct ComputerTest : testing::Test {
    ComputerTest()
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            rpc->serverTime = hx::time::DateTime(1700000000, 250);
            services->registerType(FakeRpcService::cServiceName, rpc);
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            facade->localRepo()->creator().registerType<application::dm::ProductRole>();
            facade->instance<application::dm::ProductRole>()->set(vorna::remoteHost);
            computer = makeComputer();
        });
    }
    ~ComputerTest() override
    {
        on([&] {
            computer->onShutdownBegin();
            computer = nullptr;
            facade.reset();
            rpc = nullptr;
            services.reset();
        });
    }
    SmartPtr<Computer> makeComputer(std::string const& identity = "Computer~mac")
    {
        SmartPtr<Computer> made(new Computer());
        made->setServices(services.get());
        made->setRepository(facade.get());
        made->setIdentity(identity);
        made->onCreationDone();
        return made;
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // The keys of the user entries, in order.
    std::vector<std::string> entryKeys()
    {
        std::vector<std::string> keys;
        for (std::string const& key : computer->get())
            if (key.rfind("TemporaryUserDescription~", 0) == 0)
                keys.push_back(key);
        return keys;
    }

    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<Computer> computer;
};

TEST_F(ComputerTest, ANewComputerHasNothingStored)
{
    on([&] {
        EXPECT_EQ(computer->getType(), "Computer");
        EXPECT_EQ(std::as_const(*computer).getVersion(), "1.0");
        EXPECT_TRUE(computer->allUserDescriptions().empty());
        EXPECT_TRUE(computer->allUsersIdentities().empty());
        EXPECT_FALSE(computer->isRemoteHost());
        EXPECT_FALSE(computer->isRemoteHostOnline());
        EXPECT_EQ(computer->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed);
        EXPECT_EQ(computer->updateBehaviour(), Computer::NoAutomaticInstall);
        EXPECT_EQ(computer->currentVersion(), "");
        EXPECT_EQ(computer->currentAvailableVersion(), "");
        EXPECT_EQ(computer->accessPassword(), (std::pair<std::string, std::string>()));
        EXPECT_EQ(computer->computerIdentity(), "Computer~mac");
        EXPECT_TRUE(computer->get().empty());
    });
}

// With nothing stored, no password and no pair is correct: an empty pair must not match the
// absent one.
TEST_F(ComputerTest, WithNoPasswordStoredEveryCheckFails)
{
    ServerDO::Values const stores[] = { {}, { { "pswd", "" } }, { { "pswd", "[[[\"\",\"\"]]]" } },
        { { "pswd", "not json" } }, { { "pswd", "[[[\"abc\"]]]" } } };
    for (ServerDO::Values const& values : stores) {
        SCOPED_TRACE(values.empty() ? "absent" : values.begin()->second);
        on([&] {
            computer->combine(values, "1.0");
            for (char const* password : { "", "secret", " " })
                EXPECT_FALSE(computer->isCorrectPassword(password)) << "'" << password << "'";
            EXPECT_FALSE(computer->isCorrectPassword(std::pair<std::string, std::string>()));
            EXPECT_FALSE(computer->isCorrectPassword(std::pair<std::string, std::string>("", "x")));
        });
    }
}

TEST_F(ComputerTest, AStoredPasswordIsASaltedDigestThatChecksOnlyItself)
{
    std::pair<std::string, std::string> first;
    on([&] {
        computer->accessPassword("Secret1");
        first = computer->accessPassword();
        EXPECT_EQ(
            computer->get("pswd"), json::array({ json::array({ json::array({ first.first, first.second }) }) }).dump());
        EXPECT_EQ(computer->getPersistantValues().count("pswd"), 1u);
        EXPECT_TRUE(computer->isCorrectPassword("Secret1"));
        for (char const* other : { "secret1", "Secret", "Secret1 ", "" })
            EXPECT_FALSE(computer->isCorrectPassword(other)) << other;
        EXPECT_TRUE(computer->isCorrectPassword(first));
        EXPECT_FALSE(computer->isCorrectPassword(std::make_pair(first.first, first.second + "x")));
        EXPECT_FALSE(computer->isCorrectPassword(std::make_pair(first.second, first.first)));
    });
    ASSERT_EQ(first.first.size(), 32u);
    ASSERT_EQ(first.second.size(), 8u);
    hx::test::ToolResult const digest
        = hx::test::runTool({ "openssl", "dgst", "-md5", "-r" }, { .input = "Secret1" + first.second });
    EXPECT_EQ(digest.out.substr(0, 32), first.first) << digest.out;
    on([&] {
        computer->accessPassword("Secret1");
        EXPECT_NE(computer->accessPassword().second, first.second) << "each store makes a new salt";
        EXPECT_TRUE(computer->isCorrectPassword("Secret1"));
        EXPECT_FALSE(computer->isCorrectPassword(first));
    });
}

TEST_F(ComputerTest, SigningOnWritesOneExpiringEntryPerSlot)
{
    on([&] {
        SmartPtr<TestLoggedOnUser> anna(new TestLoggedOnUser("home1/LoggedOnUser~anna", "anna"));
        computer->signOn(anna);
        std::vector<std::string> const keys = entryKeys();
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].size(), std::string("TemporaryUserDescription~").size() + 36);
        EXPECT_EQ(computer->getPersistantValues().count(keys[0]), 0u) << "the entry is expiring";
        json const entry = json::parse(computer->get(keys[0]));
        EXPECT_EQ(entry.dump(),
            json::array({ json::array({ "1.4", "home1/LoggedOnUser~anna", "WindowsSessionResource~anna", 0, 1,
                            "LoggedOnUser", "anna", "remoteHost", uint64_t(::getpid()), "2023-11-14T22:13:20:250Z" }) })
                .dump());

        // The same user again: the same key, a fresh entry.
        rpc->serverTime = hx::time::DateTime(1700000001, 0);
        anna->mState = application::dm::AdminRights_Active;
        computer->signOn(anna);
        EXPECT_EQ(entryKeys(), keys);
        EXPECT_EQ(json::parse(computer->get(keys[0]))[0][3], 2);
        EXPECT_EQ(json::parse(computer->get(keys[0]))[0][9], "2023-11-14T22:13:21:000Z");

        // Another user: a new key; the first entry stays.
        SmartPtr<TestLoggedOnUser> ben(new TestLoggedOnUser("home1/LoggedOnUser~ben", "ben"));
        computer->signOn(ben);
        EXPECT_EQ(entryKeys().size(), 2u);
        EXPECT_EQ(computer->loggedOnUsersIdentities().size(), 2u);

        // Signing off anna does nothing: the slot holds ben. Signing off ben erases his key only.
        computer->signOff(anna);
        EXPECT_EQ(entryKeys().size(), 2u);
        computer->signOff(ben);
        EXPECT_EQ(entryKeys(), keys);
        computer->signOff(ben);
        EXPECT_EQ(entryKeys(), keys);

        // ben again gets a new id.
        computer->signOn(ben);
        std::vector<std::string> const again = entryKeys();
        ASSERT_EQ(again.size(), 2u);
        EXPECT_TRUE(std::find(again.begin(), again.end(), keys[0]) != again.end());

        // The console slot is a slot of its own.
        SmartPtr<TestConsoleUser> console(new TestConsoleUser("home1/ConsoleUser~c", "ignored"));
        computer->signOn(console);
        EXPECT_EQ(entryKeys().size(), 3u);
        EXPECT_EQ(std::string(computer->consoleUserIdentity()), "home1/ConsoleUser~c");
        EXPECT_EQ(computer->allUsersIdentities().back(), "home1/ConsoleUser~c");
        EXPECT_EQ(computer->findByType("ConsoleUser"), "home1/ConsoleUser~c");
        computer->signOff(console);
        EXPECT_EQ(entryKeys().size(), 2u);
    });
}

TEST_F(ComputerTest, SignOffByKeyErasesAnyKey)
{
    on([&] {
        computer->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
        computer->combine({ { "TemporaryUserDescription~x", descriptionText("1.4", "u", "LoggedOnUser") } }, "1.0");
        computer->signOff("RemoteAccessPolicy");
        computer->signOff("TemporaryUserDescription~x");
        EXPECT_TRUE(computer->get().empty());
    });
}

// Queries over entries of other programs, in key order.
TEST_F(ComputerTest, QueriesTakeTheFirstMatchingEntryInKeyOrder)
{
    on([&] {
        computer->combine(
            {
                { "TemporaryUserDescription~a", descriptionText("1.4", "c-admin", "ConsoleUser", 2) },
                { "TemporaryUserDescription~b", descriptionText("1.4", "c-system", "ConsoleUser", 3) },
                { "TemporaryUserDescription~c", descriptionText("1.4", "l-system", "LoggedOnUser", 3, 5) },
                { "TemporaryUserDescription~d", descriptionText("1.4", "l-plain", "LoggedOnUser", 0, 5) },
                { "TemporaryUserDescription~e", descriptionText("1.4", "l-other", "LoggedOnUser", 1, 6) },
                { "TemporaryUserDescriptionX~f", descriptionText("1.4", "not-an-entry", "LoggedOnUser") },
                { "RemoteAccessPolicy", "1" },
            },
            "1.0");
        EXPECT_EQ(computer->allUserDescriptions().size(), 5u);
        EXPECT_EQ(std::string(computer->consoleUserIdentity()), "c-system");
        EXPECT_EQ(computer->findByType("ConsoleUser"), "c-admin");
        EXPECT_EQ(computer->findByType("LoggedOnUser", application::dm::Levelable_w_OtherAccount), "l-other");
        EXPECT_EQ(std::string(computer->loggedOnUserOfWindowsSession(LOGON_SESSION_ID(5))), "l-plain");
        EXPECT_EQ(computer->userWithSystemRightsOfWindowsSession(LOGON_SESSION_ID(5)), "l-system");
        EXPECT_EQ(computer->userWithSystemRightsOfComputer(), "c-system");
        EXPECT_EQ(computer->findIndentityByLogon("logon-l-other"), "l-other");
        EXPECT_EQ(computer->find("logon-c-admin"), "") << "console entries are not found by logon";
        EXPECT_EQ(computer->allUsersIdentities(),
            (Computer::Identities { application::dm::Identity("l-system"), application::dm::Identity("l-plain"),
                application::dm::Identity("l-other"), application::dm::Identity("c-admin"),
                application::dm::Identity("c-system") }));
        EXPECT_FALSE(computer->isRemoteHost());
        EXPECT_FALSE(computer->isForbidden()) << "no remote host signed on";
        computer->combine({ { "TemporaryUserDescription~a", descriptionText("1.4", "c1", "ConsoleUser", 0) },
                              { "TemporaryUserDescription~b", descriptionText("1.4", "c2", "ConsoleUser", 0) } },
            "1.0");
        EXPECT_EQ(std::string(computer->consoleUserIdentity()), "c1") << "the smaller key";
    });
}

TEST_F(ComputerTest, TheAccessPolicyCountsWhileARemoteHostsUserIsSignedOn)
{
    struct Case {
        char const* stored;
        bool withRemoteHost;
        Computer::RemoteAccessPolicy policy;
    };
    std::vector<Case> const cases {
        { "1", false, Computer::RemoteAccessAllowed },
        { "1", true, Computer::RemoteAccessForbidden },
        { "0", true, Computer::RemoteAccessAllowed },
        { nullptr, true, Computer::RemoteAccessAllowed },
        { "x", true, Computer::RemoteAccessForbidden },
        { "-1", true, Computer::RemoteAccessForbidden },
        { "1x", true, Computer::RemoteAccessForbidden },
        { "", true, Computer::RemoteAccessForbidden },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "absent") + (c.withRemoteHost ? " with" : " without"));
        on([&] {
            SmartPtr<Computer> const fresh = makeComputer();
            ServerDO::Values values { { "TemporaryUserDescription~a",
                descriptionText("1.4", "u", "LoggedOnUser", 0, 1, c.withRemoteHost ? "remoteHost" : "guest") } };
            if (c.stored)
                values["RemoteAccessPolicy"] = c.stored;
            fresh->combine(values, "1.0");
            EXPECT_EQ(fresh->isRemoteHost(), c.withRemoteHost);
            EXPECT_EQ(fresh->isRemoteHostOnline(), c.withRemoteHost);
            EXPECT_EQ(fresh->getRemoteAccessPolicy(), c.policy);
            EXPECT_EQ(fresh->isForbidden(), c.policy == Computer::RemoteAccessForbidden);
            fresh->onShutdownBegin();
        });
    }
    on([&] {
        computer->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
        EXPECT_EQ(computer->get("RemoteAccessPolicy"), "1");
    });
}

TEST_F(ComputerTest, VersionsAndUpdateBehaviour)
{
    on([&] {
        computer->currentVersion("5.1.0.12");
        computer->currentAvailableVersion("5.2.0.3");
        EXPECT_EQ(computer->get("CurrentVersion"), "5.1.0.12");
        EXPECT_EQ(computer->currentAvailableVersion(), "5.2.0.3");
        computer->updateBehaviour(Computer::InstallAutomatically);
        EXPECT_EQ(computer->get("UpdateBehaviour"), "[0]");
        EXPECT_EQ(computer->updateBehaviour(), Computer::InstallAutomatically);
        computer->set(Computer::NoAutomaticInstall);
        EXPECT_EQ(computer->get("UpdateBehaviour"), "[1]");
    });
    for (char const* stored : { "[7]", "0", "[\"0\"]", "" }) {
        on([&] {
            SmartPtr<Computer> const fresh = makeComputer();
            fresh->combine({ { "UpdateBehaviour", stored } }, "1.0");
            EXPECT_EQ(fresh->updateBehaviour(), Computer::NoAutomaticInstall) << stored;
            fresh->combine({ { "UpdateBehaviour", "[0]" } }, "1.0");
            EXPECT_EQ(fresh->updateBehaviour(), Computer::InstallAutomatically);
            fresh->onShutdownBegin();
        });
    }
}

TEST_F(ComputerTest, DescriptionsOfEarlierVersionsReadWhatTheyHold)
{
    struct Case {
        std::string version;
        std::string type;
        std::string logon;
        vorna::COMPONENT_ROLE role;
        uint64_t processId;
    };
    uint64_t const all = std::numeric_limits<uint64_t>::max();
    std::vector<Case> const cases {
        { "1.0", "", "", vorna::roleUndefined, all },
        { "1.1", "LoggedOnUser", "", vorna::roleUndefined, all },
        { "1.2", "LoggedOnUser", "logon-u", vorna::roleUndefined, all },
        { "1.3", "LoggedOnUser", "logon-u", vorna::remoteHost, all },
        { "1.4", "LoggedOnUser", "logon-u", vorna::remoteHost, 4242 },
        { "", "LoggedOnUser", "logon-u", vorna::remoteHost, 4242 },
        { "2.0", "LoggedOnUser", "logon-u", vorna::remoteHost, 4242 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.version);
        on([&] {
            computer->combine({ { "TemporaryUserDescription~k",
                                  descriptionText(c.version, "u", "LoggedOnUser", 3, 7, "remoteHost") } },
                "1.0");
            SmartPtr<TemporaryUserDescription> const read
                = computer->tryRetrieveUserDescription("TemporaryUserDescription~k");
            ASSERT_TRUE(read);
            EXPECT_EQ(read->mUserIdentity, "u");
            EXPECT_EQ(read->mResourceIdentity, "WindowsSessionResource~x");
            EXPECT_EQ(read->mLevelableState, application::dm::SystemRights_Active);
            EXPECT_EQ(read->mLogonSession, LOGON_SESSION_ID(7));
            EXPECT_EQ(read->mUserType, c.type);
            EXPECT_EQ(read->mLogonName, c.logon);
            EXPECT_EQ(read->mProductRole, c.role);
            EXPECT_EQ(read->mProcessId, c.processId);
        });
    }
    on([&] {
        computer->combine(
            { { "TemporaryUserDescription~k", descriptionText("1.4", "u", "LoggedOnUser", 0, 1, "nosuchrole") } },
            "1.0");
        EXPECT_EQ(
            computer->tryRetrieveUserDescription("TemporaryUserDescription~k")->mProductRole, vorna::roleUndefined);
        EXPECT_FALSE(computer->tryRetrieveUserDescription("RemoteAccessPolicy"));
        EXPECT_FALSE(computer->tryRetrieveUserDescription("TemporaryUserDescription~absent"));
    });
}

// Any holder writes the entries: what does not read is left out and logged, the rest answers.
TEST_F(ComputerTest, UserEntriesThatDoNotReadAreLeftOut)
{
    std::vector<std::string> const bad {
        "",
        "nonsense",
        "{\"a\":1}",
        "[[\"1.4\",\"u\"]]",
        "[[\"1.4\",7,\"r\",0,1,\"LoggedOnUser\",\"l\",\"guest\",1,\"\"]]",
        "[[\"1.4\",\"u\",\"r\",\"0\",1,\"LoggedOnUser\",\"l\",\"guest\",1,\"\"]]",
        "[[\"1.4\",\"u\",\"r\",0,1,\"LoggedOnUser\",\"l\",\"guest\",-1.5,\"\"]]",
        "[\"1.4\",\"u\",\"r\",0,1,\"LoggedOnUser\",\"l\",\"guest\",1,\"\"]",
    };
    hx::test::LogCapture capture;
    for (std::string const& text : bad) {
        SCOPED_TRACE(text);
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            on([&] {
                computer->combine(
                    { { "TemporaryUserDescription~bad", text },
                        { "TemporaryUserDescription~good", descriptionText("1.4", "good", "LoggedOnUser") } },
                    "1.0");
                EXPECT_EQ(computer->allUserDescriptions().size(), 1u);
                EXPECT_EQ(
                    computer->loggedOnUsersIdentities(), Computer::Identities { application::dm::Identity("good") });
            });
        });
        EXPECT_NE(log.find("the user entry TemporaryUserDescription~bad does not read"), std::string::npos) << log;
    }
}

TEST_F(ComputerTest, InquiryListIdentityFollowsTheComputersName)
{
    struct Case {
        std::string identity;
        std::string inquiries;
    };
    std::vector<Case> const cases {
        { "Computer~mac", "Inquiries~mac" },
        { "mac", "Inquiries~mac" },
        { "Computer~a~b", "Inquiries~a~b" },
        { "Computer~", "" },
        { "", "" },
    };
    for (Case const& c : cases)
        on([&] {
            SmartPtr<Computer> const fresh = makeComputer(c.identity);
            EXPECT_EQ(fresh->computerInquriesIdentity(), c.inquiries) << c.identity;
            fresh->onShutdownBegin();
        });
}

// Slots hear of a change from a task posted after it; the task keeps the computer, so the event
// still comes with it when nobody else holds the computer any more.
TEST_F(ComputerTest, ChangedEventComesAfterTheChangeWithTheComputer)
{
    struct Listener : hx::delegate::CallBack {
        ~Listener() override { disconnect_all(); }
        void onChanged(SmartPtr<Computer> const& changed)
        {
            heard.push_back(changed ? changed->currentVersion() : "null");
        }
        std::vector<std::string> heard;
    };
    Listener listener;
    on([&] {
        computer->computerChangedEvent().connect(&listener, &Listener::onChanged);
        computer->currentVersion("1");
        EXPECT_TRUE(listener.heard.empty()) << "never inside the change";
    });
    on([] {});
    on([&] {
        ASSERT_FALSE(listener.heard.empty());
        EXPECT_EQ(listener.heard.back(), "1");
        listener.heard.clear();
        SmartPtr<Computer> const alone = makeComputer("Computer~alone");
        alone->computerChangedEvent().connect(&listener, &Listener::onChanged);
        alone->currentVersion("2");
        // The only other holder lets go before the task runs.
    });
    on([] {});
    on([&] {
        // A write changes the value and the key's lifecycle: one event for each.
        EXPECT_EQ(std::set<std::string>(listener.heard.begin(), listener.heard.end()), std::set<std::string> { "2" });
        listener.heard.clear();
        computer->computerChangedEvent().disconnect(&listener);
        computer->currentVersion("3");
    });
    on([] {});
    on([&] { EXPECT_TRUE(listener.heard.empty()) << "no slot, no event"; });
}

} // namespace
