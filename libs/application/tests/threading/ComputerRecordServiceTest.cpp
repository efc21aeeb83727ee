// This computer's record through the root service: the service runs here as root with the calls
// its start registers and real settings over a temporary machine folder; each caller is this
// binary run again (as root, or as nobody with the console's user named by the service's session
// probe, by HX_CONSOLE_UID where logind does not run, or not at all), reaching the machine's
// secrets only through the service's socket. Without a service, a user's process keeps a code of
// its own.
#include "RootServiceCallers.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/ComputerRecordCalls.h"
#include "domainmodel/impl/private/ComputerSecrets.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/RemoteHostSettingsCalls.h"
#include "domainmodel/impl/private/RootServiceCalls.h"
#include "service/ComputerFactory.h"
#include "service/DO_Repository.h"

#include "command_line/commandLineInterface.h"
#include "encrypt.h"
#include "io/Path.h"
#include "rpc/ArgCoding.h"
#include "security/SecurityService.h"

#include "hx_test/MustRun.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

namespace {

namespace calls = application::dm::ComputerRecordCalls;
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
class RecordCaller : public application::test::ServiceCaller {
public:
    RecordCaller()
    {
        runOn(mWorker,
            [&] { mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get())); });
    }
    ~RecordCaller() override
    {
        runOn(mWorker, [&] { mFacade.reset(); });
    }

    // The lock code as the computer factory gets it.
    std::string lockCode(std::string const& name)
    {
        return answer([&](Answer const& give) {
            application::service::ComputerFactory::defaultLockCodeSource(mFacade.get())(
                name, give, [give](hx::ErrorID error) { give("error " + std::to_string(int(error))); });
        });
    }

private:
    std::unique_ptr<application::service::DO_Repository> mFacade;
};

// Run by the tests below: the machine's settings folder is HX_SYSTEM_FOLDER; without
// HX_NO_SERVICE it waits for the service. Prints "OUTCOME <what> <answer>" for the lock code as the
// computer factory gets it for HX_RECORD_NAME, then (with HX_NO_SERVICE, once more) the two record
// calls with that name and without, the pair the server would hold for HX_PAIR_PASSWORD (one that
// is not the machine's when unset), and the remote host's values.
TEST(ComputerRecordService, DISABLED_AsCaller)
{
    char const* folder = std::getenv("HX_SYSTEM_FOLDER");
    char const* name = std::getenv("HX_RECORD_NAME");
    ASSERT_TRUE(folder && name);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromUtf8(folder));
    nameTheRecordProduct();
    RecordCaller caller;
    if (!std::getenv("HX_NO_SERVICE")) {
        ASSERT_TRUE(caller.reachesService()) << "the service's socket did not answer";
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
    char const* const held = std::getenv("HX_PAIR_PASSWORD");
    calls::PasswordPair const stale = service::SecurityService::encryptPswd(held ? held : "not-the-password");
    std::cout << "OUTCOME pair "
              << caller.call(calls::cAccessPasswordPair, service::middleware::encodeArgs(stale.first, stale.second))
              << std::endl;
    std::cout << "OUTCOME values " << caller.call(application::dm::RemoteHostSettingsCalls::cValues, "[]") << std::endl;
}

class ComputerRecordServiceTest : public application::test::RootServiceTest {
protected:
    ComputerRecordServiceTest()
        : RootServiceTest(nameTheRecordProduct)
    {
        // The settings object points the machine's INI folder at the common storage folder.
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((mTemp.path() / "root").string()));
        onServer([&](::service::IPC_ServiceServer& server) {
            mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mServices.get()));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<application::dm::Configuration_w_Qt>();
            creator.registerType<application::dm::ProductRole>();
            mFacade->instance<application::dm::ProductRole>()->set(vorna::remoteHost);
            mCommandLine = std::make_unique<hx::commandLineInterface>("", nullptr, false);
            mSettings = mFacade->createLocalSingleton<application::dm::Configuration_w_Qt>(
                mCommandLine.get(), application::dm::cStorageIni, application::dm::cStorageIni);
            mSettings->setComputerAccessPassword(cRecordPassword);
            application::dm::RootServiceCalls::serve(server, mSettings);
        });
    }
    ~ComputerRecordServiceTest() override
    {
        runOn(mServerThread, [&] {
            mSettings->onShutdownBegin();
            mSettings = nullptr;
            mFacade.reset();
        });
        hx::io::Path::mCommonApplicationStorageDirectory = mSavedMachine;
    }

    std::map<std::string, std::string> call(
        std::vector<std::string> const& asUser, std::vector<std::string> const& environment, std::string* log)
    {
        return callAs(asUser, "ComputerRecordService", "AsCaller", environment, log);
    }
    // The remote host's file, where the access password is kept.
    std::string remoteHostFile()
    {
        std::string file;
        runOn(
            mServerThread, [&] { file = application::dm::RemoteHostSettings::createWithoutIPC_Support()->fileName(); });
        return file;
    }

    static std::string modeText(fs::path const& file)
    {
        return hx::test::runTool({ "stat", "-c", "%a", file.string() }).out;
    }

    std::string const mSavedMachine = hx::io::Path::mCommonApplicationStorageDirectory;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    SmartPtr<application::dm::Configuration_w_Qt> mSettings;
};

using application::test::cAsNobody;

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
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve and to run callers as another user");
    std::string const denied = "error " + std::to_string(int(hx::hx_AccessDenied));
    struct Case {
        char const* what;
        std::vector<std::string> const user;
        uint32_t console;
        bool logind;
        char const* name;
        bool answered;
    };
    std::vector<Case> const cases = {
        { "root", {}, 4242, true, "desk", true },
        { "the console's user", cAsNobody, 65534, true, "Büro-PC #3", true },
        { "the console's user where logind does not run", cAsNobody, 65534, false, "Werkbank", true },
        { "another user", cAsNobody, 4242, true, "elsewhere", false },
        { "another user where logind does not run", cAsNobody, 4242, false, "nowhere", false },
    };
    std::string machineCode;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        consoleUser(c.console, c.logind);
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
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to run the caller as another user");
    stopServing();
    fs::path const own = mTemp.path() / "own";
    fs::create_directories(own);
    hx::test::runTool({ "chown", "nobody:nogroup", own.string() });
    consoleUser(65534, true);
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

// An elevated run sets a new access password while the service runs: the service checks against
// the one in the file from then on, never against the one it read before.
TEST_F(ComputerRecordServiceTest, AnAccessPasswordSetByAnotherRunIsTheOneChecked)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to serve");
    std::string const renewed = "pw-B2";
    std::string const file = remoteHostFile();
    std::string log;
    ASSERT_FALSE(pairIn(call({}, { "HX_SYSTEM_FOLDER=" + machine().string(), "HX_RECORD_NAME=desk" }, &log)["pair"])
                     .first.empty())
        << "the service answers with the password it holds";
    ASSERT_EQ(
        hx::test::runTool({ "crudini", "--set", file, "remotehost", "computerAccessPassword",
                              hx::encrypt(renewed, application::dm::Configuration_w_Qt::cComputerAccessPasswordSeed) })
            .status,
        0);

    auto outcomes = call({}, { "HX_SYSTEM_FOLDER=" + machine().string(), "HX_RECORD_NAME=desk" }, &log);
    calls::PasswordPair const fresh = pairIn(outcomes["pair"]);
    ASSERT_FALSE(fresh.first.empty()) << outcomes["pair"];
    hx::test::ToolRun feed;
    feed.input = renewed + fresh.second;
    EXPECT_EQ(hx::test::runTool({ "openssl", "dgst", "-md5", "-r" }, feed).out.substr(0, 32), fresh.first)
        << "the fresh pair is the new password's";

    outcomes = call(
        {}, { "HX_SYSTEM_FOLDER=" + machine().string(), "HX_RECORD_NAME=desk", "HX_PAIR_PASSWORD=" + renewed }, &log);
    EXPECT_EQ(pairIn(outcomes["pair"]), calls::PasswordPair()) << "the new password's pair is in step";
    EXPECT_EQ(outcomes["pair"].rfind("[", 0), 0u) << outcomes["pair"];
    EXPECT_EQ(log.find(renewed), std::string::npos) << "the password is never logged";
}

} // namespace
