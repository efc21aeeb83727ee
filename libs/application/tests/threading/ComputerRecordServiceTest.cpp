// This computer's record through the root service: the service runs here as root with the calls
// its start registers and real settings over a temporary machine folder; each caller is this
// binary run again (as root, or as nobody with the console's user named by the service's session
// probe or not), reaching the machine's secrets only through the service's socket. Without a
// service, a user's process keeps a code of its own.
#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/impl/private/ComputerSecrets.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/RootServiceCalls.h"
#include "service/ComputerFactory.h"
#include "service/DO_Repository.h"

#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "security/SecurityService.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <tuple>

namespace {

namespace calls = application::dm::ComputerRecordCalls;
using hx::test::eventually;
using hx::test::runOn;
namespace fs = std::filesystem;

constexpr char const* cRecordPassword = "pw-A1";

void nameTheRecordProduct()
{
    QCoreApplication::setOrganizationName("RecordMaker");
    QCoreApplication::setApplicationName("RecordApp");
}

// The caller's answers, each "<what> <text>" with the text as the service answered ("error <n>"
// when it refused).
class RecordCaller {
public:
    RecordCaller()
    {
        runOn(mWorker, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ClientService>();
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));
            mClient = mServices->instance<::service::IPC_ClientService>();
            mClient->connect(tavolux::STARTED_AS_SERVICE);
        });
    }
    ~RecordCaller()
    {
        runOn(mWorker, [&] {
            mClient = nullptr;
            mFacade.reset();
            mServices->shutdownServices();
            mServices.reset();
        });
    }

    bool connected()
    {
        bool connected = false;
        runOn(mWorker, [&] { connected = mClient->isConnected(tavolux::STARTED_AS_SERVICE); });
        return connected;
    }
    // The lock code as the computer factory gets it.
    std::string lockCode(std::string const& name)
    {
        return answer([&](Answer const& give) {
            application::service::ComputerFactory::defaultLockCodeSource(mFacade.get())(
                name, give, [give](hx::ErrorID error) { give("error " + std::to_string(int(error))); });
        });
    }
    std::string call(std::string const& name, std::string const& params)
    {
        return answer([&](Answer const& give) {
            mClient->rpc2Service(::service::middleware::Addr(name), params, give,
                [give](hx::ErrorID error) { give("error " + std::to_string(int(error))); });
        });
    }

private:
    using Answer = std::function<void(std::string const&)>;

    std::string answer(std::function<void(Answer const&)> const& ask)
    {
        auto const state = std::make_shared<std::pair<std::mutex, std::string>>();
        runOn(mWorker, [&] {
            ask([state](std::string const& text) {
                std::lock_guard lock(state->first);
                state->second = text.empty() ? "(empty)" : text;
            });
        });
        std::string text;
        bool const answered = eventually([&] {
            std::lock_guard lock(state->first);
            text = state->second;
            return !text.empty();
        });
        return answered ? text : "no answer within the deadline";
    }

    hx::test::Worker mWorker;
    std::unique_ptr<::service::ServiceRepository> mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<::service::IPC_ClientService> mClient;
};

// Run by the tests below: the machine's settings folder is HX_SYSTEM_FOLDER; without
// HX_NO_SERVICE it waits for the service. Prints "OUTCOME <what> <answer>" for the lock code as the
// computer factory gets it for HX_RECORD_NAME, then (with HX_NO_SERVICE, once more) the two record
// calls with that name and without, the pair for a password that is not the machine's, and the
// remote host's values.
TEST(ComputerRecordService, DISABLED_AsCaller)
{
    char const* folder = std::getenv("HX_SYSTEM_FOLDER");
    char const* name = std::getenv("HX_RECORD_NAME");
    ASSERT_TRUE(folder && name);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromUtf8(folder));
    nameTheRecordProduct();
    RecordCaller caller;
    if (!std::getenv("HX_NO_SERVICE")) {
        ASSERT_TRUE(eventually([&] { return caller.connected(); })) << "the service's socket did not answer";
    }
    std::cout << "OUTCOME factory " << caller.lockCode(name) << std::endl;
    if (std::getenv("HX_NO_SERVICE")) {
        std::cout << "OUTCOME again " << caller.lockCode("") << std::endl;
        return;
    }
    std::cout << "OUTCOME record "
              << caller.call(calls::cComputerRecord, service::middleware::encodeArgs(std::string(name))) << std::endl;
    std::cout << "OUTCOME again " << caller.call(calls::cComputerRecord, service::middleware::encodeArgs(std::string()))
              << std::endl;
    calls::PasswordPair const stale = service::SecurityService::encryptPswd("not-the-password");
    std::cout << "OUTCOME pair "
              << caller.call(calls::cAccessPasswordPair, service::middleware::encodeArgs(stale.first, stale.second))
              << std::endl;
    std::cout << "OUTCOME values " << caller.call(application::dm::RemoteHostSettingsCalls::cValues, "[]") << std::endl;
}

class ComputerRecordServiceTest : public ::testing::Test {
protected:
    ComputerRecordServiceTest()
    {
        fs::permissions(mTemp.path(), fs::perms(0755));
        fs::create_directories(runtime());
        // The settings object points the machine's INI folder at the common storage folder.
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((mTemp.path() / "root").string()));
        nameTheRecordProduct();
        mProbe.logind = true;
        mProbe.active = "c1";
        runOn(mServerThread, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ServiceServer>();
            SmartPtr<::service::IPC_ServiceServer> const server = mServices->instance<::service::IPC_ServiceServer>();
            ASSERT_TRUE(server->isListening());
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<application::dm::Configuration_w_Qt>();
            creator.registerType<application::dm::ProductRole>();
            mFacade->instance<application::dm::ProductRole>()->set(vorna::remoteHost);
            mCommandLine = std::make_unique<hx::commandLineInterface>("", nullptr, false);
            mSettings = mFacade->createLocalSingleton<application::dm::Configuration_w_Qt>(
                mCommandLine.get(), application::dm::cStorageIni, application::dm::cStorageIni);
            mSettings->setComputerAccessPassword(cRecordPassword);
            application::dm::RootServiceCalls::serve(*server, mSettings);
        });
    }
    ~ComputerRecordServiceTest() override
    {
        runOn(mServerThread, [&] {
            mSettings->onShutdownBegin();
            mSettings = nullptr;
            mFacade.reset();
            mServices->shutdownServices();
            mServices.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mSavedMachine;
    }

    fs::path machine() const { return mTemp.path() / "machine"; }
    std::string runtime() const { return (mTemp.path() / "run").string(); }
    fs::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }
    fs::path secretsFile() const { return machine() / "Tavolux" / "vorna-secrets.ini"; }

    // The console's user as the service's probe tells it; set on the service's thread, which reads it.
    void consoleUser(uint32_t uid)
    {
        runOn(mServerThread, [&] { mProbe.activeUser = uid; });
    }

    // Each answer the caller printed, by what it asked.
    std::map<std::string, std::string> call(
        std::vector<std::string> const& asUser, std::vector<std::string> const& environment, std::string* log)
    {
        std::vector<std::string> command = asUser;
        std::vector<std::string> all = { "HX_RUNTIME_DIR=" + runtime() };
        all.insert(all.end(), environment.begin(), environment.end());
        for (auto const& word : hx::test::disabledTestCommand("ComputerRecordService", "AsCaller", all))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        how.deadline = std::chrono::milliseconds(90000);
        hx::test::ToolResult result;
        hx::test::LogCapture capture;
        *log = capture.loggedBy([&] { result = hx::test::runTool(command, how); });
        EXPECT_EQ(result.status, 0) << result.out;
        std::map<std::string, std::string> outcomes;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string tag, what, answer;
            if (words >> tag >> what && tag == "OUTCOME" && std::getline(words >> std::ws, answer))
                outcomes[what] = answer;
        }
        return outcomes;
    }

    static std::string storedIn(fs::path const& file, std::string const& key)
    {
        return hx::test::runTool({ "crudini", "--get", file.string(), "General", key }).out;
    }
    static std::string modeText(fs::path const& file)
    {
        return hx::test::runTool({ "stat", "-c", "%a", file.string() }).out;
    }

    std::string const mSavedMachine = hx::io::Path::mCommonApplicationStorageDirectory;
    hx::test::TempDir mTemp { "/tmp" };
    hx::test::ScopedEnv mRuntimeDir { "HX_RUNTIME_DIR", (mTemp.path() / "run").string().c_str() };
    hx::test::FakeSessionProbe mProbe;
    hx::test::ScopedSessionProbe mProbeInUse { &mProbe };
    hx::test::Worker mServerThread;
    std::unique_ptr<::service::ServiceRepository> mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    SmartPtr<application::dm::Configuration_w_Qt> mSettings;
};

std::vector<std::string> const cAsNobody = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };

// The code in an answer "[code]"; the answer itself when it holds none.
std::string codeIn(std::string const& answer)
{
    std::tuple<std::string> code;
    if (!service::middleware::detail::readArgs(answer, code))
        return answer;
    return std::get<0>(code);
}

// The fresh pair in an answer "[digest, salt]", or two empty texts.
calls::PasswordPair pairIn(std::string const& answer)
{
    std::tuple<std::string, std::string> pair;
    if (!service::middleware::detail::readArgs(answer, pair))
        return {};
    return { std::get<0>(pair), std::get<1>(pair) };
}

TEST_F(ComputerRecordServiceTest, RootAndTheConsolesUserGetTheMachinesCodeAndAFreshPairOthersNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to serve and to run callers as another user";
    std::string const denied = "error " + std::to_string(int(hx::hx_AccessDenied));
    struct Case {
        char const* what;
        std::vector<std::string> const user;
        uint32_t console;
        char const* name;
        bool answered;
    };
    std::vector<Case> const cases = {
        { "root", {}, 4242, "desk", true },
        { "the console's user", cAsNobody, 65534, "Büro-PC #3", true },
        { "another user", cAsNobody, 4242, "elsewhere", false },
    };
    std::string machineCode;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        consoleUser(c.console);
        std::string const before = storedIn(allUsersFile(), "computer");
        std::string log;
        auto outcomes
            = call(c.user, { "HX_SYSTEM_FOLDER=" + machine().string(), std::string("HX_RECORD_NAME=") + c.name }, &log);
        EXPECT_EQ(outcomes["values"].rfind("[[", 0), 0u)
            << "the remote host's values are served to every caller: " << outcomes["values"];
        if (!c.answered) {
            for (char const* what : { "factory", "record", "again", "pair" })
                EXPECT_EQ(outcomes[what], denied) << what;
            EXPECT_EQ(storedIn(allUsersFile(), "computer"), before) << "a refused caller names nothing";
            EXPECT_EQ(hx::test::occurrences(log, "[ComputerRecord] refused user 65534"), 4u) << log;
            continue;
        }
        std::string const code = codeIn(outcomes["record"]);
        EXPECT_TRUE(calls::isLockCode(code)) << outcomes["record"];
        EXPECT_EQ(codeIn(outcomes["again"]), code) << "the same code for the next question";
        EXPECT_EQ(outcomes["factory"], code) << "the computer factory gets the machine's code";
        if (machineCode.empty())
            machineCode = code;
        EXPECT_EQ(code, machineCode) << "one code per machine, whoever asks";
        EXPECT_EQ(storedIn(allUsersFile(), "computer"), std::string(c.name) + "\n");
        EXPECT_EQ(storedIn(secretsFile(), application::dm::ComputerSecrets::cLockCodeKey), code + "\n");
        EXPECT_EQ(modeText(secretsFile()), "600\n");
        EXPECT_EQ(hx::test::readFile(allUsersFile()).find(code), std::string::npos) << "the code stays secret";

        calls::PasswordPair const fresh = pairIn(outcomes["pair"]);
        ASSERT_FALSE(fresh.first.empty()) << outcomes["pair"];
        hx::test::ToolRun feed;
        feed.input = cRecordPassword + fresh.second;
        EXPECT_EQ(hx::test::runTool({ "openssl", "dgst", "-md5", "-r" }, feed).out.substr(0, 32), fresh.first);
        EXPECT_EQ(outcomes["pair"].find(cRecordPassword), std::string::npos);
        EXPECT_EQ(log.find(cRecordPassword), std::string::npos) << "the password is never logged";
    }
}

TEST_F(ComputerRecordServiceTest, WithoutAServiceAUsersProcessKeepsACodeOfItsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the caller as another user";
    runOn(mServerThread, [&] { mServices->shutdownServices(); });
    fs::path const own = mTemp.path() / "own";
    fs::create_directories(own);
    hx::test::runTool({ "chown", "nobody:nogroup", own.string() });
    consoleUser(65534);
    std::string log;
    auto outcomes
        = call(cAsNobody, { "HX_SYSTEM_FOLDER=" + own.string(), "HX_RECORD_NAME=desk", "HX_NO_SERVICE=1" }, &log);
    std::string const code = outcomes["factory"];
    EXPECT_TRUE(calls::isLockCode(code)) << code << "\n" << log;
    EXPECT_EQ(outcomes["again"], code);
    fs::path const ownSecrets = own / "Tavolux" / "vorna-secrets.ini";
    EXPECT_EQ(storedIn(ownSecrets, application::dm::ComputerSecrets::cLockCodeKey), code + "\n");
    EXPECT_EQ(modeText(ownSecrets), "600\n");
    EXPECT_EQ(hx::test::runTool({ "stat", "-c", "%U", ownSecrets.string() }).out, "nobody\n");
    EXPECT_FALSE(fs::exists(secretsFile())) << "the machine's folder is not touched";
}

} // namespace
