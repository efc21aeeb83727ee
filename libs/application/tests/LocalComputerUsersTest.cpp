// The local computer's bookkeeping on its record: entries of programs that no longer run erased
// when the record is found, its users signed on each tick and an erased entry made again, the
// access password kept in step (never an empty one written), the running file transfers counted
// and the SFTP server's failure to write its files kept. The record is searched for once the server connection is up,
// not the tunnel beneath it, and a failed search is tried again on a later change of that connection. The record is a
// real computer object over a fake RPC service; the OS abstraction tells the desktops the test
// sets. Where only root reads the password, the local computer is this binary run again as a user,
// asking the root service that this process serves.
#include "FakeRpcService.h"
#include "Users.h"
#include "threading/RootServiceCallers.h"
#include "threading/ScriptedNetwork.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "ftp/SFTP_ServerService.h"
#include "process/IPC_ClientService.h"
#include "rpc/ArgCoding.h"
#include "security/SecurityService.h"
#include "service/DO_Repository.h"

#include "hx_test/MustRun.h"

#include <QCoreApplication>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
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

// The SFTP server service with the last error the test sets; it serves nothing.
class SftpWithSetError : public service::SFTP_ServerService {
public:
    sl::Url sftpServerUrl() const override { return {}; }
    std::string fingerPrint() const override { return {}; }
    hx::ErrorID lastError() const override { return error; }
    std::string convertLocalInFTPPath(std::string const&) const override { return {}; }
    PathSignal& downloadSignal() override { return mDownload; }
    PathSignal& uploadSignal() override { return mUpload; }
    FinishedSignal& fileTransferFinishedSignal() override { return mFinished; }

    hx::ErrorID error = hx::NoError;

private:
    PathSignal mDownload;
    PathSignal mUpload;
    FinishedSignal mFinished;
};

// Counts a model object's change notifications.
struct ComputerChanges : hx::delegate::CallBack {
    ~ComputerChanges() override { disconnect_all(); }
    void onChange() { ++count; }
    std::atomic<int> count { 0 };
};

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

// Only the SFTP server's errors of a file it could not make or write are kept, each change of them
// notified: the window tells the person of those.
TEST_F(LocalComputerUsersTest, KeepsTheSftpServersErrorOfAFileItCouldNotWrite)
{
    SmartPtr<SftpWithSetError> sftp;
    SmartPtr<dm::LocalComputerImpl> withFiles;
    ComputerChanges changes;
    on([&] {
        sftp = new SftpWithSetError();
        sftp->error = hx::hx_CouldNotCreateFile;
        services->registerType(service::SFTP_ServerService::cServiceName, sftp);
        withFiles = new dm::LocalComputerImpl();
        withFiles->setServices(services.get());
        withFiles->setRepository(&shortcuts);
        withFiles->setIdentity(dm::LocalComputer::type());
        withFiles->onCreationDone();
    });
    settle();
    on([&] {
        EXPECT_EQ(withFiles->fileTransferWriteError(), hx::hx_CouldNotCreateFile) << "known at the start";
        withFiles->changeSignal().connect(&changes, &ComputerChanges::onChange);
    });
    struct Step {
        hx::ErrorID serviceError;
        hx::ErrorID kept;
        bool notified;
    } const steps[] = {
        { hx::hx_CouldNotWriteFile, hx::hx_CouldNotWriteFile, true },
        { hx::hx_ProcessDoesNotExists, hx::NoError, true },
        { hx::sl_AddrInUse, hx::NoError, false },
        { hx::hx_CouldNotCreateFile, hx::hx_CouldNotCreateFile, true },
        { hx::NoError, hx::NoError, true },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(int(step.serviceError));
        int const before = changes.count;
        on([&] {
            sftp->error = step.serviceError;
            sftp->notifyChange();
        });
        settle();
        on([&] { EXPECT_EQ(withFiles->fileTransferWriteError(), step.kept); });
        EXPECT_EQ(changes.count > before, step.notified);
    }
    on([&] {
        changes.disconnect_all();
        withFiles->onShutdownBegin();
        withFiles = nullptr;
        sftp = nullptr;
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

// The root service's name, which names its socket.
void nameTheSyncingProduct()
{
    QCoreApplication::setOrganizationName("SyncMaker");
    QCoreApplication::setApplicationName("SyncApp");
}

// Run by the test below as a user: the record found holds the pair of HX_HELD_PASSWORD, the
// settings read no password, and the service answers the local computer's questions. Prints what
// the first sync did to the record's pair, what three later changes did, whether the pair then
// verifies HX_ROOT_PASSWORD, and the "not synced" lines logged.
TEST_F(LocalComputerUsersTest, DISABLED_SyncThroughTheRootService)
{
    char const* held = std::getenv("HX_HELD_PASSWORD");
    char const* root = std::getenv("HX_ROOT_PASSWORD");
    ASSERT_TRUE(held && root) << "run by PasswordSyncThroughTheServiceTest";
    ASSERT_NE(::geteuid(), 0u) << "root reads the password itself";
    nameTheSyncingProduct();
    SmartPtr<service::IPC_ClientService> ipc;
    on([&] {
        services->registerType<service::IPC_ClientService>();
        ipc = services->instance<service::IPC_ClientService>();
        ipc->connect(tavolux::STARTED_AS_SERVICE);
    });
    ASSERT_TRUE(hx::test::eventually([&] {
        bool connected = false;
        on([&] { connected = ipc->isConnected(tavolux::STARTED_AS_SERVICE); });
        return connected;
    })) << "the service's socket did not answer";
    // The service answers in the order it was asked: once it answered this, it answered the
    // local computer's questions before it, whose answers then wait on the worker.
    auto const answered = [&] {
        auto const done = std::make_shared<std::atomic<bool>>(false);
        on([&] {
            ipc->rpc2Service(
                service::middleware::Addr(dm::ComputerRecordCalls::cAccessPasswordPair),
                service::middleware::encodeArgs(std::string(), std::string()),
                [done](std::string const&) { *done = true; }, [done](hx::ErrorID) { *done = true; });
        });
        EXPECT_TRUE(hx::test::eventually([&] { return done->load(); }));
        settle();
    };
    using Pair = std::pair<std::string, std::string>;
    Pair before;
    Pair first;
    Pair later;
    on([&] {
        computer->accessPassword(service::SecurityService::encryptPswd(held));
        before = computer->accessPassword();
    });
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        recordFound();
        answered();
        on([&] { first = computer->accessPassword(); });
        for (int change = 0; change < 3; ++change) {
            on([&] { settings->notifyChange(); });
            settle();
        }
        answered();
        on([&] { later = computer->accessPassword(); });
    });
    bool verifies = false;
    on([&] { verifies = computer->isCorrectPassword(root); });
    std::string const lead = "the access password is not synced: ";
    size_t const at = log.find(lead);
    std::string reason = at == std::string::npos ? "none" : log.substr(at + lead.size());
    reason = reason.substr(0, reason.find('\n'));
    std::cout << "OUTCOME first " << (first == before ? "same" : "changed") << std::endl;
    std::cout << "OUTCOME later " << (later == first ? "same" : "changed") << std::endl;
    std::cout << "OUTCOME empty " << (later.first.empty() ? "yes" : "no") << std::endl;
    std::cout << "OUTCOME verifies " << (verifies ? "yes" : "no") << std::endl;
    std::cout << "OUTCOME lines " << hx::test::occurrences(log, lead) << std::endl;
    std::cout << "OUTCOME reason " << reason << std::endl;
    on([&] { ipc = nullptr; });
}

// The root service as this process serves it: the record calls over a machine whose access
// password the test sets; the console's user is found through the service's session probe.
class PasswordSyncThroughTheServiceTest : public application::test::RootServiceTest {
protected:
    PasswordSyncThroughTheServiceTest()
        : RootServiceTest(nameTheSyncingProduct)
    {
        onServer([&](service::IPC_ServiceServer& server) {
            dm::ComputerRecordCalls::Machine machine;
            machine.readLockCode = [] { return std::string(); };
            machine.writeLockCode = [](std::string const&) {};
            machine.storeComputerName = [](std::string const&) {};
            machine.accessPassword = [this] { return mRootPassword; };
            dm::ComputerRecordCalls::serve(server, machine);
        });
    }
    void rootPassword(std::string const& password)
    {
        onServer([&](service::IPC_ServiceServer&) { mRootPassword = password; });
    }

    // Read and written on the service's thread.
    std::string mRootPassword;
};

// A user's process never reads the password: what the service answers decides what it stores. A
// refusal or no password leaves the record's pair and logs one line however often the settings
// change; a pair in step is left as it is, salt and all; one out of step is replaced once by the
// fresh pair, which then is in step.
TEST_F(PasswordSyncThroughTheServiceTest, TheRecordsPairFollowsOnlyWhatTheServiceAnswers)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the local computer as another user");
    struct Row {
        char const* what;
        uint32_t console;
        char const* rootPassword;
        char const* held;
        std::map<std::string, std::string> outcomes;
    };
    Row const rows[] = {
        { "another user is at the console: refused", 4242, "pw-A1", "pw-old",
            { { "first", "same" }, { "later", "same" }, { "empty", "no" }, { "verifies", "no" }, { "lines", "1" },
                { "reason", "the service gave no password pair: hx_AccessDenied" } } },
        { "no password set", 65534, "", "pw-old",
            { { "first", "same" }, { "later", "same" }, { "empty", "no" }, { "verifies", "no" }, { "lines", "1" },
                { "reason", "the service gave no password pair: hx_DoesNotExists" } } },
        { "in step", 65534, "pw-A1", "pw-A1",
            { { "first", "same" }, { "later", "same" }, { "empty", "no" }, { "verifies", "yes" }, { "lines", "0" },
                { "reason", "none" } } },
        { "out of step", 65534, "pw-A1", "pw-old",
            { { "first", "changed" }, { "later", "same" }, { "empty", "no" }, { "verifies", "yes" }, { "lines", "0" },
                { "reason", "none" } } },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        consoleUser(row.console, false);
        rootPassword(row.rootPassword);
        std::string log;
        std::map<std::string, std::string> const outcomes = callAs(application::test::cAsNobody,
            "LocalComputerUsersTest", "SyncThroughTheRootService",
            { std::string("HX_HELD_PASSWORD=") + row.held, std::string("HX_ROOT_PASSWORD=") + row.rootPassword }, &log);
        EXPECT_EQ(outcomes, row.outcomes);
        if (*row.rootPassword) {
            EXPECT_EQ(log.find(row.rootPassword), std::string::npos) << "the password is never logged";
        }
    }
}

} // namespace
