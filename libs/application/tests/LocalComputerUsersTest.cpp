// The local computer's bookkeeping on its record: entries of programs that no longer run erased
// when the record is found, its users signed on each tick and an erased entry made again, the
// access password kept in step (never an empty one written), and the running file transfers
// counted. The record is searched for once the server connection is up, not the tunnel beneath
// it, and a failed search is tried again on a later change of that connection. The record is a
// real computer object over a fake RPC service; the OS abstraction tells the desktops the test
// sets.
#include "FakeRpcService.h"
#include "Users.h"
#include "threading/ScriptedNetwork.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::FakeRpcService;
using hx::threading::LOGON_SESSION_ID;

// The desktops of this process's login session as the test sets them (1 login, 2 logged on).
class DesktopsOs : public service::OS_AbstractionServiceImpl {
public:
    service::DesktopSet activeDesktopsOf(LOGON_SESSION_ID) override { return desktops; }
    LOGON_SESSION_ID currentProcessWindowsSessionId() override { return hx::threading::SessionId1; }
    LOGON_SESSION_ID currentConsoleWindowsSessionId() override { return hx::threading::SessionId1; }
    service::DesktopSet desktops = 0;
};

// A user of this program as the record describes it.
template <class Kind> class SignedOnUser : public Kind {
public:
    explicit SignedOnUser(std::string identity)
        : mIdentity(std::move(identity))
    {
    }
    dm::UserIdentity userIdentity() const override { return dm::UserIdentity(mIdentity); }
    LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    dm::UAC_Level_State levelableState() const override { return dm::Levelable_by_Myself; }
    dm::WindowsSessionResourceIdentity resourceIdentity() const override
    {
        return dm::WindowsSessionResourceIdentity("WindowsSessionResource~anna");
    }
    std::string logonName() const override { return "anna"; }
    void serialize(sl::Message&) const override { }

    std::string mIdentity;
};

// The facade as the local computer sees it: the users it asks for are made here, numbered.
class UserMakingShortcuts : public application::test::UserShortcuts {
public:
    SmartPtr<dm::DomainObject> createDistributedObject(std::string const& type) override
    {
        std::string const identity = "homeA/" + type + "~" + std::to_string(++made);
        if (type == dm::LoggedOnUser::type())
            return SmartPtr<dm::DomainObject>(new SignedOnUser<dm::LoggedOnUser>(identity));
        if (type == dm::ConsoleUser::type())
            return SmartPtr<dm::DomainObject>(new SignedOnUser<dm::ConsoleUser>(identity));
        return nullptr;
    }
    int made = 0;
};

// A password the test sets, as root's settings read it; empty: none readable.
class PasswordSettings : public application::test::UserSettings {
public:
    std::string getComputerAccessPassword() const override { return password; }
    std::string password;
};

// A user entry of another program instance, with its process id.
std::string entryOfProcess(int64_t pid)
{
    nlohmann::json inner = nlohmann::json::array(
        { "1.4", "homeB/LoggedOnUser~x", "WindowsSessionResource~x", 0, 1, "LoggedOnUser", "x", "remoteHost" });
    inner.push_back(pid);
    inner.push_back("2023-11-14T22:13:20:250Z");
    return nlohmann::json::array({ inner }).dump();
}

// The id of a process that ran and is gone.
int64_t endedProcess()
{
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

struct LocalComputerUsersTest : ::testing::Test {
    LocalComputerUsersTest()
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            rpc->serverTime = hx::time::DateTime(1700000000, 250);
            rpc->connected = false;
            services->registerType(FakeRpcService::cServiceName, rpc);
            os = new DesktopsOs();
            services->registerType(service::OS_AbstractionService::cServiceName, os);
            network = new application::test::ScriptedNetwork();
            services->registerType(service::NetworkConnectionService::cServiceName, network);
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            facade->localRepo()->creator().registerType<dm::ProductRole>();
            facade->instance<dm::ProductRole>()->set(vorna::remoteHost);
            computer = new dm::Computer();
            computer->setServices(services.get());
            computer->setRepository(facade.get());
            computer->setIdentity("Computer~pc7");
            computer->onCreationDone();
            settings = new PasswordSettings();
            logService = new dm::LogEventService();
            logService->mLogEvent.connect(&events, &application::test::UserEventLines::onEvent);
            shortcuts.objects
                = { { dm::Configuration::type(), settings }, { dm::LogEventService::type(), logService } };
            local = new dm::LocalComputerImpl();
            local->setServices(services.get());
            local->setRepository(&shortcuts);
            local->setIdentity(dm::LocalComputer::type());
            local->onCreationDone();
        });
    }
    ~LocalComputerUsersTest() override
    {
        on([&] {
            local->onShutdownBegin();
            computer->onShutdownBegin();
            events.disconnect_all();
            shortcuts.objects.clear();
            shortcuts.serverLookups.clear();
            shortcuts.computerRequests.clear();
            local = nullptr;
            computer = nullptr;
            settings = nullptr;
            logService = nullptr;
            facade.reset();
            network = nullptr;
            os = nullptr;
            rpc = nullptr;
            services.reset();
        });
    }

    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    void settle()
    {
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }
    void serverConnection(bool up)
    {
        on([&] {
            rpc->connected = up;
            rpc->notifyChange();
        });
        settle();
    }
    size_t searches()
    {
        size_t count = 0;
        on([&] { count = shortcuts.computerRequests.size(); });
        return count;
    }
    // The server is reached and the facade answers the search with the record.
    void recordFound()
    {
        serverConnection(true);
        on([&] {
            ASSERT_EQ(shortcuts.computerRequests.size(), 1u) << "one search for this computer";
            EXPECT_EQ(std::string(shortcuts.computerRequests[0].identity), "this computer");
            shortcuts.computerRequests[0].onFound(SmartPtr<dm::DomainObject>(computer));
        });
        settle();
    }
    std::vector<std::string> entryKeys()
    {
        std::vector<std::string> keys;
        on([&] {
            for (std::string const& key : computer->get())
                if (key.rfind("TemporaryUserDescription~", 0) == 0)
                    keys.push_back(key);
        });
        return keys;
    }

    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    SmartPtr<DesktopsOs> os;
    SmartPtr<application::test::ScriptedNetwork> network;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<dm::Computer> computer;
    SmartPtr<PasswordSettings> settings;
    SmartPtr<dm::LogEventService> logService;
    application::test::UserEventLines events;
    UserMakingShortcuts shortcuts;
    SmartPtr<dm::LocalComputerImpl> local;
};

TEST_F(LocalComputerUsersTest, TheFoundRecordLosesEntriesOfEndedProgramsAndKeepsRunningOnes)
{
    int64_t const ended = endedProcess();
    on([&] {
        computer->combine({ { "TemporaryUserDescription~ended", entryOfProcess(ended) },
                              { "TemporaryUserDescription~running", entryOfProcess(::getpid()) } },
            "1.0");
        EXPECT_FALSE(local->computer()) << "nothing is searched before the server is reached";
    });
    EXPECT_TRUE(shortcuts.computerRequests.empty());
    recordFound();
    on([&] { EXPECT_EQ(local->computer(), computer); });
    EXPECT_EQ(entryKeys(), std::vector<std::string> { "TemporaryUserDescription~running" }) << "ended pid " << ended;
}

TEST_F(LocalComputerUsersTest, TheSearchWaitsForTheServerConnectionNotTheTunnel)
{
    on([&] { network->become(false, true, hx::NoError); });
    settle();
    EXPECT_EQ(searches(), 0u) << "the tunnel is up, the server connection not yet";
    recordFound();
    on([&] { EXPECT_EQ(local->computer(), computer); });
}

TEST_F(LocalComputerUsersTest, AFailedSearchIsTriedAgainOnTheNextConnectionChangeOnly)
{
    struct Case {
        char const* name;
        // What the server connection does while the first search runs.
        std::vector<bool> duringSearch;
        // Searches made when the first one has failed, then after one more change of the connection.
        size_t afterFailure;
        size_t afterNextChange;
    };
    std::vector<Case> const cases = {
        { "no change: no retry until the connection changes", {}, 1, 2 },
        { "still up: the change is remembered", { true }, 2, 2 },
        { "dropped and back: tried again at once", { false, true }, 2, 2 },
        { "dropped: tried again once it is back", { false }, 1, 2 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        on([&] { shortcuts.computerRequests.clear(); });
        serverConnection(true);
        ASSERT_EQ(searches(), 1u);
        for (bool const up : c.duringSearch)
            serverConnection(up);
        EXPECT_EQ(searches(), 1u) << "no second search while one runs";
        on([&] { shortcuts.computerRequests[0].onError(hx::sl_ConnectionClosed); });
        settle();
        EXPECT_EQ(searches(), c.afterFailure);
        settle();
        EXPECT_EQ(searches(), c.afterFailure) << "a failure is not retried in a loop";
        serverConnection(true);
        EXPECT_EQ(searches(), c.afterNextChange);
        // The connection goes and takes the running search with it.
        serverConnection(false);
        on([&] {
            EXPECT_FALSE(local->computer());
            shortcuts.computerRequests.back().onError(hx::sl_ConnectionClosed);
        });
        settle();
        EXPECT_EQ(searches(), c.afterNextChange);
    }
    on([&] { shortcuts.computerRequests.clear(); });
    recordFound();
    serverConnection(false);
    serverConnection(true);
    EXPECT_EQ(searches(), 1u) << "a found record is not searched for again";
    on([&] { EXPECT_EQ(local->computer(), computer); });
}

TEST_F(LocalComputerUsersTest, EachTickSignsOnTheSessionsUsersAndMakesAnErasedEntryAgain)
{
    recordFound();
    on([&] {
        os->desktops = 1 | 2;
        local->onTimer();
    });
    std::vector<std::string> const keys = entryKeys();
    ASSERT_EQ(keys.size(), 2u) << "the logged-on user and the console's";
    on([&] {
        EXPECT_TRUE(local->hasLoggedOnUser());
        EXPECT_TRUE(local->withinConsoleSession());
        ASSERT_TRUE(local->loggedOnUserPtr() && local->consoleUserPtr());
        EXPECT_TRUE(local->userIsSignedOn(local->loggedOnUserPtr()->userIdentity()));
        EXPECT_EQ(local->validDisplayName(), local->loggedOnUserPtr()->displayName());
    });

    // Somebody erases the logged-on user's entry: the next tick makes it again, the same user.
    on([&] {
        SmartPtr<dm::LoggedOnUser> const user = local->loggedOnUserPtr();
        for (auto const& [key, description] : computer->allUserDescriptions())
            if (description->mUserIdentity == std::string(user->userIdentity()))
                computer->signOff(key);
    });
    EXPECT_EQ(entryKeys().size(), 1u);
    on([&] { local->onTimer(); });
    EXPECT_EQ(entryKeys().size(), 2u);
    EXPECT_EQ(shortcuts.made, 2) << "no user is made twice";

    // The session ends: both are signed off.
    on([&] {
        os->desktops = 0;
        local->onTimer();
        EXPECT_FALSE(local->loggedOnUserPtr());
        EXPECT_FALSE(local->consoleUserPtr());
        EXPECT_EQ(local->validDisplayName(), " - ");
    });
    EXPECT_TRUE(entryKeys().empty());
}

TEST_F(LocalComputerUsersTest, WithoutAReadablePasswordTheStoredPairStaysAndOneLineIsLogged)
{
    on([&] { settings->password = "pw-A1"; });
    recordFound();
    std::pair<std::string, std::string> stored;
    on([&] {
        EXPECT_TRUE(computer->isCorrectPassword("pw-A1")) << "a readable password is stored";
        stored = computer->accessPassword();
    });
    ASSERT_FALSE(stored.first.empty());

    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        on([&] { settings->password.clear(); });
        for (int change = 0; change < 3; ++change) {
            on([&] { settings->notifyChange(); });
            settle();
        }
    });
    on([&] { EXPECT_EQ(computer->accessPassword(), stored) << "nothing written over the record's pair"; });
    EXPECT_EQ(hx::test::occurrences(log, "the access password is not synced"), 1u) << log;

    // Readable again: a changed password is stored.
    on([&] {
        settings->password = "pw-B2";
        settings->notifyChange();
    });
    settle();
    on([&] { EXPECT_TRUE(computer->isCorrectPassword("pw-B2")); });
}

TEST_F(LocalComputerUsersTest, TransfersAreCountedAndLoggedUntilTheConnectionCloses)
{
    struct Step {
        std::function<void(dm::LocalComputerImpl&)> act;
        bool active;
        size_t events;
    };
    std::vector<Step> const steps = {
        { [](dm::LocalComputerImpl& l) { l.onDownloadStart("/a"); }, true, 1 },
        { [](dm::LocalComputerImpl& l) { l.onUploadStart("/b"); }, true, 2 },
        { [](dm::LocalComputerImpl& l) { l.onTransferFinished("/a", hx::NoError); }, true, 3 },
        { [](dm::LocalComputerImpl& l) { l.onTransferFinished("/b", hx::hx_AccessDenied); }, false, 4 },
        { [](dm::LocalComputerImpl& l) { l.onTransferFinished("/c", hx::NoError); }, false, 5 },
        { [](dm::LocalComputerImpl& l) { l.onUploadStart("/d"); }, true, 6 },
        { [](dm::LocalComputerImpl& l) { l.onTransferFinished("/d", hx::sl_ConnectionClosed); }, false, 6 },
    };
    for (size_t at = 0; at < steps.size(); ++at) {
        SCOPED_TRACE(at);
        on([&] {
            steps[at].act(*local);
            EXPECT_EQ(local->hasActiveFileTransfers(), steps[at].active);
            EXPECT_EQ(events.lines.size(), steps[at].events);
        });
    }
    on([&] {
        ASSERT_EQ(events.lines.size(), 6u);
        EXPECT_EQ(events.lines[0], "event " + std::to_string(int(dm::LOG_FILE_TRANSFER_UPLOAD_START)) + " /a  - ");
        EXPECT_EQ(
            events.lines[3].rfind("event " + std::to_string(int(dm::LOG_FILE_TRANSFER_FINISHED_W_ERROR)) + " /b ", 0),
            0u)
            << events.lines[3];
        EXPECT_NE(events.lines[3].find("hx_AccessDenied"), std::string::npos) << events.lines[3];
    });
}

// The record and the users hold objects that hold the local computer: after its shutdown it holds
// none of them, or the whole model outlives the program's end.
TEST_F(LocalComputerUsersTest, AtShutdownItLetsGoOfTheRecordAndItsUsers)
{
    recordFound();
    on([&] {
        os->desktops = 1 | 2;
        local->onTimer();
    });
    settle();
    on([&] {
        SmartPtr<dm::LoggedOnUser> const loggedOn = local->loggedOnUserPtr();
        SmartPtr<dm::ConsoleUser> const console = local->consoleUserPtr();
        ASSERT_TRUE(loggedOn && console);
        ASSERT_EQ(local->computer(), computer);
        struct Held {
            char const* what;
            hx::smart_ptr::Obj* object;
            int32_t holders;
        } const held[] = { { "the record", computer.get(), computer->getRefCount() },
            { "the logged-on user", loggedOn.get(), loggedOn->getRefCount() },
            { "the console's user", console.get(), console->getRefCount() } };
        local->onShutdownBegin();
        EXPECT_FALSE(local->computer());
        EXPECT_FALSE(local->loggedOnUserPtr());
        EXPECT_FALSE(local->consoleUserPtr());
        for (Held const& h : held)
            EXPECT_LT(h.object->getRefCount(), h.holders) << h.what;
    });
}

} // namespace
