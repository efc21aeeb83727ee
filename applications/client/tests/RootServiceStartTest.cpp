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
#include "startup/Controller/StartupModel.h"

#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "rpc/ArgCoding.h"

#include "hx_test/MustRun.h"
#include "hx_test/Peers.h"

#include <QCoreApplication>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <regex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using application::dm::RemoteHostSettings;
using application::test::cAsNobody;
using hx::test::runOn;

constexpr char const* cSettingsPassword = "Zara-s3cret";
constexpr char const* cAllowKey = "remotehost/allowRemoteAccess";

// The organisation names the service's socket; a caller of the program's service is told its name.
void nameTheServiceProduct()
{
    char const* const organisation = std::getenv("HX_SERVICE_ORGANISATION");
    QCoreApplication::setOrganizationName(organisation ? organisation : "ServiceStartMaker");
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

// What the service answered nobody, the console's user, who gave the settings password: the
// settings without either password, the write, and each call the service offers; any other call
// is unknown there.
void expectTheServicesAnswers(std::map<std::string, std::string> const& answers)
{
    auto answer = [&](std::string const& call) { return answers.count(call) ? answers.at(call) : "(none)"; };
    EXPECT_EQ(answer("values"),
        R"([[["remotehost/allowRemoteAccess","false"],["remotehost/settingsPasswordRequested","true"]]])");
    EXPECT_EQ(answer("check"), "[true]");
    EXPECT_EQ(answer("write"), "[]");
    EXPECT_EQ(answer("shared"), "[]");
    EXPECT_TRUE(std::regex_match(answer("record"), std::regex(R"(\["[0-8a-y]{5}-[0-8a-y]{5}"\])"))) << answer("record");
    // The execute service's call is there; this system cannot do what it asks.
    EXPECT_EQ(answer("rootRights"), errorText(hx::vorna_NotImplemented));
    EXPECT_EQ(answer("clear"), errorText(hx::sl_UnknownMethod));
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
            // The template's root objects make it before the service's server exists.
            mBuilder->mServiceRepository->instance<service::ExecuteService>();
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
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run a user's process as nobody");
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

    expectTheServicesAnswers(asNobody("AsUser"));
    EXPECT_EQ(hx::test::runTool({ "crudini", "--get", file, "remotehost", "allowRemoteAccess" }).out, "true\n");

    runOn(mServiceThread, [&] {
        mBuilder->demolish({});
        mBuilder.reset();
    });
    EXPECT_FALSE(fs::exists(socket())) << "the service takes its socket along";
}

TEST_F(RootServiceStartTest, WithoutItsRightToRunOrItsConfigurationNothingListens)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve");
    struct Case {
        char const* what;
        bool rootObjects;
        hx::ErrorID rightToLife;
        hx::ErrorID started;
    } const cases[] = {
        { "another instance runs", true, hx::hx_ApplicationAlreadyRunning, hx::NoError },
        { "no configuration", false, hx::NoError, hx::hx_CouldNotStartService },
    };
    for (Case const& c : cases) {
        runOn(mServiceThread, [&] {
            if (mSettings)
                mSettings->onShutdownBegin();
            mSettings = nullptr;
            mBuilder->demolish({});
            mBuilder->build(nullptr, tavolux::STARTED_AS_SERVICE);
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
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to run the start as nobody");
    std::map<std::string, std::string> const answers = asNobody("StartAsUser");
    EXPECT_EQ(answers.count("start") ? answers.at("start") : "", errorText(hx::sl_InsufficientRights));
    EXPECT_FALSE(fs::exists(socket()));
}

// The program itself as the root service, started as root without systemd: its runtime and
// machine folders below /tmp, the console's user nobody, and DISPLAY naming an X server on TCP that
// is only a listening port, so that any attempt to open a display shows.
class RootServiceProgramTest : public testing::Test {
protected:
    RootServiceProgramTest()
    {
        for (fs::path const& folder : { mTemp.path(), runtime(), machine(), runtime() / "Tavolux" }) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms(0755));
        }
        nameTheProgramsService();
        mDisplay = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (mDisplayNumber = 40; mDisplayNumber < 100; ++mDisplayNumber) {
            address.sin_port = htons(uint16_t(6000 + mDisplayNumber));
            if (::bind(mDisplay, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                break;
        }
        EXPECT_EQ(::listen(mDisplay, 8), 0);
    }
    ~RootServiceProgramTest() override
    {
        if (mService > 0) {
            ::kill(mService, SIGKILL);
            ::waitpid(mService, nullptr, 0);
        }
        ::close(mDisplay);
        nameTheServiceProduct();
    }

    static void nameTheProgramsService() { QCoreApplication::setOrganizationName("Tavolux"); }
    fs::path runtime() const { return mTemp.path() / "run"; }
    fs::path machine() const { return mTemp.path() / "data"; }
    fs::path socket() const { return runtime() / "Tavolux" / "service.sock"; }

    // The program's command line, its log in `log`, and its environment: no Qt platform chosen.
    std::vector<std::string> command(fs::path const& log) const
    {
        return { "env", "-u", "QT_QPA_PLATFORM", "HX_RUNTIME_DIR=" + runtime().string(),
            "HX_SHARED_DATA_DIR=" + machine().string(), "HX_CONSOLE_UID=" + std::to_string(nobodyUserId()),
            "DISPLAY=127.0.0.1:" + std::to_string(mDisplayNumber), HX_PROGRAM_DIR "tvx_client", "--startPrivilege", "0",
            "--enableLog", "2", "32", "--sessionLogPath", log.string() };
    }
    // Starts the service in the background, its standard output and errors in output().
    void startService()
    {
        std::vector<std::string> words = command(mTemp.path() / "log");
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        ASSERT_EQ(::posix_spawn_file_actions_init(&files), 0);
        ::posix_spawn_file_actions_addopen(&files, 1, output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::posix_spawn_file_actions_adddup2(&files, 1, 2);
        int const spawned = ::posix_spawnp(&mService, argv[0], &files, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(spawned, 0);
    }
    fs::path output() const { return mTemp.path() / "output"; }
    // The service's exit status once it ended within 30 s; -1 otherwise.
    int serviceExit()
    {
        int status = 0;
        bool const ended
            = hx::test::eventually([&] { return ::waitpid(mService, &status, WNOHANG) == mService; }, 30000);
        if (!ended)
            return -1;
        mService = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Whether anybody connected to the display's port.
    bool displayWasOpened()
    {
        int const peer = ::accept(mDisplay, nullptr, nullptr);
        if (peer >= 0)
            ::close(peer);
        return peer >= 0;
    }

    hx::test::TempDir mTemp { "/tmp" };
    // Where this process, as root, finds the service's socket.
    hx::test::ScopedEnv mRuntimeDir { "HX_RUNTIME_DIR", (mTemp.path() / "run").string().c_str() };
    int mDisplay = -1;
    int mDisplayNumber = 0;
    pid_t mService = -1;
};

// The log file a run with `--sessionLogPath <folder>` left there.
std::string serviceLogIn(fs::path const& folder)
{
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "sessions.txt")
            return hx::test::readFile(entry.path());
    }
    return {};
}

TEST_F(RootServiceProgramTest, ServesUsersEndsOnSigtermAndRunsOnceWithoutADisplay)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the root service runs as root");
    fs::path const events = mTemp.path() / "events";
    hx::test::Peer watch({ "inotifywait", "-m", "-q", "-e", "create,close_write", "--format", "%e %f", "-o",
        events.string(), (runtime() / "Tavolux").string() });
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(hx::test::eventually([&] {
        hx::test::writeFile(runtime() / "Tavolux" / "ready", "x");
        return hx::test::readFile(events).find("ready") != std::string::npos;
    })) << "inotifywait watches";
    startService();
    ASSERT_TRUE(hx::test::eventually(
        [&] { return hx::test::readFile(events).find("CREATE service.sock") != std::string::npos; }, 60000))
        << hx::test::readFile(events);
    // The socket is made by bind() and opened to every user right after: its creation event can
    // come between the two.
    EXPECT_TRUE(hx::test::eventually([&] { return hx::test::modeOf(socket()) == 0666u; }))
        << std::oct << hx::test::modeOf(socket());
    EXPECT_EQ(hx::test::modeOf(socket().parent_path()), 0755u);
    struct stat folder { };
    ASSERT_EQ(::stat(socket().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, 0u);

    namespace calls = application::dm::RemoteHostSettingsCalls;
    using service::middleware::encodeArgs;
    {
        application::test::ServiceCaller root;
        ASSERT_TRUE(root.reachesService());
        for (auto const& [key, text] : std::vector<std::pair<std::string, std::string>> {
                 { cAllowKey, "false" },
                 { "remotehost/settingsPasswordRequested", "true" },
                 { RemoteHostSettings::cSettingsPasswordKey, cSettingsPassword },
             })
            ASSERT_EQ(root.call(calls::cSetStringValue, encodeArgs(key, text, std::string())), "[]") << key;
    }
    std::vector<std::string> caller = cAsNobody;
    for (std::string const& word : hx::test::disabledTestCommand("RootServiceStart", "AsUser",
             { "HX_RUNTIME_DIR=" + runtime().string(), "HX_SERVICE_ORGANISATION=Tavolux" }))
        caller.push_back(word);
    hx::test::ToolResult const asked
        = hx::test::runTool(caller, { .errorsToOut = true, .deadline = std::chrono::seconds(90) });
    EXPECT_EQ(asked.status, 0) << asked.out;
    expectTheServicesAnswers(application::test::callerOutcomes(asked.out));
    {
        application::test::ServiceCaller root;
        ASSERT_TRUE(root.reachesService());
        EXPECT_NE(
            root.call(calls::cValues, "[]").find(R"(["remotehost/allowRemoteAccess","true"])"), std::string::npos);
    }

    fs::path const secondLog = mTemp.path() / "second";
    hx::test::ToolResult const second
        = hx::test::runTool(command(secondLog), { .errorsToOut = true, .deadline = std::chrono::seconds(60) });
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(serviceLogIn(secondLog).find("hx_ApplicationAlreadyRunning"), std::string::npos)
        << serviceLogIn(secondLog);
    EXPECT_TRUE(fs::exists(socket())) << "the second start leaves the running service's socket alone";

    ASSERT_EQ(::kill(mService, SIGTERM), 0);
    EXPECT_EQ(serviceExit(), 0);
    EXPECT_FALSE(fs::exists(socket()));
    EXPECT_FALSE(displayWasOpened());
    // It never tried to reach the server: no ssh handshake, no connection state followed.
    std::string const printed = hx::test::readFile(output());
    EXPECT_EQ(printed.find("key exchange"), std::string::npos) << printed;
    std::string const log = serviceLogIn(mTemp.path() / "log");
    EXPECT_NE(log.find("the root service listens"), std::string::npos) << log;
    EXPECT_EQ(log.find("onConnectionChanged"), std::string::npos) << log;
}

TEST_F(RootServiceProgramTest, AsAnotherUserItEndsWithOne)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to start the program as nobody");
    fs::path const log = mTemp.path() / "log";
    fs::create_directories(log);
    ASSERT_EQ(::chown(log.c_str(), nobodyUserId(), 0), 0);
    std::vector<std::string> asNobody = cAsNobody;
    for (std::string const& word : command(log))
        asNobody.push_back(word);
    hx::test::ToolResult const refused
        = hx::test::runTool(asNobody, { .errorsToOut = true, .deadline = std::chrono::seconds(60) });
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("Error: Unexpected error in client.exe (sl_InsufficientRights)\n"), std::string::npos)
        << refused.out;
    // And why, in words: that result's name alone reads like a crash.
    EXPECT_NE(refused.out.find("the root service runs as root only, not as user " + std::to_string(nobodyUserId())),
        std::string::npos)
        << refused.out;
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
    // Parsed as main parses it: once, by the start-up model.
    auto startsService = [](std::string const& line) {
        application::controller::StartupModel const model(line.c_str(), vorna::cNoStartMode);
        return application::controller::RootService::startsRootService(*model.mCommandLine);
    };
    EXPECT_TRUE(startsService(included)) << included;
    for (Case const& c : cases)
        EXPECT_EQ(startsService(c.commandLine), c.service) << c.commandLine;
}

} // namespace
