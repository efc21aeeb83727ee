// The root service as the tests of its calls meet it: this process serves as root on the service's
// local IPC server, its machine folder and runtime folder temporary ones; each caller is this binary
// run again, as root or as another user (setpriv), with one of its disabled tests, which reaches the
// service only through its socket and prints one line "OUTCOME <what> <answer>" per answer.
#pragma once

#include "process/IPC_ClientService.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/Addr.h"
#include "service/ServiceRepository.h"

#include "hx_test/Eventually.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace application::test {

// Runs a caller as the unprivileged user "nobody".
inline std::vector<std::string> const cAsNobody = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };

// The answers a caller printed, by what it asked.
inline std::map<std::string, std::string> callerOutcomes(std::string const& out)
{
    std::map<std::string, std::string> outcomes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, what, answer;
        if (words >> tag >> what && tag == "OUTCOME" && std::getline(words >> std::ws, answer))
            outcomes[what] = answer;
    }
    return outcomes;
}

// The caller's side: an IPC client of a service registry of its own, on a worker of its own.
class ServiceCaller {
public:
    using Answer = std::function<void(std::string const&)>;

    ServiceCaller()
    {
        hx::test::runOn(mWorker, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ClientService>();
            mClient = mServices->instance<::service::IPC_ClientService>();
            mClient->connect(tavolux::STARTED_AS_SERVICE);
        });
    }
    virtual ~ServiceCaller()
    {
        hx::test::runOn(mWorker, [&] {
            mClient = nullptr;
            mServices->shutdownServices();
            mServices.reset();
        });
    }
    ServiceCaller(ServiceCaller const&) = delete;
    ServiceCaller& operator=(ServiceCaller const&) = delete;

    bool reachesService()
    {
        return hx::test::eventually([&] {
            bool connected = false;
            hx::test::runOn(mWorker, [&] { connected = mClient->isConnected(tavolux::STARTED_AS_SERVICE); });
            return connected;
        });
    }
    // The service's answer text to a raw call, "error <n>" when it failed.
    std::string call(std::string const& name, std::string const& params)
    {
        return answer([&](Answer const& give) {
            mClient->rpc2Service(::service::middleware::Addr(name), params, give,
                [give](hx::ErrorID error) { give("error " + std::to_string(int(error))); });
        });
    }
    // The client, for a task on the caller's worker.
    ::service::IPC_ClientService& client() { return *mClient; }
    // Runs `ask` on the caller's worker and waits, with a deadline, for the one text it gives.
    std::string answer(std::function<void(Answer const&)> const& ask)
    {
        auto const state = std::make_shared<std::pair<std::mutex, std::string>>();
        hx::test::runOn(mWorker, [&] {
            ask([state](std::string const& text) {
                std::lock_guard lock(state->first);
                state->second = text.empty() ? "(empty)" : text;
            });
        });
        std::string text;
        bool const answered = hx::test::eventually([&] {
            std::lock_guard lock(state->first);
            text = state->second;
            return !text.empty();
        });
        return answered ? text : "no answer within the deadline";
    }

protected:
    hx::test::Worker mWorker;
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<::service::IPC_ClientService> mClient;
};

// The service's side: listening on its thread once constructed; a test registers its calls with
// onServer() and runs callers with callAs(). The service asks `mProbe` about the console, which
// plays a machine without logind until a test says otherwise; HX_CONSOLE_UID is unset meanwhile.
class RootServiceTest : public ::testing::Test {
protected:
    // `nameTheProduct` names the organisation, which names the service's socket, before it listens.
    explicit RootServiceTest(std::function<void()> const& nameTheProduct)
    {
        nameTheProduct();
        std::filesystem::permissions(mTemp.path(), std::filesystem::perms(0755));
        std::filesystem::create_directories(runtime());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        hx::test::runOn(mServerThread, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ServiceServer>();
            ASSERT_TRUE(mServices->instance<::service::IPC_ServiceServer>()->isListening());
        });
    }
    ~RootServiceTest() override
    {
        hx::test::runOn(mServerThread, [&] {
            mServices->shutdownServices();
            mServices.reset();
        });
    }

    // Runs `task` on the service's thread with its server.
    void onServer(std::function<void(::service::IPC_ServiceServer&)> const& task)
    {
        hx::test::runOn(mServerThread, [&] { task(*mServices->instance<::service::IPC_ServiceServer>()); });
    }
    // The service stops; its socket goes.
    void stopServing()
    {
        hx::test::runOn(mServerThread, [&] { mServices->shutdownServices(); });
    }

    // The console's user as the service finds it: the owner of the active session logind names, or
    // where logind does not run, the one HX_CONSOLE_UID names; set on the service's thread, which
    // reads them when a call comes in (an order the thread checker cannot see through the socket).
    void consoleUser(std::optional<uint32_t> uid, bool logind)
    {
        hx::test::runOn(mServerThread, [&] {
            mProbe.logind = logind;
            mProbe.active = "c1";
            mProbe.activeUser = logind ? uid : std::nullopt;
            if (!logind && uid)
                setenv("HX_CONSOLE_UID", std::to_string(*uid).c_str(), 1);
            else
                unsetenv("HX_CONSOLE_UID");
        });
    }

    std::filesystem::path machine() const { return mTemp.path() / "machine"; }
    std::string runtime() const { return (mTemp.path() / "run").string(); }
    std::filesystem::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }
    std::filesystem::path secretsFile() const { return machine() / "Tavolux" / "vorna-secrets.ini"; }

    // Runs this binary's disabled test `suite`.`name` as `asUser` (empty: as root) with
    // `environment` beside the service's runtime folder; what this process logged meanwhile goes
    // to `log`. The caller must end well.
    hx::test::ToolResult runCaller(std::vector<std::string> const& asUser, char const* suite, char const* name,
        std::vector<std::string> const& environment, std::string* log)
    {
        std::vector<std::string> command = asUser;
        std::vector<std::string> all = { "HX_RUNTIME_DIR=" + runtime() };
        all.insert(all.end(), environment.begin(), environment.end());
        for (std::string const& word : hx::test::disabledTestCommand(suite, name, all))
            command.push_back(word);
        hx::test::ToolRun how;
        how.errorsToOut = true;
        how.deadline = std::chrono::milliseconds(90000);
        hx::test::ToolResult result;
        hx::test::LogCapture capture;
        *log = capture.loggedBy([&] { result = hx::test::runTool(command, how); });
        EXPECT_EQ(result.status, 0) << result.out;
        return result;
    }
    // The same; the caller's answers by what it asked.
    std::map<std::string, std::string> callAs(std::vector<std::string> const& asUser, char const* suite,
        char const* name, std::vector<std::string> const& environment, std::string* log)
    {
        return callerOutcomes(runCaller(asUser, suite, name, environment, log).out);
    }

    // What an INI file holds for the key "<group>/<name>", or "<name>" of the general group, as
    // crudini reads it; empty when it holds nothing.
    static std::string storedIn(std::filesystem::path const& file, std::string const& key)
    {
        size_t const slash = key.find('/');
        std::string const group = slash == std::string::npos ? "General" : key.substr(0, slash);
        std::string const name = slash == std::string::npos ? key : key.substr(slash + 1);
        return hx::test::runTool({ "crudini", "--get", file.string(), group, name }).out;
    }
    // Every key an INI file holds, named as storedIn() names them, with its value as crudini reads
    // it (no line end): one run of crudini for the whole file.
    static std::map<std::string, std::string> storedKeysOf(std::filesystem::path const& file)
    {
        std::map<std::string, std::string> keys;
        std::istringstream lines(hx::test::runTool({ "crudini", "--get", "--format=lines", file.string() }).out);
        for (std::string line; std::getline(lines, line);) {
            // "[ <group> ] <name> = <value>"
            size_t const close = line.find(" ] ");
            size_t const equals = close == std::string::npos ? close : line.find(" = ", close + 3);
            if (line.rfind("[ ", 0) != 0 || equals == std::string::npos)
                continue;
            std::string const group = line.substr(2, close - 2);
            std::string const name = line.substr(close + 3, equals - close - 3);
            keys[group == "General" ? name : group + "/" + name] = line.substr(equals + 3);
        }
        return keys;
    }

    hx::test::TempDir mTemp { "/tmp" };
    hx::test::ScopedEnv mRuntimeDir { "HX_RUNTIME_DIR", (mTemp.path() / "run").string().c_str() };
    hx::test::ScopedEnv mConsoleVariable { "HX_CONSOLE_UID", nullptr };
    hx::test::FakeSessionProbe mProbe;
    hx::test::ScopedSessionProbe mProbeInUse { &mProbe };
    hx::test::Worker mServerThread;
    std::unique_ptr<::service::ServiceRepository> mServices;
};

} // namespace application::test
