// The all-users values a user's process writes through the root service: the service runs here
// as root, each caller is this binary run again (as root, or as nobody with the console's uid
// named or not), reaching the files only through the service's socket.
#include "RootServiceCallers.h"

#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"
#include "service/DO_Repository.h"

#include "io/Path.h"
#include "network/ProxySettings.h"
#include "security/SettingsPassword.h"

#include "hx_test/MustRun.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

namespace {

using application::dm::RemoteHostSettings;
using hx::test::eventually;
using hx::test::runOn;
namespace fs = std::filesystem;

// Every key the call takes, and one it does not.
std::vector<std::string> const cSharedCallKeys = {
    "ServerAddress",
    "ServerAddressPassphrase",
    "anonymous_network",
    "shared_login",
    "enableLog",
    "UpdateAdress",
    "remotehost/preferedCompanyAccount",
    "remotehost/computerAccessPassword",
};

void nameTheSharedProduct()
{
    QCoreApplication::setOrganizationName("SharedMaker");
    QCoreApplication::setApplicationName("SharedApp");
}

std::string sharedValueFor(std::string const& key)
{
    return "v\xc3\xa4-" + key;
}

// A caller run as nobody: its settings read the machine folder HX_MACHINE_FOLDER and keep their own
// files in HX_OWN_FOLDER.
void useCallersFolders()
{
    std::string const own = std::getenv("HX_OWN_FOLDER");
    hx::io::Path::mCommonApplicationStorageDirectory = std::string(std::getenv("HX_MACHINE_FOLDER")) + "/";
    hx::io::Path::mApplicationStorageDirectory = own + "/data/";
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(own + "/config"));
    nameTheSharedProduct();
}

// A caller's settings, made and shut down on a worker of their own as the program's model thread.
struct CallersSettings {
    CallersSettings()
    {
        runOn(model, [&] {
            services = std::make_unique<::service::ServiceRepository>();
            services->registerType<::service::IPC_ClientService>();
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            facade->localRepo()->creator().registerType<application::dm::Configuration_w_Qt>();
            settings = facade->instance<application::dm::Configuration>();
        });
    }
    ~CallersSettings()
    {
        runOn(model, [&] {
            settings->onShutdownBegin();
            settings = nullptr;
            facade.reset();
            services->shutdownServices();
            services.reset();
        });
    }
    CallersSettings(CallersSettings const&) = delete;
    CallersSettings& operator=(CallersSettings const&) = delete;

    bool reachesService()
    {
        return eventually([&] {
            bool connected = false;
            runOn(model, [&] {
                connected
                    = services->instance<::service::IPC_ClientService>()->isConnected(tavolux::STARTED_AS_SERVICE);
            });
            return connected;
        });
    }

    hx::test::Worker model;
    std::unique_ptr<::service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<application::dm::Configuration> settings;
};

// Run by the test below: writes each key alone with HX_GIVE_PASSWORD and prints
// "OUTCOME <key> <written or the error's number>".
TEST(SharedSettingsService, DISABLED_AsCaller)
{
    char const* password = std::getenv("HX_GIVE_PASSWORD");
    ASSERT_NE(password, nullptr);
    nameTheSharedProduct();
    application::test::ServiceCaller caller;
    ASSERT_TRUE(caller.reachesService()) << "the service's socket did not answer";
    for (std::string const& key : cSharedCallKeys) {
        std::string const outcome = caller.answer([&](application::test::ServiceCaller::Answer const& give) {
            application::dm::SharedSettings::setValues(
                caller.client(), { { key, sharedValueFor(key) } }, password, [give] { give("written"); },
                [give](hx::ErrorID error) { give(std::to_string(int(error))); });
        });
        std::cout << "OUTCOME " << key << " " << outcome << std::endl;
    }
}

// Run by the test below as nobody: its settings read the machine folder HX_MACHINE_FOLDER and keep
// their own files in HX_OWN_FOLDER; it stores a shared proxy login and a server address and, with
// HX_EXPECT_REFUSAL set, expects one line about the service that did not write each. With
// HX_WRITE_AT_ONCE set it writes right after the start, the server as the program selects the one
// it was given at its start.
TEST(SharedSettingsService, DISABLED_SettingsOfAUsersProcess)
{
    ASSERT_NE(::geteuid(), 0u);
    bool const refusal = std::getenv("HX_EXPECT_REFUSAL") != nullptr;
    bool const atOnce = std::getenv("HX_WRITE_AT_ONCE") != nullptr;
    useCallersFolders();
    hx::test::LogCapture capture;
    bool landed = false;
    std::string const log = capture.loggedBy([&] {
        CallersSettings caller;
        SmartPtr<application::dm::Configuration> const& settings = caller.settings;
        // A person changes a setting a while after the start, once the service is reached.
        if (!refusal && !atOnce) {
            ASSERT_TRUE(caller.reachesService());
        }
        runOn(caller.model, [&] {
            ::service::ProxySettings login;
            login.mAddr.mHost = "proxy.corp.example";
            login.mLogin.mUser = "j.doe@corp.example";
            login.mLogin.mPassword = "p\xc3\xa4ss";
            settings->sharedProxyLogin(login);
            application::dm::Url_w_SSH_Auth const server("https://gw.corp.example:443");
            if (atOnce)
                settings->selectWorkingServer(server);
            else
                settings->setServerAddress(server);
        });
        if (refusal) {
            EXPECT_TRUE(hx::test::LogCapture::waitForLine("the service did not write", 20000, 2));
        } else {
            landed = eventually([&] {
                std::string address;
                runOn(caller.model, [&] {
                    settings->sync();
                    address = settings->getServerAddress().server();
                });
                return address == "gw.corp.example";
            });
        }
        hx::test::sleepMs(500);
    });
    size_t lines = 0;
    for (size_t at = log.find("the service did not write"); at != std::string::npos;
         at = log.find("the service did not write", at + 1))
        ++lines;
    EXPECT_EQ(lines, refusal ? 2u : 0u) << log;
    EXPECT_TRUE(refusal || landed) << "the server address never came back from the service\n" << log;
    EXPECT_EQ(log.find("p\xc3\xa4ss"), std::string::npos) << "no password is logged";
}

// Run by the test below as nobody, with the folders as above: a person's process stores a shared
// proxy login and a server address right after its start and ends before its connection to the
// service is up. Each change it could not send is logged once.
TEST(SharedSettingsService, DISABLED_EndsBeforeTheServiceIsReached)
{
    ASSERT_NE(::geteuid(), 0u);
    useCallersFolders();
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] {
        hx::test::Worker model;
        // One task: the connection's completion waits in the worker's queue behind it.
        runOn(model, [&] {
            ::service::ServiceRepository services;
            services.registerType<::service::IPC_ClientService>();
            std::unique_ptr<application::service::DO_Repository> facade(
                application::service::DO_Repository::createIsolated_Repository(&services));
            facade->localRepo()->creator().registerType<application::dm::Configuration_w_Qt>();
            SmartPtr<application::dm::Configuration> settings = facade->instance<application::dm::Configuration>();
            ASSERT_TRUE(services.instance<::service::IPC_ClientService>()->hasEndpoint(tavolux::STARTED_AS_SERVICE));
            ::service::ProxySettings login;
            login.mAddr.mHost = "proxy.corp.example";
            login.mLogin.mUser = "j.doe@corp.example";
            settings->sharedProxyLogin(login);
            settings->setServerAddress(application::dm::Url_w_SSH_Auth("https://gw.corp.example:443"));
            settings->onShutdownBegin();
            settings = nullptr;
            facade.reset();
            services.shutdownServices();
        });
    });
    size_t lines = 0;
    for (size_t at = log.find("the service did not write"); at != std::string::npos;
         at = log.find("the service did not write", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_NE(log.find("'shared_login'"), std::string::npos) << log;
    EXPECT_NE(log.find("'ServerAddress', 'ServerAddressPassphrase'"), std::string::npos) << log;
}

// The machine's file as another writer leaves it, each of its texts the same length: the update
// period `seconds`.
std::string machineFileWith(unsigned seconds)
{
    return "[General]\nsearchForUpdatePeriodSeconds=" + std::to_string(seconds) + "\n";
}

// Another writer's two ways to replace the file: a temporary renamed over it, as editors and the
// settings library do, or a rewrite in place.
void replaceFile(std::string const& path, std::string const& bytes, bool inPlace)
{
    std::string const target = inPlace ? path : path + ".tmp";
    int const descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << target;
    ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(descriptor);
    if (!inPlace) {
        ASSERT_EQ(::rename(target.c_str(), path.c_str()), 0);
    }
}

// Run by the test below as nobody, with the folders as above and the machine's file HX_REPLACED_FILE
// writable for it: in each round another writer replaces the file again and again while the
// process's settings read it without a pause, two threads keep the processors busy beside them;
// once the writer stops, one look shows the last value. Prints "OUTCOME stale <rounds that
// showed an older value>".
TEST(SharedSettingsService, DISABLED_ReadsTheLastOfAnotherWritersReplacements)
{
    ASSERT_NE(::geteuid(), 0u);
    char const* replaced = std::getenv("HX_REPLACED_FILE");
    ASSERT_NE(replaced, nullptr);
    std::string const file = replaced;
    useCallersFolders();
    constexpr int cRounds = 40;
    constexpr unsigned cWrites = 300;
    std::atomic<bool> loaded { true };
    std::vector<std::thread> load;
    for (int i = 0; i < 2; ++i)
        load.emplace_back([&] {
            while (loaded) { }
        });
    int stale = 0;
    {
        CallersSettings caller;
        for (int round = 0; round < cRounds; ++round) {
            unsigned const first = 100000 + unsigned(round) * 1000;
            std::atomic<bool> writing { true };
            std::thread writer([&] {
                for (unsigned i = 0; i < cWrites; ++i)
                    replaceFile(file, machineFileWith(first + i), (i + unsigned(round)) % 2 == 0);
                writing = false;
            });
            while (writing)
                runOn(caller.model, [&] {
                    caller.settings->sync();
                    (void)caller.settings->getUpdateCheckPeriod();
                });
            writer.join();
            unsigned seen = 0;
            runOn(caller.model, [&] {
                caller.settings->sync();
                seen = caller.settings->getUpdateCheckPeriod();
            });
            EXPECT_EQ(seen, first + cWrites - 1) << "round " << round;
            stale += seen == first + cWrites - 1 ? 0 : 1;
        }
    }
    loaded = false;
    for (std::thread& thread : load)
        thread.join();
    std::cout << "OUTCOME stale " << stale << std::endl;
}

// Run by the test below as nobody, the machine's secrets file refused: a server and its passphrase
// go in one call, the address lands and the passphrase does not. The refusal's answer reads the
// machine's file again, so the process shows what landed without a read of its own.
TEST(SharedSettingsService, DISABLED_ShowsWhatLandedOfAPartlyRefusedWrite)
{
    ASSERT_NE(::geteuid(), 0u);
    useCallersFolders();
    hx::test::LogCapture capture;
    std::string address;
    std::string const log = capture.loggedBy([&] {
        CallersSettings caller;
        ASSERT_TRUE(caller.reachesService());
        runOn(caller.model, [&] {
            caller.settings->setServerAddress(
                application::dm::Url_w_SSH_Auth("https://gw.corp.example:443", "", "pa55\xc3\xa4", ""));
        });
        ASSERT_TRUE(hx::test::LogCapture::waitForLine("the service did not write", 20000));
        runOn(caller.model, [&] { address = caller.settings->getServerAddress().server(); });
    });
    EXPECT_EQ(address, "gw.corp.example") << log;
    EXPECT_NE(log.find("in part or whole"), std::string::npos) << log;
    EXPECT_EQ(log.find("the old value stays"), std::string::npos) << log;
    EXPECT_EQ(log.find("pa55"), std::string::npos) << "no passphrase is logged";
}

class SharedSettingsServiceTest : public application::test::RootServiceTest {
protected:
    SharedSettingsServiceTest()
        : RootServiceTest(nameTheSharedProduct)
    {
        onServer([&](::service::IPC_ServiceServer& server) {
            mStore = RemoteHostSettings::createWithoutIPC_Support();
            // The waits after wrong passwords are the gate's matter, tested with it; short here.
            application::dm::SharedSettings::serve(
                server, mStore, std::make_shared<application::dm::SettingsPasswordGate>(mStore, 1));
        });
    }
    ~SharedSettingsServiceTest() override
    {
        runOn(mServerThread, [&] { mStore = nullptr; });
    }

    // The settings password "s3cret" is stored in the form the program writes, with fewer rounds:
    // a check reads the count from the stored form, and the dozens of checks below would otherwise
    // spend seconds of the case in the digest alone.
    void requestPassword(bool requested)
    {
        runOn(mServerThread, [&] {
            mStore->setValue("remotehost/settingsPasswordRequested", requested);
            QSettings file(QString::fromStdString(mStore->fileName()), QSettings::IniFormat);
            file.setValue(RemoteHostSettings::cSettingsPasswordKey,
                QString::fromStdString(::service::SettingsPassword::hash("s3cret", "sixteen salt b.", 1000)));
            file.sync();
            mStore->sync();
            ASSERT_TRUE(mStore->settingsPasswordMatches("s3cret"));
        });
    }

    // Each key's outcome as the caller saw it.
    std::map<std::string, std::string> call(
        std::vector<std::string> const& asUser, std::string const& password, std::string* log)
    {
        return callAs(asUser, "SharedSettingsService", "AsCaller", { "HX_GIVE_PASSWORD=" + password }, log);
    }

    // The folder of a caller run as nobody, nobody the console's user.
    fs::path callersOwnFolder()
    {
        fs::path const own = mTemp.path() / "own";
        fs::create_directories(own);
        hx::test::runTool({ "chown", "nobody:nogroup", own.string() });
        consoleUser(65534, false);
        return own;
    }

    SmartPtr<RemoteHostSettings> mStore;
};

TEST_F(SharedSettingsServiceTest, WritesTheListedKeysForRootAndTheConsoleUserOnly)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run callers as another user");
    std::vector<std::string> const asRoot;
    std::vector<std::string> const& asNobody = application::test::cAsNobody;
    std::string const denied = std::to_string(int(hx::hx_AccessDenied));
    struct Case {
        char const* what;
        std::vector<std::string> const& user;
        uint32_t consoleUid;
        bool requested;
        char const* given;
        bool written;
    };
    Case const cases[] = {
        { "root, a password requested, none given", asRoot, 4242, true, "", true },
        { "the console's user", asNobody, 65534, false, "", true },
        { "the console's user with the settings password", asNobody, 65534, true, "s3cret", true },
        { "the console's user with a wrong password", asNobody, 65534, true, "s3cre", false },
        { "the console's user without a password", asNobody, 65534, true, "", false },
        { "another user", asNobody, 4242, false, "", false },
    };
    for (Case const& c : cases) {
        fs::remove(allUsersFile());
        fs::remove(secretsFile());
        requestPassword(c.requested);
        consoleUser(c.consoleUid, false);
        std::string log;
        auto const outcomes = call(c.user, c.given, &log);
        ASSERT_EQ(outcomes.size(), cSharedCallKeys.size()) << c.what << "\n" << log;
        auto const inSecrets = storedKeysOf(secretsFile());
        auto const inAllUsers = storedKeysOf(allUsersFile());
        auto const valueIn = [](std::map<std::string, std::string> const& keys, std::string const& key) {
            auto const found = keys.find(key);
            return found == keys.end() ? std::optional<std::string>() : found->second;
        };
        size_t refusals = 0;
        for (std::string const& key : cSharedCallKeys) {
            bool const listed = application::dm::SharedSettings::isSharedKey(key);
            bool const lands = listed && c.written;
            refusals += lands ? 0 : 1;
            EXPECT_EQ(outcomes.at(key), lands ? "written" : denied) << c.what << ": " << key;
            bool const secret = application::dm::SharedSettings::isSecretKey(key);
            auto const expected = lands ? std::optional(sharedValueFor(key)) : std::nullopt;
            EXPECT_EQ(valueIn(secret ? inSecrets : inAllUsers, key), expected) << c.what << ": " << key;
            EXPECT_EQ(valueIn(secret ? inAllUsers : inSecrets, key), std::nullopt) << c.what << ": " << key;
        }
        size_t lines = 0;
        for (size_t at = log.find("[SharedSettings] refused"); at != std::string::npos;
             at = log.find("[SharedSettings] refused", at + 1))
            ++lines;
        EXPECT_EQ(lines, refusals) << c.what << ": one line per refusal\n" << log;
        EXPECT_EQ(log.find("v\xc3\xa4-"), std::string::npos) << "no value is logged";
        if (c.written) {
            EXPECT_EQ(hx::test::modeOf(secretsFile()), 0600u) << c.what;
            EXPECT_EQ(hx::test::modeOf(allUsersFile()), 0644u) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(allUsersFile())) << c.what;
            EXPECT_FALSE(fs::exists(secretsFile())) << c.what;
        }
    }
}

TEST_F(SharedSettingsServiceTest, AUsersProcessWritesTheMachinesValuesThroughTheServiceOrKeepsTheOldOnes)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the caller as another user");
    fs::path const own = callersOwnFolder();
    struct Case {
        bool serviceRuns;
        bool atOnce; // written right after the start, while the service's connection is on its way
    } const cases[] = { { true, false }, { true, true }, { false, false } };
    for (Case const& c : cases) {
        bool const serviceRuns = c.serviceRuns;
        SCOPED_TRACE(std::string(serviceRuns ? "the service runs" : "no service") + (c.atOnce ? ", at once" : ""));
        // The machine folder as an installation leaves it: root's, readable by all.
        // A first start finds no server stored.
        application::dm::SharedSettings::writeValues(
            { { "ServerAddress", c.atOnce ? "" : "https://old.example:443" }, { "shared_login", "" } });
        if (!serviceRuns)
            stopServing();
        std::vector<std::string> environment
            = { "HX_MACHINE_FOLDER=" + machine().string(), "HX_OWN_FOLDER=" + own.string() };
        if (!serviceRuns)
            environment.push_back("HX_EXPECT_REFUSAL=1");
        if (c.atOnce)
            environment.push_back("HX_WRITE_AT_ONCE=1");
        std::string log;
        auto const result = runCaller(
            application::test::cAsNobody, "SharedSettingsService", "SettingsOfAUsersProcess", environment, &log);
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        EXPECT_EQ(storedIn(allUsersFile(), "ServerAddress"),
            serviceRuns ? "https://gw.corp.example:443/\n" : "https://old.example:443\n");
        std::string const shared = storedIn(secretsFile(), "shared_login");
        EXPECT_EQ(shared.find("ProxySettings") != std::string::npos, serviceRuns) << shared;
        EXPECT_EQ(hx::test::modeOf(secretsFile()), 0600u);
        EXPECT_EQ(hx::test::readFile(allUsersFile()).find("shared_login"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(own / "data" / "Tavolux" / "vorna-secrets.ini")) << "no copy of its own";
}

TEST_F(SharedSettingsServiceTest, AUsersProcessThatEndsFirstLogsTheChangesItDidNotSend)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the caller as another user");
    fs::path const own = callersOwnFolder();
    application::dm::SharedSettings::writeValues({ { "ServerAddress", "https://old.example:443" } });
    std::string log;
    auto const result
        = runCaller(application::test::cAsNobody, "SharedSettingsService", "EndsBeforeTheServiceIsReached",
            { "HX_MACHINE_FOLDER=" + machine().string(), "HX_OWN_FOLDER=" + own.string() }, &log);
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    EXPECT_EQ(storedIn(allUsersFile(), "ServerAddress"), "https://old.example:443\n");
    EXPECT_EQ(storedIn(secretsFile(), "shared_login"), "");
}

// The service writes as root, yet the system may still refuse a file (a full disk, a read-only
// mount; here a folder where the file belongs): the caller hears of it, nothing is written there.
TEST_F(SharedSettingsServiceTest, AFileTheSystemRefusesIsAnsweredAsNotWritten)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve");
    std::string const refused = std::to_string(int(hx::hx_CouldNotWriteFile));
    std::string const denied = std::to_string(int(hx::hx_AccessDenied));
    struct Case {
        char const* what;
        bool secretsRefused; // else the all-users file
    } const cases[] = { { "the all-users file refused", false }, { "the secrets refused", true } };
    for (Case const& c : cases) {
        fs::remove_all(machine());
        fs::path const blocked = c.secretsRefused ? secretsFile() : allUsersFile();
        fs::create_directories(blocked);
        consoleUser(std::nullopt, false);
        std::string log;
        auto const outcomes = call({}, "", &log);
        ASSERT_EQ(outcomes.size(), cSharedCallKeys.size()) << c.what << "\n" << log;
        size_t refusals = 0;
        for (std::string const& key : cSharedCallKeys) {
            bool const secret = application::dm::SharedSettings::isSecretKey(key);
            std::string expected = secret == c.secretsRefused ? refused : "written";
            if (!application::dm::SharedSettings::isSharedKey(key))
                expected = denied;
            refusals += expected == refused ? 1 : 0;
            EXPECT_EQ(outcomes.at(key), expected) << c.what << ": " << key;
        }
        EXPECT_GT(refusals, 0u) << c.what;
        size_t lines = 0;
        for (size_t at = log.find("could not write"); at != std::string::npos; at = log.find("could not write", at + 1))
            ++lines;
        EXPECT_EQ(lines, refusals) << c.what << ": one line per refused write\n" << log;
        fs::path const other = c.secretsRefused ? allUsersFile() : secretsFile();
        EXPECT_NE(storedKeysOf(other).size(), 0u) << c.what << ": the other file took its keys";
        EXPECT_TRUE(fs::is_directory(blocked)) << c.what;
    }
}

TEST_F(SharedSettingsServiceTest, AUsersProcessShowsWhatLandedOfAPartlyRefusedWrite)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run the caller as another user");
    fs::path const own = callersOwnFolder();
    application::dm::SharedSettings::writeValues({ { "ServerAddress", "https://old.example:443" } });
    // A folder where the secrets file belongs: the system refuses that file alone.
    fs::create_directories(secretsFile());
    std::string log;
    auto const result
        = runCaller(application::test::cAsNobody, "SharedSettingsService", "ShowsWhatLandedOfAPartlyRefusedWrite",
            { "HX_MACHINE_FOLDER=" + machine().string(), "HX_OWN_FOLDER=" + own.string() }, &log);
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    EXPECT_EQ(storedIn(allUsersFile(), "ServerAddress"), "https://gw.corp.example:443/\n");
}

// Another process (an elevated run, an administrator's script, a package's script) replaces the
// machine's file while a user's process reads it; the file is the caller's to write here.
TEST_F(SharedSettingsServiceTest, AUsersProcessReadsTheLastOfAnotherWritersReplacements)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to run the caller as another user");
    fs::path const own = callersOwnFolder();
    fs::create_directories(allUsersFile().parent_path());
    hx::test::writeFile(allUsersFile(), machineFileWith(99999));
    hx::test::runTool({ "chown", "-R", "nobody:nogroup", allUsersFile().parent_path().string() });
    std::string log;
    auto const outcomes
        = callAs(application::test::cAsNobody, "SharedSettingsService", "ReadsTheLastOfAnotherWritersReplacements",
            { "HX_MACHINE_FOLDER=" + machine().string(), "HX_OWN_FOLDER=" + own.string(),
                "HX_REPLACED_FILE=" + allUsersFile().string() },
            &log);
    EXPECT_EQ(outcomes.count("stale") ? outcomes.at("stale") : "no answer", "0") << log;
}

TEST_F(SharedSettingsServiceTest, AnEmptyTextRemovesTheKey)
{
    application::dm::SharedSettings::writeValues({ { "enableLog", " 2 32" }, { "shared_login", "<x/>" } });
    EXPECT_EQ(storedIn(allUsersFile(), "enableLog"), "\" 2 32\"\n") << "QSettings quotes the leading blank";
    application::dm::SharedSettings::writeValues({ { "enableLog", "" }, { "shared_login", "" } });
    EXPECT_EQ(storedIn(allUsersFile(), "enableLog"), "");
    EXPECT_EQ(storedIn(secretsFile(), "shared_login"), "");
}

} // namespace
