// The root service's start in this process, as the client template makes it for privilege 0: the
// builder's repositories for that privilege, the configuration its root objects make, then
// RootService::start on the service's thread, with the machine and runtime folders temporary ones.
// Each user's process is this binary run again as nobody (setpriv), the console's user where
// logind does not run, reaching the service only through its socket.
#include "RootService.h"

#include "threading/RootServiceCallers.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"

#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "rpc/ArgCoding.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <pwd.h>
#include <regex>

namespace {

namespace fs = std::filesystem;
using application::dm::RemoteHostSettings;
using application::test::cAsNobody;
using hx::test::runOn;

constexpr char const* cSettingsPassword = "Zara-s3cret";
constexpr char const* cAllowKey = "remotehost/allowRemoteAccess";

void nameTheServiceProduct()
{
    QCoreApplication::setOrganizationName("ServiceStartMaker");
    QCoreApplication::setApplicationName("ServiceStartApp");
}

std::string errorText(hx::ErrorID error)
{
    return "error " + std::to_string(int(error));
}

// Run by the tests below as nobody: prints "OUTCOME <call> <answer>" for each call the service
// offers a user's process, and for one it does not.
TEST(RootServiceStart, DISABLED_AsUser)
{
    ASSERT_NE(::geteuid(), 0u);
    nameTheServiceProduct();
    application::test::ServiceCaller caller;
    ASSERT_TRUE(caller.reachesService()) << "the service's socket did not answer";
    using service::middleware::encodeArgs;
    namespace calls = application::dm::RemoteHostSettingsCalls;
    std::string const password = cSettingsPassword;
    std::pair<char const*, std::string> const asked[] = {
        { "values", caller.call(calls::cValues, "[]") },
        { "check", caller.call(calls::cCheckSettingsPassword, encodeArgs(password)) },
        { "write",
            caller.call(calls::cSetStringValue, encodeArgs(std::string(cAllowKey), std::string("true"), password)) },
        { "shared",
            caller.call(application::dm::SharedSettings::cSetValues,
                encodeArgs(application::dm::SharedSettings::Values {}, password)) },
        { "record", caller.call(application::dm::ComputerRecordCalls::cComputerRecord, encodeArgs(std::string())) },
        { "rootRights", caller.call(service::cStopObtainRootRights, "[]") },
        { "clear", caller.call("RemoteHostSettings::clear", "[]") },
    };
    for (auto const& [what, answer] : asked)
        std::cout << "OUTCOME " << what << " " << answer << std::endl;
}

// Run by the tests below as nobody: the start as a user who is not root; prints its answer and
// whether a socket was made.
TEST(RootServiceStart, DISABLED_StartAsUser)
{
    ASSERT_NE(::geteuid(), 0u);
    nameTheServiceProduct();
    hx::test::Worker worker;
    hx::ErrorID started = hx::NoError;
    runOn(worker, [&] {
        application::dm::DM_Builder builder;
        builder.build(nullptr, tavolux::STARTED_AS_SERVICE);
        started = application::controller::RootService::start(
            *builder.mServiceRepository, *builder.mObjectRepository, hx::NoError);
        builder.demolish({});
    });
    std::cout << "OUTCOME start " << errorText(started) << std::endl;
}

uint32_t nobodyUserId()
{
    passwd const* const entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// The service's side, on a thread of its own as on the program's main thread: the builder's
// repositories for privilege 0 and the configuration of the root objects, over a temporary machine
// folder; the console's user is nobody, named by HX_CONSOLE_UID on a machine without logind.
class RootServiceStartTest : public testing::Test {
protected:
    RootServiceStartTest()
    {
        nameTheServiceProduct();
        fs::permissions(mTemp.path(), fs::perms(0755));
        fs::create_directories(runtime());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((mTemp.path() / "root").string()));
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        runOn(mServiceThread, [&] {
            mBuilder = std::make_unique<application::dm::DM_Builder>();
            mBuilder->build(nullptr, tavolux::STARTED_AS_SERVICE);
        });
    }
    ~RootServiceStartTest() override
    {
        runOn(mServiceThread, [&] {
            if (mSettings)
                mSettings->onShutdownBegin();
            mSettings = nullptr;
            if (mBuilder)
                mBuilder->demolish({});
            mBuilder.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mSavedMachine;
    }

    // What the client template's root objects make for privilege 0: the role and the configuration.
    void makeRootObjects()
    {
        runOn(mServiceThread, [&] {
            application::service::DO_Repository& objects = *mBuilder->mObjectRepository;
            SmartPtr<application::dm::ProductRole> const role = objects.instance<application::dm::ProductRole>();
            role->set(vorna::guest);
            role->set(tavolux::STARTED_AS_SERVICE);
            mSettings = objects.createLocalSingleton<application::dm::Configuration_w_Qt>(mCommandLine.get(),
                application::dm::UserStorage::create(tavolux::STARTED_AS_SERVICE),
                application::dm::GlobalStorage::create(tavolux::STARTED_AS_SERVICE));
            objects.localRepo()->addToCache(mSettings);
        });
    }
    hx::ErrorID start(hx::ErrorID rightToLife)
    {
        hx::ErrorID started = hx::vorna_NotImplemented;
        runOn(mServiceThread, [&] {
            started = application::controller::RootService::start(
                *mBuilder->mServiceRepository, *mBuilder->mObjectRepository, rightToLife);
        });
        return started;
    }
    std::vector<std::string> madeServices()
    {
        std::vector<std::string> made;
        runOn(mServiceThread, [&] { made = mBuilder->mServiceRepository->instanceNames(); });
        return made;
    }
    bool made(std::string const& service)
    {
        std::vector<std::string> const names = madeServices();
        return std::find(names.begin(), names.end(), service) != names.end();
    }

    std::string runtime() const { return (mTemp.path() / "run").string(); }
    fs::path machine() const { return mTemp.path() / "machine"; }
    fs::path socket() const { return runtime() + "/ServiceStartMaker/service.sock"; }

    // Runs this binary's disabled test RootServiceStart.<name> as nobody; its answers by call.
    std::map<std::string, std::string> asNobody(char const* name)
    {
        std::vector<std::string> command = cAsNobody;
        for (std::string const& word :
            hx::test::disabledTestCommand("RootServiceStart", name, { "HX_RUNTIME_DIR=" + runtime() }))
            command.push_back(word);
        hx::test::ToolResult const result
            = hx::test::runTool(command, { .errorsToOut = true, .deadline = std::chrono::seconds(90) });
        EXPECT_EQ(result.status, 0) << result.out;
        return application::test::callerOutcomes(result.out);
    }

    std::string const mSavedMachine = hx::io::Path::mCommonApplicationStorageDirectory;
    hx::test::TempDir mTemp { "/tmp" };
    hx::test::ScopedEnv mRuntimeDir { "HX_RUNTIME_DIR", (mTemp.path() / "run").string().c_str() };
    hx::test::ScopedEnv mConsole { "HX_CONSOLE_UID", std::to_string(nobodyUserId()).c_str() };
    hx::test::FakeSessionProbe mProbe;
    hx::test::ScopedSessionProbe mProbeInUse { &mProbe };
    std::unique_ptr<hx::commandLineInterface> mCommandLine
        = std::make_unique<hx::commandLineInterface>("--startPrivilege 0", nullptr, false);
    hx::test::Worker mServiceThread;
    std::unique_ptr<application::dm::DM_Builder> mBuilder;
    SmartPtr<application::dm::Configuration_w_Qt> mSettings;
};

TEST_F(RootServiceStartTest, UsersReachOnlyTheServicesCallsThroughItsSocket)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to serve and to run a user's process as nobody";
    makeRootObjects();
    std::string file;
    runOn(mServiceThread, [&] {
        SmartPtr<RemoteHostSettings> const store = RemoteHostSettings::createWithoutIPC_Support();
        store->setValue(cAllowKey, false);
        store->setValue("remotehost/settingsPasswordRequested", true);
        store->setValue(RemoteHostSettings::cSettingsPasswordKey, QString(cSettingsPassword));
        store->setValue("remotehost/computerAccessPassword", QString("access"));
        file = store->fileName();
    });
    ASSERT_EQ(start(hx::NoError), hx::NoError);
    EXPECT_EQ(hx::test::modeOf(socket()), 0666u);
    EXPECT_EQ(hx::test::modeOf(socket().parent_path()), 0755u);
    EXPECT_EQ(fs::status(socket()).type(), fs::file_type::socket);

    std::map<std::string, std::string> const answers = asNobody("AsUser");
    // Neither password reaches a user.
    EXPECT_EQ(answers.count("values") ? answers.at("values") : "",
        R"([[["remotehost/allowRemoteAccess","false"],["remotehost/settingsPasswordRequested","true"]]])");
    EXPECT_EQ(answers.count("check") ? answers.at("check") : "", "[true]");
    EXPECT_EQ(answers.count("write") ? answers.at("write") : "", "[]");
    EXPECT_EQ(answers.count("shared") ? answers.at("shared") : "", "[]");
    EXPECT_TRUE(std::regex_match(
        answers.count("record") ? answers.at("record") : "", std::regex(R"(\["[0-8a-y]{5}-[0-8a-y]{5}"\])")))
        << (answers.count("record") ? answers.at("record") : "");
    // The execute service's call is there; this system cannot do what it asks.
    EXPECT_EQ(answers.count("rootRights") ? answers.at("rootRights") : "", errorText(hx::vorna_NotImplemented));
    EXPECT_EQ(answers.count("clear") ? answers.at("clear") : "", errorText(hx::sl_UnknownMethod));
    EXPECT_EQ(hx::test::runTool({ "crudini", "--get", file, "remotehost", "allowRemoteAccess" }).out, "true\n");

    runOn(mServiceThread, [&] {
        mBuilder->demolish({});
        mBuilder.reset();
    });
    EXPECT_FALSE(fs::exists(socket())) << "the service takes its socket along";
}

TEST_F(RootServiceStartTest, WithoutItsRightToRunOrItsConfigurationNothingListens)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to serve";
    struct Case {
        char const* what;
        bool rootObjects;
        bool executeFirst;
        hx::ErrorID rightToLife;
        hx::ErrorID started;
    } const cases[] = {
        { "another instance runs", true, false, hx::hx_ApplicationAlreadyRunning, hx::NoError },
        { "no configuration", false, false, hx::NoError, hx::hx_CouldNotStartService },
        { "the execute service was made before", true, true, hx::NoError, hx::hx_CouldNotStartService },
    };
    for (Case const& c : cases) {
        runOn(mServiceThread, [&] {
            if (mSettings)
                mSettings->onShutdownBegin();
            mSettings = nullptr;
            mBuilder->demolish({});
            mBuilder->build(nullptr, tavolux::STARTED_AS_SERVICE);
            if (c.executeFirst)
                mBuilder->mServiceRepository->instance<service::ExecuteService>();
        });
        if (c.rootObjects)
            makeRootObjects();
        EXPECT_EQ(start(c.rightToLife), c.started) << c.what;
        EXPECT_FALSE(fs::exists(socket())) << c.what;
        EXPECT_FALSE(made(service::IPC_ServiceServer::cServiceName)) << c.what;
    }
}

TEST_F(RootServiceStartTest, AUserWhoIsNotRootStartsNoService)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the start as nobody";
    std::map<std::string, std::string> const answers = asNobody("StartAsUser");
    EXPECT_EQ(answers.count("start") ? answers.at("start") : "", errorText(hx::sl_InsufficientRights));
    EXPECT_FALSE(fs::exists(socket()));
}

TEST(RootServiceCommandLine, OnlyPrivilegeZeroStartsTheService)
{
    struct Case {
        char const* commandLine;
        bool service;
    } const cases[] = {
        { "--startPrivilege 0 ", true },
        { "--startPrivilege STARTED_AS_SERVICE ", true },
        { "--enableLog 2 32 --startPrivilege 0 ", true },
        { "--startPrivilege 2 ", false },
        { "--startPrivilege 5 ", false },
        { "--StartMode AsServiceRestarter ", false },
        { "", false },
    };
    hx::test::TempDir folder;
    hx::test::writeFile(folder.path() / "options.txt", "--startPrivilege 0\n");
    std::string const included = "-I " + (folder.path() / "options.txt").string();
    EXPECT_TRUE(application::controller::RootService::startsRootService(included)) << included;
    for (Case const& c : cases)
        EXPECT_EQ(application::controller::RootService::startsRootService(c.commandLine), c.service) << c.commandLine;
}

} // namespace
