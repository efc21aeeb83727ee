// The remote host's settings through the root service: the service runs here as root, a user's
// process is this binary run again as nobody, reaching the file only through the service's socket.
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"

#include "process/IPC_ClientService.h"
#include "process/IPC_ServiceServer.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

using application::dm::RemoteHostSettings;
using hx::test::eventually;
using hx::test::runOn;
namespace fs = std::filesystem;

constexpr char const* cAllow = "remotehost/allowRemoteAccess";

void nameTheProduct()
{
    QCoreApplication::setOrganizationName("HostMaker");
    QCoreApplication::setApplicationName("HostApp");
}

// What one call ended with, for the test thread to read.
struct Outcome {
    void note(std::string const& what)
    {
        std::lock_guard lock(mMutex);
        mWhat = what;
    }
    std::string what()
    {
        std::lock_guard lock(mMutex);
        return mWhat;
    }
    std::mutex mMutex;
    std::string mWhat;
};

// Run by the test below as nobody: reads what the service gives, writes "allowRemoteAccess" false
// with the password HX_GIVE_PASSWORD and expects HX_EXPECT_WRITE ("written" or the error's number).
TEST(RemoteHostSettingsService, DISABLED_AsAnotherUser)
{
    ASSERT_NE(::geteuid(), 0u);
    char const* password = std::getenv("HX_GIVE_PASSWORD");
    char const* expected = std::getenv("HX_EXPECT_WRITE");
    ASSERT_TRUE(password && expected);
    nameTheProduct();
    hx::test::Worker worker;
    std::unique_ptr<::service::ServiceRepository> repository;
    SmartPtr<RemoteHostSettings> settings;
    runOn(worker, [&] {
        repository = std::make_unique<::service::ServiceRepository>();
        repository->registerType<::service::IPC_ClientService>();
        settings = RemoteHostSettings::createWithIPC_Support(*repository);
    });
    auto onWorker = [&](auto read) {
        decltype(read()) value {};
        runOn(worker, [&] { value = read(); });
        return value;
    };
    ASSERT_TRUE(eventually([&] { return onWorker([&] { return settings->hasValue(cAllow); }); }));
    auto const seen = onWorker([&] { return settings->values(); });
    EXPECT_EQ(seen.count("remotehost/computerAccessPassword"), 0u) << "the access password is root's";
    EXPECT_EQ(seen.count(RemoteHostSettings::cSettingsPasswordKey), 0u) << "nobody reads the settings password";
    EXPECT_TRUE(onWorker([&] { return settings->valueAsBool(cAllow, false); }));

    Outcome write;
    Outcome other;
    runOn(worker, [&] {
        settings->setStringValue(
            cAllow, "false", [&](std::string const&) { write.note("written"); },
            [&](hx::ErrorID error) { write.note(std::to_string(int(error))); }, password);
        // Only the calls the service offers reach it.
        repository->instance<::service::IPC_ClientService>()->rpc2Service(
            ::service::middleware::Addr("RemoteHostSettings::clear"), "[]",
            [&](std::string const&) { other.note("ok"); },
            [&](hx::ErrorID error) { other.note(std::to_string(int(error))); });
    });
    ASSERT_TRUE(eventually([&] { return !write.what().empty() && !other.what().empty(); }));
    EXPECT_EQ(write.what(), expected);
    EXPECT_EQ(other.what(), std::to_string(int(hx::sl_UnknownMethod)));
    if (write.what() == "written") {
        EXPECT_TRUE(eventually([&] { return !onWorker([&] { return settings->valueAsBool(cAllow, true); }); }))
            << "the store renews its values after its write";
    }
    runOn(worker, [&] {
        settings = nullptr;
        repository->shutdownServices();
        repository.reset();
    });
}

TEST(RemoteHostSettingsService, AnotherUsersWriteLandsOnlyWithThePasswordWhileOneIsRequested)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to serve and to run the caller as another user";
    // Another user must reach it: below /tmp, not below the caller's own temporary folder.
    hx::test::TempDir temp("/tmp");
    fs::permissions(temp.path(), fs::perms(0755));
    fs::path const machine = temp.path() / "machine";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine.string()));
    nameTheProduct();
    std::string const runtime = (temp.path() / "run").string();
    fs::create_directories(runtime);
    hx::test::ScopedEnv runtimeDir("HX_RUNTIME_DIR", runtime.c_str());

    hx::test::Worker serverThread;
    std::unique_ptr<::service::ServiceRepository> repository;
    SmartPtr<RemoteHostSettings> store;
    runOn(serverThread, [&] {
        repository = std::make_unique<::service::ServiceRepository>();
        repository->registerType<::service::IPC_ServiceServer>();
        auto server = repository->instance<::service::IPC_ServiceServer>();
        ASSERT_TRUE(server->isListening());
        store = RemoteHostSettings::createWithoutIPC_Support();
        application::dm::RemoteHostSettingsCalls::serve(*server, store);
    });
    fs::path const file = machine / "HostMaker" / "HostApp.ini";
    EXPECT_EQ(hx::test::modeOf(runtime + "/HostMaker"), 0755u);
    EXPECT_EQ(hx::test::modeOf(runtime + "/HostMaker/service.sock"), 0666u);

    struct Case {
        char const* what;
        bool requested;
        char const* given;
        std::string outcome;
        char const* stored;
    };
    Case const cases[] = {
        { "no password requested", false, "", "written", "false" },
        { "the right password", true, "s3cret", "written", "false" },
        { "a wrong password", true, "s3cre", std::to_string(int(hx::hx_AccessDenied)), "true" },
        { "no password given", true, "", std::to_string(int(hx::hx_AccessDenied)), "true" },
    };
    for (Case const& c : cases) {
        runOn(serverThread, [&] {
            store->setValue(cAllow, true);
            store->setValue("remotehost/settingsPasswordRequested", c.requested);
            store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString("s3cret"));
            store->setValue("remotehost/computerAccessPassword", QString("access"));
        });
        std::vector<std::string> command = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
        for (auto const& word : hx::test::disabledTestCommand("RemoteHostSettingsService", "AsAnotherUser",
                 { "HX_RUNTIME_DIR=" + runtime, "HX_GIVE_PASSWORD=" + std::string(c.given),
                     "HX_EXPECT_WRITE=" + c.outcome }))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        how.deadline = std::chrono::milliseconds(60000);
        auto const result = hx::test::runTool(command, how);
        EXPECT_EQ(result.status, 0) << c.what << "\n" << result.out;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << c.what << "\n" << result.out;
        EXPECT_EQ(hx::test::runTool({ "crudini", "--get", file.string(), "remotehost", "allowRemoteAccess" }).out,
            std::string(c.stored) + "\n")
            << c.what;
    }
    // The settings password is on disk only as its salted hash; the file is root's alone.
    std::string const kept
        = hx::test::runTool({ "crudini", "--get", file.string(), "remotehost", "settingsAccessPassword" }).out;
    EXPECT_EQ(kept.rfind("pbkdf2-sha256$", 0), 0u) << kept;
    EXPECT_EQ(kept.find("s3cret"), std::string::npos);
    EXPECT_EQ(hx::test::modeOf(file), 0600u);

    runOn(serverThread, [&] {
        store = nullptr;
        repository->shutdownServices();
        repository.reset();
    });
    EXPECT_FALSE(fs::exists(runtime + "/HostMaker/service.sock")) << "the service takes its socket along";
}

} // namespace
